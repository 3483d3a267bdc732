// present.cpp: showing the finished back buffer. Full-screen hardware mode flips; everything
// else copies: the back surface onto the window's place on the primary, or (hardware drawing
// disabled) the software back image straight to the window. The vertical-blank waits pace it.
#include "draw/present.h"

#include "app/app_state.h"
#include "draw/draw_entry.h"
#include "draw/frame_difference.h"
#include "draw/front_image.h"
#include "graphics/display_setup.h"
#include "graphics/screen_setup.h"
#include "hardware/device_draw.h"
#include "hardware/direct3d.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "software/memimg.h"
#include "support/clock.h"

#include "platform/display/display.h"
#include "platform/thread/clock.h"
#include "platform/window/window.h"

#include <cstring>

namespace {

void CountPresentation() { ++Presentation().presentCount; }

// The last software frame shown in the window, for each way it reaches the window.
FrameDifference& FramesThroughDC() {
    static FrameDifference frames;
    return frames;
}
FrameDifference& FramesStraightToPrimary() {
    static FrameDifference frames;
    return frames;
}

int32_t WaitForBlankState(DisplayDevice* device, bool inBlank) {
    for (;;) {
        int32_t status = 0;
        PlatformGetVerticalBlankStatus(device, &status);
        if ((status != 0) == inBlank) return 0;
        const int32_t result = ProcessMessageInternal();
        if (result != 0) return result < 0 ? -1 : 1;
        PlatformSleep(0);
    }
}

// The back image as a DIB on the window's DC: unscaled, or stretched onto the scaled size.
void PresentToWindowDC(const MEMIMG& image, int32_t w, int32_t h, int32_t dstW, int32_t dstH) {
    PlatformWindow* window = Core().window;
    DeviceContext* dc = PlatformGetWindowDC(window);
    if (dc == nullptr) return;
    // Row pitch as the DIB's width, so that one DIB row is one row of the image.
    const DibDescription dib = DescribeMemImgDib(image, image.pitch / MemImgPixelBytes(&image));
    FrameDifference& frames = FramesThroughDC();
    if (dstW == w && dstH == h && Core().windowed != 0) {
        // Only what changed since the frame the window still shows.
        const std::vector<RECT> bands =
            frames.Changes(image, w, h, RECT{0, 0, w, h}, window, PlatformWindowShownTag(window));
        for (const RECT& b : bands) {
            PlatformSetDIBitsToDevice(dc, b.left, b.top, b.right - b.left, b.bottom - b.top, b.left,
                                      b.top, 0, h, image.pixels, &dib);
        }
        PlatformReleaseWindowDC(window, dc);  // shows the bands
        frames.Shown(PlatformWindowShownTag(window));
        return;
    }
    frames.Forget();
    if (dstW == w && dstH == h) {
        PlatformSetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, image.pixels, &dib);
    } else {
        PlatformStretchDIBits(dc, 0, 0, dstW, dstH, 0, 0, w, h, image.pixels, &dib);
    }
    PlatformReleaseWindowDC(window, dc);
}

// Locks the whole back surface; the software screens cannot go on without it.
SurfaceDesc LockBackSurface() {
    SurfaceDesc desc{};
    if (PlatformLockSurface(ScreenState().backSurface, nullptr, &desc, DDLOCK_WAIT) != DD_OK ||
        desc.lpSurface == nullptr) {
        FatalError("バックサーフェスのロックに失敗しました");
    }
    return desc;
}

// An unscaled frame in a window goes from the back image straight into the window's part of
// the primary: the back surface would only hold an intermediate copy of the same pixels, and
// nothing reads it in software rendering. False when the primary cannot be locked there (the
// caller then goes through the back surface).
bool PresentStraightToPrimary(const MEMIMG& back, const RECT& destination, int32_t w, int32_t h,
                              int32_t waitVsync) {
    const ScreenRecord& screen = ScreenState();
    if (screen.primarySurface == nullptr || back.marker != MEMIMG_MARKER) return false;
    if (waitVsync != 0) WaitVsync();
    PlatformWindow* window = Core().window;
    const uint64_t tag = PlatformWindowShownTag(window);
    SurfaceDesc desc{};
    if (PlatformLockSurface(screen.primarySurface, &destination, &desc,
                            DDLOCK_WAIT | DDLOCK_WRITEONLY) != DD_OK ||
        desc.lpSurface == nullptr) {
        return false;
    }
    DecodedImage target{};
    target.format = screen.screenFormat;
    target.width = w;
    target.height = h;
    target.pitch = desc.lPitch;
    target.pixels = desc.lpSurface;
    // Only what changed since the frame the window still shows is converted and shown.
    FrameDifference& frames = FramesStraightToPrimary();
    std::vector<RECT> bands = frames.Changes(back, w, h, destination, screen.primarySurface, tag);
    for (RECT& b : bands) {
        ReadMemImgToImage(&target, &back, b.left, b.top, b.right - b.left, b.bottom - b.top, b.left,
                          b.top);
        b = RECT{b.left + destination.left, b.top + destination.top, b.right + destination.left,
                 b.bottom + destination.top};
    }
    PlatformUnlockSurfaceShowing(screen.primarySurface, bands.data(), bands.size());
    frames.Shown(PlatformWindowShownTag(window));
    return true;
}

// Start-up and the device reset clear and show the new screens through these.
const bool presentersRegistered = [] {
    SetScreenPresenters(ScreenPresenters{ClearScreenInternal, FlipScreenInternal});
    return true;
}();

}  // namespace

void WaitVsync() {
    DisplayDevice* device = DirectDraw().directDraw;
    if (device == nullptr) return;
    PresentState& p = Presentation();
    const int32_t lead = ScreenState().vsyncLeadMs;
    if (lead >= 0 && static_cast<int32_t>(GetMilliTime() - p.lastVsyncTime) < lead) {
        // Too early for the coming blank to be the frame's own: the first blank once the lead
        // has passed. It is chosen before sleeping, so a late wake-up takes it late instead of
        // letting the next one go by too.
        PlatformWaitForVerticalBlankFrom(device, p.lastVsyncTime + static_cast<uint32_t>(lead));
    } else {
        PlatformSleep(0);
        int32_t inBlank = 0;
        PlatformGetVerticalBlankStatus(device, &inBlank);
        if (inBlank == 0) PlatformWaitForVerticalBlank(device, DDWAITVB_BLOCKBEGIN);
    }
    // The blank itself, on the clock's grid, rather than the moment this thread woke: under load
    // the wake-up comes late, and timing the next frame's lead from it would skip a blank.
    uint32_t blank = 0;
    p.lastVsyncTime =
        PlatformGetLastVerticalBlankStart(device, &blank) == DD_OK ? blank : GetMilliTime();
}

int32_t WaitVerticalBlanks(int32_t count) {
    DisplayDevice* device = DirectDraw().directDraw;
    if (device == nullptr) return -1;
    WaitWhileInactive();
    if (count <= 0) return WaitForBlankState(device, true) < 0 ? -1 : 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t r = WaitForBlankState(device, false);
        if (r == 0) r = WaitForBlankState(device, true);
        if (r != 0) return r < 0 ? -1 : 0;
    }
    return 0;
}

int32_t FlipScreenInternal() {
    if (DisplayAvailable() == 0) return -1;
    WaitWhileInactive();
    ScreenRecord& screen = ScreenState();
    PresentState& p = Presentation();
    if (DeviceDrawsScreen()) {
        CountPresentation();
        return PresentDeviceScreen(p.waitVsync != 0);
    }
    if (screen.softwareRendering != 0 || screen.hardwareDisabled != 0 || Core().windowed != 0)
        return PresentBackBuffer();

    if (DrawScreen().drawScreen == DRAW_SCREEN_FRONT && p.waitVsync != 0) {
        CountPresentation();
        return WaitVerticalBlanks(1);
    }
    FlushPending3D();
    End3DScene();
    PlatformFlip(screen.primarySurface,
                 p.waitVsync != 0 ? DDFLIP_WAIT : DDFLIP_WAIT | DDFLIP_NOVSYNC);
    if (p.waitVsync != 0) PlatformSleep(1);
    CountPresentation();
    return 0;
}

int32_t PresentBackBuffer() {
    if (DisplayAvailable() == 0) return -1;
    PresentState& p = Presentation();
    if (DrawScreen().drawScreen == DRAW_SCREEN_FRONT) {
        CountPresentation();
        return WaitVerticalBlanks(1);
    }

    ScreenRecord& screen = ScreenState();
    const EngineCore& core = Core();
    const int32_t w = ScreenWidthOrDefault();
    const int32_t h = ScreenHeightOrDefault();
    const RECT source{0, 0, w, h};
    RECT destination = source;
    if (core.windowed != 0) {
        destination.left = core.clientRect.left;
        destination.top = core.clientRect.top;
        destination.right = destination.left + static_cast<int32_t>(p.windowScale * w);
        destination.bottom = destination.top + static_cast<int32_t>(p.windowScale * h);
    }

    if (SoftwareModeActive() == 0) {
        FlushPending3D();
        End3DScene();
        if (core.windowed != 0) {
            if (p.waitVsync != 0) WaitVsync();
            PlatformBlt(screen.primarySurface, &destination, screen.backSurface, &source,
                        DDBLT_WAIT, 0);
        } else if (core.systemInfo.osCode == OS_WINVISTA) {
            // Flip, then bring the frame just shown back, so the back buffer keeps it.
            PlatformFlip(screen.primarySurface,
                         p.waitVsync != 0 ? DDFLIP_WAIT : DDFLIP_WAIT | DDFLIP_NOVSYNC);
            PlatformBltFast(screen.backSurface, 0, 0, screen.primarySurface, &source,
                            DDBLTFAST_WAIT);
        } else {
            if (p.waitVsync != 0) WaitVsync();
            PlatformBltFast(screen.primarySurface, 0, 0, screen.backSurface, &source,
                            DDBLTFAST_WAIT);
        }
        CountPresentation();
        return 0;
    }

    const uint32_t start = GetMilliTime();
    MEMIMG& back = screen.backImage;
    const int32_t dstW = destination.right - destination.left;
    const int32_t dstH = destination.bottom - destination.top;
    if (screen.hardwareDisabled != 0) {
        if (p.waitVsync != 0) WaitVsync();
        if (back.marker == MEMIMG_MARKER) PresentToWindowDC(back, w, h, dstW, dstH);
    } else if (screen.backImageLocked != 0) {
        PlatformUnlockSurface(screen.backSurface);
        if (p.waitVsync != 0) WaitVsync();
        PlatformBlt(screen.primarySurface, &destination, screen.backSurface, &source, DDBLT_WAIT,
                    0);
        const SurfaceDesc desc = LockBackSurface();
        // The surface may come back at another address: the back image follows it.
        const int32_t kind = back.kind;
        const int32_t width = back.width;
        const int32_t height = back.height;
        std::memset(&back, 0, sizeof(back));
        back.pixels = static_cast<uint8_t*>(desc.lpSurface);
        InitMemImg(&back, width, height, desc.lPitch, 0, kind, 0, 0);
    } else if (core.windowed != 0 && dstW == w && dstH == h &&
               PresentStraightToPrimary(back, destination, w, h, p.waitVsync)) {
        // Converted straight into the window's part of the primary.
    } else {
        const SurfaceDesc desc = LockBackSurface();
        DecodedImage target{};
        target.format = screen.screenFormat;
        target.width = static_cast<int32_t>(desc.dwWidth);
        target.height = static_cast<int32_t>(desc.dwHeight);
        target.pitch = desc.lPitch;
        target.pixels = desc.lpSurface;
        if (target.width <= 0 || target.height <= 0) {
            target.width = w;
            target.height = h;
        }
        ReadMemImgToImage(&target, &back, 0, 0, w, h, 0, 0);
        PlatformUnlockSurface(screen.backSurface);
        if (p.waitVsync != 0) WaitVsync();
        PlatformBlt(screen.primarySurface, &destination, screen.backSurface, &source, DDBLT_WAIT,
                    0);
    }
    p.lastPresentMs = static_cast<int32_t>(GetMilliTime() - start);
    MarkFrontImageStale();
    CountPresentation();
    return 0;
}
