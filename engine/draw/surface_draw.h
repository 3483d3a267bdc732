// surface_draw.h: letting the software drawing family draw into display surfaces (lock or copy
// to a work surface, convert when the display format is not one it draws), copies between
// surfaces by the measured method, and copying the draw screen into a graph.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct MEMIMG;
struct DisplaySurface;

// What PrepareSurfaceDraw chose: the images to draw between, or a direct surface copy.
// destination may cover only the destination rectangle clipped to the draw area: draw at
// draw-screen coordinates minus (offsetX, offsetY), with area (in destination coordinates) as
// the clip rectangle.
struct SurfaceDrawPlan {
    MEMIMG* destination;  // null when nothing is to be drawn
    MEMIMG* source;       // null for fills
    RECT area;
    int32_t offsetX, offsetY;
    int32_t direct;  // 1: BltFast directSource's directRect to (directX, directY)
    DisplaySurface* directSource;
    RECT directRect;
    int32_t directX, directY;
};

// surface2D -1 for fills. 0 with plan filled, or -1.
int32_t PrepareSurfaceDraw(Handle surface2D, int32_t unscaled, const RECT* srcRect,
                           const RECT* dstRect, int32_t fill, uint32_t* colourKeyOut,
                           uint32_t* colourOut, SurfaceDrawPlan* plan);
void FinishSurfaceDraw();
// Surface locks PrepareSurfaceDraw has made since start-up (a direct copy makes none).
uint64_t SurfaceDrawLockCount();
// method -1: the measured method.
int32_t CopySurfaceRect(DisplaySurface* dst, DisplaySurface* src, int32_t x, int32_t y,
                        const RECT* srcRect, int32_t method);
int32_t CopyDrawScreenToGraphInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Handle graph);
