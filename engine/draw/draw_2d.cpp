// draw_2d.cpp: drawing a graph's 2D surface into the draw screen. In software mode the drawing
// family works on the MEMIMGs directly; on the surface path PrepareSurfaceDraw either chooses a
// plain surface copy or hands the family locked (or staged) images to draw between.
#include "draw/draw_2d.h"

#include "draw/draw_entry.h"
#include "draw/draw_state.h"
#include "draw/surface_draw.h"
#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/screen_setup.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/direct3d.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "software/memimg.h"

#include "platform/display/display.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The storage image of a 2D surface as the family reads it: the MEMIMG itself, or a view of the
// surface's rectangle when it lies inside a larger storage image.
const MEMIMG* StorageImage(const Surface2D* surface, SurfaceDataRecord* data, MEMIMG* viewStore) {
    // Storage that is not held as a MEMIMG, or whose marker does not match, yields null, and
    // callers take that as nothing to read.
    if (surface == nullptr || data == nullptr || data->useMemImg == 0) return nullptr;
    MEMIMG* image = &data->memImg;
    if (image->marker != MEMIMG_MARKER) return nullptr;
    // A surface that covers its whole storage image gets that image itself and viewStore stays
    // untouched. Otherwise the result depends on viewStore, so the caller keeps that object alive
    // for as long as it reads the pixels.
    if (surface->storageX == 0 && surface->storageY == 0 && surface->width == image->width &&
        surface->height == image->height) {
        return image;
    }
    return MakeMemImgView(viewStore, image, surface->storageX, surface->storageY, surface->width,
                          surface->height);
}

// The first 2D surface of a graph; null for texture graphs and invalid handles.
Handle GraphSurface2D(const GraphRecord* graph) {
    // Only the first piece is ever used. The -1 is not reported here: callers pass it on to
    // GetSurface2D and fail, or do without a mask, when that returns null.
    if (graph == nullptr || graph->attributes.textureFlag != 0 || graph->pieceCount < 1) return -1;
    return graph->pieces[0];
}

// Edges are half-open, so rectangles that merely touch do not intersect. On false, out still holds
// the computed edges, possibly inverted, and must not be used.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    return out->left < out->right && out->top < out->bottom;
}

// x + size without wrapping past the int32 range.
int32_t SaturatingAdd(int32_t x, int64_t size) {
    // The sum is made in 64 bits and then clamped: 2147483600 + 100 gives 2147483647 instead of a
    // negative coordinate. Taking size as 64 bits also lets Shift negate any offset, INT32_MIN
    // included.
    const int64_t v = static_cast<int64_t>(x) + size;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Triangle corners beyond this lie far outside any surface.
constexpr int32_t kLimit = 999999;

// A draw-screen coordinate in the prepared destination's frame.
int32_t Shift(int32_t v, int32_t offset) { return SaturatingAdd(v, -static_cast<int64_t>(offset)); }

RECT Normalised(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// What a 2D draw reads: the graph's 2D surface record, its storage and the blend graph's mask.
struct DrawSource {
    const Surface2D* surface;
    SurfaceDataRecord* data;
    const MEMIMG* blendImage;
};

// A missing surface or missing surface data fails the draw. A null blendImage does not; it simply
// means that no mask takes part. On false, out may be only partly filled.
bool FindDrawSource(Handle surface2D, DrawSource* out) {
    out->surface = GetSurface2D(surface2D);
    if (out->surface == nullptr) return false;
    out->data = GetSurfaceData(out->surface->surfaceData);
    if (out->data == nullptr) return false;
    out->blendImage = CurrentBlendGraphImage();
    return true;
}

// Software mode: the draw screen's image and the source's image; false when either is missing.
bool SoftwareImages(const DrawSource& source, MEMIMG* dstView, MEMIMG* srcView, MEMIMG** dst,
                    const MEMIMG** src) {
    *dst = DrawScreenImage(dstView);
    *src = StorageImage(source.surface, source.data, srcView);
    // Both lookups have already run here, and either pointer may refer to the caller's dstView or
    // srcView, so those must outlive the draw.
    return *dst != nullptr && *src != nullptr;
}

}  // namespace

MEMIMG* DrawScreenImage(MEMIMG* viewStore) {
    DrawScreenState& ds = DrawScreen();
    MEMIMG* image = ds.targetImage;
    if (image == nullptr || image->marker != MEMIMG_MARKER) return nullptr;
    // The target image is returned as it stands only when draw-screen (0, 0) is its own corner and
    // the sizes agree; a target width or height of zero or less counts as agreeing. In other cases
    // a view makes draw-screen coordinates valid without shifting, which is why the software paths
    // pass x and y unchanged.
    if (ds.targetOffsetX == 0 && ds.targetOffsetY == 0 &&
        (ds.drawTargetWidth <= 0 || ds.drawTargetWidth == image->width) &&
        (ds.drawTargetHeight <= 0 || ds.drawTargetHeight == image->height)) {
        return image;
    }
    return MakeMemImgView(viewStore, image, ds.targetOffsetX, ds.targetOffsetY, ds.drawTargetWidth,
                          ds.drawTargetHeight);
}

const MEMIMG* CurrentBlendGraphImage() {
    // The view is static so that the returned pointer stays valid after the call. It is a single
    // shared object: a later call may rewrite it, so the result is meant for the current draw and
    // not for keeping.
    static MEMIMG view;
    const Handle blendGraph = GetDrawSettings().blendGraph;
    if (blendGraph == -1) return nullptr;
    const Surface2D* surface = GetSurface2D(GraphSurface2D(GetGraphRecord(blendGraph)));
    if (surface == nullptr) return nullptr;
    SurfaceDataRecord* data = GetSurfaceData(surface->surfaceData);
    const MEMIMG* image = StorageImage(surface, data, &view);
    // Only a one-channel mask carries blend-graph bytes; any other storage blends nothing.
    if (image == nullptr || image->kind != MEMIMG_KIND_MASK8) return nullptr;
    return image;
}

int32_t TruncateCoordinate(float value) {
    // NaN would pass through the clamp unchanged, and converting it to an integer is undefined, so
    // it is caught first. Infinities end up at the limits; 3.9 becomes 3 and -3.9 becomes -3.
    if (std::isnan(value)) return 0;
    // Anything beyond this range lies far outside every draw area.
    constexpr float kLimit = 1.0e9f;
    return static_cast<int32_t>(std::clamp(value, -kLimit, kLimit));
}

int32_t Draw2DSurface(int32_t x, int32_t y, Handle surface2D, int32_t trans) {
    FlushPending3D();
    if (DisplayAvailable() == 0) return -1;
    DrawSource source;
    if (!FindDrawSource(surface2D, &source)) return -1;
    const Surface2D* surface = source.surface;
    const MEMIMG* blendImage = source.blendImage;

    if (SoftwareModeActive() != 0) {
        MEMIMG dstView, srcView;
        MEMIMG* dst;
        const MEMIMG* src;
        if (!SoftwareImages(source, &dstView, &srcView, &dst, &src)) return -1;
        BlitImage(dst, src, x, y, trans, blendImage);
        return 0;
    }

    // Every surface path keeps this order: flush the pending 3D work, end the 3D scene, and only
    // then call PrepareSurfaceDraw.
    End3DScene();
    const RECT whole{x, y, SaturatingAdd(x, surface->width), SaturatingAdd(y, surface->height)};
    RECT clipped;
    // A graph wholly outside the draw area counts as drawn, so the result is 0 and nothing is
    // prepared.
    if (!Intersect(whole, DrawScreen().drawArea, &clipped)) return 0;
    // The clipped rectangle moved back into the graph's own pixels. With x = -10, a width of 64
    // and a draw area starting at 0, clipped runs from 0 to 54 and the source from 10 to 64.
    const RECT srcRect{clipped.left - x, clipped.top - y, clipped.right - x, clipped.bottom - y};
    SurfaceDrawPlan plan{};
    if (PrepareSurfaceDraw(surface2D, 1, &srcRect, &clipped, 0, nullptr, nullptr, &plan) != 0)
        return -1;
    // The plain copy is complete after this one call and returns without FinishSurfaceDraw, which
    // belongs to the image path below. Only this function looks at plan.direct, and only it passes
    // 1 as the second argument of PrepareSurfaceDraw.
    if (plan.direct != 0) {
        PlatformBltFast(DrawScreen().targetSurface, plan.directX, plan.directY, plan.directSource,
                        &plan.directRect, trans != 0 ? DDBLTFAST_SRCCOLORKEY : 0);
        return 0;
    }
    // The destination image has its own origin, so x and y are moved by the plan's offset and
    // clipping uses plan.area: x = 100 with an offset of 80 draws at 20.
    if (plan.destination != nullptr) {
        BlitImageWith(DrawStateWithArea(plan.area), plan.destination, plan.source,
                      Shift(x, plan.offsetX), Shift(y, plan.offsetY), trans, blendImage);
    }
    FinishSurfaceDraw();
    return 0;
}

int32_t Draw2DSurfaceExtended(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Handle graph,
                              int32_t trans) {
    if (DisplayAvailable() == 0) return -1;
    const GraphRecord* record = GetGraphRecord(graph);
    const Handle surface2D = GraphSurface2D(record);
    DrawSource source;
    if (!FindDrawSource(surface2D, &source)) return -1;
    const Surface2D* surface = source.surface;
    const MEMIMG* blendImage = source.blendImage;

    const bool mirrorX = x2 < x1;
    const bool mirrorY = y2 < y1;
    const RECT area = Normalised(x1, y1, x2, y2);
    // The difference of two int32 edges can exceed int32, so the sizes are kept in 64 bits.
    const int64_t width = static_cast<int64_t>(area.right) - area.left;
    const int64_t height = static_cast<int64_t>(area.bottom) - area.top;
    const int32_t graphWidth = surface->width;
    const int32_t graphHeight = surface->height;
    // Keeps the caller's corner order, unlike area, because the order is what tells the scaled
    // blit to mirror.
    const RECT rect{x1, y1, x2, y2};

    if (SoftwareModeActive() != 0) {
        MEMIMG dstView, srcView;
        MEMIMG* dst;
        const MEMIMG* src;
        if (!SoftwareImages(source, &dstView, &srcView, &dst, &src)) return -1;
        BlitImageScaled(dst, src, &rect, trans, blendImage);
        return 0;
    }

    FlushPending3D();
    End3DScene();
    // Nothing to draw is success, as in software mode.
    if (width <= 0 || height <= 0) return 0;
    // An unmirrored draw at the graph's own size goes to the unscaled path, which can use the
    // plain surface copy.
    if (!mirrorX && !mirrorY && width == graphWidth && height == graphHeight)
        return Draw2DSurface(area.left, area.top, surface2D, trans);
    if (graphWidth <= 0 || graphHeight <= 0) return -1;

    // 16.16 steps of the destination per source pixel.
    const int64_t stepX = std::max<int64_t>(1, (width << 16) / graphWidth);
    // For a graph 50 high drawn 100 high the step is 6553600 / 50 = 131072, or 2.0. The lower
    // bound of 1 matters when a huge graph shrinks so far that the quotient is 0, since sourceSpan
    // divides by the step.
    const int64_t stepY = std::max<int64_t>(1, (height << 16) / graphHeight);
    RECT clipped;
    if (!Intersect(area, DrawScreen().drawArea, &clipped)) return 0;
    auto sourceSpan = [](int64_t clippedStart, int64_t clippedEnd, int64_t start, int64_t step,
                         int64_t size, bool mirror, int32_t* outStart, int32_t* outEnd) {
        // Finds which source pixels the visible part needs. A graph 100 wide drawn from 0 to 200
        // and clipped to 50 to 200 has step 131072, so offset is 25, span is 75 and the source
        // runs from 25 to 100.
        const int64_t offset = ((clippedStart - start) << 16) / step;
        // The span is rounded up so that a partly covered last source pixel is still included.
        const int64_t span = (((clippedEnd - clippedStart) << 16) + step - 1) / step;
        int64_t first = offset;
        int64_t last = offset + span;
        // Mirroring measures the same span from the far edge: offset 25 and span 75 of 100 become
        // 0 to 75.
        if (mirror) {
            first = size - (offset + span);
            last = size - offset;
        }
        *outStart = static_cast<int32_t>(std::clamp<int64_t>(first, 0, size));
        *outEnd = static_cast<int32_t>(std::clamp<int64_t>(last, 0, size));
    };
    RECT srcRect;
    sourceSpan(clipped.left, clipped.right, area.left, stepX, graphWidth, mirrorX, &srcRect.left,
               &srcRect.right);
    sourceSpan(clipped.top, clipped.bottom, area.top, stepY, graphHeight, mirrorY, &srcRect.top,
               &srcRect.bottom);

    SurfaceDrawPlan plan{};
    if (PrepareSurfaceDraw(surface2D, 0, &srcRect, &clipped, 0, nullptr, nullptr, &plan) != 0)
        return -1;
    if (plan.destination != nullptr) {
        // The corners are shifted but not sorted, so a mirrored draw stays mirrored.
        const RECT shifted{Shift(x1, plan.offsetX), Shift(y1, plan.offsetY),
                           Shift(x2, plan.offsetX), Shift(y2, plan.offsetY)};
        BlitImageScaledWith(DrawStateWithArea(plan.area), plan.destination, plan.source, &shifted,
                            trans, blendImage);
    }
    FinishSurfaceDraw();
    return 0;
}

int32_t Draw2DTriangle(const TexturedVertex* vertices, Handle graph, int32_t trans) {
    if (vertices == nullptr || DisplayAvailable() == 0) return -1;
    const Handle surface2D = GraphSurface2D(GetGraphRecord(graph));
    DrawSource source;
    if (!FindDrawSource(surface2D, &source)) return -1;
    const Surface2D* surface = source.surface;
    const MEMIMG* blendImage = source.blendImage;

    if (SoftwareModeActive() != 0) {
        MEMIMG dstView, srcView;
        MEMIMG* dst;
        const MEMIMG* src;
        if (!SoftwareImages(source, &dstView, &srcView, &dst, &src)) return -1;
        DrawTexturedTriangle(dst, src, vertices, trans, blendImage);
        return 0;
    }

    FlushPending3D();
    End3DScene();
    // Limiting the corners keeps the boxes well inside int32, so the + 1 below cannot overflow.
    // Only the boxes are limited; the triangle itself is drawn from the caller's values.
    auto limit = [](int32_t v) { return std::clamp(v, -kLimit, kLimit); };
    // Both boxes start inside out, so the first corner replaces every edge.
    RECT dstBox{kLimit, kLimit, -kLimit, -kLimit};
    RECT srcBox{kLimit, kLimit, -kLimit, -kLimit};
    for (int i = 0; i < 3; ++i) {
        dstBox.left = std::min(dstBox.left, limit(vertices[i].x));
        dstBox.top = std::min(dstBox.top, limit(vertices[i].y));
        dstBox.right = std::max(dstBox.right, limit(vertices[i].x));
        dstBox.bottom = std::max(dstBox.bottom, limit(vertices[i].y));
        srcBox.left = std::min(srcBox.left, limit(vertices[i].u));
        srcBox.top = std::min(srcBox.top, limit(vertices[i].v));
        srcBox.right = std::max(srcBox.right, limit(vertices[i].u));
        srcBox.bottom = std::max(srcBox.bottom, limit(vertices[i].v));
    }
    // The corners' own row and column are included, whatever the rasteriser's edge rule.
    dstBox.right += 1;
    dstBox.bottom += 1;
    // Left and top are clamped first because they serve as the lower bounds for right and bottom.
    // A triangle whose texture positions all lie past the graph therefore gets an empty source
    // box, never an inverted one.
    srcBox.left = std::clamp<int32_t>(srcBox.left, 0, surface->width);
    srcBox.top = std::clamp<int32_t>(srcBox.top, 0, surface->height);
    srcBox.right = std::clamp<int32_t>(srcBox.right, srcBox.left, surface->width);
    srcBox.bottom = std::clamp<int32_t>(srcBox.bottom, srcBox.top, surface->height);

    SurfaceDrawPlan plan{};
    if (PrepareSurfaceDraw(surface2D, 0, &srcBox, &dstBox, 0, nullptr, nullptr, &plan) != 0)
        return -1;
    if (plan.destination != nullptr) {
        TexturedVertex shifted[3];
        for (int i = 0; i < 3; ++i) {
            // The caller's vertices are const, so shifted copies are drawn; u and v stay as they
            // are because the offset applies to the destination alone.
            shifted[i] = vertices[i];
            shifted[i].x = Shift(shifted[i].x, plan.offsetX);
            shifted[i].y = Shift(shifted[i].y, plan.offsetY);
        }
        DrawTexturedTriangleWith(DrawStateWithArea(plan.area), plan.destination, plan.source,
                                 shifted, trans, blendImage);
    }
    FinishSurfaceDraw();
    return 0;
}

int32_t DrawFilledBoxInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    if (DisplayAvailable() == 0) return -1;
    // The two corners may come in any order.
    const RECT rect = Normalised(x1, y1, x2, y2);
    if (SoftwareModeActive() != 0) {
        MEMIMG dstView;
        MEMIMG* dst = DrawScreenImage(&dstView);
        if (dst == nullptr) return -1;
        FillImageRect(dst, &rect, colour);
        return 0;
    }
    FlushPending3D();
    End3DScene();
    SurfaceDrawPlan plan{};
    // A fill has no source, so the surface handle is -1, the source rectangle is null and the
    // colour is passed instead.
    if (PrepareSurfaceDraw(-1, 0, nullptr, &rect, 1, nullptr, &colour, &plan) != 0) return -1;
    if (plan.destination != nullptr) {
        const RECT shifted{Shift(rect.left, plan.offsetX), Shift(rect.top, plan.offsetY),
                           Shift(rect.right, plan.offsetX), Shift(rect.bottom, plan.offsetY)};
        FillImageRectWith(DrawStateWithArea(plan.area), plan.destination, &shifted, colour);
    }
    // Called even when the plan gave no destination, as on the other image paths, so each
    // successful PrepareSurfaceDraw here is matched by one finish.
    FinishSurfaceDraw();
    return 0;
}
