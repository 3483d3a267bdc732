// frame_rate.h: frames per second measured from the times of the last presented frames.
#pragma once

#include <cstdint>

constexpr int32_t FRAME_RATE_SPAN = 60;  // frame intervals the rate is averaged over

struct FrameRateMeter {
    uint64_t times[FRAME_RATE_SPAN + 1];  // microseconds of the latest flips, a ring
    int32_t count;                        // times held, up to FRAME_RATE_SPAN + 1
    int32_t next;                         // ring slot the next time goes to
};

// The meter FlipScreen feeds.
FrameRateMeter* GetFrameRateMeter();

void ResetFrameRate(FrameRateMeter* meter);
void NoteFrameTime(FrameRateMeter* meter, uint64_t microseconds);
// Intervals held divided by the time from the oldest to the newest flip; 0 until two flips
// have been seen or when they share one clock reading.
float MeasuredFrameRate(const FrameRateMeter* meter);
