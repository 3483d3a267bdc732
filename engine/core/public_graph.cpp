// public_graph.cpp: the locked public functions on graphs: making, deriving and deleting them,
// their size and fill, the transparent colour of new graphs, copies from the draw target and
// saving pictures as PNG files.
#include "vaskel.h"

#include "core/api_lock.h"
#include "draw/screen_capture.h"
#include "draw/surface_draw.h"
#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/graph_load.h"

namespace {

int32_t ClampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

// Before the graphics tables exist there is nowhere to put a graph.
Handle MakeGraph(int32_t width, int32_t height, int32_t noTexture) {
    ApiLockScope lock;
    if (!GraphicsInitialised()) return -1;
    return MakeGraphInternal(width, height, noTexture);
}

Handle DeriveGraph(int32_t x, int32_t y, int32_t width, int32_t height, Handle parent) {
    ApiLockScope lock;
    if (!GraphicsInitialised()) return -1;
    return DeriveGraphInternal(x, y, width, height, parent);
}

int32_t DeleteGraph(Handle graph) {
    ApiLockScope lock;
    if (!GraphicsInitialised()) return -1;
    return DeleteGraphInternal(graph);
}

int32_t DeleteAllGraphs() {
    ApiLockScope lock;
    if (!GraphicsInitialised()) return -1;
    DeleteAllGraphsInternal();
    return 0;
}

int32_t GetGraphSize(Handle graph, int32_t* width, int32_t* height) {
    ApiLockScope lock;
    return GetGraphSizeInternal(graph, width, height);
}

int32_t FillGraph(Handle graph, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    ApiLockScope lock;
    if (!GraphicsInitialised()) return -1;
    return FillGraphInternal(graph, red, green, blue, alpha);
}

int32_t SetTransparentColour(int32_t red, int32_t green, int32_t blue) {
    ApiLockScope lock;
    SetTransparentColourInternal(static_cast<uint32_t>(ClampByte(red)) << 16 |
                                 static_cast<uint32_t>(ClampByte(green)) << 8 |
                                 static_cast<uint32_t>(ClampByte(blue)));
    return 0;
}

int32_t CopyDrawScreenToGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Handle graph) {
    ApiLockScope lock;
    if (!GraphicsInitialised()) return -1;
    return CopyDrawScreenToGraphInternal(x1, y1, x2, y2, graph);
}

int32_t SaveGraphToPng(const char* path, Handle graph) {
    ApiLockScope lock;
    if (!GraphicsInitialised()) return -1;
    return SaveGraphToPngInternal(path, graph);
}

int32_t SaveScreenToPng(const char* path) {
    ApiLockScope lock;
    if (!GraphicsInitialised()) return -1;
    return SaveGraphToPngInternal(path, DRAW_SCREEN_FRONT);
}
