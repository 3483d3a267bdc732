// software_draw.h: the software drawing family. Four operations draw into a destination MEMIMG
// under the blend state: BlitImage, BlitImageScaled, DrawTexturedTriangle and FillImageRect.
// Each picks one specialised loop for its combination of settings before touching a pixel.
#pragma once

#include "vaskel.h"

#include "software/memimg.h"

#include <cstdint>

constexpr uint32_t DRAW_BRIGHT_WHITE = 0xFFFFFF;

// What the family reads besides its arguments: the clip rectangle and the blend state.
struct SoftwareDrawState {
    RECT drawArea;                  // every call clips to it
    int32_t blendMode;              // BLEND_*; other values draw nothing
    int32_t blendParam;             // 0-255
    uint32_t drawBright;            // blue byte 0, green byte 1, red byte 2; white = no tint
    const uint8_t* thresholdTable;  // 256 entries for the blend graph's bytes
};

// A triangle corner: destination pixel (x, y) and source pixel (u, v).
struct TexturedVertex {
    int32_t x, y, u, v;
};

// The same operations on an explicit state.
void BlitImageWith(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src, int32_t x,
                   int32_t y, int32_t trans, const MEMIMG* blendGraphImage);
void BlitImageScaledWith(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src,
                         const RECT* rect, int32_t trans, const MEMIMG* blendGraphImage);
void DrawTexturedTriangleWith(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src,
                              const TexturedVertex* vertices, int32_t trans,
                              const MEMIMG* blendGraphImage);
void FillImageRectWith(const SoftwareDrawState& state, MEMIMG* dst, const RECT* rect,
                       uint32_t colour);
// One row of pixels: columns x0 .. x1 - 1 of row y.
struct FillSpan {
    int32_t y, x0, x1;
};
// FillImageRectWith for each span (one row high), the settings resolved once for all of them.
void FillImageSpansWith(const SoftwareDrawState& state, MEMIMG* dst, const FillSpan* spans,
                        int32_t count, uint32_t colour);

// The threshold table of a blend graph for its border parameter and range (each 0-255).
void BuildBlendThresholdTable(int32_t borderParam, int32_t borderRange, uint8_t table[256]);

// Which vector forms the loops use. The results are the same on every level; tests and
// benchmarks force a level to compare them. Forcing a level the processor lacks is refused.
enum class DrawSimdLevel : int32_t { Scalar = 0, Sse2 = 1, Avx2 = 2 };
DrawSimdLevel GetDrawSimdLevel();               // the level in use
DrawSimdLevel GetBestDrawSimdLevel();           // the best level this processor has
int32_t SetDrawSimdLevel(DrawSimdLevel level);  // 0, or -1 when unavailable
