// Screen settings seen by drawing: the draw area.
#include "graphics/screen.h"

#include <gtest/gtest.h>

namespace {

// Reads the draw area before and after a mode change, so an area kept from the old mode would fail
// the 800x600 checks.
TEST(DrawArea, IsTheWholeScreen) {
    RECT area = GetDrawArea();
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, GetScreenWidth());
    EXPECT_EQ(area.bottom, GetScreenHeight());

    ASSERT_EQ(SetScreenModeInternal(800, 600, 32, 60), 0);
    area = GetDrawArea();
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 800);
    EXPECT_EQ(area.bottom, 600);
    // Later tests in this process start from this 640x480 mode.
    ASSERT_EQ(SetScreenModeInternal(640, 480, 16, 60), 0);
}

}  // namespace
