// The draw area: ordering and clamping into the draw screen's bounds.
#include "core/core_state.h"
#include "graphics/screen_setup.h"
#include "hardware/screen_state.h"

#include <gtest/gtest.h>

namespace {

// Works directly on the engine's global screen, draw screen and core records, without starting the
// engine. SetUp saves copies and describes a 640 x 480 back buffer, and TearDown puts the copies
// back, so tests can overwrite fields freely. SetDrawAreaInternal orders and clamps a rectangle,
// and ReapplyDrawArea later clamps the remembered request again when the bounds have changed.
class DrawArea : public ::testing::Test {
protected:
    void SetUp() override {
        savedScreen_ = ScreenState();
        savedDraw_ = DrawScreen();
        savedCore_ = Core();
        ScreenState().screenWidth = 640;
        ScreenState().screenHeight = 480;
        DrawScreen().drawScreen = DRAW_SCREEN_BACK;
        DrawScreen().drawTargetWidth = 640;
        DrawScreen().drawTargetHeight = 480;
    }
    void TearDown() override {
        ScreenState() = savedScreen_;
        DrawScreen() = savedDraw_;
        Core() = savedCore_;
    }
    static void ExpectArea(RECT expected) {
        const RECT a = GetDrawArea();
        EXPECT_EQ(a.left, expected.left);
        EXPECT_EQ(a.top, expected.top);
        EXPECT_EQ(a.right, expected.right);
        EXPECT_EQ(a.bottom, expected.bottom);
    }
    ScreenRecord savedScreen_;
    DrawScreenState savedDraw_;
    EngineCore savedCore_;
};

TEST_F(DrawArea, IsOrderedAndClampedToTheBackBuffer) {
    struct Case {
        RECT given, area;
        int32_t empty;
    };
    // Corners are swapped into order first, then cut to the screen. An area without width counts
    // as empty, whether it was given so (10 to 10) or became so by clamping: 700 and 900 both end
    // at 640.
    const Case cases[] = {
        {{100, 50, 20, 10}, {20, 10, 100, 50}, 0},
        {{-5, -5, 700, 500}, {0, 0, 640, 480}, 0},
        {{10, 10, 10, 200}, {10, 10, 10, 200}, 1},
        {{0, 0, 640, 480}, {0, 0, 640, 480}, 0},
        {{700, 10, 900, 20}, {640, 10, 640, 20}, 1},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 640, 480}, 0},
    };
    for (const Case& c : cases) {
        SetDrawAreaInternal(c.given.left, c.given.top, c.given.right, c.given.bottom);
        ExpectArea(c.area);
        EXPECT_EQ(DrawScreen().drawAreaEmpty, c.empty);
        // The request is kept exactly as given, unordered and unclamped: the first case still has
        // left 100 here while the area's left is 20.
        const RECT r = DrawScreen().requestedDrawArea;
        EXPECT_EQ(r.left, c.given.left);
        EXPECT_EQ(r.bottom, c.given.bottom);
        EXPECT_EQ(DrawScreen().drawAreaF[2], static_cast<float>(c.area.right));
    }
}

TEST_F(DrawArea, GraphBoundsAreTheGraphSize) {
    // The screen size stays 640 x 480, so the limits 100 and 40 can only come from the draw
    // target's size.
    DrawScreen().drawScreen = 0x12345;
    DrawScreen().drawTargetWidth = 100;
    DrawScreen().drawTargetHeight = 40;
    SetDrawAreaInternal(-10, 5, 300, 300);
    ExpectArea({0, 5, 100, 40});
}

TEST_F(DrawArea, FrontBufferStopsAtTheDesktopEdges) {
    Core().windowed = 1;
    Core().systemInfo.desktopWidth = 1024;
    Core().systemInfo.desktopHeight = 768;
    DrawScreen().drawScreen = DRAW_SCREEN_FRONT;
    struct Case {
        RECT client, area;
    };
    // The part of the client area outside the desktop is cut off, in client coordinates. A client
    // left of -40 makes the area start at 40; a client left of 600 on a 1024 wide desktop leaves
    // 1024 - 600 = 424 columns, and 768 - 500 = 268 rows.
    const Case cases[] = {
        {{100, 100, 740, 580}, {0, 0, 640, 480}},    // fully on the desktop
        {{-40, -30, 600, 450}, {40, 30, 640, 480}},  // left and top hang off
        {{600, 500, 1240, 980}, {0, 0, 424, 268}},   // right and bottom hang off
    };
    for (const Case& c : cases) {
        Core().clientRect = c.client;
        SetDrawAreaInternal(0, 0, 640, 480);
        ExpectArea(c.area);
        // The requested area comes back once the window is on the desktop again.
        Core().clientRect = RECT{0, 0, 640, 480};
        ReapplyDrawArea();
        ExpectArea({0, 0, 640, 480});
    }
}

}  // namespace
