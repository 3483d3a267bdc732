// Screen mode choices before start-up and the pure rules of a mode change: the throttle and
// the frame-time measurement.
#include "graphics/screen.h"
#include "graphics/screen_setup.h"
#include "hardware/screen_state.h"

#include <gtest/gtest.h>

namespace {

class ScreenModeBeforeStart : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = ScreenState();
        ScreenState() = ScreenRecord{};
    }
    void TearDown() override { ScreenState() = saved_; }
    ScreenRecord saved_;
};

TEST_F(ScreenModeBeforeStart, ValuesAreStoredAndKeptWhereMinusOne) {
    EXPECT_EQ(GetScreenWidth(), 640);
    EXPECT_EQ(GetScreenHeight(), 480);
    EXPECT_EQ(GetRequestedDepth(), 16);

    EXPECT_EQ(SetScreenModeInternal(800, 600, 32, 75), 0);
    EXPECT_EQ(GetScreenWidth(), 800);
    EXPECT_EQ(GetScreenHeight(), 600);
    EXPECT_EQ(GetRequestedDepth(), 32);
    EXPECT_EQ(GetScreenDepth(), 32);
    EXPECT_EQ(ScreenState().refreshRate, 75);

    EXPECT_EQ(SetScreenModeInternal(-1, 720, -1, -1), 0);
    EXPECT_EQ(GetScreenWidth(), 800);
    EXPECT_EQ(GetScreenHeight(), 720);
    EXPECT_EQ(GetRequestedDepth(), 32);
    EXPECT_EQ(ScreenState().refreshRate, 75);
    EXPECT_EQ(ScreenState().modeChangeCount, 0);  // nothing applied without a display
}

TEST_F(ScreenModeBeforeStart, RefusedModesChangeNothing) {
    ASSERT_EQ(SetScreenModeInternal(1024, 768, 16, 0), 0);
    struct Case {
        int32_t width, height, depth, refresh;
    };
    const Case refused[] = {
        {640, 480, 24, -1},  {0, 480, 16, -1},    {640, 0, 16, -1},
        {-5, 480, 16, -1},   {640, 480, 15, -1},  {640, 480, 0, -1},
        {9000, 480, 16, -1}, {640, 9000, 16, -1}, {640, 480, 16, -7},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(SetScreenModeInternal(c.width, c.height, c.depth, c.refresh), -1)
            << c.width << " x " << c.height << " x " << c.depth << " @" << c.refresh;
        EXPECT_EQ(GetScreenWidth(), 1024);
        EXPECT_EQ(GetScreenHeight(), 768);
        EXPECT_EQ(GetRequestedDepth(), 16);
        EXPECT_EQ(ScreenState().refreshRate, 0);
    }
}

TEST(ModeChangeThrottle, WaitsUntil2060MsAfterARecentChange) {
    struct Case {
        uint32_t now, last, wait;
    };
    const Case cases[] = {
        {5000, 4000, 1060},              // 1 s ago: the rest of 2.06 s
        {5000, 3001, 61},                // 1999 ms ago
        {5000, 3000, 60},                // 2 s ago: only the settling pause
        {90000, 1000, 60},               // long ago
        {100, 0xFFFFFF00u, 2060 - 356},  // across the millisecond clock's wrap
        {7000, 7000, 2060},              // at once
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModeChangeWaitMs(c.now, c.last), c.wait) << c.now << " after " << c.last;
}

TEST(FrameTime, FirstSampleThatRecursIsTheFrameTime) {
    struct Case {
        std::vector<int32_t> samples;
        int32_t frameTime, lead;
    };
    const Case cases[] = {
        {{17, 16, 17, 16}, 17, 10},
        {{16, 17, 17, 16}, 16, 9},
        {{15, 33, 16, 33}, 33, 20},
        {{16, 17, 18, 19}, -1, -1},
        {{}, -1, -1},
    };
    for (const Case& c : cases) {
        const int32_t frameTime =
            FrameTimeFromSamples(c.samples.data(), static_cast<int32_t>(c.samples.size()));
        EXPECT_EQ(frameTime, c.frameTime);
        EXPECT_EQ(VsyncLeadFromFrameTime(frameTime), c.lead);
    }
    EXPECT_EQ(FrameTimeFromSamples(nullptr, 4), -1);
}

// The wait paces by one refresh period: a measured frame time is kept only when it is one; a
// failed measurement (-1) or a longer one (late wake-ups spanning blanks) gives the period.
TEST(FrameTime, PaceIsOneRefreshPeriod) {
    struct Case {
        int32_t measured, rate, frameTime;
    };
    const Case cases[] = {
        {16, 60, 16}, {17, 60, 17}, {33, 60, 17}, {50, 60, 17},  {150, 60, 17},
        {-1, 60, 17}, {15, 60, 17}, {-1, -1, 17}, {33, -1, 17},  {13, 75, 13},
        {14, 75, 14}, {27, 75, 13}, {8, 120, 8},  {9, 120, 9},   {16, 120, 8},
        {33, 30, 33}, {34, 30, 34}, {67, 30, 33}, {-1, 144, 7},  {20, 50, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseFrameTime(c.measured, c.rate), c.frameTime)
            << c.measured << " ms at " << c.rate << " Hz";
}

TEST(FrameTime, RefreshRateRoundsTheMeanFrame) {
    struct Case {
        uint64_t totalMicros;
        int32_t samples, rate;
    };
    const Case cases[] = {
        {16667 * 20, 20, 60},  // 599.9 tenths: the remainder 9 rounds up
        {16949 * 4, 4, 59},    // 590.0 tenths
        {13333 * 4, 4, 75},    // 750.0
        {1694 * 40, 4, 59},    // 10000000 / 16940 = 590 tenths: remainder 0 stays
        {0, 4, -1},           {1000, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefreshRateFromMicros(c.totalMicros, c.samples), c.rate) << c.totalMicros;
}

}  // namespace
