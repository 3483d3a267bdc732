// shape_spans.h: lines, box outlines, circles and ellipses as horizontal runs of pixels. Every
// pixel of a shape is in exactly one run, so a blended shape blends each pixel once. Only the
// rows and columns inside the clip rectangle are produced: a huge shape costs no more than the
// part of it that can be seen.
#pragma once

#include "vaskel.h"

#include <cstdint>

// Receives one run: row y, columns x0 .. x1 - 1 (x0 < x1, inside the clip rectangle).
using ShapeSpanSink = void (*)(void* context, int32_t y, int32_t x0, int32_t x1);

// Largest radius a circle or an ellipse may have: the exact coverage test then fits 128 bits.
constexpr int32_t SHAPE_RADIUS_MAX = 1 << 24;

// The pixels of the line from (x1, y1) towards (x2, y2), the end point excluded. With
// n = max(|dx|, |dy|) steps along the major axis, step i (0 .. n - 1) sets the pixel whose
// minor coordinate is the start's plus floor((2 i d + n) / (2 n)), d the minor difference: the
// exact line rounded to the nearest pixel, halves towards +infinity. A line of length 0 is
// empty.
void LineSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RECT& clip, ShapeSpanSink sink,
               void* context);

// The outline of the box (x1, y1)-(x2, y2) (normalised, right and bottom exclusive): the pixels
// of the filled box with a 4-neighbour outside it.
void BoxOutlineSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RECT& clip,
                     ShapeSpanSink sink, void* context);

// The ellipse around (cx, cy) with radii rx, ry (0 .. SHAPE_RADIUS_MAX): filled, the pixels
// (cx + dx, cy + dy) with (dx / (rx + 1/2))^2 + (dy / (ry + 1/2))^2 < 1; outlined, those of
// them with a 4-neighbour outside. A circle is the ellipse with rx = ry.
void EllipseSpans(int32_t cx, int32_t cy, int32_t rx, int32_t ry, bool filled, const RECT& clip,
                  ShapeSpanSink sink, void* context);

// The half-width of the filled ellipse's row dy (|dy| <= ry): the largest dx >= 0 inside it.
int64_t EllipseHalfWidth(int64_t rx, int64_t ry, int64_t dy);

// The smallest rectangle around a shape's pixels before clipping (right and bottom exclusive,
// saturated to the int32 range).
RECT LineBounds(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
RECT EllipseBounds(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
