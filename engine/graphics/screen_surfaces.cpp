// screen_surfaces.cpp: the output surfaces of the screen (front, back, work and depth) and,
// in software mode, the MEMIMGs the drawing family renders the screens into.
#include "app/app_state.h"
#include "graphics/screen_internal.h"
#include "graphics/screen_setup.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "software/memimg.h"
#include "support/log.h"

#include "platform/display/display.h"

#include <cstring>

namespace {

// DirectDraw reads only the members named in flags. A primary surface is therefore made with sizes
// of 0 and without the size flags, since it takes its size from the display mode.
DisplaySurface* CreateSurface(uint32_t flags, uint32_t caps, int32_t width, int32_t height) {
    SurfaceDesc desc{};
    desc.dwFlags = flags;
    desc.dwCaps = caps;
    desc.dwWidth = static_cast<uint32_t>(width);
    desc.dwHeight = static_cast<uint32_t>(height);
    DisplaySurface* surface = nullptr;
    if (PlatformCreateSurface(DirectDraw().directDraw, &desc, &surface) != DD_OK) return nullptr;
    return surface;
}

DisplaySurface* CreateOrDie(uint32_t flags, uint32_t caps, int32_t width, int32_t height,
                            const char* failure) {
    DisplaySurface* surface = CreateSurface(flags, caps, width, height);
    // Failure ends the program here, so callers use the surface without a null check.
    if (surface == nullptr) FatalError(failure);
    return surface;
}

void FillWithBackground(DisplaySurface* surface) {
    const uint32_t colour = ScreenSurfaceColour(BACKGROUND_RED, BACKGROUND_GREEN, BACKGROUND_BLUE);
    // Null rectangles fill the whole surface, and DDBLT_WAIT makes the call wait for a busy
    // blitter instead of failing.
    PlatformBlt(surface, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, colour);
}

bool InVideoMemory(DisplaySurface* surface) {
    SurfaceDesc desc{};
    // This serves the log lines of CreateScreenSurfaces; a missing surface or a failed query is
    // reported as system memory.
    return surface != nullptr && PlatformGetSurfaceDesc(surface, &desc) == DD_OK &&
           (desc.dwCaps & DDSCAPS_VIDEOMEMORY) != 0;
}

// The back surface's format is the one the software images are drawn in, so the back image
// can live in the surface's own memory.
bool BackSurfaceMatchesImages() {
    const ScreenRecord& s = ScreenState();
    // There is no back surface when hardware drawing is disabled. The depths differ when, for
    // instance, 16-bit images are shown on a 32-bit desktop, and then the image needs its own
    // memory.
    if (s.backSurface == nullptr || s.softwareDepth != s.screenDepth) return false;
    const PixelFormatInfo& f = s.screenFormat;
    // Only RGB565 and XRGB8888 without alpha match; a 16-bit RGB555 display therefore gets a
    // separate back image.
    if (s.screenDepth == 16)
        return f.redMask == 0xF800 && f.greenMask == 0x07E0 && f.blueMask == 0x1F &&
               f.alphaMask == 0;
    if (s.screenDepth == 32)
        return f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF &&
               f.alphaMask == 0;
    return false;
}

void CreateSoftwareScreens() {
    ScreenRecord& s = ScreenState();
    const int32_t width = ScreenWidthOrDefault(), height = ScreenHeightOrDefault();
    // With a device, the surfaces exist beside the images in system memory. With hardware drawing
    // disabled, the images alone make up the screens.
    if (!s.hardwareDisabled) {
        s.primarySurface = CreateOrDie(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY, 0,
                                       0, "プライマリサーフェスの作成に失敗しました");
        s.backSurface = CreateOrDie(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH,
                                    DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, width, height,
                                    "バックサーフェスの作成に失敗しました");
        FillWithBackground(s.backSurface);
    }
    const int32_t kind = SoftwareImageKind();
    if (CreateMemImg(&s.primaryImage, width, height, kind) != 0)
        FatalError("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
    // Either the back image is laid over the back surface, or it gets storage of its own;
    // backImageLocked records which.
    if (BackSurfaceMatchesImages()) {
        SurfaceDesc locked{};
        // The lock is not released at the end of this function: the image's pixels are the
        // surface's memory, so the lock lasts until ReleaseScreenSurfaces.
        if (PlatformLockSurface(s.backSurface, nullptr, &locked, DDLOCK_WAIT) != DD_OK ||
            locked.lpSurface == nullptr)
            FatalError("バックサーフェスのロックに失敗しました");
        std::memset(&s.backImage, 0, sizeof(s.backImage));
        // The pixel pointer is set before InitMemImg, and the row length comes from lPitch because
        // the surface may pad its rows beyond width × bytes per pixel.
        s.backImage.pixels = static_cast<uint8_t*>(locked.lpSurface);
        if (InitMemImg(&s.backImage, width, height, locked.lPitch, 0, kind, 0, 0) != 0)
            FatalError("バックサーフェスのロックに失敗しました");
        s.backImageLocked = 1;
    } else if (CreateMemImg(&s.backImage, width, height, kind) != 0) {
        FatalError("バックサーフェス用の MEMIMG の作成に失敗しました\n");
    }
    if (CreateDepthMemImg(&s.depthImage, width, height) != 0)
        FatalError("Ｚバッファサーフェス用の MEMIMG の作成に失敗しました\n");
    // The colour is converted per image because the pixel value depends on its format. Alpha 255
    // makes the background opaque.
    FillMemImg(&s.primaryImage, nullptr,
               PixelFromRgba(s.primaryImage.format, BACKGROUND_RED, BACKGROUND_GREEN,
                             BACKGROUND_BLUE, 255));
    FillMemImg(
        &s.backImage, nullptr,
        PixelFromRgba(s.backImage.format, BACKGROUND_RED, BACKGROUND_GREEN, BACKGROUND_BLUE, 255));
}

// 0, or -1 when the depth surface cannot be made.
int32_t CreateHardwareScreens() {
    ScreenRecord& s = ScreenState();
    const int32_t width = ScreenWidthOrDefault(), height = ScreenHeightOrDefault();
    // In this mode drawing uses the screen's depth, so the value stored by SetScreenModeInternal
    // is replaced. A 16-bit request in a window on a 32-bit desktop becomes 32.
    s.softwareDepth = s.screenDepth;
    if (Core().windowed) {
        s.primarySurface = CreateOrDie(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE, 0, 0,
                                       "プライマリサーフェスの作成に失敗しました");
        s.backSurface = CreateOrDie(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH,
                                    DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height,
                                    "バックサーフェスの作成に失敗しました");
        // Only the back surface is filled: in a window the primary surface is the visible desktop,
        // and filling it would paint over other windows.
        FillWithBackground(s.backSurface);
    } else {
        SurfaceDesc desc{};
        // No size is given because a flipping chain takes the size of the display mode, which has
        // been set by now.
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        desc.dwBackBufferCount = 1;
        if (PlatformCreateSurface(DirectDraw().directDraw, &desc, &s.primarySurface) != DD_OK) {
            s.primarySurface = nullptr;
            FatalError("プライマリサーフェスの作成に失敗しました");
        }
        // The back buffer was created together with the primary surface and is only fetched here.
        if (PlatformGetAttachedSurface(s.primarySurface, DDSCAPS_BACKBUFFER, &s.backSurface) !=
            DD_OK) {
            s.backSurface = nullptr;
            FatalError("バックバッファのポインタ取得に失敗しました");
        }
        // Every buffer of the chain starts with the background colour.
        for (int32_t i = 0; i < 3; ++i) {
            // A flip exchanges the memory behind the surfaces, so filling through the same pointer
            // reaches the next buffer each time. The fill after the loop covers the buffer the
            // last flip brought to the back.
            FillWithBackground(s.backSurface);
            PlatformFlip(s.primarySurface, DDFLIP_NOVSYNC);
        }
        FillWithBackground(s.backSurface);
    }
    if (s.tempPrimaryMode) {
        s.tempPrimarySurface = CreateOrDie(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH,
                                           DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height,
                                           "テンポラリプライマリサーフェスの作成に失敗しました");
        FillWithBackground(s.tempPrimarySurface);
    }
    const uint32_t workCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    // A key range of 0 to 0 makes black, pixel value 0, the transparent colour when a work surface
    // is the source of a keyed blit.
    const DDCOLORKEY blackKey{0, 0};
    s.workSurface1 = CreateOrDie(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH, workCaps, width, height,
                                 "作業用サーフェスの作成に失敗しました");
    PlatformSetColorKey(s.workSurface1, DDCKEY_SRCBLT, &blackKey);
    s.workSurface2 = CreateOrDie(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH, workCaps, width, height,
                                 "作業用サーフェス２の作成に失敗しました");
    PlatformSetColorKey(s.workSurface2, DDCKEY_SRCBLT, &blackKey);

    SurfaceDesc depth{};
    depth.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    depth.dwCaps = DDSCAPS_ZBUFFER;
    // The depth surface has the back surface's size, as it is attached to that surface below.
    depth.dwWidth = static_cast<uint32_t>(width);
    depth.dwHeight = static_cast<uint32_t>(height);
    depth.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    depth.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
    depth.ddpfPixelFormat.dwRGBBitCount = 16;   // z-buffer bit depth
    depth.ddpfPixelFormat.dwGBitMask = 0xFFFF;  // z mask
    if (PlatformCreateSurface(DirectDraw().directDraw, &depth, &s.depthSurface) != DD_OK) {
        s.depthSurface = nullptr;
        LogWrite("Ｚバッファの作成に失敗しました\n");
        // The surfaces made so far stay in the record. ReleaseScreenSurfaces has to run before
        // another attempt, because CreateScreenSurfaces refuses while a primary surface exists.
        return -1;
    }
    // The attachment is what makes this the depth buffer for drawing to the back surface;
    // ReleaseScreenSurfaces undoes it before letting either go.
    PlatformAddAttachedSurface(s.backSurface, s.depthSurface);
    // (The 3D device's bookkeeping counters are reset here once a 3D device exists.)
    return 0;
}

// The pointer is taken by reference and cleared, so releasing the same member twice is harmless.
void ReleaseSurface(DisplaySurface*& surface) {
    if (surface == nullptr) return;
    PlatformReleaseSurface(surface);
    surface = nullptr;
}

}  // namespace

int32_t CreateScreenSurfaces() {
    ScreenRecord& s = ScreenState();
    // An existing primary surface means the old set was not released, and creating over it would
    // lose those surfaces.
    if (!s.hardwareDisabled && (DirectDraw().directDraw == nullptr || s.primarySurface != nullptr))
        return -1;
    LogWrite("出力画面用の DirectDrawSurface を作成します\n");
    IncreaseLogIndent();
    // An 8-bit screen uses the device surfaces even when software rendering is chosen. With
    // hardware drawing disabled the image path is still taken, since ReadScreenFormat has already
    // turned a depth of 8 into 16.
    s.screensInSystemMemory = s.softwareRendering == 1 && s.screenDepth != 8 ? 1 : 0;
    if (s.screensInSystemMemory) {
        CreateSoftwareScreens();
    } else if (CreateHardwareScreens() != 0) {
        // The log indent is undone on this way out too, or the lines that follow would stay
        // shifted.
        DecreaseLogIndent();
        return -1;
    }
    LogWrite("各スクリーンメモリの配置位置\n");
    IncreaseLogIndent();
    if (s.screensInSystemMemory) {
        LogPrintf("PrimaryBuffer : SYSTEMMEMORY( MEMIMG ) ");
        LogPrintf("BaskBuffer : SYSTEMMEMORY( MEMIMG ) ");
    } else {
        LogPrintf("PrimaryBuffer : %s  ",
                  InVideoMemory(s.primarySurface) ? "VIDEOMEMORY" : "SYSTEMMEMORY");
        LogPrintf("BaskBuffer : %s  ",
                  InVideoMemory(s.backSurface) ? "VIDEOMEMORY" : "SYSTEMMEMORY");
    }
    DecreaseLogIndent();
    DecreaseLogIndent();
    LogWrite("出力画面用の DirectDrawSurface の作成は正常に終了しました\n");
    return 0;
}

int32_t ReleaseScreenSurfaces() {
    ScreenRecord& s = ScreenState();
    // With hardware drawing disabled there may be no device, yet the images still have to be
    // freed.
    if (DirectDraw().directDraw == nullptr && !s.hardwareDisabled) return -1;
    // The unlock comes before the surface is released, while its pointer is still valid. The back
    // image's pixels must not be touched after this.
    if (s.backImageLocked) {
        PlatformUnlockSurface(s.backSurface);
        s.backImageLocked = 0;
    }
    if (s.depthSurface != nullptr) {
        if (s.backSurface != nullptr) PlatformDeleteAttachedSurface(s.backSurface, s.depthSurface);
        ReleaseSurface(s.depthSurface);
    }
    // This tests the surface and not the rendering flags: SetDrawingMethodInternal changes those
    // before the rebuild, so they may already describe the next set of screens.
    if (s.primarySurface != nullptr) {
        LogWrite("メインサーフェスを破棄をします... 完了しました\n");
        PlatformSetSurfaceClipper(s.primarySurface, nullptr);
        // In full screen the back buffer belongs to the primary surface's chain, so its reference
        // is given up first.
        ReleaseSurface(s.backSurface);
        ReleaseSurface(s.primarySurface);
    }
    // This matters only when there was no primary surface; otherwise the pointer is already null
    // and the call does nothing.
    ReleaseSurface(s.backSurface);
    ReleaseSurface(s.tempPrimarySurface);
    ReleaseSurface(s.workSurface1);
    ReleaseSurface(s.workSurface2);
    // The flag was recorded when the screens were made, so it tells whether images exist even if
    // softwareRendering has changed since.
    if (s.screensInSystemMemory) {
        ReleaseMemImg(&s.primaryImage);
        ReleaseMemImg(&s.backImage);
        ReleaseMemImg(&s.depthImage);
        // Clearing the records leaves no stale pixel pointers behind for the time until new images
        // are made.
        std::memset(&s.primaryImage, 0, sizeof(s.primaryImage));
        std::memset(&s.backImage, 0, sizeof(s.backImage));
        std::memset(&s.depthImage, 0, sizeof(s.depthImage));
        s.screensInSystemMemory = 0;
    }
    // Nothing may keep pointing at what is gone.
    DrawScreenState& d = DrawScreen();
    d.targetSurface = nullptr;
    d.targetImage = nullptr;
    d.targetDepthImage = nullptr;
    return 0;
}

void RestoreLostScreenSurfaces() {
    ScreenRecord& s = ScreenState();
    // The primary surface comes first, as a full-screen chain is restored through it. The work
    // surfaces are left out: they are in system memory, which is not lost with the display.
    DisplaySurface* surfaces[] = {s.primarySurface, s.tempPrimarySurface, s.backSurface,
                                  s.depthSurface};
    for (DisplaySurface* surface : surfaces) {
        // Restoring brings back the memory but not the picture, so the contents have to be drawn
        // again.
        if (surface != nullptr && PlatformIsSurfaceLost(surface) == DDERR_SURFACELOST)
            PlatformRestoreSurface(surface);
    }
}
