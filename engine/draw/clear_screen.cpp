// clear_screen.cpp: clearing the draw screen to the background colour (black: no setting
// changes it).
#include "app/app_state.h"
#include "draw/draw_2d.h"
#include "draw/draw_entry.h"
#include "draw/draw_state.h"
#include "draw/present.h"
#include "graphics/graph.h"
#include "graphics/screen_setup.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/device_draw.h"
#include "hardware/direct3d.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "software/memimg.h"

#include "platform/display/display.h"

namespace {

// Clears whatever is currently the draw screen, and its depth where there is one, to the
// background colour. ClearScreenInternal waits until the program is active, then either lets the
// 3D device clear its own screen or calls ClearDrawScreen. That function picks one of three
// targets: a memory image in software mode, a graph chosen as draw screen, or the front or back
// surface. Pending 3D drawing is flushed before any of these fills.
constexpr int32_t kBackgroundRed = 0;
constexpr int32_t kBackgroundGreen = 0;
constexpr int32_t kBackgroundBlue = 0;
constexpr uint32_t kDepthFar = 0xFFFF;

// Depth is optional: a null or unmarked image is passed over without an error.
void FillDepthImage(MEMIMG* depth) {
    if (depth != nullptr && depth->marker == MEMIMG_MARKER) FillMemImg(depth, nullptr, kDepthFar);
}

// A graph as the draw screen on the surface path.
int32_t ClearGraph(Handle graph, uint32_t fill) {
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return -1;
    if (record->attributes.textureFlag != 0) return 0;  // the 3D clear's business
    if (record->pieceCount < 1) return -1;
    // Only the first piece is looked up, and its rectangle alone bounds the fill. A piece at
    // storageX 32 with width 64 clears columns 32 to 95.
    const Surface2D* surface = GetSurface2D(record->pieces[0]);
    if (surface == nullptr) return -1;
    SurfaceDataRecord* data = GetSurfaceData(surface->surfaceData);
    if (data == nullptr) return -1;
    // The graph's own rectangle of its storage: a derived graph does not clear its parent.
    const RECT rect{surface->storageX, surface->storageY, surface->storageX + surface->width,
                    surface->storageY + surface->height};
    if (data->useMemImg != 0) {
        MEMIMG& image = data->memImg;
        // Checked before the depth fill, so a graph without a valid colour image is left wholly
        // untouched.
        if (image.marker != MEMIMG_MARKER) return -1;
        FillDepthImage(&data->depthImage);
        // Drawn under the blend state like any fill.
        FillImageRectWith(
            DrawStateWithArea(rect), &image, &rect,
            PixelFromRgba(image.format, kBackgroundRed, kBackgroundGreen, kBackgroundBlue, 255));
        return 0;
    }
    if (data->surface == nullptr) return -1;
    PlatformBlt(data->surface, &rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, fill);
    return 0;
}

}  // namespace

int32_t ClearDrawScreen() {
    if (DisplayAvailable() == 0) return -1;
    // Finishes queued 3D drawing first; drawn after the fill, it would reappear on the cleared
    // screen.
    End3DScene();
    FlushPending3D();
    DrawScreenState& ds = DrawScreen();
    ScreenRecord& screen = ScreenState();

    if (SoftwareModeActive() != 0) {
        MEMIMG* image = ds.targetImage;
        if (image == nullptr || image->marker != MEMIMG_MARKER) return -1;
        FillMemImg(
            image, nullptr,
            PixelFromRgba(image->format, kBackgroundRed, kBackgroundGreen, kBackgroundBlue, 255));
        FillDepthImage(ds.targetDepthImage);
        return 0;
    }

    const uint32_t fill =
        GetScreenColourInternal(kBackgroundRed, kBackgroundGreen, kBackgroundBlue);
    // A draw screen that is neither front nor back is a graph handle.
    if (ds.drawScreen != DRAW_SCREEN_FRONT && ds.drawScreen != DRAW_SCREEN_BACK)
        return ClearGraph(ds.drawScreen, fill);

    if (ds.targetSurface == nullptr) return -1;
    const int32_t w = ScreenWidthOrDefault();
    const int32_t h = ScreenHeightOrDefault();
    RECT rect{0, 0, w, h};
    // The windowed front surface is addressed in desktop coordinates. With the client area at
    // (100, 50) and a 640x480 screen, the fill covers (100, 50) to (740, 530).
    if (ds.drawScreen == DRAW_SCREEN_FRONT && Core().windowed != 0 && screen.tempPrimaryMode == 0) {
        const RECT& client = Core().clientRect;
        rect = RECT{client.left, client.top, client.left + w, client.top + h};
    }
    PlatformBlt(ds.targetSurface, &rect, nullptr, nullptr, DDBLT_COLORFILL, fill);
    if (screen.depthSurface != nullptr) {
        // The depth surface is addressed from its own origin, so the client offset must not be
        // applied to it.
        const RECT whole{0, 0, w, h};
        PlatformBlt(screen.depthSurface, &whole, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT,
                    kDepthFar);
    }
    return 0;
}

// Returns 0 on the non-device path even if ClearDrawScreen failed.
int32_t ClearScreenInternal() {
    WaitWhileInactive();
    if (DeviceDrawsScreen()) return ClearDeviceScreen();
    ClearDrawScreen();
    // In software mode the fill only changed an image in memory, so a front draw screen has to be
    // presented for the result to be seen.
    if (SoftwareModeActive() != 0 && DrawScreen().drawScreen == DRAW_SCREEN_FRONT) {
        const RECT whole{0, 0, ScreenWidthOrDefault(), ScreenHeightOrDefault()};
        PresentFrontRect(&whole);
    }
    return 0;
}
