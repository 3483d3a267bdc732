// blend_tables.h: the lookup tables that replace divisions by 255 and 63 in the drawing loops.
// Built once, on first use, from the rules in blend_math.h, and never changed.
#pragma once

#include <cstdint>

struct BlendTables {
    int32_t blendDiff[256][512];  // [p][d + 255] = BlendDiff(p, d), d = -255..255
    int32_t scale[256][256];      // [k][v] = Scale(k, v)
    uint8_t blend6[64][64][64];   // [q][r][c] = Blend6(q, r, c)
};

const BlendTables& GetBlendTables();
