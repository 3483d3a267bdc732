// flip_pacing_test.cpp: flips keep the display's pace (60 Hz here, where the display reports no
// rate) even when the machine was busy while the engine measured the frame time at start-up.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "graphics/screen_setup.h"
#include "hardware/screen_state.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using FlipPacing = EngineFixture;

// Busy threads, two for every core, for as long as it lives.
class CpuHog {
public:
    CpuHog() {
        const unsigned count = 2 * std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) {
            threads_.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
            });
        }
    }
    ~CpuHog() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Seconds that 120 flips of the back buffer take, from a blank on.
double SecondsFor120Flips() {
    EXPECT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    EXPECT_EQ(FlipScreen(), 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 120; ++i) EXPECT_EQ(FlipScreen(), 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 120 periods are 2 s, and no two flips share a blank. The upper bound leaves a loaded machine
// room for missed blanks and still catches a pace of two periods (4 s) or more; the lower one
// catches flips that do not wait.
constexpr double kFastest = 1.9, kSlowest = 3.0;

TEST_F(FlipPacing, FlipsKeepTheRefreshRateAfterABusyStart) {
    for (int run = 0; run < 3; ++run) {
        ChangeWindowMode(TRUE);
        {
            CpuHog hog;
            ASSERT_EQ(InitEngine(), 0);
        }
        const ScreenRecord& s = ScreenState();
        // One 60 Hz period in whole milliseconds, whatever the busy measurement saw.
        EXPECT_TRUE(s.frameTimeMs == 16 || s.frameTimeMs == 17) << "run " << run << ": "
                                                                 << s.frameTimeMs;
        EXPECT_EQ(s.vsyncLeadMs, VsyncLeadFromFrameTime(s.frameTimeMs));
        const double seconds = SecondsFor120Flips();
        EXPECT_GT(seconds, kFastest) << "run " << run;
        EXPECT_LT(seconds, kSlowest) << "run " << run;
        ASSERT_EQ(EndEngine(), 0);
    }
}

// The software ways pace the same; copying straight to the window measures nothing and waits by
// the display's period too.
TEST_F(FlipPacing, EveryWayOfDrawingKeepsTheRefreshRate) {
    for (int32_t method : {DRAWING_METHOD_SOFTWARE, DRAWING_METHOD_SOFTWARE_GDI}) {
        ChangeWindowMode(TRUE);
        ASSERT_EQ(SetDrawingMethod(method), 0);
        ASSERT_EQ(InitEngine(), 0);
        EXPECT_EQ(ScreenState().vsyncLeadMs, VsyncLeadFromFrameTime(ScreenState().frameTimeMs));
        const double seconds = SecondsFor120Flips();
        EXPECT_GT(seconds, kFastest) << "method " << method;
        EXPECT_LT(seconds, kSlowest) << "method " << method;
        ASSERT_EQ(EndEngine(), 0);
    }
}

}  // namespace
