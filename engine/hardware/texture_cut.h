// texture_cut.h: how a graph's width or height is cut into texture edges. The cut is part of
// the contract (which texels share a texture decides how scaled drawing samples them), so it
// follows the engine's rule step by step; it is a pure function of the device limits and the
// display width so that it can be checked without a device.
#pragma once

#include <cstdint>

// More edges than this along one side would exceed the texture count limit anyway.
constexpr int32_t TEXTURE_CUT_MAX_EDGES = 128;

struct TextureLimits {
    uint32_t minEdge;      // the device's smallest texture edge
    uint32_t maxEdge;      // the device's largest texture edge
    int32_t displayWidth;  // the screen's width (640 when no mode is set)
};

// Cuts length into texture edges (each a power of two unless the device limits say otherwise),
// laid from the start. exact is 1 for draw-target graphs. Returns the number of edges written
// to edges (at most TEXTURE_CUT_MAX_EDGES; a length that needs more returns
// TEXTURE_CUT_MAX_EDGES + 1 and the edges are not all written).
int32_t DivideLength(int32_t length, int32_t exact, const TextureLimits& limits, uint32_t* edges);
