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
        ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
        ASSERT_EQ(FlipScreen(), 0);  // from a blank on
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 120; ++i) ASSERT_EQ(FlipScreen(), 0);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // 120 periods are 2 s, and no two flips share a blank. The upper bound leaves a loaded
        // machine room for missed blanks and still catches a pace of two periods (4 s) or more;
        // the lower one catches flips that do not wait.
        EXPECT_GT(seconds, 1.9) << "run " << run;
        EXPECT_LT(seconds, 3.0) << "run " << run;
        ASSERT_EQ(EndEngine(), 0);
    }
}

}  // namespace
