// public_draw_image.cpp: the locked public functions that draw graphs and boxes into the draw
// target, its clip rectangle and the screen colours boxes are filled with.
#include "vaskel.h"

#include "core/api_lock.h"
#include "draw/draw_entry.h"
#include "draw/draw_shape.h"
#include "graphics/graph.h"
#include "graphics/screen_setup.h"
#include "hardware/direct_draw.h"

// Lets a program draw into the current target, read pixels back, set the clip rectangle and get
// screen colours, one engine operation per call. The scope object takes the engine lock before the
// operation starts and gives it back after the return value is computed, so results come back
// unchanged. Two calls in a row are two separate holds, and another thread's drawing or settings
// may come between them.
int32_t DrawImageExtended(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Handle graph,
                          int32_t transparent) {
    ApiLockScope lock;
    return DrawImageExtendedInternal(x1, y1, x2, y2, graph, transparent);
}

int32_t DrawImageTurned(int32_t x, int32_t y, Handle graph, int32_t transparent) {
    ApiLockScope lock;
    return DrawImageTurnedInternal(x, y, graph, transparent);
}

int32_t DrawImageRegion(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width,
                        int32_t height, Handle graph, int32_t transparent, int32_t turned) {
    ApiLockScope lock;
    return DrawImageRegionInternal(x, y, srcX, srcY, width, height, graph, transparent, turned);
}

int32_t DrawImageRegionExtended(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t srcX,
                                int32_t srcY, int32_t srcWidth, int32_t srcHeight, Handle graph,
                                int32_t transparent) {
    ApiLockScope lock;
    return DrawImageRegionExtendedInternal(x1, y1, x2, y2, srcX, srcY, srcWidth, srcHeight, graph,
                                           transparent);
}

// The corners stay floats all the way down, so fractional positions reach the drawing code, unlike
// the whole-pixel coordinates of the other image calls here.
int32_t DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, Handle graph, int32_t transparent) {
    ApiLockScope lock;
    return DrawImageQuadInternal(x1, y1, x2, y2, x3, y3, x4, y4, graph, transparent);
}

int32_t DrawImageRotated(int32_t x, int32_t y, double scale, double angle, Handle graph,
                         int32_t transparent) {
    ApiLockScope lock;
    // The size is read under the same hold of the lock as the draw, so no other locked call can
    // delete or replace the graph in between.
    int32_t width = 0, height = 0;
    // A graph whose size cannot be read ends the call with -1 before anything is drawn.
    if (GetGraphSizeInternal(graph, &width, &height) != 0) return -1;
    // Dividing by 2.0 keeps the half pixel of odd sizes: a 5 by 4 graph turns about (2.5, 2.0),
    // where integer division would give (2, 2).
    return DrawImageRotatedInternal(x, y, width / 2.0, height / 2.0, scale, angle, graph,
                                    transparent);
}

// The caller picks the turning point in whole pixels. For a 64 by 32 graph, centre (32, 16) makes
// the same internal call as DrawImageRotated.
int32_t DrawImageRotatedAt(int32_t x, int32_t y, int32_t centreX, int32_t centreY, double scale,
                           double angle, Handle graph, int32_t transparent) {
    ApiLockScope lock;
    return DrawImageRotatedInternal(x, y, centreX, centreY, scale, angle, graph, transparent);
}

int32_t DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    ApiLockScope lock;
    return DrawLineInternal(x1, y1, x2, y2, colour);
}

int32_t DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    ApiLockScope lock;
    return DrawBoxInternal(x1, y1, x2, y2, colour);
}

int32_t DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour, int32_t filled) {
    ApiLockScope lock;
    return DrawCircleInternal(x, y, radius, colour, filled);
}

int32_t DrawEllipse(int32_t x, int32_t y, int32_t radiusX, int32_t radiusY, uint32_t colour,
                    int32_t filled) {
    ApiLockScope lock;
    return DrawEllipseInternal(x, y, radiusX, radiusY, colour, filled);
}

// A loop over many pixels takes and releases the lock once per pixel, and an outermost release
// also yields the thread.
int32_t DrawPixel(int32_t x, int32_t y, uint32_t colour) {
    ApiLockScope lock;
    return DrawPixelInternal(x, y, colour);
}

int32_t GetPixel(int32_t x, int32_t y) {
    ApiLockScope lock;
    return GetPixelInternal(x, y);
}

int32_t GetGraphPixel(Handle graph, int32_t x, int32_t y, int32_t* red, int32_t* green,
                      int32_t* blue, int32_t* alpha) {
    ApiLockScope lock;
    return GetGraphPixelInternal(graph, x, y, red, green, blue, alpha);
}

int32_t DrawFilledBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    ApiLockScope lock;
    return DrawFilledBoxInternal(x1, y1, x2, y2, colour);
}

int32_t SetDrawArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ApiLockScope lock;
    return SetDrawAreaInternal(left, top, right, bottom);
}

// Takes the lock although it only asks for a value, so a SetScreenMode running on another thread
// has finished before the colour is worked out.
uint32_t GetScreenColour(int32_t red, int32_t green, int32_t blue) {
    ApiLockScope lock;
    return GetScreenColourInternal(red, green, blue);
}
