// Cutting graphs into textures: the edges along one side as a table (worked by hand from the
// rule), and the piece layout with its 64-piece limit.
#include "hardware/texture_cut.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<uint32_t> Cut(int32_t length, int32_t exact, TextureLimits limits) {
    uint32_t edges[TEXTURE_CUT_MAX_EDGES];
    const int32_t count = DivideLength(length, exact, limits, edges);
    EXPECT_GE(count, 1);
    EXPECT_LE(count, TEXTURE_CUT_MAX_EDGES);
    return std::vector<uint32_t>(edges, edges + (count > 0 && count <= TEXTURE_CUT_MAX_EDGES ? count : 0));
}

TEST(DivideLength, CutsAsTheRuleSays) {
    const TextureLimits gl{32, 16384, 640};
    const struct {
        int32_t length, exact;
        TextureLimits limits;
        std::vector<uint32_t> edges;
    } cases[] = {
        // A 640-wide display: 640 pixels give 512 + 128, 480 one edge of 512.
        {640, 0, gl, {512, 128}},
        {480, 0, gl, {512}},
        // Short lengths: the smallest edge, halved only while above the device's smallest.
        {20, 0, gl, {32}},
        {32, 0, gl, {32}},
        {10, 0, {1, 16384, 640}, {16}},
        {1, 0, {4, 16384, 640}, {4}},
        // Shorter than the display: one piece of the next power of two.
        {100, 0, gl, {128}},
        {33, 0, gl, {64}},
        // What is left after a piece is over three quarters of it: the piece doubles.
        {1000, 0, gl, {1024}},
        {700, 0, gl, {512, 128, 64}},
        // Draw targets are cut exactly, with the device's largest edge.
        {640, 1, gl, {1024}},
        {2000, 1, gl, {2048}},
        // A device that reports no largest edge gets 256.
        {640, 0, {32, 256, 640}, {256, 256, 128}},
        // The last two equal pieces merge when the largest edge allows.
        {300, 0, {32, 256, 800}, {256, 64}},
        // Larger than the largest edge.
        {5000, 0, gl, {1024, 1024, 1024, 1024, 1024}},
        {256, 1, {32, 32, 640}, {32, 32, 32, 32, 32, 32, 32, 32}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cut(c.length, c.exact, c.limits), c.edges)
            << c.length << " exact " << c.exact << " max " << c.limits.maxEdge;
    }
}

TEST(CutGraphIntoPieces, LaysPiecesRowByRow) {
    TexturePiece pieces[GRAPH_TEXTURE_PIECES_MAX];
    ASSERT_EQ(CutGraphIntoPieces(640, 480, 0, 0, {32, 16384, 640}, pieces), 2);
    EXPECT_EQ(pieces[0].x, 0);
    EXPECT_EQ(pieces[0].textureWidth, 512u);
    EXPECT_EQ(pieces[0].textureHeight, 512u);
    EXPECT_EQ(pieces[0].width, 512);
    EXPECT_EQ(pieces[0].height, 480);
    EXPECT_EQ(pieces[1].x, 512);
    EXPECT_EQ(pieces[1].y, 0);
    EXPECT_EQ(pieces[1].textureWidth, 128u);
    EXPECT_EQ(pieces[1].width, 128);
    EXPECT_EQ(pieces[1].height, 480);

    ASSERT_EQ(CutGraphIntoPieces(40, 70, 1, 0, {32, 32, 640}, pieces), 6);
    EXPECT_EQ(pieces[1].x, 32);
    EXPECT_EQ(pieces[1].width, 8);
    EXPECT_EQ(pieces[4].y, 64);
    EXPECT_EQ(pieces[4].height, 6);
}

TEST(CutGraphIntoPieces, SquareOnlyDevicesGetSquares) {
    TexturePiece pieces[GRAPH_TEXTURE_PIECES_MAX];
    // 640 x 100 gives edges 512 + 128 by 128: the 512-wide piece becomes four squares.
    ASSERT_EQ(CutGraphIntoPieces(640, 100, 0, 1, {32, 16384, 640}, pieces), 5);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(pieces[i].x, 128 * i);
        EXPECT_EQ(pieces[i].textureWidth, 128u);
        EXPECT_EQ(pieces[i].textureHeight, 128u);
        EXPECT_EQ(pieces[i].height, 100);
    }
}

TEST(CutGraphIntoPieces, SixtyFivePiecesAreRefused) {
    TexturePiece pieces[GRAPH_TEXTURE_PIECES_MAX];
    const TextureLimits tiny{32, 32, 640};
    EXPECT_EQ(CutGraphIntoPieces(256, 256, 1, 0, tiny, pieces), 64);   // 8 x 8
    EXPECT_EQ(CutGraphIntoPieces(160, 416, 1, 0, tiny, pieces), -1);   // 5 x 13
    EXPECT_EQ(CutGraphIntoPieces(160, 384, 1, 0, tiny, pieces), 60);   // 5 x 12
    EXPECT_EQ(CutGraphIntoPieces(100000, 32, 1, 0, tiny, pieces), -1);
}

}  // namespace
