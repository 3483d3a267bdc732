// triangle_setup.h: the geometry of a textured triangle, worked out once per call: vertices in
// fixed point with 18 fraction bits, the edges with integer slopes, and the texture gradients.
// A row then yields the span of pixels it covers whose texture position lies inside the source.
#pragma once

#include "software/software_draw.h"

#include <cstdint>

constexpr int32_t TRIANGLE_FRACTION_BITS = 18;

struct TriangleSetup {
    int64_t y0, y1, y2;   // rows of the sorted vertices, top to bottom
    int64_t x0, x1;       // fixed-point x of the top and the middle vertex (pixel centres)
    int64_t longSlope;    // fixed-point x per row of the edge top -> bottom
    int64_t topSlope;     // top -> middle (rows y0 .. y1 - 1)
    int64_t bottomSlope;  // middle -> bottom (rows y1 .. y2 - 1)
    bool longIsLeft;      // the middle vertex lies to the right of the long edge
    int64_t refX, refY;   // the vertex with the smallest x (ties: smallest y), whole pixels
    int64_t refU, refV;   // its texture position, fixed point
    int64_t gux, guy;     // fixed-point change of u per pixel step in x and per row
    int64_t gvx, gvy;     // likewise for v
};

// 0 with the setup filled, or -1 when the triangle covers no row (its corners lie on one line,
// or its top and bottom are in the same row).
int32_t SetUpTriangle(const TexturedVertex vertices[3], TriangleSetup* out);

// The pixels of one row that are drawn: inside the triangle, inside [clipLeft, clipRight) and
// with their texture position inside a srcWidth x srcHeight source. u and v are the fixed-point
// texture position of the first pixel; each further pixel adds gux and gvx.
struct TriangleSpan {
    int64_t x;
    int64_t count;
    int64_t u, v;
};
// true when the span is not empty. row must lie in y0 .. y2 - 1.
bool GetTriangleSpan(const TriangleSetup& t, int64_t row, int64_t clipLeft, int64_t clipRight,
                     int32_t srcWidth, int32_t srcHeight, TriangleSpan* span);
