// frame_rate.cpp: the frame-rate meter. Averaging over a second's worth of frames at 60 Hz
// keeps the figure steady enough to show on screen while still following a slowdown.
#include "support/frame_rate.h"

namespace {

FrameRateMeter frameRateMeter;

}  // namespace

FrameRateMeter* GetFrameRateMeter() { return &frameRateMeter; }

void ResetFrameRate(FrameRateMeter* meter) { *meter = FrameRateMeter{}; }

void NoteFrameTime(FrameRateMeter* meter, uint64_t microseconds) {
    meter->times[meter->next] = microseconds;
    meter->next = (meter->next + 1) % (FRAME_RATE_SPAN + 1);
    if (meter->count < FRAME_RATE_SPAN + 1) ++meter->count;
}

float MeasuredFrameRate(const FrameRateMeter* meter) {
    if (meter->count < 2) return 0.0f;
    const int32_t slots = FRAME_RATE_SPAN + 1;
    const int32_t newest = (meter->next + slots - 1) % slots;
    const int32_t oldest = (meter->next + slots - meter->count) % slots;
    const uint64_t span = meter->times[newest] - meter->times[oldest];
    if (span == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(meter->count - 1) * 1e6 /
                              static_cast<double>(span));
}
