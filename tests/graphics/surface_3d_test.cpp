// The triangles a texture piece is drawn with: the half-pixel shift, and corners moved to the
// draw area's edge with their texture coordinates moved by the same texels.
#include "graphics/surface_3d.h"
#include "graphics/surface_data.h"

#include <gtest/gtest.h>

namespace {

class PieceTriangles : public ::testing::Test {
protected:
    void SetUp() override {
        // The triangles read only the texture's size from its record: a 2D storage of that size
        // stands for the texture.
        ResetSurfaceDataTable();
        GraphAttributes a{};
        a.systemMemory = 1;
        a.ColorBitDepth = 32;
        data_ = AddSurfaceData(1, 128, 64, 0, a);
        ASSERT_GE(data_, 0);
        piece_ = Surface3D{};
        piece_.x = 16;
        piece_.y = 8;
        piece_.u0 = 32;
        piece_.v0 = 0;
        piece_.width = 64;
        piece_.height = 40;
        piece_.surfaceData = data_;
        const float l = 16, t = 8, r = 80, b = 48;
        const float u0 = 32 / 128.0f, u1 = 96 / 128.0f, v1 = 40 / 64.0f;
        piece_.quad[0] = Vertex3D{l, t, 0, 1, 0xFFFFFFFFu, u0, 0};
        piece_.quad[1] = Vertex3D{r, t, 0, 1, 0xFFFFFFFFu, u1, 0};
        piece_.quad[2] = Vertex3D{l, b, 0, 1, 0xFFFFFFFFu, u0, v1};
        piece_.quad[3] = Vertex3D{r, b, 0, 1, 0xFFFFFFFFu, u1, v1};
    }
    void TearDown() override { DeleteAllSurfaceData(); }
    Handle data_ = -1;
    Surface3D piece_{};
};

TEST_F(PieceTriangles, InsideTheAreaTheCornersAreShiftedHalfAPixel) {
    Vertex3D v[6];
    const PieceDraw draw{0.0f, 0.0f, RECT{0, 0, 640, 480}, 1, 0.2f, 0x80FF0000u};
    ASSERT_EQ(BuildPieceTriangles(piece_, draw, v), 6);
    EXPECT_FLOAT_EQ(v[0].x, 15.5f);
    EXPECT_FLOAT_EQ(v[0].y, 7.5f);
    EXPECT_FLOAT_EQ(v[1].x, 79.5f);
    EXPECT_FLOAT_EQ(v[2].y, 47.5f);
    EXPECT_FLOAT_EQ(v[0].z, 0.2f);
    EXPECT_EQ(v[0].diffuse, 0x80FF0000u);
    // top-left, top-right, bottom-left; bottom-right, bottom-left, top-right
    EXPECT_FLOAT_EQ(v[3].x, 79.5f);
    EXPECT_FLOAT_EQ(v[3].y, 47.5f);
    EXPECT_FLOAT_EQ(v[4].x, v[2].x);
    EXPECT_FLOAT_EQ(v[5].y, v[1].y);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[3].v, 40 / 64.0f);
}

TEST_F(PieceTriangles, CornersOutsideMoveToTheEdgeWithTheirTexels) {
    Vertex3D v[6];
    // Graph at (-20, 10): the piece's left edge at -4.5 is 4 pixels left of the area's edge.
    const PieceDraw draw{-20.0f, 10.0f, RECT{0, 20, 50, 480}, 0, 0.2f, 0xFFFFFFFFu};
    ASSERT_EQ(BuildPieceTriangles(piece_, draw, v), 6);
    EXPECT_FLOAT_EQ(v[0].x, -0.5f);
    EXPECT_FLOAT_EQ(v[0].u, (32 + 4) / 128.0f);
    // Top at 17.5 is moved down to 19.5: 2 texels.
    EXPECT_FLOAT_EQ(v[0].y, 19.5f);
    EXPECT_FLOAT_EQ(v[0].v, 2 / 64.0f);
    // Right at 59.5 is moved to 49.5: 10 texels back.
    EXPECT_FLOAT_EQ(v[1].x, 49.5f);
    EXPECT_FLOAT_EQ(v[1].u, (96 - 10) / 128.0f);
    // Bottom at 57.5 lies inside.
    EXPECT_FLOAT_EQ(v[3].y, 57.5f);
    EXPECT_FLOAT_EQ(v[3].v, 40 / 64.0f);
}

TEST_F(PieceTriangles, NothingWhenThePieceIsOutsideTheArea) {
    Vertex3D v[6];
    const struct {
        float x, y;
    } places[] = {{-80.0f, 0.0f}, {0.0f, -48.0f}, {625.0f, 0.0f}, {0.0f, 473.0f}};
    for (const auto& p : places) {
        const PieceDraw draw{p.x, p.y, RECT{0, 0, 640, 480}, 0, 0.2f, 0xFFFFFFFFu};
        EXPECT_EQ(BuildPieceTriangles(piece_, draw, v), 0) << p.x << "," << p.y;
    }
    // One pixel in on each side still draws.
    const PieceDraw in{623.0f, 0.0f, RECT{0, 0, 640, 480}, 0, 0.2f, 0xFFFFFFFFu};
    EXPECT_EQ(BuildPieceTriangles(piece_, in, v), 6);
}

}  // namespace
