// draw_entry_edge_test.cpp: the draw entry points' edge cases: empty draw areas, blend graphs
// too small, mirroring, exact-size stretching, region drawing, the software front screen, and
// the rectangle helpers.
#include "draw/draw_entry.h"
#include "draw/present.h"
#include "draw/draw_entry_support.h"

using namespace drawtest;

namespace {

TEST(RectHelpers, NormalizeSwapsReversedSidesAndSizeIsRightMinusLeft) {
    // Each axis is put in order on its own: the second case swaps only left and right, the third
    // only top and bottom. The last has equal left and right, so only top and bottom change
    // places, giving width 5 - 5 = 0 and height 5 - (-5) = 10.
    struct Case {
        RECT in, normalised;
        int32_t w, h;
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, {10, 20, 30, 40}, 20, 20},
        {{30, 20, 10, 40}, {10, 20, 30, 40}, 20, 20},
        {{10, 40, 30, 20}, {10, 20, 30, 40}, 20, 20},
        {{5, 5, 5, -5}, {5, -5, 5, 5}, 0, 10},
    };
    for (const Case& c : cases) {
        RECT r = c.in;
        EXPECT_EQ(NormalizeRect(&r), 0);
        EXPECT_EQ(r.left, c.normalised.left);
        EXPECT_EQ(r.top, c.normalised.top);
        EXPECT_EQ(r.right, c.normalised.right);
        EXPECT_EQ(r.bottom, c.normalised.bottom);
        // Starting from -1 shows that the call really writes its results, including the zero width
        // of the last case.
        int32_t w = -1, h = -1;
        EXPECT_EQ(GetRectSize(&r, &w, &h), 0);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // Either size may be asked for alone here: a null width pointer is accepted and the call
        // still returns 0.
        EXPECT_EQ(GetRectSize(&r, nullptr, &h), 0);
    }
}

class DrawEdges : public DrawingEngineFixture, public ::testing::WithParamInterface<int32_t> {};

TEST_P(DrawEdges, EntryPointEdgeCases) {
    // This also takes the engine lock and selects the back screen, which the Internal calls below
    // rely on; TearDown releases the lock and ends the engine.
    StartEngine(GetParam());
    DecodedImage pic{}, wide{};
    const Handle sprite = GraphOfPicture(64, 48, 3, &pic);
    const Handle wideGraph = GraphOfPicture(100, 50, 4, &wide);
    ASSERT_NE(sprite, -1);
    ASSERT_NE(wideGraph, -1);

    // An empty draw area draws nothing and succeeds, whatever the handle.
    ClearScreenInternal();
    const std::vector<uint32_t> cleared = ReadBackBuffer();
    // Left and right are both 10, so the area has no width although it is 190 rows high.
    ASSERT_EQ(SetDrawAreaInternal(10, 10, 10, 200), 0);
    EXPECT_EQ(DrawImageInternal(0, 0, 0x12345, 0), 0);
    EXPECT_EQ(DrawImageInternal(20, 20, sprite, 0), 0);
    EXPECT_EQ(DrawImageExtendedInternal(0, 0, 100, 100, sprite, 0), 0);
    EXPECT_EQ(ReadBackBuffer(), cleared);
    ASSERT_EQ(SetDrawAreaInternal(0, 0, 640, 480), 0);
    // The same call that returned 0 above now fails, so the empty area must be tested before the
    // handle is looked up.
    EXPECT_EQ(DrawImageInternal(0, 0, 0x12345, 0), -1);

    // A 64 x 64 blend graph is too small for a 100 x 50 graph: nothing is drawn.
    DecodedImage squarePic{};
    const Handle square = GraphOfPicture(64, 64, 5, &squarePic);
    // Only the width falls short: 64 is less than 100, while 64 rows would cover the graph's 50.
    ASSERT_EQ(SetDrawBlendGraphInternal(square, 0, 0), 0);
    EXPECT_EQ(DrawImageInternal(0, 0, wideGraph, 0), -1);
    EXPECT_EQ(DrawImageExtendedInternal(0, 0, 200, 100, wideGraph, 0), -1);
    EXPECT_EQ(DrawImageQuadInternal(0, 0, 100, 0, 100, 50, 0, 50, wideGraph, 0), -1);
    EXPECT_EQ(ReadBackBuffer(), cleared);
    // The blend graph stays set between draws, so it is taken off before the next checks.
    SetDrawBlendGraphInternal(-1, 0, 0);

    // x2 < x1 mirrors: column c of the graph lands on column 64 - 1 - c.
    ClearScreenInternal();
    ASSERT_EQ(DrawImageExtendedInternal(64, 0, 0, 48, sprite, 0), 0);
    std::vector<uint32_t> back = ReadBackBuffer();
    for (int32_t y = 0; y < 48; y += 7)
        for (int32_t x = 0; x < 64; x += 5)
            ASSERT_EQ(back[y * 640 + (63 - x)], PictureRgb(pic, x, y)) << x << "," << y;
    // DrawImageTurnedInternal is the same mirror.
    ClearScreenInternal();
    ASSERT_EQ(DrawImageTurnedInternal(0, 0, sprite, 0), 0);
    EXPECT_EQ(ReadBackBuffer(), back);

    // The graph's exact size draws exactly like DrawImage, blended too.
    ASSERT_EQ(SetDrawBlendModeInternal(BLEND_ALPHA, 128), 0);
    ClearScreenInternal();
    // The wide graph lies under part of the sprite, so blending is compared over varied colours as
    // well as over the cleared screen.
    DrawImageInternal(0, 0, wideGraph, 0);
    ASSERT_EQ(DrawImageInternal(30, 20, sprite, 1), 0);
    const std::vector<uint32_t> plain = ReadBackBuffer();
    ClearScreenInternal();
    DrawImageInternal(0, 0, wideGraph, 0);
    // The far corner is exclusive: 30 + 64 = 94 and 20 + 48 = 68 give the sprite's own size.
    ASSERT_EQ(DrawImageExtendedInternal(30, 20, 94, 68, sprite, 1), 0);
    EXPECT_EQ(ReadBackBuffer(), plain);
    SetDrawBlendModeInternal(BLEND_NONE, 0);

    // DrawImageRegionInternal draws only the region and leaves the draw area as it was.
    ASSERT_EQ(SetDrawAreaInternal(5, 6, 600, 400), 0);
    // The area is deliberately not the full screen, so putting back the old area can be told from
    // resetting to 640 x 480.
    const RECT area = GetDrawArea();
    float areaF[4];
    std::copy(DrawScreen().drawAreaF, DrawScreen().drawAreaF + 4, areaF);
    for (const int32_t turned : {0, 1}) {
        ClearScreenInternal();
        ASSERT_EQ(DrawImageRegionInternal(100, 100, 10, 8, 20, 16, sprite, 0, turned), 0);
        back = ReadBackBuffer();
        // The scan goes at least ten pixels beyond the 20 x 16 region on every side, so pixels
        // spilling out of it are caught.
        for (int32_t y = 90; y < 130; ++y) {
            for (int32_t x = 90; x < 130; ++x) {
                const bool inside = x >= 100 && x < 120 && y >= 100 && y < 116;
                uint32_t expected = 0;
                if (inside) {
                    // Mirroring stays within the region: turned, x = 100 reads column 29 and x =
                    // 119 reads column 10; unturned, the order is reversed.
                    const int32_t sx = turned ? 10 + 19 - (x - 100) : 10 + (x - 100);
                    expected = PictureRgb(pic, sx, 8 + (y - 100));
                }
                ASSERT_EQ(back[y * 640 + x], expected)
                    << "turned " << turned << " " << x << "," << y;
            }
        }
        // A region outside the draw area draws nothing and still restores the area.
        ASSERT_EQ(DrawImageRegionInternal(620, 450, 0, 0, 20, 20, sprite, 0, turned), 0);
        // The position (620, 450) is past the area's right edge 600 and bottom edge 400, so the
        // picture from the previous call must still be there unchanged.
        EXPECT_EQ(ReadBackBuffer(), back);
        const RECT after = GetDrawArea();
        EXPECT_EQ(std::vector<int32_t>({after.left, after.top, after.right, after.bottom}),
                  std::vector<int32_t>({area.left, area.top, area.right, area.bottom}));
        // The float copy of the area and the empty flag are held apart from the integer rectangle,
        // so they are checked separately.
        EXPECT_TRUE(std::equal(areaF, areaF + 4, DrawScreen().drawAreaF));
        EXPECT_EQ(DrawScreen().drawAreaEmpty, 0);
    }

    // DrawImageRegionExtendedInternal: the region (10, 8, 20, 16) doubled onto (200, 200)-(240,
    // 232).
    ASSERT_EQ(SetDrawAreaInternal(0, 0, 640, 480), 0);
    ClearScreenInternal();
    ASSERT_EQ(DrawImageRegionExtendedInternal(200, 200, 240, 232, 10, 8, 20, 16, sprite, 0), 0);
    back = ReadBackBuffer();
    for (int32_t y = 196; y < 236; ++y) {
        for (int32_t x = 196; x < 244; ++x) {
            const bool inside = x >= 200 && x < 240 && y >= 200 && y < 232;
            // Each source pixel covers a 2 x 2 block: x = 200 and 201 read column 10, and x = 239
            // reads 10 + 39 / 2 = 29, the region's last column.
            const uint32_t expected =
                inside ? PictureRgb(pic, 10 + (x - 200) / 2, 8 + (y - 200) / 2) : 0;
            ASSERT_EQ(back[y * 640 + x], expected) << x << "," << y;
        }
    }

    // The pictures are kept until here because PictureRgb reads their pixels for the expected
    // colours.
    ReleaseImage(&pic);
    ReleaseImage(&wide);
    ReleaseImage(&squarePic);
}

INSTANTIATE_TEST_SUITE_P(Methods, DrawEdges,
                         ::testing::Values(DRAWING_METHOD_HARDWARE, DRAWING_METHOD_SOFTWARE,
                                           DRAWING_METHOD_SOFTWARE_GDI),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::string(MethodName(info.param));
                         });

}  // namespace
