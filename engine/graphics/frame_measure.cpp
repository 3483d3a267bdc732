// frame_measure.cpp: what is measured after every mode change: which of the two copies
// between surfaces is faster, and the display's frame time and refresh rate as seen through
// the vertical blank and the scan line.
#include "app/app_state.h"
#include "graphics/screen_setup.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "support/clock.h"
#include "support/log.h"

#include "platform/display/display.h"
#include "platform/window/window.h"

#include <cstdio>

namespace {

constexpr int32_t COPY_REPEATS = 8;
constexpr int32_t MEASURE_ATTEMPTS = 5;
constexpr int32_t SAMPLES_UNKNOWN_RATE = 20;
constexpr int32_t SAMPLES_KNOWN_RATE = 4;
// A display that never reports a blank or a wrap must not hold the mode change forever.
constexpr uint32_t POLL_LIMIT_MS = 250;

struct Poller {
    DisplayDevice* device;
    bool failed;

    bool InBlank() {
        int32_t inBlank = 0;
        if (PlatformGetVerticalBlankStatus(device, &inBlank) != DD_OK) failed = true;
        return inBlank != 0;
    }
    uint32_t ScanLine() {
        uint32_t line = 0;
        // Inside the blank there is no scan line to read; 0 keeps the comparisons going.
        if (PlatformGetScanLine(device, &line) != DD_OK) line = 0;
        return line;
    }
    // Polls until the beam is above start (the frame wrapped) or a blank begins.
    void UntilWrapOrBlank(uint32_t start) {
        const uint32_t began = GetMilliTime();
        while (!failed && ScanLine() >= start && !InBlank()) {
            if (GetMilliTime() - began > POLL_LIMIT_MS) failed = true;
        }
    }
    void UntilBlankEnds() {
        const uint32_t began = GetMilliTime();
        while (!failed && InBlank()) {
            if (GetMilliTime() - began > POLL_LIMIT_MS) failed = true;
        }
    }
};

int32_t WindowRefreshRate() {
    if (Core().systemInfo.osCode <= 0x103) return -1;
    DeviceContext* dc = PlatformGetWindowDC(Core().window);
    if (dc == nullptr) return -1;
    const int32_t rate = PlatformGetDeviceCaps(dc, VREFRESH);
    PlatformReleaseWindowDC(Core().window, dc);
    return rate < 60 ? -1 : rate;
}

}  // namespace

int32_t FrameTimeFromSamples(const int32_t* samples, int32_t count) {
    if (samples == nullptr) return -1;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            if (samples[j] == samples[i]) return samples[i];
        }
    }
    return -1;
}

int32_t ChooseFrameTime(int32_t measuredMs, int32_t refreshRate) {
    const int32_t rate = refreshRate > 0 ? refreshRate : 60;
    const int32_t shortest = 1000 / rate;
    const int32_t longest = (1000 + rate - 1) / rate;
    if (measuredMs >= shortest && measuredMs <= longest) return measuredMs;
    return (1000 + rate / 2) / rate;
}

int32_t VsyncLeadFromFrameTime(int32_t frameTimeMs) {
    return frameTimeMs < 0 ? -1 : (frameTimeMs * 2 - 4) / 3;
}

int32_t RefreshRateFromMicros(uint64_t totalMicros, int32_t sampleCount) {
    if (sampleCount <= 0) return -1;
    const uint64_t mean = totalMicros / static_cast<uint64_t>(sampleCount);
    if (mean == 0) return -1;
    const uint64_t tenths = 10000000 / mean;
    return static_cast<int32_t>(tenths / 10 + (tenths % 10 > 5 ? 1 : 0));
}

void MeasureCopyMethods() {
    ScreenRecord& s = ScreenState();
    DisplaySurface* source = s.tempPrimaryMode ? s.tempPrimarySurface : s.primarySurface;
    if (source == nullptr || s.workSurface1 == nullptr) return;
    const int32_t width = ScreenWidthOrDefault(), height = ScreenHeightOrDefault();
    const RECT rect{0, 0, width, height};

    const uint64_t start = GetMicroTime();
    for (int32_t i = 0; i < COPY_REPEATS; ++i)
        PlatformBltFast(s.workSurface1, 0, 0, source, &rect, 0);
    const uint64_t afterBltFast = GetMicroTime();
    DeviceContext* workDc = nullptr;
    DeviceContext* sourceDc = nullptr;
    if (PlatformGetSurfaceDC(s.workSurface1, &workDc) == DD_OK) {
        if (PlatformGetSurfaceDC(source, &sourceDc) == DD_OK) {
            for (int32_t i = 0; i < COPY_REPEATS; ++i)
                PlatformBitBlt(workDc, 0, 0, width, height, sourceDc, 0, 0);
            PlatformReleaseSurfaceDC(source, sourceDc);
        }
        PlatformReleaseSurfaceDC(s.workSurface1, workDc);
    }
    const uint64_t afterBitBlt = GetMicroTime();

    const double bltFastUs = static_cast<double>(afterBltFast - start);
    const double bitBltUs = static_cast<double>(afterBitBlt - afterBltFast);
    s.useBitBltForCopies = bltFastUs < bitBltUs ? 0 : 1;
    LogPrintf("サーフェス間転送には %s を使用します", s.useBitBltForCopies ? "BitBlt" : "BltFast");
    LogPrintf("BitBlt:%.0lfμs   BltFast:%.0lfμs", bitBltUs, bltFastUs);
}

void MeasureRefreshRate() {
    ScreenRecord& s = ScreenState();
    s.measuredRefreshRate = WindowRefreshRate();
    if (s.hardwareDisabled) {
        // Nothing to measure through, yet the copies to the window still wait for the blank:
        // without a lead every flip that comes within the same blank would pass unpaced.
        s.frameTimeMs = ChooseFrameTime(-1, s.measuredRefreshRate);
        s.measuredRefreshRate = 60;
        s.vsyncLeadMs = VsyncLeadFromFrameTime(s.frameTimeMs);
        return;
    }
    s.frameTimeMs = -1;
    s.vsyncLeadMs = -1;
    Poller poll{DirectDraw().directDraw, DirectDraw().directDraw == nullptr};
    const int32_t perAttempt =
        s.measuredRefreshRate == -1 ? SAMPLES_UNKNOWN_RATE : SAMPLES_KNOWN_RATE;
    int32_t desktopWidth = 0, desktopHeight = 0, bits = 0, refresh = 0;
    PlatformGetCurrentDesktopMode(&desktopWidth, &desktopHeight, &bits, &refresh);
    s.scanLineCount = desktopHeight;
    char line[64];
    std::snprintf(line, sizeof(line), "スキャンラインの数:%d\n", s.scanLineCount);
    LogWrite(line);

    for (int32_t i = 0; i < 3; ++i) {
        poll.UntilWrapOrBlank(poll.ScanLine());
        poll.UntilBlankEnds();
    }
    poll.UntilWrapOrBlank(poll.ScanLine());

    int32_t samples[SAMPLES_UNKNOWN_RATE] = {};
    uint64_t totalMicros = 0;
    int32_t totalSamples = 0;
    for (int32_t attempt = 0; attempt < MEASURE_ATTEMPTS && !poll.failed; ++attempt) {
        for (int32_t n = 0; n < perAttempt; ++n) {
            const uint32_t ms = GetMilliTime();
            const uint64_t us = GetMicroTime();
            poll.UntilBlankEnds();
            poll.UntilWrapOrBlank(poll.ScanLine());
            samples[n] = static_cast<int32_t>(GetMilliTime() - ms);
            totalMicros += GetMicroTime() - us;
            ++totalSamples;
        }
        if (poll.failed) break;
        s.frameTimeMs = FrameTimeFromSamples(samples, perAttempt);
        if (s.measuredRefreshRate == -1)
            s.measuredRefreshRate = RefreshRateFromMicros(totalMicros, totalSamples);
        if (s.frameTimeMs != -1) break;
    }
    // The emulated blank keeps the display's rate whatever the measurement saw: a busy machine
    // must not lock a slower pace in, nor a failed measurement leave the flips unpaced.
    if (s.frameTimeMs == -1) {
        LogWrite("１フレームの時間を正常に取得できませんでした\n");
        s.frameTimeMs = ChooseFrameTime(-1, s.measuredRefreshRate);
    } else {
        s.frameTimeMs = ChooseFrameTime(s.frameTimeMs, s.measuredRefreshRate);
        LogPrintf("１フレーム当たりの時間は %d msecです", s.frameTimeMs);
    }
    if (totalSamples > 0) {
        for (int32_t n = 0; n < perAttempt; ++n) LogPrintf("\tTri%02d:%d msec", n, samples[n]);
    }
    s.vsyncLeadMs = VsyncLeadFromFrameTime(s.frameTimeMs);
}
