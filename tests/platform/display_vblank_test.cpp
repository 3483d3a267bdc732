// The emulated vertical blank: scan lines stay in range and the blank is seen to come and go.
#include "display_fixture.h"

namespace {

using DisplayVerticalBlank = DisplayFixture;

TEST_F(DisplayVerticalBlank, ScanLinesStayInRangeAndBlanksComeAndGo) {
    SurfaceDesc mode{};
    ASSERT_EQ(PlatformGetDisplayMode(device_, &mode), DD_OK);
    const uint32_t rows = mode.dwHeight;
    bool sawBlank = false, sawPicture = false, sawWrap = false;
    uint32_t previous = 0;
    ASSERT_EQ(PlatformWaitForVerticalBlank(device_, DDWAITVB_BLOCKBEGIN), DD_OK);
    // Readings until a blank, a picture and a wrap to the top have all been seen (a few
    // frames at most); every line stays below the visible rows plus the few blank ones.
    for (int i = 0; i < 1000000 && !(sawBlank && sawPicture && sawWrap); ++i) {
        uint32_t line = 0;
        int32_t blank = 0;
        ASSERT_EQ(PlatformGetScanLine(device_, &line), DD_OK);
        ASSERT_EQ(PlatformGetVerticalBlankStatus(device_, &blank), DD_OK);
        ASSERT_LT(line, rows + rows / 10 + 4);
        if (blank) {
            sawBlank = true;
        } else {
            sawPicture = true;
        }
        if (line < previous) sawWrap = true;
        previous = line;
    }
    EXPECT_TRUE(sawBlank);
    EXPECT_TRUE(sawPicture);
    EXPECT_TRUE(sawWrap);
    EXPECT_EQ(PlatformWaitForVerticalBlank(device_, 0x4), DDERR_INVALIDPARAMS);
    uint32_t line = 0;
    EXPECT_EQ(PlatformGetScanLine(nullptr, &line), DDERR_INVALIDPARAMS);
}

}  // namespace
