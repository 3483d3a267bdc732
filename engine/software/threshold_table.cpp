// threshold_table.cpp: the blend graph's threshold table, one entry per graph byte.
#include "software/blend_math.h"
#include "software/software_draw.h"

void BuildBlendThresholdTable(int32_t borderParam, int32_t borderRange, uint8_t table[256]) {
    // The range divides: out-of-range values would divide by zero or flip the ramp.
    auto clamp = [](int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    const int32_t a = clamp(borderParam);
    const int32_t b = clamp(borderRange);
    for (int32_t i = 0; i < 256; ++i) table[i] = blend::ThresholdEntry(a, b, i);
}
