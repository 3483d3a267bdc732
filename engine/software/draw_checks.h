// draw_checks.h: what every member of the drawing family checks before it touches a pixel: an
// image the loops can address, a destination they may write, a blend graph that covers the
// source, the clipping of a rectangle to the draw area and the destination, and the values
// every loop of the call reads.
#pragma once

#include "vaskel.h"

#include "software/blend_tables.h"
#include "software/draw_row.h"
#include "software/memimg.h"
#include "software/software_draw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Bytes per pixel as the loops read them, from the flags (never from a format pointer the
// caller may have left unset).
inline int32_t DrawPixelBytes(const MEMIMG* img) {
    return MemImgKindPixelBytes(img->kind, img->hasPalette, img->hasAlpha);
}

// An initialised image of `bytes` per pixel whose rows the loops may address.
inline bool IsAddressableImage(const MEMIMG* img, int32_t bytes) {
    return img != nullptr && img->marker == MEMIMG_MARKER && img->pixels != nullptr &&
           img->width > 0 && img->height > 0 &&
           static_cast<int64_t>(img->pitch) >= static_cast<int64_t>(img->width) * bytes;
}

// A kind-0 or kind-1 image the loops can read (and write, as a destination).
inline bool IsDrawableImage(const MEMIMG* img) {
    if (img == nullptr || (img->kind != MEMIMG_KIND_RGB565 && img->kind != MEMIMG_KIND_XRGB8888))
        return false;
    return IsAddressableImage(img, DrawPixelBytes(img));
}

// A destination: drawable, direct, without alpha, and its pixels aligned to their size (the
// loops write whole 16- or 32-bit words).
inline bool IsDrawTarget(const MEMIMG* dst) {
    if (!IsDrawableImage(dst) || dst->hasPalette || dst->hasAlpha) return false;
    const uint32_t bytes = static_cast<uint32_t>(DrawPixelBytes(dst));
    return (reinterpret_cast<uintptr_t>(dst->pixels) % bytes) == 0 &&
           (static_cast<uint32_t>(dst->pitch) % bytes) == 0;
}

// A blend graph for src: a one-byte mask at least as large as the source, and a threshold table.
inline bool IsBlendGraphFor(const MEMIMG* graph, const MEMIMG* src, const uint8_t* table) {
    return table != nullptr && IsAddressableImage(graph, 1) && graph->kind == MEMIMG_KIND_MASK8 &&
           graph->width >= src->width && graph->height >= src->height;
}

// Intersects [left, right) x [top, bottom) with the draw area and the destination's bounds.
// False when nothing is left; 64-bit edges, so a position near the int32 limits cannot wrap.
inline bool ClipToDrawTarget(int64_t left, int64_t top, int64_t right, int64_t bottom,
                             const RECT& drawArea, const MEMIMG* dst, RECT* clipped) {
    left = std::max({left, static_cast<int64_t>(drawArea.left), int64_t{0}});
    top = std::max({top, static_cast<int64_t>(drawArea.top), int64_t{0}});
    right = std::min({right, static_cast<int64_t>(drawArea.right), int64_t{dst->width}});
    bottom = std::min({bottom, static_cast<int64_t>(drawArea.bottom), int64_t{dst->height}});
    if (right <= left || bottom <= top) return false;
    *clipped = RECT{static_cast<int32_t>(left), static_cast<int32_t>(top),
                    static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    return true;
}

// The parameter as the loops index their tables with it.
inline int32_t ClampBlendParam(int32_t param) { return std::clamp(param, 0, 255); }

// The values every loop of one call reads. A palette source's entries in use are copied into
// workPalette over a cleared remainder, so indices past them read 0.
inline DrawRowParams MakeDrawRowParams(const SoftwareDrawState& state, const MEMIMG* src,
                                       int32_t param, uint32_t bright, int32_t entryBytes,
                                       uint8_t (&workPalette)[1024]) {
    if (src != nullptr && src->hasPalette) {
        size_t used = 0;
        if (src->palette != nullptr) {
            used = static_cast<size_t>(std::clamp(src->paletteUsed, 0, 256)) *
                   static_cast<size_t>(entryBytes);
            std::memcpy(workPalette, src->palette, used);
        }
        std::memset(workPalette + used, 0, sizeof(workPalette) - used);
    }
    DrawRowParams params{};
    params.blendParam = param;
    params.colourKey = src != nullptr ? src->colourKey : 0;
    params.drawBright = bright;
    params.palette = workPalette;
    params.thresholdTable = state.thresholdTable;
    params.tables = &GetBlendTables();
    return params;
}
