// draw_row.h: one row of an unscaled blit as its loops see it, and the per-call values they
// read. The scalar loops and their vector forms share this shape, so a vector form can replace
// the scalar loop of any key.
#pragma once

#include "software/draw_key.h"
#include "software/software_draw.h"

#include <cstdint>

struct BlendTables;

// Values fixed for the whole call.
struct DrawRowParams {
    int32_t blendParam;              // P, 0-255
    uint32_t colourKey;              // source colour key (index byte for palette sources)
    uint32_t drawBright;             // blue byte 0, green byte 1, red byte 2
    const void* palette;             // work copy of the source palette (2 or 4 bytes per entry)
    const uint8_t* thresholdTable;   // T for each blend graph byte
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

// The vector form for key at level, or null when the scalar loop is used.
BlitRowFn FindVectorBlitRow(DrawSimdLevel level, DrawKey key);
