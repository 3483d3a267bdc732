// flip_pacing_test.cpp: flips keep the display's pace (60 Hz here, where the display reports no
// rate) even when the machine was busy while the engine measured the frame time at start-up.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "graphics/screen_setup.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "platform/display/display.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <pthread.h>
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

// Busy threads all through the flips wake the engine late from its waits; each frame still
// takes the next blank on the clock's grid. The bound leaves a loaded machine room for blanks
// missed outright and still catches a pace of two periods and more.
constexpr double kSlowestWhileBusy = 4.0;

TEST_F(FlipPacing, FlipsKeepTheRefreshRateWhileTheMachineStaysBusy) {
    for (int32_t method : {DRAWING_METHOD_HARDWARE, DRAWING_METHOD_SOFTWARE}) {
        ChangeWindowMode(TRUE);
        ASSERT_EQ(SetDrawingMethod(method), 0);
        ASSERT_EQ(InitEngine(), 0);
        for (int run = 0; run < 2; ++run) {
            CpuHog hog;
            const double seconds = SecondsFor120Flips();
            EXPECT_GT(seconds, kFastest) << "method " << method << " run " << run;
            EXPECT_LT(seconds, kSlowestWhileBusy) << "method " << method << " run " << run;
        }
        ASSERT_EQ(EndEngine(), 0);
    }
}

// Makes the flipping thread wake late from every blank wait, as a busy machine does: just
// before each blank a signal reaches it, whose handler spins until the given time after it.
class LateWakeUps {
public:
    LateWakeUps(pthread_t target, int32_t lateMs) : target_(target) {
        spinNanos_ = (static_cast<int64_t>(lateMs) * 1000 + kEarlyMicros) * 1000;
        struct sigaction action {};
        action.sa_handler = Spin;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, &previous_);
        thread_ = std::thread([this] {
            DisplayDevice* device = DirectDraw().directDraw;
            while (!stop_.load()) {
                PlatformWaitForVerticalBlank(device, DDWAITVB_BLOCKBEGIN);
                timespec at{};
                clock_gettime(CLOCK_MONOTONIC, &at);
                const int64_t next = at.tv_nsec + kPeriodNanos - kEarlyMicros * 1000;
                at.tv_sec += next / 1000000000;
                at.tv_nsec = next % 1000000000;
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
                if (!stop_.load()) pthread_kill(target_, SIGUSR2);
            }
        });
    }
    ~LateWakeUps() {
        stop_ = true;
        thread_.join();
        sigaction(SIGUSR2, &previous_, nullptr);
    }

private:
    static void Spin(int) {
        timespec start{}, now{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        do {
            clock_gettime(CLOCK_MONOTONIC, &now);
        } while ((now.tv_sec - start.tv_sec) * 1000000000ll + (now.tv_nsec - start.tv_nsec) <
                 spinNanos_);
    }

    static constexpr int64_t kPeriodNanos = 1000000000 / 60;
    static constexpr int64_t kEarlyMicros = 700;
    static inline std::atomic<int64_t> spinNanos_{0};
    pthread_t target_;
    std::atomic<bool> stop_{false};
    struct sigaction previous_ {};
    std::thread thread_;
};

// A frame whose thread wakes up to a little under a period late still takes the next blank:
// the next wait is timed from the blank, not from the wake-up.
TEST_F(FlipPacing, LateWakeUpsDoNotCostABlank) {
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    // Past what a wait timed from the wake-up allows (a period less the lead, about 7 ms): most
    // flips would take two periods. Well inside a period, so a loaded machine's own late
    // wake-ups still have room.
    LateWakeUps late(pthread_self(), 9);
    const double seconds = SecondsFor120Flips();
    EXPECT_GT(seconds, kFastest);
    EXPECT_LT(seconds, kSlowest);
    ASSERT_EQ(EndEngine(), 0);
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
