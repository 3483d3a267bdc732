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

// The most textures one graph may be cut into.
constexpr int32_t GRAPH_TEXTURE_PIECES_MAX = 64;

// One piece of a graph: where it lies in the graph, its texture's edges and how much of the
// texture the graph fills.
struct TexturePiece {
    int32_t x, y;                          // position within the graph
    uint32_t textureWidth, textureHeight;  // edges of its texture
    int32_t width, height;                 // the graph's pixels in it
};

// Cuts a width × height graph into pieces, row by row (square-only devices get square
// textures of each piece's shorter edge). Returns the number of pieces, or -1 (logged) when
// 65 or more would be needed.
int32_t CutGraphIntoPieces(int32_t width, int32_t height, int32_t exact, int32_t squareOnly,
                           const TextureLimits& limits, TexturePiece* pieces);
