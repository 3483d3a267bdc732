// The screen on a running engine (SDL's dummy video driver, a 32-bit desktop): start-up in
// each drawing method, mode changes, window and full-screen switches, the rendering choice
// while running and the device reset after a desktop change.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "core/window.h"
#include "graphics/graph.h"
#include "graphics/screen.h"
#include "graphics/screen_setup.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"

#include "platform/display/display.h"
#include "platform/window/message_queue.h"

namespace {

// The description starts zeroed, so if the query fails the caller compares against zeros and not
// against leftover memory.
SurfaceDesc DescOf(DisplaySurface* surface) {
    SurfaceDesc desc{};
    EXPECT_EQ(PlatformGetSurfaceDesc(surface, &desc), DD_OK);
    return desc;
}

void ExpectDrawArea(RECT expected) {
    const RECT a = GetDrawArea();
    EXPECT_EQ(a.left, expected.left);
    EXPECT_EQ(a.top, expected.top);
    EXPECT_EQ(a.right, expected.right);
    EXPECT_EQ(a.bottom, expected.bottom);
}

class ScreenStartup : public EngineFixture {
protected:
    // The window mode, size and drawing method are set before InitEngine, so they are stored
    // choices that the first screen is built from, not changes to a running one. A failed ASSERT
    // leaves this helper but not the test that called it.
    void StartWindowed(int32_t method, int32_t depth = 16) {
        ChangeWindowMode(TRUE);
        ASSERT_EQ(SetScreenMode(640, 480, depth, -1), 0);
        ASSERT_EQ(SetDrawingMethod(method), 0);
        ASSERT_EQ(InitEngine(), 0);
    }
    // Ends the engine and checks that everything the screen made was given back.
    void EndAndExpectNothingLeft() {
        // The log is read after EndEngine, because the memory dump line with a total of 0 bytes is
        // written during shutdown. Tests call this before they check the order of the log, so that
        // the closing lines are there too.
        EndEngine();
        EXPECT_EQ(ScreenState().primarySurface, nullptr);
        EXPECT_EQ(ScreenState().backImage.marker, 0u);
        EXPECT_EQ(DirectDraw().directDraw, nullptr);
        EXPECT_GE(FindLine(LogTexts(), "Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0"), 0)
            << ReadLogBytes();
    }
    static int32_t DesktopBits() {
        int32_t w = 0, h = 0, bits = 0, refresh = 0;
        PlatformGetDesktopMode(&w, &h, &bits, &refresh);
        return bits;
    }
};

// The hardware method builds its screens as display surfaces, with the work surfaces in system
// memory and a depth surface. The dummy driver offers no 3D device, so start-up must log that none
// was found and still succeed.
TEST_F(ScreenStartup, HardwareMethodBuildsDisplaySurfacesWithout3D) {
    StartWindowed(DRAWING_METHOD_HARDWARE);
    const ScreenRecord& s = ScreenState();
    EXPECT_EQ(s.softwareRendering, 0);
    EXPECT_EQ(s.hardwareDisabled, 0);
    EXPECT_EQ(s.screensInSystemMemory, 0);
    // In a window the screen takes the desktop's depth; the 16 bits asked for appear in the log
    // line but do not decide the surfaces.
    EXPECT_EQ(s.screenDepth, DesktopBits());
    EXPECT_EQ(s.softwareDepth, s.screenDepth);
    ASSERT_NE(s.primarySurface, nullptr);
    ASSERT_NE(s.backSurface, nullptr);
    ASSERT_NE(s.workSurface1, nullptr);
    ASSERT_NE(s.workSurface2, nullptr);
    ASSERT_NE(s.depthSurface, nullptr);
    // A marker of 0 means the memory image was not made, as this method draws to surfaces.
    EXPECT_EQ(s.primaryImage.marker, 0u);
    EXPECT_EQ(DescOf(s.primarySurface).dwCaps & DDSCAPS_PRIMARYSURFACE, DDSCAPS_PRIMARYSURFACE);
    EXPECT_EQ(DescOf(s.backSurface).dwWidth, 640u);
    EXPECT_EQ(DescOf(s.backSurface).dwHeight, 480u);
    EXPECT_NE(DescOf(s.workSurface1).dwCaps & DDSCAPS_SYSTEMMEMORY, 0u);
    EXPECT_NE(DescOf(s.depthSurface).dwCaps & DDSCAPS_ZBUFFER, 0u);
    EXPECT_EQ(GetScreenPixelFormatInternal()->dwRGBBitCount, static_cast<uint32_t>(s.screenDepth));
    EXPECT_EQ(s.modeChangeCount, 1);
    EXPECT_EQ(DirectDraw().tablesReady, 1);
    EXPECT_EQ(DirectDraw().overlayFormatIndex, -1);
    // Without Shift only the heading of the video card report is written.
    EXPECT_EQ(DirectDraw().videoMemoryTotal, 0x1000000u);
    // The measurement can fail on a loaded machine, so both outcomes are accepted, but the lead
    // must match the frame time. With 17 ms it is (34 - 4) / 3 = 10, and with 16 ms it is 28 / 3 =
    // 9, rounded down.
    if (s.frameTimeMs != -1) {
        EXPECT_EQ(s.vsyncLeadMs, (s.frameTimeMs * 2 - 4) / 3);
    } else {
        EXPECT_EQ(s.vsyncLeadMs, -1);
    }
    EndAndExpectNothingLeft();
    ExpectInOrder({"DirectDraw 関連の初期化を行います",
                   "\tDirectDraw オブジェクトの取得を行います....  成功",
                   "\t引き続き初期化処理... 初期化に成功しました",
                   "\tビデオカードの情報",
                   "\t画面モード変更処理を開始します",
                   "\t\t画面モードの変更処理を開始します 640 x 480  16 bit ",
                   "\t\t\tウインドウモードにします",
                   "\t\t画面モードの変更は正常に終了しました ",
                   "\t\tカラー情報",
                   "\t\t出力画面用の DirectDrawSurface を作成します",
                   "\t\t\t各スクリーンメモリの配置位置",
                   "\t\t\t\tPrimaryBuffer : ",
                   "\t\t\t\tBaskBuffer : ",
                   "\t\t出力画面用の DirectDrawSurface の作成は正常に終了しました",
                   "\t\tDirect3D 関連の初期化を行います",
                   "\t\tＤｉｒｅｃｔ３Ｄオブジェクトを取得します",
                   "\t\t現在の画面モードで使用できる描画デバイスが見つかりませんでした",
                   "\t\tサーフェス間転送には ",
                   "\t\tBitBlt:",
                   "\t\tスキャンラインの数:",
                   "\t画面モード変更処理は正常に終了しました",
                   "\tオーバーレイサーフェスは使用しません",
                   "DirectDraw 関連の初期化は正常に終了しました",
                   "DirectDraw 関連の終了処理をおこないます",
                   "\tメインサーフェスを破棄をします... 完了しました",
                   "\tＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました",
                   "DirectDraw 関連の終了処理は正常に終了しました"});
    // The driver lines belong to the report shown while Shift is held, and the MEMIMG placement to
    // the software methods, so neither may appear here.
    EXPECT_EQ(CountLines("ビデオカードドライバ:"), 0);
    EXPECT_EQ(CountLines("PrimaryBuffer : SYSTEMMEMORY( MEMIMG )"), 0);
}

// The images take the requested 16 bits while the surfaces stay at the desktop's 32. Since the
// formats differ, the back image cannot lie over the back surface: it owns its pixels and the
// surface is not left locked.
TEST_F(ScreenStartup, SoftwareMethodOn32BitDesktopKeepsSixteenBitImagesApart) {
    ASSERT_EQ(DesktopBits(), 32);
    StartWindowed(DRAWING_METHOD_SOFTWARE);
    const ScreenRecord& s = ScreenState();
    EXPECT_EQ(s.softwareRendering, 1);
    EXPECT_EQ(s.hardwareDisabled, 0);
    EXPECT_EQ(s.screenDepth, 32);
    EXPECT_EQ(s.screensInSystemMemory, 1);
    EXPECT_EQ(s.primaryImage.kind, MEMIMG_KIND_RGB565);
    EXPECT_EQ(s.backImage.kind, MEMIMG_KIND_RGB565);
    EXPECT_EQ(s.backImageLocked, 0);
    EXPECT_EQ(s.backImage.pixelsExternal, 0);
    EXPECT_EQ(s.depthImage.kind, MEMIMG_KIND_DEPTH16);
    ASSERT_NE(s.primarySurface, nullptr);
    ASSERT_NE(s.backSurface, nullptr);
    // The work and depth surfaces are left out, as software drawing uses the 16-bit depth image in
    // memory instead.
    EXPECT_EQ(s.workSurface1, nullptr);
    EXPECT_EQ(s.depthSurface, nullptr);
    // Software mode measures no copy method; the draw screen is the front image.
    EXPECT_EQ(DrawScreen().drawScreen, DRAW_SCREEN_FRONT);
    EXPECT_EQ(DrawScreen().targetImage, &ScreenState().primaryImage);
    EndAndExpectNothingLeft();
    ExpectInOrder({"\t\t\t各スクリーンメモリの配置位置",
                   "\t\t\t\tPrimaryBuffer : SYSTEMMEMORY( MEMIMG ) ",
                   "\t\t\t\tBaskBuffer : SYSTEMMEMORY( MEMIMG ) ",
                   "\t画面モード変更処理は正常に終了しました"});
    EXPECT_EQ(CountLines("サーフェス間転送には"), 0);
    EXPECT_EQ(CountLines("Direct3D 関連の初期化を行います"), 0);
}

// Asking for 32 bits makes the image format equal to the surface format, so the back image borrows
// the pixels of the back surface. That surface must stay locked for as long as the image points
// into it, and the shutdown has to undo both. The front image still owns its pixels.
TEST_F(ScreenStartup, SoftwareImagesLieOverTheBackSurfaceWhenFormatsMatch) {
    ASSERT_EQ(DesktopBits(), 32);
    StartWindowed(DRAWING_METHOD_SOFTWARE, 32);
    const ScreenRecord& s = ScreenState();
    EXPECT_EQ(s.backImage.kind, MEMIMG_KIND_XRGB8888);
    EXPECT_EQ(s.backImageLocked, 1);
    EXPECT_EQ(s.backImage.pixelsExternal, 1);
    EXPECT_EQ(s.primaryImage.pixelsExternal, 0);
    EndAndExpectNothingLeft();
}

// The GDI method sets both the software flag and hardwareDisabled. The DirectDraw object is still
// created, but it gets no surfaces and no clipper, so there are no scan lines to time and the
// refresh rate is the assumed 60 Hz.
TEST_F(ScreenStartup, GdiMethodMakesNoDisplaySurfaces) {
    StartWindowed(DRAWING_METHOD_SOFTWARE_GDI);
    const ScreenRecord& s = ScreenState();
    EXPECT_EQ(s.hardwareDisabled, 1);
    EXPECT_EQ(s.softwareRendering, 1);
    EXPECT_EQ(s.screensInSystemMemory, 1);
    EXPECT_EQ(s.primarySurface, nullptr);
    EXPECT_EQ(s.backSurface, nullptr);
    EXPECT_EQ(s.backImageLocked, 0);
    EXPECT_EQ(s.measuredRefreshRate, 60);
    EXPECT_EQ(s.frameTimeMs, 17);  // nothing measured: the 60 Hz period paces the copies
    // Follows from the 17 ms frame time: (17 * 2 - 4) / 3 = 10.
    EXPECT_EQ(s.vsyncLeadMs, 10);
    EXPECT_NE(DirectDraw().directDraw, nullptr);
    EXPECT_EQ(DirectDraw().clipper, nullptr);
    // Leaving the GDI choice is refused.
    EXPECT_EQ(SetDrawingMethod(DRAWING_METHOD_HARDWARE), -1);
    // Both other methods are refused, and the refusal must leave the disabled flag as it was.
    EXPECT_EQ(SetDrawingMethod(DRAWING_METHOD_SOFTWARE), -1);
    EXPECT_EQ(ScreenState().hardwareDisabled, 1);
    EndAndExpectNothingLeft();
    EXPECT_EQ(CountLines("カラー情報"), 0);
    EXPECT_EQ(CountLines("スキャンラインの数"), 0);
}

// Steps from hardware to software to GDI on a running engine. At both steps the screens are made
// anew, so the selected back screen has to be pointed at its new image; a target kept from before
// would refer to a released surface.
TEST_F(ScreenStartup, DrawingMethodChangesRebuildTheRunningScreen) {
    StartWindowed(DRAWING_METHOD_HARDWARE);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    const int32_t changes = ScreenState().modeChangeCount;

    ASSERT_EQ(SetDrawingMethod(DRAWING_METHOD_SOFTWARE), 0);
    EXPECT_EQ(ScreenState().modeChangeCount, changes + 1);
    EXPECT_EQ(ScreenState().screensInSystemMemory, 1);
    EXPECT_EQ(DrawScreen().drawScreen, DRAW_SCREEN_BACK);
    EXPECT_EQ(DrawScreen().targetImage, &ScreenState().backImage);

    ASSERT_EQ(SetDrawingMethod(DRAWING_METHOD_SOFTWARE_GDI), 0);
    EXPECT_EQ(ScreenState().hardwareDisabled, 1);
    EXPECT_EQ(ScreenState().primarySurface, nullptr);
    EXPECT_EQ(DrawScreen().drawScreen, DRAW_SCREEN_BACK);
    // GDI drawing has no surface behind the target, so the memory image alone receives the
    // drawing.
    EXPECT_EQ(DrawScreen().targetSurface, nullptr);
    EXPECT_EQ(DrawScreen().targetImage, &ScreenState().backImage);
    EXPECT_EQ(SetDrawingMethod(DRAWING_METHOD_HARDWARE), -1);
    EXPECT_EQ(SetDrawingMethod(7), -1);
    EndAndExpectNothingLeft();
    // One completed change for start-up and one for each of the two accepted methods. The refused
    // calls add none.
    EXPECT_EQ(CountLines("画面モード変更処理は正常に終了しました"), 3);
}

// The last three fields are the expected results: whether the screens are memory images, whether
// the primary surface has a flip chain, and whether a palette exists. The 8-bit software case
// therefore expects the same values as the 8-bit hardware case.
struct FullScreenCase {
    const char* name;
    int32_t method, depth;
    int32_t systemImages, flipping, palette;
};

class FullScreenStart : public ScreenStartup,
                        public ::testing::WithParamInterface<FullScreenCase> {};

// Each case starts an engine of its own, so each is a test of its own (one process each).
INSTANTIATE_TEST_SUITE_P(
    Methods, FullScreenStart,
    ::testing::Values(FullScreenCase{"Hardware16", DRAWING_METHOD_HARDWARE, 16, 0, 1, 0},
                      FullScreenCase{"Hardware8", DRAWING_METHOD_HARDWARE, 8, 0, 1, 1},
                      FullScreenCase{"Software16", DRAWING_METHOD_SOFTWARE, 16, 1, 0, 0},
                      // 8-bit screens are never drawn in software.
                      FullScreenCase{"Software8", DRAWING_METHOD_SOFTWARE, 8, 0, 1, 1},
                      FullScreenCase{"Gdi32", DRAWING_METHOD_SOFTWARE_GDI, 32, 1, 0, 0}),
    [](const ::testing::TestParamInfo<FullScreenCase>& info) { return info.param.name; });

// Full screen takes the depth asked for, unlike a window, which keeps the desktop's. The mode is
// read back from the display device to show that it was really set and not just recorded.
TEST_P(FullScreenStart, SetsTheDisplayModeAndGivesItBack) {
    const FullScreenCase& c = GetParam();
    ChangeWindowMode(FALSE);
    ASSERT_EQ(SetScreenMode(800, 600, c.depth, -1), 0);
    ASSERT_EQ(SetDrawingMethod(c.method), 0);
    ASSERT_EQ(InitEngine(), 0);
    // A reference, not a copy, so the check after shutdown reads the state as it is then.
    const ScreenRecord& s = ScreenState();
    EXPECT_EQ(s.displayModeChanged, 1);
    EXPECT_EQ(s.screenDepth, c.depth);
    EXPECT_EQ(s.screensInSystemMemory, c.systemImages);
    // The GDI case has no primary surface to describe, so its surface checks are skipped; the
    // display mode flag above still applies to it.
    if (c.method != DRAWING_METHOD_SOFTWARE_GDI) {
        ASSERT_NE(s.primarySurface, nullptr);
        EXPECT_EQ((DescOf(s.primarySurface).dwCaps & DDSCAPS_FLIP) != 0, c.flipping != 0);
        SurfaceDesc mode{};
        ASSERT_EQ(PlatformGetDisplayMode(DirectDraw().directDraw, &mode), DD_OK);
        EXPECT_EQ(mode.dwWidth, 800u);
        EXPECT_EQ(mode.dwHeight, 600u);
        EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, static_cast<uint32_t>(c.depth));
    }
    EXPECT_EQ(DirectDraw().palette != nullptr, c.palette != 0);
    // On a palette screen a colour is an index, and white is found at the last entry, 255.
    if (c.palette) {
        EXPECT_EQ(GetScreenColourInternal(255, 255, 255), 255u);
    }
    EndAndExpectNothingLeft();
    // Ending the engine must give the desktop its own mode back.
    EXPECT_EQ(s.displayModeChanged, 0);
    ExpectInOrder(
        {"画面モード変更処理を開始します",
         "\t画面モードの変更処理を開始します 800 x 600  " + std::to_string(c.depth) + " bit ",
         "\t\t画面解像度を変更します... 成功しました", "\t画面モードの変更は正常に終了しました ",
         "画面モード変更処理は正常に終了しました"});
}

TEST_F(ScreenStartup, ModeChangeWhileRunningRebuildsAtTheNewSize) {
    StartWindowed(DRAWING_METHOD_HARDWARE);
    // A depth of 24 and a width of 0 are refused before anything is torn down, so the count stays
    // at the 1 that start-up made.
    EXPECT_EQ(SetScreenMode(640, 480, 24, -1), -1);
    EXPECT_EQ(SetScreenMode(0, 480, 16, -1), -1);
    EXPECT_EQ(ScreenState().modeChangeCount, 1);

    ASSERT_EQ(SetScreenMode(800, 600, 32, -1), 0);
    const ScreenRecord& s = ScreenState();
    EXPECT_EQ(GetScreenWidth(), 800);
    EXPECT_EQ(GetScreenHeight(), 600);
    EXPECT_EQ(s.modeChangeCount, 2);
    ASSERT_NE(s.backSurface, nullptr);
    EXPECT_EQ(DescOf(s.backSurface).dwWidth, 800u);
    EXPECT_EQ(DescOf(s.backSurface).dwHeight, 600u);
    // The work surfaces must follow the new size too, not just the back surface.
    EXPECT_EQ(DescOf(s.workSurface1).dwWidth, 800u);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    ExpectDrawArea({0, 0, 800, 600});
    // The same mode again is no change at all.
    EXPECT_EQ(SetScreenMode(800, 600, 32, -1), 0);
    // Asking for the current mode succeeds without a rebuild, so the count stays at 2.
    EXPECT_EQ(s.modeChangeCount, 2);
    EndAndExpectNothingLeft();
    // The DirectDraw object itself is released and fetched again during the change, which is why
    // the release lines stand between two finished mode changes.
    ExpectInOrder({"画面モード変更処理は正常に終了しました",
                   "\tＤｉｒｅｃｔＤｒａｗオブジェクトを解放します",
                   "\tＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました",
                   "\tDirectDraw オブジェクトの取得を行います....  成功",
                   "\t各スクリーンメモリの配置位置", "画面モード変更処理は正常に終了しました"});
}

// Selecting a target keeps the draw area when the new target has the same size as the old one and
// otherwise opens it to the whole target. The 640 x 480 graph keeps {10, 20, 300, 200}, while the
// 100 x 50 graph gets {0, 0, 100, 50}.
TEST_F(ScreenStartup, DrawTargetOfTheSameSizeKeepsTheDrawArea) {
    StartWindowed(DRAWING_METHOD_SOFTWARE);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    SetDrawAreaInternal(10, 20, 300, 200);
    const Handle same = MakeGraphInternal(640, 480, TRUE);
    const Handle other = MakeGraphInternal(100, 50, TRUE);
    ASSERT_NE(same, -1);
    ASSERT_NE(other, -1);

    ASSERT_EQ(SelectDrawTarget(same), 0);
    ExpectDrawArea({10, 20, 300, 200});
    EXPECT_NE(DrawScreen().targetImage, nullptr);
    ASSERT_EQ(SelectDrawTarget(other), 0);
    ExpectDrawArea({0, 0, 100, 50});
    EXPECT_EQ(DrawScreen().drawTargetWidth, 100);

    // Something that is no draw screen is refused and the current one stays.
    EXPECT_EQ(SelectDrawTarget(0x7654321), -1);
    EXPECT_EQ(DrawScreen().drawScreen, other);
    ExpectDrawArea({0, 0, 100, 50});
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_FRONT), 0);
    // The size changes again here, from 100 x 50 to 640 x 480, so the area becomes the full
    // screen; the rectangle set at the beginning is not brought back.
    ExpectDrawArea({0, 0, 640, 480});
    EndAndExpectNothingLeft();
}

// Goes from window to full screen and back. The surfaces are replaced both times, yet the chosen
// draw screen stays, and after the first switch the draw area is checked to be unchanged as well.
TEST_F(ScreenStartup, WindowAndFullScreenSwitchRebuildsTheScreen) {
    StartWindowed(DRAWING_METHOD_HARDWARE);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    SetDrawAreaInternal(5, 6, 70, 80);

    ASSERT_EQ(ChangeWindowMode(FALSE), 0);
    const ScreenRecord& s = ScreenState();
    EXPECT_EQ(Core().windowed, 0);
    EXPECT_EQ(s.displayModeChanged, 1);
    // Exclusive access and the flip chain come with full screen and must both be gone again in the
    // window.
    EXPECT_NE(s.cooperativeLevel & DDSCL_EXCLUSIVE, 0u);
    ASSERT_NE(s.primarySurface, nullptr);
    ASSERT_NE(s.backSurface, nullptr);
    EXPECT_NE(DescOf(s.primarySurface).dwCaps & DDSCAPS_FLIP, 0u);
    EXPECT_EQ(DrawScreen().drawScreen, DRAW_SCREEN_BACK);
    // The target is compared with the current back surface because the one selected before the
    // switch no longer exists.
    EXPECT_EQ(DrawScreen().targetSurface, s.backSurface);
    ExpectDrawArea({5, 6, 70, 80});

    ASSERT_EQ(ChangeWindowMode(TRUE), 0);
    EXPECT_EQ(Core().windowed, 1);
    EXPECT_EQ(s.displayModeChanged, 0);
    EXPECT_EQ(s.cooperativeLevel & DDSCL_EXCLUSIVE, 0u);
    ASSERT_NE(s.primarySurface, nullptr);
    EXPECT_EQ(DescOf(s.primarySurface).dwCaps & DDSCAPS_FLIP, 0u);
    EXPECT_EQ(DrawScreen().drawScreen, DRAW_SCREEN_BACK);
    EXPECT_EQ(DrawScreen().targetSurface, s.backSurface);
    EndAndExpectNothingLeft();
    ExpectInOrder({"ウインドウスタイルをフルスクリーンモード用に変更します... 完了",
                   "画面モード変更処理を開始します", "\t画面解像度を変更します... 成功しました",
                   "画面モード変更処理は正常に終了しました",
                   "ウインドウスタイルをウインドウモード用に変更します... 完了",
                   "画面モード変更処理は正常に終了しました"});
}

TEST_F(ScreenStartup, DisplayChangeResetsTheDeviceAndKeepsGraphs) {
    StartWindowed(DRAWING_METHOD_HARDWARE);
    const Handle graph = MakeGraphInternal(64, 64, TRUE);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    // Counted beforehand so that the loop below can tell when a new release line arrives.
    const int32_t released = CountLines("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました");

    // The desktop grew: the display objects are made again for it.
    const intptr_t size = (768 << 16) | 1024;
    // WM_DISPLAYCHANGE carries the depth in the first value and the size in the second, width in
    // the low word and height in the high one: 768 and 1024 pack to 0x03000400.
    PlatformPostMessage(Core().window, WM_DISPLAYCHANGE, 32, size);
    // The reset runs from within message processing, so messages are pumped until the log shows
    // that the old DirectDraw object was released.
    while (CountLines("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました") == released) {
        ASSERT_EQ(ProcessMessage(), 0);
    }
    const ScreenRecord& s = ScreenState();
    EXPECT_NE(DirectDraw().directDraw, nullptr);
    EXPECT_NE(DirectDraw().clipper, nullptr);
    ASSERT_NE(s.primarySurface, nullptr);
    ASSERT_NE(s.backSurface, nullptr);
    EXPECT_EQ(DrawScreen().targetSurface, s.backSurface);
    // The graph's handle must outlive the reset, since a program goes on using it without being
    // told about the change.
    EXPECT_NE(GetGraphRecord(graph), nullptr);
    EndAndExpectNothingLeft();
    ExpectInOrder({"DirectDraw 関連の初期化は正常に終了しました",
                   "Ｄｉｒｅｃｔ３Ｄオブジェクトは既に解放されています",
                   "メインサーフェスを破棄をします... 完了しました",
                   "ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します",
                   "ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました",
                   "DirectDraw オブジェクトの取得を行います....  成功",
                   "画面モードの変更処理を開始します 640 x 480  16 bit ",
                   "出力画面用の DirectDrawSurface の作成は正常に終了しました",
                   "DirectDraw 関連の終了処理をおこないます"});
}

// In full screen, losing and regaining the focus rebuilds the display objects. The two events are
// pushed in that order, because the reset belongs to the return of the focus.
TEST_F(ScreenStartup, FullScreenReactivationResetsTheDevice) {
    ChangeWindowMode(FALSE);
    ASSERT_EQ(InitEngine(), 0);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    const int32_t resets = CountLines("メインサーフェスを破棄をします");
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    while (CountLines("メインサーフェスを破棄をします") == resets) ASSERT_EQ(ProcessMessage(), 0);
    const ScreenRecord& s = ScreenState();
    EXPECT_EQ(Core().active, 1);
    EXPECT_EQ(s.displayModeChanged, 1);
    // After the reset the engine must be active and still in the changed display mode, with a
    // flipping primary surface and the draw target moved to the new back surface.
    ASSERT_NE(s.primarySurface, nullptr);
    EXPECT_NE(DescOf(s.primarySurface).dwCaps & DDSCAPS_FLIP, 0u);
    EXPECT_EQ(DrawScreen().targetSurface, s.backSurface);
    EndAndExpectNothingLeft();
}

// The report is written while a DirectDraw object is being created, so after the silent start-up
// the test creates a second object with the key down.
TEST_F(ScreenStartup, VideoCardReportOnlyWhileShiftIsHeld) {
    StartWindowed(DRAWING_METHOD_HARDWARE);
    EXPECT_EQ(CountLines("ビデオカードドライバ:"), 0);
    PushKey(SDL_SCANCODE_LSHIFT, true);
    // The key event has to be processed first, or the creation below would not see Shift as held.
    ProcessMessage();
    DisplayDevice* device = nullptr;
    ASSERT_EQ(CreateDirectDrawObject(&device), 0);
    ASSERT_NE(device, nullptr);
    // This object belongs to the test and not to the engine, so the test releases it itself before
    // the shutdown checks.
    PlatformReleaseDisplayDevice(device);
    PushKey(SDL_SCANCODE_LSHIFT, false);
    ProcessMessage();
    EndAndExpectNothingLeft();
    ExpectInOrder({"ビデオカードの情報",
                   "\tビデオカードドライバ:", "\tドライバ記述:", "\tビデオメモリ総量:"});
}

}  // namespace
