// texture_cut.cpp: cutting a length into texture edges.
#include "hardware/texture_cut.h"

#include "support/log.h"

namespace {

// Covers a graph with device textures in two stages: each side is cut on its own into a list of
// edges, then the two lists are crossed into a grid of pieces. The edges of a side add up to at
// least its length, so any overhang falls at the right and bottom, and each piece records how many
// graph pixels it really holds.
constexpr uint32_t SMALLEST_EDGE_FLOOR = 32;
constexpr uint32_t FIRST_DISPLAY_EDGE = 8;

}  // namespace

int32_t DivideLength(int32_t length, int32_t exact, const TextureLimits& limits, uint32_t* edges) {
    const uint32_t want = length > 0 ? static_cast<uint32_t>(length) : 0u;
    const uint32_t m = limits.minEdge > SMALLEST_EDGE_FLOOR ? limits.minEdge : SMALLEST_EDGE_FLOOR;
    if (want <= m) {
        // One texture is enough here, and it shrinks while half of it would still hold the length:
        // with minEdge 1, length 5 goes 32, 16, 8 and stops, as 4 is too short.
        uint32_t edge = m;
        while (edge / 2 >= want && edge > limits.minEdge && edge > 1) edge /= 2;
        edges[0] = edge;
        return 1;
    }

    uint32_t g = limits.maxEdge;
    const uint32_t displayWidth = limits.displayWidth > 0 ? static_cast<uint32_t>(limits.displayWidth) : 640u;
    if (exact != 1) {
        uint32_t p = FIRST_DISPLAY_EDGE;
        while (p < displayWidth) p *= 2;
        if (p <= g) g = p;
    }
    uint32_t h = g;
    while (h > m && h > want) h /= 2;

    // h is now at most want, so doubling it once covers the length: 300 with g 1024 gives h 256
    // and a single edge of 512.
    if ((exact == 1 || want < displayWidth) && g >= 2 * h) {
        edges[0] = h < want ? 2 * h : h;
        return 1;
    }

    int32_t count = 0;
    int64_t left = want;
    for (;;) {
        // This value is above GRAPH_TEXTURE_PIECES_MAX, so CutGraphIntoPieces gives up before it
        // reads the edges.
        if (count == TEXTURE_CUT_MAX_EDGES) return TEXTURE_CUT_MAX_EDGES + 1;
        edges[count++] = h;
        left -= h;
        if (left <= 0) break;
        // What is left fits in a piece of the current size with little to spare: the last piece
        // is doubled instead of adding a smaller one after it.
        if (left * 4 > static_cast<int64_t>(h) * 3 && h < g) {
            edges[count - 1] = 2 * h;
            break;
        }
        while (h > left && h > m) h /= 2;
    }
    // Two equal pieces can end the list when h has stopped at m: 1080 with g 1024 and m 32 gives
    // 1024, 32, 32, which becomes 1024, 64.
    if (count >= 2 && edges[count - 1] == edges[count - 2] && g >= 2 * edges[count - 1]) {
        edges[count - 2] *= 2;
        --count;
    }
    return count;
}

int32_t CutGraphIntoPieces(int32_t width, int32_t height, int32_t exact, int32_t squareOnly,
                           const TextureLimits& limits, TexturePiece* pieces) {
    uint32_t columns[TEXTURE_CUT_MAX_EDGES];
    uint32_t rows[TEXTURE_CUT_MAX_EDGES];
    const int32_t columnCount = DivideLength(width, exact, limits, columns);
    const int32_t rowCount = DivideLength(height, exact, limits, rows);
    if (static_cast<int64_t>(columnCount) * rowCount > GRAPH_TEXTURE_PIECES_MAX) {
        return LogPrintf("エラー：画像の分割数が最大数の %d を超えました", GRAPH_TEXTURE_PIECES_MAX);
    }
    int32_t count = 0;
    int32_t y = 0;
    for (int32_t r = 0; r < rowCount; ++r) {
        int32_t x = 0;
        for (int32_t c = 0; c < columnCount; ++c) {
            const uint32_t ex = columns[c], ey = rows[r];
            // Square-only: the piece is cut along its longer edge into squares of the shorter.
            const uint32_t sx = squareOnly && ex > ey ? ey : ex;
            const uint32_t sy = squareOnly && ey > ex ? ex : ey;
            for (uint32_t oy = 0; oy < ey; oy += sy) {
                for (uint32_t ox = 0; ox < ex; ox += sx) {
                    const int32_t px = x + static_cast<int32_t>(ox);
                    const int32_t py = y + static_cast<int32_t>(oy);
                    // A square that starts beyond the graph holds no pixels: a 300 × 40 graph on a
                    // 512 × 64 cut splits into eight squares of 64, and the three from x 320 on
                    // are dropped.
                    if (px >= width || py >= height) continue;
                    // Square splitting can pass the limit even though the grid did not, so the
                    // count is checked again before each write.
                    if (count == GRAPH_TEXTURE_PIECES_MAX) {
                        return LogPrintf("エラー：画像の分割数が最大数の %d を超えました",
                                         GRAPH_TEXTURE_PIECES_MAX);
                    }
                    const int32_t w = static_cast<int32_t>(sx) < width - px ? static_cast<int32_t>(sx) : width - px;
                    const int32_t h = static_cast<int32_t>(sy) < height - py ? static_cast<int32_t>(sy) : height - py;
                    pieces[count++] = TexturePiece{px, py, sx, sy, w, h};
                }
            }
            x += static_cast<int32_t>(ex);
        }
        y += static_cast<int32_t>(rows[r]);
    }
    return count;
}
