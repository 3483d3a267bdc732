// The emulated vertical blank: scan lines stay in range and the blank is seen to come and go.
#include "display_fixture.h"

#include "platform/thread/clock.h"

#include <cmath>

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

// The latest blank's start, on the millisecond clock: never ahead of the clock, never more than
// a period behind it, and after a wait it is the blank waited for, however late the thread woke.
TEST_F(DisplayVerticalBlank, TheLatestBlankStartIsOnTheGrid) {
    SurfaceDesc mode{};
    ASSERT_EQ(PlatformGetDisplayMode(device_, &mode), DD_OK);
    const uint32_t periodMs = (1000 + mode.dwRefreshRate - 1) / mode.dwRefreshRate;
    for (int i = 0; i < 5; ++i) {
        const uint32_t before = PlatformMilliseconds();
        ASSERT_EQ(PlatformWaitForVerticalBlank(device_, DDWAITVB_BLOCKBEGIN), DD_OK);
        uint32_t waited = 0;
        ASSERT_EQ(PlatformGetLastVerticalBlankStart(device_, &waited), DD_OK);
        const uint32_t woke = PlatformMilliseconds();
        EXPECT_GE(static_cast<int32_t>(waited - before), 0);
        EXPECT_LE(static_cast<int32_t>(woke - waited), static_cast<int32_t>(periodMs));
        // A late wake-up: some milliseconds later, still within the period, the same blank.
        PlatformSleep(periodMs / 3);
        uint32_t later = 0, now = 0;
        int32_t inBlank = 0;
        ASSERT_EQ(PlatformGetLastVerticalBlankStart(device_, &later), DD_OK);
        now = PlatformMilliseconds();
        PlatformGetVerticalBlankStatus(device_, &inBlank);
        EXPECT_GE(static_cast<int32_t>(now - later), 0);
        EXPECT_LE(static_cast<int32_t>(now - later), static_cast<int32_t>(periodMs));
        if (static_cast<int32_t>(now - waited) < static_cast<int32_t>(periodMs) - 1) {
            EXPECT_EQ(later, waited);
        }
        // Blanks lie a whole number of periods apart.
        const uint32_t apart = later - waited;
        const double periods = apart * mode.dwRefreshRate / 1000.0;
        EXPECT_NEAR(periods, std::round(periods), 0.07) << apart;
    }
    uint32_t ms = 0;
    EXPECT_EQ(PlatformWaitForVerticalBlankFrom(nullptr, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(PlatformGetLastVerticalBlankStart(nullptr, &ms), DDERR_INVALIDPARAMS);
    EXPECT_EQ(PlatformGetLastVerticalBlankStart(device_, nullptr), DDERR_INVALIDPARAMS);
}

// Waiting from a time takes the first blank that starts at or after it: never an earlier one,
// and a time already past means the next blank.
TEST_F(DisplayVerticalBlank, WaitingFromATimeTakesTheFirstBlankFromIt) {
    SurfaceDesc mode{};
    ASSERT_EQ(PlatformGetDisplayMode(device_, &mode), DD_OK);
    const double period = 1000.0 / mode.dwRefreshRate;
    for (const double ahead : {0.6, 1.0, 2.4, -3.0}) {
        SCOPED_TRACE(ahead);
        ASSERT_EQ(PlatformWaitForVerticalBlank(device_, DDWAITVB_BLOCKBEGIN), DD_OK);
        uint32_t blank = 0;
        ASSERT_EQ(PlatformGetLastVerticalBlankStart(device_, &blank), DD_OK);
        const auto from = static_cast<uint32_t>(blank + std::lround(ahead * period));
        const uint32_t called = PlatformMilliseconds();
        ASSERT_EQ(PlatformWaitForVerticalBlankFrom(device_, from), DD_OK);
        const uint32_t woke = PlatformMilliseconds();
        uint32_t taken = 0;
        ASSERT_EQ(PlatformGetLastVerticalBlankStart(device_, &taken), DD_OK);
        // Blanks lie a whole number of periods from the one before; the one taken is the first
        // at or after the time asked (or after the call, for a time past). Lateness may only
        // carry the reading of the latest blank further, never bring it earlier.
        const double periods = static_cast<int32_t>(taken - blank) / period;
        EXPECT_NEAR(periods, std::round(periods), 0.07);
        const double first = ahead > 0 ? std::ceil(ahead - 0.07) : 1.0;
        EXPECT_GE(std::round(periods), first);
        EXPECT_GE(static_cast<int32_t>(woke - blank), static_cast<int32_t>(first * period) - 1);
        EXPECT_GE(static_cast<int32_t>(woke - called), 0);
    }
}

}  // namespace
