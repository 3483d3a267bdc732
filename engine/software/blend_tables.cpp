// blend_tables.cpp: the drawing loops' lookup tables, filled from the rules in blend_math.h the
// first time a loop asks for them.
#include "software/blend_tables.h"

#include "software/blend_math.h"

namespace {

// About 1 MB: kept in static storage rather than allocated, so it can never fail.
BlendTables storage;

const BlendTables& Build() {
    for (int32_t p = 0; p < 256; ++p) {
        for (int32_t i = 0; i < 512; ++i) storage.blendDiff[p][i] = blend::BlendDiff(p, i - 255);
        for (int32_t v = 0; v < 256; ++v) storage.scale[p][v] = blend::Scale(p, v);
    }
    for (int32_t q = 0; q < 64; ++q) {
        for (int32_t r = 0; r < 64; ++r) {
            for (int32_t c = 0; c < 64; ++c) {
                storage.blend6[q][r][c] = static_cast<uint8_t>(blend::Blend6(q, r, c));
            }
        }
    }
    return storage;
}

}  // namespace

const BlendTables& GetBlendTables() {
    // A function-local static: the first caller fills the tables, concurrent callers wait.
    static const BlendTables& tables = Build();
    return tables;
}
