// draw_target.cpp: the draw screen every drawing call writes to (front buffer, back buffer or
// a graph), the surfaces and images behind it, and its draw area.
#include "app/app_state.h"
#include "graphics/graph.h"
#include "graphics/graph_load.h"
#include "graphics/screen_setup.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/direct3d.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"

#include "platform/display/display.h"

#include <utility>

namespace {

// The bounds of the current draw screen a draw area is clamped into.
RECT DrawAreaBounds() {
    const DrawScreenState& d = DrawScreen();
    RECT bounds{0, 0, d.drawTargetWidth, d.drawTargetHeight};
    if (d.drawScreen != DRAW_SCREEN_FRONT) return bounds;
    bounds = RECT{0, 0, ScreenWidthOrDefault(), ScreenHeightOrDefault()};
    const EngineCore& c = Core();
    if (!c.windowed) return bounds;
    // Only the part of the window that lies on the desktop can be drawn to.
    const RECT& client = c.clientRect;
    const int32_t desktopWidth = c.systemInfo.desktopWidth;
    const int32_t desktopHeight = c.systemInfo.desktopHeight;
    if (client.left < 0) bounds.left = -client.left;
    if (client.top < 0) bounds.top = -client.top;
    if (desktopWidth > 0 && client.left + bounds.right > desktopWidth)
        bounds.right = desktopWidth - client.left;
    if (desktopHeight > 0 && client.top + bounds.bottom > desktopHeight)
        bounds.bottom = desktopHeight - client.top;
    if (bounds.right < bounds.left) bounds.right = bounds.left;
    if (bounds.bottom < bounds.top) bounds.bottom = bounds.top;
    return bounds;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : (v > high ? high : v);
}

// The 2D storage behind a graph: its first surface record and that record's data.
bool GraphStorage(Handle graph, Surface2D** surface, SurfaceDataRecord** data) {
    GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr || record->pieceCount < 1) return false;
    *surface = GetSurface2D(record->pieces[0]);
    if (*surface == nullptr) return false;
    *data = GetSurfaceData((*surface)->surfaceData);
    return *data != nullptr;
}

// Size of a draw screen: the screen for the back and front buffers, else the graph's (as far
// as its storage reaches). false for anything else.
bool DrawScreenSize(int32_t screen, int32_t* width, int32_t* height) {
    if (screen == DRAW_SCREEN_BACK || screen == DRAW_SCREEN_FRONT) {
        *width = ScreenWidthOrDefault();
        *height = ScreenHeightOrDefault();
        return true;
    }
    Surface2D* surface = nullptr;
    SurfaceDataRecord* data = nullptr;
    if (GetGraphSizeInternal(screen, width, height) != 0 || !GraphStorage(screen, &surface, &data))
        return false;
    if (*width > surface->width) *width = surface->width;
    if (*height > surface->height) *height = surface->height;
    return true;
}

RECT FrontOffsetFor(int32_t screen) {
    const ScreenRecord& s = ScreenState();
    if (screen == DRAW_SCREEN_FRONT && !s.tempPrimaryMode && Core().windowed &&
        !SoftwareModeActive())
        return Core().clientRect;
    return RECT{0, 0, 0, 0};
}

bool DisplaySurfacesInUse() {
    return DirectDraw().directDraw != nullptr && !ScreenState().hardwareDisabled;
}

// Drawing to the back buffer or a graph keeps front-buffer blits inside the window.
void ClipPrimaryToWindow() {
    const ScreenRecord& s = ScreenState();
    if (DisplaySurfacesInUse() && Core().windowed && s.primarySurface != nullptr)
        PlatformSetSurfaceClipper(s.primarySurface, DirectDraw().clipper);
}

// The window's place on the primary, where the temporary primary is shown.
void ShowTempPrimary() {
    const ScreenRecord& s = ScreenState();
    if (s.tempPrimarySurface == nullptr || s.primarySurface == nullptr) return;
    RECT client = Core().clientRect;
    PlatformBlt(s.primarySurface, &client, s.tempPrimarySurface, nullptr, DDBLT_WAIT, 0);
}

}  // namespace

int32_t SetDrawTargetSurfaces(int32_t screen, int32_t previous) {
    ScreenRecord& s = ScreenState();
    DrawScreenState& d = DrawScreen();
    // The temporary primary is copied to the screen by a timer on the one system that needs
    // it; leaving the front buffer shows its last state.
    if (previous == DRAW_SCREEN_FRONT && screen != DRAW_SCREEN_FRONT && s.tempPrimaryMode)
        ShowTempPrimary();

    DisplaySurface* surface = nullptr;
    MEMIMG* image = nullptr;
    MEMIMG* depthImage = nullptr;
    int32_t offsetX = 0, offsetY = 0;
    if (screen == DRAW_SCREEN_FRONT) {
        image = s.screensInSystemMemory ? &s.primaryImage : nullptr;
        surface = s.tempPrimaryMode ? s.tempPrimarySurface : s.primarySurface;
        if (DisplaySurfacesInUse() && s.primarySurface != nullptr) {
            if (s.tempPrimaryMode) {
                PlatformSetSurfaceClipper(s.primarySurface, DirectDraw().clipper);
                RECT client = Core().clientRect;
                if (s.tempPrimarySurface != nullptr)
                    PlatformBlt(s.tempPrimarySurface, nullptr, s.primarySurface, &client,
                                DDBLT_WAIT, 0);
            } else if (Core().windowed) {
                PlatformSetSurfaceClipper(s.primarySurface, nullptr);
            }
        }
    } else if (screen == DRAW_SCREEN_BACK) {
        image = s.screensInSystemMemory ? &s.backImage : nullptr;
        surface = s.backSurface;
        depthImage = s.screensInSystemMemory ? &s.depthImage : nullptr;
        ClipPrimaryToWindow();
    } else {
        Surface2D* piece = nullptr;
        SurfaceDataRecord* data = nullptr;
        if (!GraphStorage(screen, &piece, &data)) return -1;
        if (data->useMemImg) {
            image = &data->memImg;
        } else {
            surface = data->surface;
        }
        offsetX = piece->storageX;
        offsetY = piece->storageY;
        if (data->depthImage.marker == MEMIMG_MARKER) depthImage = &data->depthImage;
        ClipPrimaryToWindow();
    }
    d.targetSurface = surface;
    d.targetImage = image;
    d.targetDepthImage = depthImage;
    d.targetOffsetX = offsetX;
    d.targetOffsetY = offsetY;
    d.targetInVideoMemory = 0;
    SurfaceDesc desc{};
    if (surface != nullptr && PlatformGetSurfaceDesc(surface, &desc) == DD_OK)
        d.targetInVideoMemory = (desc.dwCaps & DDSCAPS_VIDEOMEMORY) != 0 ? 1 : 0;
    return 0;
}

int32_t SelectDrawTargetInternal(int32_t screen) {
    if (!GraphicsInitialised()) return -1;
    WaitWhileInactive();
    DrawScreenState& d = DrawScreen();
    const int32_t previous = d.drawScreen;
    const int32_t previousWidth = d.drawTargetWidth, previousHeight = d.drawTargetHeight;
    int32_t width = 0, height = 0;
    // A target whose size cannot be told cannot be drawn to either.
    if (!DrawScreenSize(screen, &width, &height)) return -1;
    d.drawScreen = screen;
    d.frontOffset = FrontOffsetFor(screen);
    // (The 3D render target follows the draw screen here once a 3D device exists.)
    if (SetDrawTargetSurfaces(screen, previous) != 0) {
        d.drawScreen = previous;
        d.frontOffset = FrontOffsetFor(previous);
        SetDrawTargetSurfaces(previous, previous);
        return -1;
    }
    d.drawTargetWidth = width;
    d.drawTargetHeight = height;
    if (width != previousWidth || height != previousHeight) {
        SetDrawAreaInternal(0, 0, width, height);
    } else {
        ReapplyDrawArea();
    }
    // (The 3D transforms for the new screen size are rebuilt here once a 3D device exists.)
    return 0;
}

int32_t SetDrawAreaInternal(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DrawScreenState& d = DrawScreen();
    d.requestedDrawArea = RECT{left, top, right, bottom};
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const RECT bounds = DrawAreaBounds();
    RECT area{Clamp(left, bounds.left, bounds.right), Clamp(top, bounds.top, bounds.bottom),
              Clamp(right, bounds.left, bounds.right), Clamp(bottom, bounds.top, bounds.bottom)};
    d.drawArea = area;
    d.drawAreaF[0] = static_cast<float>(area.left);
    d.drawAreaF[1] = static_cast<float>(area.top);
    d.drawAreaF[2] = static_cast<float>(area.right);
    d.drawAreaF[3] = static_cast<float>(area.bottom);
    d.drawAreaEmpty = area.right <= area.left || area.bottom <= area.top ? 1 : 0;
    // (A 3D device gets the area as its viewport here; a refusal is logged with the buffer's
    // name: "Front Buffer", "Back Buffer" or "Image Buffer".)
    return 0;
}

void ReapplyDrawArea() {
    const RECT r = DrawScreen().requestedDrawArea;
    SetDrawAreaInternal(r.left, r.top, r.right, r.bottom);
}

RECT GetDrawArea() { return DrawScreen().drawArea; }
