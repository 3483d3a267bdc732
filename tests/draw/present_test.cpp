// present_test.cpp: clearing, flipping and presenting in the three ways of drawing, observed in
// the window itself: front-screen drawing shows at once, a flip with the front screen selected
// copies nothing, a scaled window stretches the frame, software front-screen drawing starts from
// what the window shows, and clearing a MEMIMG graph blends under the blend state.
#include "draw/present.h"

#include "draw/draw_entry.h"
#include "draw/draw_entry_support.h"

using namespace drawtest;

namespace {

// Draws pictures through the engine and reads the window's pixels back to see what reached it.
// Presenting's SetUp starts the engine in one way of drawing and makes two pictures with their
// graphs; the full-screen and 16-bit suites have fixtures of their own because they start the
// engine with other settings. The tests draw on the selected target, flip or paint where needed,
// and compare the window with the back buffer or the decoded picture. Blend mode and window scale
// are shared engine state and are set back right after the step that needs them.
constexpr int32_t kW = 640, kH = 480;

class Presenting : public DrawingEngineFixture, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override {
        // The base comes first, then the engine, as the graphs need a running engine. TearDown
        // goes the other way round: pictures first, base last.
        DrawingEngineFixture::SetUp();
        StartEngine(GetParam());
        sprite_ = GraphOfPicture(64, 48, 7, &pic_);
        other_ = GraphOfPicture(40, 30, 8, &otherPic_);
        ASSERT_NE(sprite_, -1);
        ASSERT_NE(other_, -1);
    }
    void TearDown() override {
        ReleaseImage(&pic_);
        ReleaseImage(&otherPic_);
        DrawingEngineFixture::TearDown();
    }
    // Checks that the picture shows at (x, y) of pixels (kW wide).
    static void ExpectPictureAt(const std::vector<uint32_t>& pixels, const DecodedImage& pic,
                                int32_t x0, int32_t y0, const char* label) {
        // Guards the indexing below, which steps rows by kW; a smaller buffer has to be widened by
        // the caller. The picture must also lie wholly inside the screen.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kW) * kH) << label;
        for (int32_t y = 0; y < pic.height; ++y)
            for (int32_t x = 0; x < pic.width; ++x)
                ASSERT_EQ(pixels[(y0 + y) * kW + x0 + x], PictureRgb(pic, x, y))
                    << label << " at " << x << "," << y;
    }

    DecodedImage pic_{}, otherPic_{};
    Handle sprite_ = -1, other_ = -1;
};

TEST_P(Presenting, FrontScreenDrawingShowsWithoutFlip) {
    ASSERT_EQ(SelectDrawTargetInternal(DRAW_SCREEN_FRONT), 0);
    ASSERT_EQ(ClearScreenInternal(), 0);
    ASSERT_EQ(DrawImageInternal(100, 80, sprite_, 0), 0);
    const std::vector<uint32_t> window = ReadWindow(kW, kH);
    ExpectPictureAt(window, pic_, 100, 80, "window");
    // The pixel at (0, 0) lies outside the picture, so black there shows that the clear reached
    // the window as well.
    EXPECT_EQ(window[0], 0u);
}

// With the front screen selected a flip copies nothing (it only waits for a vertical blank);
// with the back buffer selected the window then shows the frame.
void FlipFrontThenBack(Handle sprite) {
    // Clear and flip give the window a blank picture; the next frame is then drawn but not
    // flipped. Window and back buffer now differ, without which a flip that copied by mistake
    // would go unseen.
    ClearScreenInternal();
    ASSERT_EQ(FlipScreenInternal(), 0);
    ClearScreenInternal();
    ASSERT_EQ(DrawImageInternal(10, 10, sprite, 0), 0);
    const std::vector<uint32_t> frame = ReadBackBuffer();
    ASSERT_EQ(SelectDrawTargetInternal(DRAW_SCREEN_FRONT), 0);
    const std::vector<uint32_t> before = ReadWindow(kW, kH);
    // The count must rise by one although nothing is copied: it follows the flips, not the copies.
    const uint64_t count = Presentation().presentCount;
    ASSERT_EQ(FlipScreenInternal(), 0);
    EXPECT_EQ(Presentation().presentCount, count + 1);
    EXPECT_EQ(ReadWindow(kW, kH), before);
    EXPECT_NE(before, frame);

    ASSERT_EQ(SelectDrawTargetInternal(DRAW_SCREEN_BACK), 0);
    ASSERT_EQ(FlipScreenInternal(), 0);
    EXPECT_EQ(ReadWindow(kW, kH), frame);
    // Index 10 * 640 + 10 = 6410 is the picture's top left pixel, so the match above is not one of
    // two blank screens.
    EXPECT_NE(frame[10 * kW + 10], 0u);
}

TEST_P(Presenting, FlipWithTheFrontScreenSelectedCopiesNothing) { FlipFrontThenBack(sprite_); }

// The same in full screen, where hardware mode flips the primary with its back buffer.
class FullScreenPresenting : public DrawingEngineFixture,
                             public ::testing::WithParamInterface<int32_t> {};

TEST_P(FullScreenPresenting, FlipWithTheFrontScreenSelectedCopiesNothing) {
    // FALSE asks for full screen. A fatal failure inside FlipFrontThenBack returns from that
    // function alone, so the picture is still released below.
    StartEngine(GetParam(), 32, FALSE);
    DecodedImage pic{};
    const Handle sprite = GraphOfPicture(64, 48, 10, &pic);
    FlipFrontThenBack(sprite);
    ReleaseImage(&pic);
}

INSTANTIATE_TEST_SUITE_P(Methods, FullScreenPresenting,
                         ::testing::Values(DRAWING_METHOD_HARDWARE, DRAWING_METHOD_SOFTWARE,
                                           DRAWING_METHOD_SOFTWARE_GDI),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::string(MethodName(info.param));
                         });

TEST_P(Presenting, WindowScaleTwoStretchesTheFrame) {
    ClearScreenInternal();
    ASSERT_EQ(DrawImageInternal(100, 60, sprite_, 0), 0);
    const std::vector<uint32_t> back = ReadBackBuffer();
    Presentation().windowScale = 2.0;
    ASSERT_EQ(FlipScreenInternal(), 0);
    Presentation().windowScale = 1.0;
    const std::vector<uint32_t> window = ReadWindow(kW, kH);
    // Two by two window pixels show one frame pixel, so just the frame's upper left 320 x 240
    // fits: the picture drawn at (100, 60) starts at (200, 120), and (201, 121) still shows its
    // first pixel.
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            ASSERT_EQ(window[y * kW + x], back[(y / 2) * kW + x / 2]) << x << "," << y;
}

TEST_P(Presenting, FrontScreenDrawingAfterAFlipStartsFromTheVisiblePicture) {
    ClearScreenInternal();
    ASSERT_EQ(DrawImageInternal(0, 0, sprite_, 0), 0);
    ASSERT_EQ(FlipScreenInternal(), 0);
    // No clear follows the switch to the front screen, so the second picture must be added to the
    // flipped frame and not replace it.
    ASSERT_EQ(SelectDrawTargetInternal(DRAW_SCREEN_FRONT), 0);
    ASSERT_EQ(DrawImageInternal(300, 300, other_, 0), 0);
    const std::vector<uint32_t> window = ReadWindow(kW, kH);
    ExpectPictureAt(window, pic_, 0, 0, "flipped frame");
    ExpectPictureAt(window, otherPic_, 300, 300, "front draw");
    // Here the front screen also exists as an image in memory, which must hold the same pixels as
    // the window.
    if (ScreenState().screensInSystemMemory != 0) {
        EXPECT_EQ(MemImgRgb(ScreenState().primaryImage), window);
    }
}

TEST_P(Presenting, ClearingAMemImgGraphBlendsUnderTheBlendState) {
    // On for this graph alone; the useMemImg check below makes sure that the graph really has the
    // storage this test is about.
    GraphSettings().systemMemoryGraphs = 1;
    const Handle target = MakeGraphInternal(64, 48, 1);
    GraphSettings().systemMemoryGraphs = 0;
    ASSERT_NE(target, -1);
    ASSERT_EQ(GraphStorage(target)->useMemImg, 1);
    ASSERT_EQ(SelectDrawTargetInternal(target), 0);
    ASSERT_EQ(DrawImageInternal(0, 0, sprite_, 0), 0);
    const std::vector<uint32_t> drawn = ReadGraph(target);
    ExpectPictureAt(
        [&] {
            // Widens the 64-pixel rows to kW for ExpectPictureAt: row 2 moves from index 128 to
            // 1280.
            std::vector<uint32_t> full(static_cast<size_t>(kW) * kH);
            for (int32_t y = 0; y < 48; ++y)
                std::copy(drawn.begin() + y * 64, drawn.begin() + y * 64 + 64,
                          full.begin() + y * kW);
            return full;
        }(),
        pic_, 0, 0, "graph");

    ASSERT_EQ(SetDrawBlendModeInternal(BLEND_ALPHA, 128), 0);
    ASSERT_EQ(ClearScreenInternal(), 0);
    SetDrawBlendModeInternal(BLEND_NONE, 0);
    const std::vector<uint32_t> cleared = ReadGraph(target);

    // With the screens in system memory the clear takes no notice of the blend state and must
    // leave plain black.
    std::vector<uint32_t> expected(cleared.size(), 0);
    if (ScreenState().screensInSystemMemory == 0) {
        // On the surface path the background colour is filled in under the blend state.
        MEMIMG reference{};
        PictureToMemImg(pic_, &reference);
        const SoftwareDrawState state{RECT{0, 0, 64, 48}, BLEND_ALPHA, 128, 0xFFFFFF,
                                      GetDrawSettings().blendThresholdTable};
        const RECT whole{0, 0, 64, 48};
        FillImageRectWith(state, &reference, &whole, 0);
        expected = MemImgRgb(reference);
        ReleaseMemImg(&reference);
        // A clear that ignored the blending would give black, so the reference has to differ from
        // black for the comparison to tell the two apart.
        EXPECT_NE(expected, std::vector<uint32_t>(cleared.size(), 0));
    }
    EXPECT_EQ(cleared, expected);
    ASSERT_EQ(SelectDrawTargetInternal(DRAW_SCREEN_BACK), 0);
}

TEST_P(Presenting, PaintRepaintsTheBackBufferWithoutWaitingAndKeepsTheSetting) {
    ClearScreenInternal();
    ASSERT_EQ(DrawImageInternal(200, 100, sprite_, 0), 0);
    // No flip is called, so the picture can reach the window only through PresentForPaint, and the
    // caller's value of 1 must still be there afterwards.
    Presentation().waitVsync = 1;
    PresentForPaint();
    EXPECT_EQ(Presentation().waitVsync, 1);
    ExpectPictureAt(ReadWindow(kW, kH), pic_, 200, 100, "painted");
}

// A 16-bit screen on the 32-bit desktop: software rendering draws a 5-6-5 back image that is
// converted on its way to the window.
class SixteenBitPresenting : public DrawingEngineFixture,
                             public ::testing::WithParamInterface<int32_t> {};

TEST_P(SixteenBitPresenting, TheWindowShowsTheBackBuffer) {
    StartEngine(GetParam(), 16);
    DecodedImage pic{};
    const Handle sprite = GraphOfPicture(64, 48, 9, &pic);
    ClearScreenInternal();
    // One blended and scaled draw and one plain draw, so the 16-bit frame holds computed colours
    // as well as copied ones.
    SetDrawBlendModeInternal(BLEND_ALPHA, 128);
    ASSERT_EQ(DrawImageExtendedInternal(30, 40, 300, 200, sprite, 1), 0);
    SetDrawBlendModeInternal(BLEND_NONE, 0);
    ASSERT_EQ(DrawImageInternal(400, 300, sprite, 0), 0);
    ASSERT_EQ(FlipScreenInternal(), 0);
    std::vector<uint32_t> back = ReadBackBuffer();
    std::vector<uint32_t> window = ReadWindow(kW, kH);
    if (ScreenState().screensInSystemMemory != 0) {
        // 5-6-5 values widen to eight bits in more than one way: compare what the 16 bits hold.
        ASSERT_EQ(ScreenState().backImage.kind, MEMIMG_KIND_RGB565);
        // The mask keeps the upper 5, 6 and 5 bits of the channels. A 5-bit value of 31 may widen
        // to 0xF8 or 0xFF, and both become 0xF8.
        for (std::vector<uint32_t>* v : {&back, &window})
            for (uint32_t& p : *v) p &= 0xF8FCF8;
    }
    ExpectSamePixels(window, back, kW, "window");
    // Two black pictures would match as well, so the frame must hold something.
    EXPECT_NE(back, std::vector<uint32_t>(back.size(), 0));
    ReleaseImage(&pic);
}

INSTANTIATE_TEST_SUITE_P(Methods, SixteenBitPresenting,
                         ::testing::Values(DRAWING_METHOD_HARDWARE, DRAWING_METHOD_SOFTWARE,
                                           DRAWING_METHOD_SOFTWARE_GDI),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::string(MethodName(info.param));
                         });

// A test added to Presenting runs in the three ways of drawing without a change here; where the
// ways differ, the test itself branches on screensInSystemMemory.
INSTANTIATE_TEST_SUITE_P(Methods, Presenting,
                         ::testing::Values(DRAWING_METHOD_HARDWARE, DRAWING_METHOD_SOFTWARE,
                                           DRAWING_METHOD_SOFTWARE_GDI),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::string(MethodName(info.param));
                         });

}  // namespace
