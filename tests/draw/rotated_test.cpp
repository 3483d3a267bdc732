// rotated_test.cpp: graphs turned and scaled through vaskel.h in each way of drawing. Quarter and
// half turns move every pixel exactly (compared with plain, hand-turned and mirrored draws); a
// general turn is compared with the literal triangle reference fed the corners the README's
// rule gives.
#include "draw/draw_entry.h"
#include "draw/draw_entry_support.h"
#include "draw/present.h"
#include "hardware/direct_draw.h"
#include "software/draw_reference.h"

#include <cmath>
#include <functional>
#include <numbers>

using namespace drawtest;

namespace {

constexpr int32_t kW = 640;
constexpr int32_t kH = 480;
constexpr int32_t kPicW = 40;
constexpr int32_t kPicH = 30;

class Rotated : public DrawingEngineFixture,
                public ::testing::WithParamInterface<std::tuple<int32_t, int32_t>> {
protected:
    std::vector<uint32_t> Drawn(const std::function<int32_t()>& draw) {
        ClearScreenInternal();
        const std::vector<uint32_t> cleared = ReadBackBuffer();
        EXPECT_EQ(draw(), 0);
        std::vector<uint32_t> drawn = ReadBackBuffer();
        EXPECT_NE(drawn, cleared) << "nothing was drawn";
        return drawn;
    }
};

TEST_P(Rotated, QuarterAndHalfTurnsMoveEveryPixelExactly) {
    const auto [method, depth] = GetParam();
    StartEngine(method, depth);
    DecodedImage pic{}, turned{};
    const Handle sprite = GraphOfPicture(kPicW, kPicH, 11, &pic);
    ASSERT_NE(sprite, -1);
    // The picture turned a quarter clockwise: column i, row j shows the picture's (j, h-1-i).
    ASSERT_EQ(AllocImageRGB24(kPicH, kPicW, &turned), 0);
    for (int32_t j = 0; j < kPicW; ++j) {
        for (int32_t i = 0; i < kPicH; ++i) {
            const uint32_t rgb = PictureRgb(pic, j, kPicH - 1 - i);
            const uint32_t v = PixelFromRgba(&turned.format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF,
                                             rgb & 0xFF, 255);
            std::memcpy(static_cast<uint8_t*>(turned.pixels) +
                            static_cast<ptrdiff_t>(j) * turned.pitch + i * turned.format.pixelBytes,
                        &v, static_cast<size_t>(turned.format.pixelBytes));
        }
    }
    const Handle turnedGraph = CreateGraphFromImage(&turned, nullptr, 1);
    ASSERT_NE(turnedGraph, -1);
    const double pi = std::numbers::pi;

    for (const int32_t trans : {FALSE, TRUE}) {
        SCOPED_TRACE(trans);
        // No turn: the graph's centre lands on (x, y).
        EXPECT_EQ(Drawn([&] { return DrawImageRotated(200, 150, 1.0, 0.0, sprite, trans); }),
                  Drawn([&] { return DrawImageInternal(180, 135, sprite, trans); }));
        // A full turn and a quarter turn about a given point.
        EXPECT_EQ(
            Drawn([&] { return DrawImageRotatedAt(50, 60, 0, 0, 1.0, 2 * pi, sprite, trans); }),
            Drawn([&] { return DrawImageInternal(50, 60, sprite, trans); }));
        EXPECT_EQ(Drawn([&] { return DrawImageRotated(300, 200, 1.0, pi / 2, sprite, trans); }),
                  Drawn([&] { return DrawImageInternal(286, 180, turnedGraph, trans); }));
        // A half turn is the graph mirrored both ways.
        EXPECT_EQ(
            Drawn([&] { return DrawImageRotated(320, 240, 1.0, pi, sprite, trans); }),
            Drawn([&] { return DrawImageExtendedInternal(341, 256, 301, 226, sprite, trans); }));
        // Twice the size without a turn: each pixel becomes a 2 x 2 block.
        EXPECT_EQ(
            Drawn([&] { return DrawImageRotated(100, 100, 2.0, 0.0, sprite, trans); }),
            Drawn([&] { return DrawImageExtendedInternal(60, 70, 140, 130, sprite, trans); }));
    }
    EXPECT_EQ(DrawImageRotated(100, 100, NAN, 0.0, sprite, FALSE), -1);
    EXPECT_EQ(DrawImageRotated(100, 100, 1.0, 0.5, -7, FALSE), -1);
    ReleaseImage(&pic);
    ReleaseImage(&turned);
}

// A general turn under blending, clipped: the two triangles of the corners
// round(x + s (cos a (u - cx) - sin a (v - cy))), round(y + s (sin a (u - cx) + cos a (v - cy)))
// for u in {-1, w + 1}, v in {-1, h + 1}, drawn by the literal reference.
// On 32-bit screens only: the reference reads the picture as 8-bit channels.
class RotatedGeneral : public Rotated {};

TEST_P(RotatedGeneral, GeneralTurnsFollowTheTriangleRules) {
    const auto [method, depth] = GetParam();
    StartEngine(method, depth);
    DecodedImage backgroundPic{}, pic{};
    const Handle background = GraphOfPicture(kW, kH, 12, &backgroundPic);
    const Handle sprite = GraphOfPicture(kPicW, kPicH, 13, &pic);
    ASSERT_NE(background, -1);
    ASSERT_NE(sprite, -1);
    MEMIMG backgroundOnly{}, source{};
    PictureToMemImg(backgroundPic, &backgroundOnly);
    PictureToMemImg(pic, &source);

    struct Turn {
        int32_t x, y, cx, cy;
        double scale, angle;
        int32_t mode, param, trans;
    };
    const Turn turns[] = {
        {300, 200, 20, 15, 1.0, 0.5, BLEND_NONE, 0, FALSE},
        {100, 300, 3, 27, 2.7, -2.2, BLEND_ALPHA, 150, TRUE},
        {630, 20, 20, 15, 3.3, 1.1, BLEND_ADD, 255, FALSE},  // cut by the screen's edges
        {320, 240, 35, 5, 0.6, 4.0, BLEND_MUL, 0, TRUE},
    };
    for (const Turn& t : turns) {
        SetDrawBlendModeInternal(BLEND_NONE, 0);
        ASSERT_EQ(DrawImageInternal(0, 0, background, FALSE), 0);
        SetDrawBlendModeInternal(t.mode, t.param);
        ASSERT_EQ(DrawImageRotatedAt(t.x, t.y, t.cx, t.cy, t.scale, t.angle, sprite, t.trans), 0);

        auto corner = [&](int32_t u, int32_t v) {
            const double du = (u - t.cx) * t.scale, dv = (v - t.cy) * t.scale;
            const double c = std::cos(t.angle), s = std::sin(t.angle);
            return TexturedVertex{static_cast<int32_t>(std::floor(t.x + c * du - s * dv + 0.5)),
                                  static_cast<int32_t>(std::floor(t.y + s * du + c * dv + 0.5)), u,
                                  v};
        };
        const TexturedVertex q[4] = {corner(-1, -1), corner(kPicW + 1, -1),
                                     corner(kPicW + 1, kPicH + 1), corner(-1, kPicH + 1)};
        const TexturedVertex first[3] = {q[0], q[1], q[3]};
        const TexturedVertex second[3] = {q[1], q[3], q[2]};
        SoftwareDrawState state{};
        state.drawArea = RECT{0, 0, kW, kH};
        state.blendMode = t.mode;
        state.blendParam = t.param;
        state.drawBright = DRAW_BRIGHT_WHITE;
        MEMIMG before{};
        PictureToMemImg(backgroundPic, &before);
        ReferenceDrawTexturedTriangle(state, &before, &source, first, t.trans, nullptr);
        ReferenceDrawTexturedTriangle(state, &before, &source, second, t.trans, nullptr);
        ExpectSamePixels(ReadBackBuffer(), MemImgRgb(before), kW,
                         "turn " + std::to_string(t.angle));
        // The turn must have drawn something.
        EXPECT_NE(MemImgRgb(before), MemImgRgb(backgroundOnly));
        ReleaseMemImg(&before);
    }
    SetDrawBlendModeInternal(BLEND_NONE, 0);
    ReleaseMemImg(&backgroundOnly);
    ReleaseMemImg(&source);
    ReleaseImage(&backgroundPic);
    ReleaseImage(&pic);
}

std::string ParamName(const ::testing::TestParamInfo<std::tuple<int32_t, int32_t>>& info) {
    return std::string(MethodName(std::get<0>(info.param))) + "_" +
           std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(MethodsAndDepths, Rotated,
                         ::testing::Combine(::testing::Values(DRAWING_METHOD_HARDWARE,
                                                              DRAWING_METHOD_SOFTWARE,
                                                              DRAWING_METHOD_SOFTWARE_GDI),
                                            ::testing::Values(16, 32)),
                         ParamName);

INSTANTIATE_TEST_SUITE_P(Methods, RotatedGeneral,
                         ::testing::Combine(::testing::Values(DRAWING_METHOD_HARDWARE,
                                                              DRAWING_METHOD_SOFTWARE,
                                                              DRAWING_METHOD_SOFTWARE_GDI),
                                            ::testing::Values(32)),
                         ParamName);

}  // namespace
