// display_vblank.cpp: the vertical blank, emulated from the refresh rate with the monotonic
// clock (there is no beam to ask). Each refresh period is scanned as the display's rows plus a
// few blank rows; the blank is those last rows.
#include "platform/display/display_internal.h"

#include <algorithm>
#include <cerrno>
#include <time.h>

namespace {

constexpr uint64_t kNanosPerSecond = 1000000000ull;
constexpr uint64_t kNanosPerMs = 1000000ull;

struct Beam {
    uint64_t period;   // ns per frame
    uint32_t visible;  // rows shown
    uint32_t total;    // rows per frame including the blank
};

Beam CurrentBeam() {
    DisplayModeInfo mode;
    int32_t rate = 60, rows = 480;
    if (CurrentDisplayMode(&mode)) {
        if (mode.refresh > 0) rate = mode.refresh;
        rows = mode.height;
    }
    const auto visible = static_cast<uint32_t>(std::max(rows, 1));
    const uint32_t blank = std::max<uint32_t>(3, visible / 25);
    return Beam{kNanosPerSecond / static_cast<uint64_t>(rate), visible, visible + blank};
}

uint64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * kNanosPerSecond + static_cast<uint64_t>(t.tv_nsec);
}

// Nanoseconds into the frame at which the blank starts (rounded up, so that "in the blank" and
// "scan line at or past the visible rows" always agree).
uint64_t BlankStart(const Beam& beam) {
    return (beam.period * beam.visible + beam.total - 1) / beam.total;
}

// The first blank start at or after `from`.
uint64_t BlankStartFrom(const Beam& beam, uint64_t from) {
    uint64_t start = from - from % beam.period + BlankStart(beam);
    if (start < from) start += beam.period;
    return start;
}

void SleepUntil(uint64_t target) {
    timespec until{static_cast<time_t>(target / kNanosPerSecond),
                   static_cast<long>(target % kNanosPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace

int32_t PlatformWaitForVerticalBlank(DisplayDevice* device, uint32_t flags) {
    if (!IsLiveDevice(device) || flags != DDWAITVB_BLOCKBEGIN) return DDERR_INVALIDPARAMS;
    const Beam beam = CurrentBeam();
    SleepUntil(BlankStartFrom(beam, Now() + 1));
    return DD_OK;
}

int32_t PlatformWaitForVerticalBlankFrom(DisplayDevice* device, uint32_t notBefore) {
    if (!IsLiveDevice(device)) return DDERR_INVALIDPARAMS;
    const Beam beam = CurrentBeam();
    const uint64_t now = Now();
    const auto ahead = static_cast<int32_t>(notBefore - static_cast<uint32_t>(now / kNanosPerMs));
    const uint64_t from =
        ahead <= 0 ? now + 1 : now - now % kNanosPerMs + static_cast<uint64_t>(ahead) * kNanosPerMs;
    // The target is fixed before sleeping: waking late takes this blank late, never the next.
    SleepUntil(BlankStartFrom(beam, from));
    return DD_OK;
}

int32_t PlatformGetLastVerticalBlankStart(DisplayDevice* device, uint32_t* milliseconds) {
    if (!IsLiveDevice(device) || milliseconds == nullptr) return DDERR_INVALIDPARAMS;
    const Beam beam = CurrentBeam();
    const uint64_t now = Now();
    uint64_t start = now - now % beam.period + BlankStart(beam);
    if (start > now) start -= beam.period;
    // The same truncation as the millisecond clock, so that the two compare exactly.
    *milliseconds = static_cast<uint32_t>(start / kNanosPerMs);
    return DD_OK;
}

int32_t PlatformGetVerticalBlankStatus(DisplayDevice* device, int32_t* inBlank) {
    if (!IsLiveDevice(device) || inBlank == nullptr) return DDERR_INVALIDPARAMS;
    const Beam beam = CurrentBeam();
    *inBlank = Now() % beam.period >= BlankStart(beam) ? 1 : 0;
    return DD_OK;
}

int32_t PlatformGetScanLine(DisplayDevice* device, uint32_t* line) {
    if (!IsLiveDevice(device) || line == nullptr) return DDERR_INVALIDPARAMS;
    const Beam beam = CurrentBeam();
    const uint64_t phase = Now() % beam.period;
    *line = static_cast<uint32_t>(phase * beam.total / beam.period);
    return DD_OK;
}
