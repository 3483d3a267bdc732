// draw_row.h: the clipped rectangle and the rows of an unscaled blit as its loops see them, and
// the per-call values they read. The scalar loops and their vector forms share these shapes, so
// a vector form can replace the scalar loop of any key.
#pragma once

#include "software/draw_key.h"
#include "software/software_draw.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct BlendTables;

// Values fixed for the whole call.
struct DrawRowParams {
    int32_t blendParam;             // P, 0-255
    uint32_t colourKey;             // source colour key (index byte for palette sources)
    uint32_t drawBright;            // blue byte 0, green byte 1, red byte 2
    const void* palette;            // work copy of the source palette (2 or 4 bytes per entry)
    const uint8_t* thresholdTable;  // T for each blend graph byte
    const BlendTables* tables;
};

// count pixels from dst and src onwards; graph holds the blend graph bytes at the same source
// positions (null without a blend graph).
struct BlitRow {
    uint8_t* dst;
    const uint8_t* src;
    const uint8_t* graph;
    int32_t count;
};
using BlitRowFn = void (*)(const BlitRow& row, const DrawRowParams& params);

// The clipped rectangle of one blit: first pixels and pitches of destination, source and blend
// graph (null without one).
struct BlitRect {
    uint8_t* dst;
    ptrdiff_t dstPitch;
    const uint8_t* src;
    ptrdiff_t srcPitch;
    const uint8_t* graph;
    ptrdiff_t graphPitch;
    int32_t width;
    int32_t height;
};
using BlitRectFn = void (*)(const BlitRect& rect, const DrawRowParams& params);

// Copies the rectangle's rows unchanged (pixelBytes per pixel on both sides); rows that follow
// each other without a gap on both sides move as one block.
inline void CopyBlitRect(const BlitRect& r, int32_t pixelBytes) {
    if (r.width <= 0 || r.height <= 0) return;
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(r.width) * pixelBytes;
    if (r.dstPitch == rowBytes && r.srcPitch == rowBytes) {
        std::memmove(r.dst, r.src, static_cast<size_t>(rowBytes * r.height));
        return;
    }
    for (int32_t y = 0; y < r.height; ++y)
        std::memmove(r.dst + y * r.dstPitch, r.src + y * r.srcPitch, static_cast<size_t>(rowBytes));
}

// The vector form of the whole blit for key at level, or null when the scalar loops are used.
BlitRectFn FindVectorBlit(DrawSimdLevel level, DrawKey key);
