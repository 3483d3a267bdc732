// device_graph_draw.h: texture graphs drawn on the 3D device's screen.
#pragma once

#include <cstdint>

struct GraphRecord;

// Draws a texture graph at (x, y) of the device's screen under the draw settings: each piece's
// texture is brought up to date with its kept texels first. 0, or -1 when the settings or the
// graph's texture layout are ones the device does not draw yet.
int32_t DrawGraph3D(int32_t x, int32_t y, const GraphRecord* record, int32_t trans);
