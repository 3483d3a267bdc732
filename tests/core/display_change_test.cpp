// A change of the desktop while the engine runs: the display objects are rebuilt and every
// graph loaded from a file comes back from that file under the same handle, in each way of
// drawing. A desktop the screen cannot live on ends the program instead.
#include "common/engine_fixture.h"
#include "graphics/graph.h"
#include "graphics/screen.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"

#include "platform/display/display.h"
#include "platform/window/message_queue.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kPictureDir = std::string(VASKEL_SOURCE_DIR) + "/demos/pic/";

// The back buffer as 0x00RRGGBB values, whichever way it is held.
std::vector<uint32_t> ReadBackBuffer() {
    const ScreenRecord& s = ScreenState();
    const int32_t width = ScreenWidthOrDefault(), height = ScreenHeightOrDefault();
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    PixelFormatInfo xrgb{};
    SetPixelFormatInfo(&xrgb, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    RECT all{0, 0, width, height};
    if (s.screensInSystemMemory) {
        ConvertImageRect(pixels.data(), width * 4, &xrgb, s.backImage.pixels, s.backImage.pitch,
                         s.backImage.format, nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0, 0, 0, 0, 0);
        return pixels;
    }
    SurfaceDesc desc{};
    if (PlatformLockSurface(s.backSurface, nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY) != DD_OK)
        return {};
    ConvertImageRect(pixels.data(), width * 4, &xrgb, desc.lpSurface, desc.lPitch, &s.screenFormat,
                     nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0, 0, 0, 0, 0);
    PlatformUnlockSurface(s.backSurface);
    return pixels;
}

void DrawScene(const std::vector<Handle>& graphs) {
    SelectDrawTarget(DRAW_SCREEN_BACK);
    ClearScreen();
    int32_t x = 10;
    for (Handle graph : graphs) {
        DrawImage(x, 20, graph, TRUE);
        x += 90;
    }
}

void PostDisplayChange(int32_t bits, int32_t width, int32_t height) {
    PlatformPostMessage(Core().window, WM_DISPLAYCHANGE, static_cast<uintptr_t>(bits),
                        static_cast<intptr_t>(width | (height << 16)));
}

class DisplayChange : public EngineFixture, public ::testing::WithParamInterface<int32_t> {};

TEST_P(DisplayChange, RestoresEveryLoadedGraphFromItsFileUnderItsHandle) {
    ASSERT_EQ(SetDrawingMethod(GetParam()), 0);
    ChangeWindowMode(TRUE);
    SetScreenMode(640, 480, 16, 60);
    ASSERT_EQ(InitEngine(), 0);
    std::vector<Handle> graphs;
    for (const char* name : {"kaeru1.png", "kaeru2.png", "kaeru3.png"}) {
        graphs.push_back(LoadImageToGraph((kPictureDir + name).c_str(), 0));
        ASSERT_NE(graphs.back(), -1) << name;
    }
    DrawScene(graphs);
    const std::vector<uint32_t> before = ReadBackBuffer();
    ASSERT_FALSE(before.empty());
    ASSERT_NE(std::count(before.begin(), before.end(), 0u), static_cast<long>(before.size()))
        << "the scene drew nothing";

    // Spoil the pixels the graphs hold, so that only a reload from the files brings them back.
    for (Handle graph : graphs) ASSERT_EQ(FillGraphInternal(graph, 255, 0, 255, 255), 0);
    DrawScene(graphs);
    ASSERT_NE(ReadBackBuffer(), before);

    // The window system reports a new desktop size; the engine rebuilds its display objects.
    PostDisplayChange(32, 1280, 1024);
    ProcessMessage();
    ExpectInOrder({"グラフィックを復帰します"});

    for (Handle graph : graphs) EXPECT_NE(GetGraphRecord(graph), nullptr);
    DrawScene(graphs);
    EXPECT_EQ(ReadBackBuffer(), before);
    EndEngine();
}

INSTANTIATE_TEST_SUITE_P(EachWayOfDrawing, DisplayChange,
                         ::testing::Values(DRAWING_METHOD_HARDWARE, DRAWING_METHOD_SOFTWARE,
                                           DRAWING_METHOD_SOFTWARE_GDI));

class DesktopChange : public EngineFixture {};

TEST_F(DesktopChange, DesktopTooSmallForTheScreenClosesTheWindow) {
    ChangeWindowMode(TRUE);
    SetScreenMode(640, 480, 16, 60);
    ASSERT_EQ(InitEngine(), 0);
    PostDisplayChange(32, 600, 400);
    int32_t result = 0;
    for (int i = 0; i < 100 && result == 0; ++i) result = ProcessMessage();
    EXPECT_EQ(result, -1);
    ExpectInOrder({"またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します"});
    EndEngine();
}

}  // namespace
