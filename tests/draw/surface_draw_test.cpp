// surface_draw_test.cpp: the surface path's choices: a plain unscaled draw between video-memory
// surfaces is a BltFast that locks nothing (observed through SurfaceDrawLockCount, the count of
// locks PrepareSurfaceDraw makes, and through the pixels), anything blended locks; drawing
// through a display format the family cannot draw (forced here on the XRGB8888 display by
// marking its format as "other") converts around the draw without changing the result; and
// copying the draw screen into graphs.
#include "draw/surface_draw.h"

#include "draw/draw_entry.h"
#include "draw/present.h"
#include "hardware/direct_draw.h"
#include "draw/draw_entry_support.h"

using namespace drawtest;

namespace {

using SurfaceDraw = DrawingEngineFixture;

TEST_F(SurfaceDraw, PlainUnscaledDrawsAreBltFastsWithoutLocks) {
    StartEngine(DRAWING_METHOD_HARDWARE);
    DecodedImage pic{};
    const Handle sprite = GraphOfPicture(64, 48, 11, &pic);
    ASSERT_NE(sprite, -1);
    // These three checks make sure that both source and target are video-memory surfaces.
    // Otherwise the lock counts below would say nothing about the path under test.
    ASSERT_EQ(GraphStorage(sprite)->useMemImg, 0);
    ASSERT_EQ(GraphStorage(sprite)->attributes.systemMemory, 0);
    ASSERT_EQ(DrawScreen().targetInVideoMemory, 1);

    struct Case {
        const char* name;
        int32_t mode, param;
        uint32_t bright;
        bool scaled;
        // Whether the draw is expected to raise the lock count.
        bool locks;
    };
    // Alpha 255 is full opacity and so has to be treated like no blending; the last three rows
    // change one thing each that a plain copy can't do.
    const Case cases[] = {
        {"none", BLEND_NONE, 0, 0xFFFFFF, false, false},
        {"alpha 255", BLEND_ALPHA, 255, 0xFFFFFF, false, false},
        {"alpha 128", BLEND_ALPHA, 128, 0xFFFFFF, false, true},
        {"bright", BLEND_NONE, 0, 0x808080, false, true},
        {"scaled", BLEND_NONE, 0, 0xFFFFFF, true, true},
    };
    for (const Case& c : cases) {
        for (const int32_t trans : {0, 1}) {
            ClearScreenInternal();
            SetDrawBlendModeInternal(c.mode, c.param);
            SetDrawBrightPackedInternal(c.bright);
            // Read right before the draw, so that locks made by clearing or by an earlier
            // read-back aren't counted.
            const uint64_t locks = SurfaceDrawLockCount();
            // The scaled target is 128 by 96, twice the 64 by 48 picture in both directions.
            ASSERT_EQ(c.scaled ? DrawImageExtendedInternal(20, 20, 148, 116, sprite, trans)
                               : DrawImageInternal(20, 20, sprite, trans),
                      0);
            EXPECT_EQ(SurfaceDrawLockCount() > locks, c.locks) << c.name << " trans " << trans;
            // Reset before the continue below, so that a locking case doesn't pass its blend on to
            // the next.
            SetDrawBlendModeInternal(BLEND_NONE, 0);
            SetDrawBrightPackedInternal(0xFFFFFF);
            // Blended and scaled results differ from the picture, so for these just the locks are
            // checked.
            if (c.locks) continue;
            const std::vector<uint32_t> back = ReadBackBuffer();
            for (int32_t y = 0; y < 48; ++y) {
                for (int32_t x = 0; x < 64; ++x) {
                    const uint32_t p = PictureRgb(pic, x, y);
                    // Transparent pixels leave the cleared (black) screen: same value either way.
                    ASSERT_EQ(back[(20 + y) * 640 + 20 + x], p) << c.name << " " << x << "," << y;
                }
            }
        }
    }
    ReleaseImage(&pic);
}

TEST_F(SurfaceDraw, ConversionAroundTheDrawKeepsTheResult) {
    StartEngine(DRAWING_METHOD_HARDWARE);
    // The test later puts this constant back by name, which is right only if it was the value at
    // the start.
    ASSERT_EQ(ScreenState().screenFormatCode, SCREEN_FORMAT_XRGB8888);
    DecodedImage back{}, pic{};
    const Handle background = GraphOfPicture(320, 240, 12, &back);
    const Handle sprite = GraphOfPicture(64, 48, 13, &pic);
    // Draws one scene and leaves blend and brightness at their defaults, so that the second run
    // starts from the same state as the first.
    auto drawAll = [&] {
        ClearScreenInternal();
        DrawImageInternal(0, 0, background, 0);
        SetDrawBlendModeInternal(BLEND_ALPHA, 100);
        EXPECT_EQ(DrawImageInternal(10, 10, sprite, 1), 0);
        // x runs from 100 to 30, so the sprite is drawn mirrored as well as scaled.
        EXPECT_EQ(DrawImageExtendedInternal(100, 40, 30, 140, sprite, 1), 0);
        EXPECT_EQ(DrawImageQuadInternal(150, 10, 260, 30, 250, 120, 160, 100, sprite, 1), 0);
        SetDrawBlendModeInternal(BLEND_NONE, 0);
        // Three different channel values, so that red and blue swapped by a conversion would show.
        SetDrawBrightPackedInternal(0x40C080);
        EXPECT_EQ(DrawImageInternal(200, 150, sprite, 0), 0);
        EXPECT_EQ(DrawFilledBoxInternal(10, 200, 60, 230, GetScreenColourInternal(200, 100, 50)),
                  0);
        SetDrawBrightPackedInternal(0xFFFFFF);
        return ReadBackBuffer();
    };
    const std::vector<uint32_t> direct = drawAll();
    // Only the code changes; the surfaces still hold XRGB8888 pixels, which is why the two results
    // can be compared directly.
    ScreenState().screenFormatCode = SCREEN_FORMAT_OTHER;
    const std::vector<uint32_t> converted = drawAll();
    // Put back before the comparison, so that a mismatch can't leave the false format in place.
    ScreenState().screenFormatCode = SCREEN_FORMAT_XRGB8888;
    ExpectSamePixels(converted, direct, 640, "converted");
    // Two runs that drew nothing would also be equal, so the scene must not be all black.
    EXPECT_NE(direct, std::vector<uint32_t>(direct.size(), 0));
    ReleaseImage(&back);
    ReleaseImage(&pic);
}

class CopyToGraph : public DrawingEngineFixture, public ::testing::WithParamInterface<int32_t> {};

TEST_P(CopyToGraph, CopiesExactlyTheGraphSizedRectangle) {
    StartEngine(GetParam());
    DecodedImage pic{};
    const Handle sprite = GraphOfPicture(64, 48, 14, &pic);
    ClearScreenInternal();
    ASSERT_EQ(DrawImageInternal(100, 80, sprite, 0), 0);
    for (const int32_t systemMemory : {0, 1}) {
        // Set around the making of this one graph, then put back, so the copy is tried into both
        // kinds of storage.
        GraphSettings().systemMemoryGraphs = systemMemory;
        const Handle graph = MakeGraphInternal(64, 48, 1);
        GraphSettings().systemMemoryGraphs = 0;
        ASSERT_NE(graph, -1);
        // 165 - 100 is 65 columns, one more than the graph has.
        EXPECT_EQ(CopyDrawScreenToGraphInternal(100, 80, 165, 128, graph), -1);   // wrong size
        // The size is right, 64 by 48, but 664 and 498 lie past the 640 by 480 screen. The copy
        // has to fail, not be cut to fit.
        EXPECT_EQ(CopyDrawScreenToGraphInternal(600, 450, 664, 498, graph), -1);  // outside
        // Made into the same graph after the two refusals, which must not have spoiled it.
        ASSERT_EQ(CopyDrawScreenToGraphInternal(100, 80, 164, 128, graph), 0);
        const std::vector<uint32_t> copied = ReadGraph(graph);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                ASSERT_EQ(copied[y * 64 + x], PictureRgb(pic, x, y))
                    << "system memory " << systemMemory << " " << x << "," << y;
        DeleteGraphInternal(graph);
    }
    ReleaseImage(&pic);
}

// The copy has to give the same pixels whichever way of drawing holds the screen.
INSTANTIATE_TEST_SUITE_P(Methods, CopyToGraph,
                         ::testing::Values(DRAWING_METHOD_HARDWARE, DRAWING_METHOD_SOFTWARE,
                                           DRAWING_METHOD_SOFTWARE_GDI),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::string(MethodName(info.param));
                         });

}  // namespace
