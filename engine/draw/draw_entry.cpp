// draw_entry.cpp: the draw entry points. Each checks the graph and the blend graph, waits while
// the window is inactive, keeps the software front screen in step with the window around the
// draw, and hands the graph to the renderer its storage calls for.
#include "draw/draw_entry.h"

#include "app/app_state.h"
#include "draw/device_graph_draw.h"
#include "draw/draw_2d.h"
#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/movie_hooks.h"
#include "graphics/screen_setup.h"
#include "hardware/device_draw.h"
#include "hardware/direct3d.h"
#include "hardware/screen_state.h"
#include "software/software_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The checks every entry point makes before drawing; null when the draw must fail.
const GraphRecord* BeginDraw(Handle graph) {
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return nullptr;
    if (GetDrawSettings().blendGraph != -1 && CheckBlendGraphFits(record) != 0) return nullptr;
    WaitWhileInactive();
    // A movie graph first takes the frame that is due; its pixels are then drawn as any graph's.
    if (record->movie != -1 && GetMovieHooks().update != nullptr) GetMovieHooks().update(graph);
    return record;
}

// Software rendering onto the front screen: the window shows primaryImage only where the engine
// presents it, so every draw reads the window back first (when it may differ) and shows the
// changed rectangle afterwards.
bool DrawsOnSoftwareFront() {
    return SoftwareModeActive() != 0 && DrawScreen().drawScreen == DRAW_SCREEN_FRONT;
}

// Graphs stored as textures belong to the 3D device; draws it does not make yet fail.
int32_t DrawTextureGraph() {
    FlushPending3D();
    return -1;
}

// The draw area (ints, floats and the empty flag) as one value, to put back after a draw that
// narrowed it.
struct SavedDrawArea {
    RECT area;
    float areaF[4];
    int32_t empty;
};

SavedDrawArea SaveDrawArea() {
    const DrawScreenState& ds = DrawScreen();
    SavedDrawArea saved{};
    saved.area = ds.drawArea;
    std::copy(ds.drawAreaF, ds.drawAreaF + 4, saved.areaF);
    saved.empty = ds.drawAreaEmpty;
    return saved;
}

void RestoreDrawArea(const SavedDrawArea& saved) {
    DrawScreenState& ds = DrawScreen();
    ds.drawArea = saved.area;
    std::copy(saved.areaF, saved.areaF + 4, ds.drawAreaF);
    ds.drawAreaEmpty = saved.empty;
}

// Narrows the draw area to rect clipped to it.
void NarrowDrawArea(RECT rect) {
    DrawScreenState& ds = DrawScreen();
    const RECT bounds = ds.drawArea;
    ClipRect(&rect, &bounds);
    ds.drawArea = rect;
    ds.drawAreaF[0] = static_cast<float>(rect.left);
    ds.drawAreaF[1] = static_cast<float>(rect.top);
    ds.drawAreaF[2] = static_cast<float>(rect.right);
    ds.drawAreaF[3] = static_cast<float>(rect.bottom);
    ds.drawAreaEmpty = rect.right <= rect.left || rect.bottom <= rect.top ? 1 : 0;
}

}  // namespace

int32_t NormalizeRect(RECT* rect) {
    if (rect == nullptr) return 0;
    if (rect->right < rect->left) std::swap(rect->left, rect->right);
    if (rect->bottom < rect->top) std::swap(rect->top, rect->bottom);
    return 0;
}

int32_t GetRectSize(const RECT* rect, int32_t* width, int32_t* height) {
    if (rect == nullptr) return 0;
    if (width != nullptr) *width = Saturate(static_cast<int64_t>(rect->right) - rect->left);
    if (height != nullptr) *height = Saturate(static_cast<int64_t>(rect->bottom) - rect->top);
    return 0;
}

int32_t DrawImageInternal(int32_t x, int32_t y, Handle graph, int32_t trans) {
    if (DrawScreen().drawAreaEmpty != 0) return 0;
    const GraphRecord* record = BeginDraw(graph);
    if (record == nullptr) return -1;
    const bool front = DrawsOnSoftwareFront();
    const RECT affected{x, y, Saturate(static_cast<int64_t>(x) + record->width),
                        Saturate(static_cast<int64_t>(y) + record->height)};
    if (front) SyncFrontImage();

    int32_t result;
    if (record->attributes.textureFlag != 0) {
        result = DrawGraph3D(x, y, record, trans);
    } else {
        result = Draw2DSurface(x, y, record->pieces[0], trans);
    }

    if (front) PresentFrontRect(&affected);
    return result;
}

int32_t DrawImageExtendedInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Handle graph,
                                  int32_t trans) {
    if (DrawScreen().drawAreaEmpty != 0) return 0;
    const GraphRecord* record = BeginDraw(graph);
    if (record == nullptr) return -1;
    const bool front = DrawsOnSoftwareFront();
    RECT affected{x1, y1, x2, y2};
    NormalizeRect(&affected);
    if (front) SyncFrontImage();

    int32_t result;
    if (record->attributes.textureFlag != 0) {
        result = DrawTextureGraph();
    } else {
        result = Draw2DSurfaceExtended(x1, y1, x2, y2, graph, trans);
    }

    if (front) PresentFrontRect(&affected);
    return result;
}

int32_t DrawImageTurnedInternal(int32_t x, int32_t y, Handle graph, int32_t trans) {
    if (DrawScreen().drawAreaEmpty != 0) return 0;
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return -1;
    return DrawImageExtendedInternal(Saturate(static_cast<int64_t>(x) + record->width), y, x,
                                     Saturate(static_cast<int64_t>(y) + record->height), graph,
                                     trans);
}

int32_t DrawImageRegionInternal(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width,
                                int32_t height, Handle graph, int32_t trans, int32_t turned) {
    if (DrawScreen().drawAreaEmpty != 0) return 0;
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return -1;
    const SavedDrawArea saved = SaveDrawArea();
    NarrowDrawArea(RECT{x, y, Saturate(static_cast<int64_t>(x) + width),
                        Saturate(static_cast<int64_t>(y) + height)});
    int32_t result;
    if (turned != 0) {
        // The region's right edge lands on x + width: the mirrored graph starts further left.
        result = DrawImageTurnedInternal(
            Saturate(static_cast<int64_t>(x) + srcX + width - record->width),
            Saturate(static_cast<int64_t>(y) - srcY), graph, trans);
    } else {
        result = DrawImageInternal(Saturate(static_cast<int64_t>(x) - srcX),
                                   Saturate(static_cast<int64_t>(y) - srcY), graph, trans);
    }
    RestoreDrawArea(saved);
    return result;
}

int32_t DrawImageRegionExtendedInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                        int32_t srcX, int32_t srcY, int32_t srcWidth,
                                        int32_t srcHeight, Handle graph, int32_t trans) {
    if (DrawScreen().drawAreaEmpty != 0) return 0;
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return -1;
    if (srcWidth <= 0 || srcHeight <= 0) return -1;
    RECT destination{x1, y1, x2, y2};
    NormalizeRect(&destination);
    const SavedDrawArea saved = SaveDrawArea();
    NarrowDrawArea(destination);

    const double sx = (static_cast<double>(destination.right) - destination.left) / srcWidth;
    const double sy = (static_cast<double>(destination.bottom) - destination.top) / srcHeight;
    // The whole graph scaled by (sx, sy), placed so that the region fills the destination;
    // a reversed side anchors the region at the other edge and mirrors.
    auto span = [](int32_t near, int32_t far, bool mirrored, double scale, int32_t src,
                   int32_t size, int32_t* from, int32_t* to) {
        const double before = std::trunc(src * scale);
        const double after = std::trunc(scale * (static_cast<double>(size) - src));
        const double lo = std::clamp(mirrored ? far + before : near - before, -2.0e9, 2.0e9);
        const double hi = std::clamp(mirrored ? far - after : near + after, -2.0e9, 2.0e9);
        *from = static_cast<int32_t>(lo);
        *to = static_cast<int32_t>(hi);
    };
    int32_t dx1, dx2, dy1, dy2;
    span(destination.left, destination.right, x2 < x1, sx, srcX, record->width, &dx1, &dx2);
    span(destination.top, destination.bottom, y2 < y1, sy, srcY, record->height, &dy1, &dy2);
    const int32_t result = DrawImageExtendedInternal(dx1, dy1, dx2, dy2, graph, trans);
    RestoreDrawArea(saved);
    return result;
}

namespace {

// Draws the graph as the two triangles (1, 2, 4) and (2, 4, 3) of four corners that carry their
// own texture positions; the bookkeeping of every entry point around it.
int32_t DrawGraphQuad(const TexturedVertex corner[4], Handle graph, int32_t trans) {
    const GraphRecord* record = BeginDraw(graph);
    if (record == nullptr) return -1;
    const bool front = DrawsOnSoftwareFront();
    RECT affected{0xFFFFFF, 0xFFFFFF, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const TexturedVertex& c = corner[i];
        affected.left = std::min(affected.left, c.x);
        affected.top = std::min(affected.top, c.y);
        affected.right = std::max(affected.right, c.x);
        affected.bottom = std::max(affected.bottom, c.y);
    }
    if (front) SyncFrontImage();

    int32_t result;
    if (record->attributes.textureFlag != 0) {
        result = DrawTextureGraph();
    } else {
        const TexturedVertex first[3] = {corner[0], corner[1], corner[3]};
        const TexturedVertex second[3] = {corner[1], corner[3], corner[2]};
        const int32_t a = Draw2DTriangle(first, graph, trans);
        const int32_t b = Draw2DTriangle(second, graph, trans);
        result = a == 0 && b == 0 ? 0 : -1;
    }

    if (front) PresentFrontRect(&affected);
    return result;
}

// A rotated corner rounded to the nearest pixel (halves upward), kept in a range where the
// triangle setup's arithmetic is exact.
int32_t RoundCorner(double value) {
    constexpr double kLimit = 1.0e9;
    return static_cast<int32_t>(std::floor(std::clamp(value, -kLimit, kLimit) + 0.5));
}

}  // namespace

int32_t DrawImageQuadInternal(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                              float y4, Handle graph, int32_t trans) {
    if (DrawScreen().drawAreaEmpty != 0) return 0;
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return -1;
    const int32_t w = record->width;
    const int32_t h = record->height;
    // Corners 1-4 take the graph's top-left, top-right, bottom-right and bottom-left.
    const TexturedVertex corner[4] = {
        {TruncateCoordinate(x1), TruncateCoordinate(y1), 0, 0},
        {TruncateCoordinate(x2), TruncateCoordinate(y2), w, 0},
        {TruncateCoordinate(x3), TruncateCoordinate(y3), w, h},
        {TruncateCoordinate(x4), TruncateCoordinate(y4), 0, h},
    };
    return DrawGraphQuad(corner, graph, trans);
}

int32_t DrawImageRotatedInternal(int32_t x, int32_t y, double centreX, double centreY, double scale,
                                 double angle, Handle graph, int32_t trans) {
    if (DrawScreen().drawAreaEmpty != 0) return 0;
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return -1;
    if (!std::isfinite(scale) || !std::isfinite(angle) || !std::isfinite(centreX) ||
        !std::isfinite(centreY))
        return -1;
    const int32_t w = record->width;
    const int32_t h = record->height;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The quad reaches one texel beyond the graph on every side. The triangles take a row's
    // first and last pixel from their edges and drop the bottom row; the texels beyond the graph
    // are never drawn, so the graph's own edges are decided by the texture position alone and
    // no turn loses a row or a column.
    auto place = [&](int32_t u, int32_t v) {
        const double du = (u - centreX) * scale;
        const double dv = (v - centreY) * scale;
        return TexturedVertex{RoundCorner(x + c * du - s * dv), RoundCorner(y + s * du + c * dv), u,
                              v};
    };
    const TexturedVertex corner[4] = {place(-1, -1), place(w + 1, -1), place(w + 1, h + 1),
                                      place(-1, h + 1)};
    return DrawGraphQuad(corner, graph, trans);
}
