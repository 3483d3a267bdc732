// draw_shape.h: lines, box outlines, circles, ellipses and single pixels drawn into the draw
// screen as filled runs of one colour (the box fill's rules: blend mode, bright tint, draw
// area), in every way of drawing; and reading pixels back.
#pragma once

#include "vaskel.h"

#include <cstdint>

int32_t DrawLineInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
int32_t DrawBoxInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
int32_t DrawCircleInternal(int32_t x, int32_t y, int32_t radius, uint32_t colour, int32_t filled);
int32_t DrawEllipseInternal(int32_t x, int32_t y, int32_t radiusX, int32_t radiusY, uint32_t colour,
                            int32_t filled);
int32_t DrawPixelInternal(int32_t x, int32_t y, uint32_t colour);

// The draw target's pixel at (x, y) as 0x00RRGGBB, -1 outside it or without a screen.
int32_t GetPixelInternal(int32_t x, int32_t y);
// A graph's pixel (its channels widened to 8 bits; alpha 255 without an alpha channel). 0 / -1.
int32_t GetGraphPixelInternal(Handle graph, int32_t x, int32_t y, int32_t* red, int32_t* green,
                              int32_t* blue, int32_t* alpha);
