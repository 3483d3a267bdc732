// Tests of ApiLock: recursion, arrival order, the ProcessMessage thread's variant, the exit
// step and teardown. Threads are lined up by watching the waiter count, so every expected
// order below holds whatever the scheduler does; the 5 s limits only turn a hang into a failure.
#include "core/api_lock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls until cond holds; false after 5 s.
template <class Cond>
bool Eventually(Cond cond) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool WaitersReach(int32_t count) {
    return Eventually([count] { return ApiLockWaiterCount() == count; });
}

void SetFlag(int32_t& flag) { std::atomic_ref<int32_t>(flag).store(1); }

// A thread whose join gives up after 5 s: a thread stuck in the lock can never be joined, so
// the test aborts with a failure instead of hanging.
class Worker {
public:
    template <class Body>
    explicit Worker(Body body)
        : thread_([this, body] {
              body();
              done_ = true;
          }) {}
    ~Worker() { Join(); }
    Worker(Worker&&) = delete;

    void Join() {
        if (!thread_.joinable()) return;
        if (!Eventually([this] { return done_.load(); })) {
            ADD_FAILURE() << "a thread is stuck in the lock";
            std::abort();
        }
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A ProcessMessage-style thread: tries the engine-thread acquire, reports, and runs its exit
// step once told to.
class EngineThread {
public:
    EngineThread()
        : thread_([this] {
              const int32_t r = ApiLockAcquireFromEngineThread(&quitting_);
              heldAfter_ = ApiLockHeldByCaller();
              result_ = r;
              while (!leave_) std::this_thread::sleep_for(1ms);
              if (r == 0) ApiLockReleaseFromEngineThread();
              ApiLockLeaveQueue();
          }) {}
    ~EngineThread() { Finish(); }

    void Quit() { SetFlag(quitting_); }
    bool Returned() {
        return Eventually([this] { return result_ != kPending; });
    }
    int32_t Result() const { return result_; }
    bool HeldAfter() const { return heldAfter_; }
    void Finish() {
        leave_ = true;
        if (!thread_.joinable()) return;
        // A thread still stuck in the lock can never be joined: fail loudly instead of hanging.
        if (!Returned()) {
            ADD_FAILURE() << "engine thread never returned from its acquire";
            std::abort();
        }
        thread_.join();
    }

private:
    static constexpr int32_t kPending = 1;
    int32_t quitting_ = 0;
    std::atomic<int32_t> result_{kPending};
    std::atomic<bool> heldAfter_{false};
    std::atomic<bool> leave_{false};
    std::thread thread_;
};

class ApiLockTest : public ::testing::Test {
protected:
    void SetUp() override { ApiLockTeardown(); }
    void TearDown() override { ApiLockTeardown(); }
};

TEST_F(ApiLockTest, RecursionOnlyDeepensAndOnlyTheOutermostReleaseWakesAWaiter) {
    ApiLockAcquire();
    ApiLockAcquire();
    ApiLockAcquire();
    EXPECT_EQ(ApiLockDepth(), 3);
    EXPECT_TRUE(ApiLockHeldByCaller());
    EXPECT_EQ(ApiLockWaiterCount(), 0);

    std::atomic<bool> got{false};
    std::atomic<int32_t> depthSeen{-1};
    Worker waiter([&] {
        ApiLockAcquire();
        depthSeen = ApiLockDepth();
        got = true;
        ApiLockRelease();
    });
    ASSERT_TRUE(WaitersReach(1));

    ApiLockRelease();
    ApiLockRelease();
    std::this_thread::sleep_for(50ms);  // room for a wrongly woken waiter to show itself
    EXPECT_FALSE(got);
    EXPECT_EQ(ApiLockDepth(), 1);
    EXPECT_TRUE(ApiLockHeldByCaller());
    EXPECT_EQ(ApiLockWaiterCount(), 1);

    ApiLockRelease();
    ASSERT_TRUE(Eventually([&] { return got.load(); }));
    waiter.Join();
    EXPECT_EQ(depthSeen, 1);
    EXPECT_EQ(ApiLockDepth(), 0);
    EXPECT_FALSE(ApiLockHeldByCaller());
    EXPECT_EQ(ApiLockWaiterCount(), 0);
}

TEST_F(ApiLockTest, ReleaseByAThreadThatDoesNotOwnTheLockChangesNothing) {
    ApiLockAcquire();
    std::thread([] { ApiLockRelease(); }).join();
    EXPECT_EQ(ApiLockDepth(), 1);
    EXPECT_TRUE(ApiLockHeldByCaller());
    ApiLockRelease();
    EXPECT_EQ(ApiLockDepth(), 0);
}

TEST_F(ApiLockTest, QueuedThreadsGoFirstComeFirstServedAndANewcomerQueuesBehindThem) {
    ApiLockAcquire();
    std::vector<int> order;  // appended only under the lock
    std::vector<std::unique_ptr<Worker>> threads;
    for (int i = 1; i <= 4; ++i) {
        threads.push_back(std::make_unique<Worker>([&order, i] {
            ApiLockAcquire();
            order.push_back(i);
            ApiLockRelease();
        }));
        ASSERT_TRUE(WaitersReach(i));
    }
    // Free and take again at once: whether or not the head has run yet, the queue is ahead of us.
    ApiLockRelease();
    ApiLockAcquire();
    order.push_back(0);
    ApiLockRelease();
    for (auto& t : threads) t->Join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_EQ(ApiLockWaiterCount(), 0);
}

TEST_F(ApiLockTest, TeardownThenAcquireSetsTheLockUpAgain) {
    ApiLockAcquire();
    EXPECT_TRUE(ApiLockInitialised());
    ApiLockRelease();
    ApiLockTeardown();
    EXPECT_FALSE(ApiLockInitialised());
    EXPECT_EQ(ApiLockDepth(), 0);
    ApiLockRelease();  // nothing to give back
    ApiLockLeaveQueue();
    ApiLockTeardown();
    EXPECT_FALSE(ApiLockInitialised());

    ApiLockAcquire();
    EXPECT_TRUE(ApiLockInitialised());
    EXPECT_EQ(ApiLockDepth(), 1);
    EXPECT_TRUE(ApiLockHeldByCaller());
    // The new events work: a second thread sleeps on one and is woken.
    std::atomic<bool> got{false};
    Worker waiter([&] {
        ApiLockAcquire();
        got = true;
        ApiLockRelease();
    });
    ASSERT_TRUE(WaitersReach(1));
    ApiLockRelease();
    ASSERT_TRUE(Eventually([&] { return got.load(); }));
    waiter.Join();

    // Torn down while held (the fatal exit path): the next set-up starts with a free lock.
    ApiLockAcquire();
    ApiLockTeardown();
    std::atomic<bool> other{false};
    Worker next([&] {
        ApiLockAcquire();
        other = ApiLockDepth() == 1 && ApiLockHeldByCaller();
        ApiLockRelease();
    });
    ASSERT_TRUE(Eventually([&] { return other.load(); }));
    next.Join();
}

TEST_F(ApiLockTest, EngineThreadTakesTheLockWhenFreeAndWhenWoken) {
    {
        EngineThread engine;
        ASSERT_TRUE(engine.Returned());
        EXPECT_EQ(engine.Result(), 0);
        EXPECT_TRUE(engine.HeldAfter());
    }
    EXPECT_EQ(ApiLockDepth(), 0);

    ApiLockAcquire();
    EngineThread engine;
    ASSERT_TRUE(WaitersReach(1));
    ApiLockRelease();
    ASSERT_TRUE(engine.Returned());
    EXPECT_EQ(engine.Result(), 0);
    EXPECT_TRUE(engine.HeldAfter());
    EXPECT_EQ(ApiLockWaiterCount(), 0);
    engine.Finish();
    EXPECT_EQ(ApiLockDepth(), 0);
}

TEST_F(ApiLockTest, EngineThreadGivesUpWhenQuittingAndItsExitStepLeavesTheQueue) {
    ApiLockAcquire();
    EngineThread engine;
    ASSERT_TRUE(WaitersReach(1));
    engine.Quit();
    ASSERT_TRUE(engine.Returned());  // nobody releases: only the quit flag ends the wait
    EXPECT_EQ(engine.Result(), -1);
    EXPECT_FALSE(engine.HeldAfter());
    EXPECT_EQ(ApiLockWaiterCount(), 1);  // the entry stays until the exit step
    engine.Finish();
    EXPECT_EQ(ApiLockWaiterCount(), 0);
    EXPECT_TRUE(ApiLockHeldByCaller());
    EXPECT_EQ(ApiLockDepth(), 1);
    ApiLockRelease();
    EXPECT_EQ(ApiLockDepth(), 0);
}

// Shutting down wakes the queue: a quitting engine thread leaves at once instead of at the end
// of its one-second nap, and a program thread queued behind it keeps waiting for its turn.
TEST_F(ApiLockTest, WakingTheQueueEndsAQuittingEngineThreadsWaitAtOnce) {
    ApiLockAcquire();
    EngineThread engine;
    ASSERT_TRUE(WaitersReach(1));
    std::atomic<bool> got{false};
    Worker program([&] {
        ApiLockAcquire();
        got = true;
        ApiLockRelease();
    });
    ASSERT_TRUE(WaitersReach(2));
    std::this_thread::sleep_for(50ms);  // the engine thread is inside its nap now
    engine.Quit();
    const auto woken = std::chrono::steady_clock::now();
    ApiLockWakeQueued();
    ASSERT_TRUE(engine.Returned());
    // Far below the nap: only a missed wake-up takes the whole second.
    EXPECT_LT(std::chrono::steady_clock::now() - woken, 500ms);
    EXPECT_EQ(engine.Result(), -1);
    std::this_thread::sleep_for(20ms);  // room for a wrongly woken program thread to show itself
    EXPECT_FALSE(got);
    EXPECT_TRUE(ApiLockHeldByCaller());
    engine.Finish();
    EXPECT_EQ(ApiLockWaiterCount(), 1);
    ApiLockRelease();
    program.Join();
    EXPECT_TRUE(got);
}

TEST_F(ApiLockTest, HeadLeavingTheQueuePassesItsWakeUpToTheNextThread) {
    ApiLockAcquire();
    EngineThread engine;
    ASSERT_TRUE(WaitersReach(1));
    engine.Quit();
    ASSERT_TRUE(engine.Returned());
    ASSERT_EQ(engine.Result(), -1);
    // This wake-up goes to the engine thread's entry, which nobody consumes: the lock is now
    // free while a thread is still queued.
    ApiLockRelease();
    EXPECT_EQ(ApiLockDepth(), 0);

    std::atomic<bool> got{false};
    Worker newcomer([&] {
        ApiLockAcquire();
        got = true;
        ApiLockRelease();
    });
    ASSERT_TRUE(WaitersReach(2));  // queued although the lock is free
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(got);

    engine.Finish();
    ASSERT_TRUE(Eventually([&] { return got.load(); }));
    newcomer.Join();
    EXPECT_EQ(ApiLockWaiterCount(), 0);
}

// A thread leaving from any place keeps the others in order. Leaving from the head while the
// lock is held wakes the new head early; it must keep its single place in the queue.
TEST_F(ApiLockTest, LeavingFromAnyPlaceKeepsTheOthersInOrder) {
    for (int leaving = 0; leaving < 3; ++leaving) {
        SCOPED_TRACE(leaving);
        ApiLockTeardown();
        ApiLockAcquire();
        std::vector<int> order;  // appended only under the lock
        std::vector<std::unique_ptr<Worker>> threads;
        std::unique_ptr<EngineThread> engine;
        std::vector<int> expected;
        for (int place = 0; place < 3; ++place) {
            if (place == leaving) {
                engine = std::make_unique<EngineThread>();
            } else {
                expected.push_back(place);
                threads.push_back(std::make_unique<Worker>([&order, place] {
                    ApiLockAcquire();
                    order.push_back(place);
                    ApiLockRelease();
                }));
            }
            ASSERT_TRUE(WaitersReach(place + 1));
        }
        engine->Quit();
        ASSERT_TRUE(engine->Returned());
        ASSERT_EQ(engine->Result(), -1);
        engine->Finish();
        std::this_thread::sleep_for(50ms);  // room for a woken head to misbehave
        EXPECT_EQ(ApiLockWaiterCount(), 2);

        ApiLockRelease();
        for (auto& t : threads) t->Join();
        EXPECT_EQ(order, expected);
        EXPECT_EQ(ApiLockWaiterCount(), 0);
        EXPECT_EQ(ApiLockDepth(), 0);
    }
}

TEST_F(ApiLockTest, ExcludesUnderContentionWithRecursionAndTheEngineThread) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    int64_t counter = 0;  // touched only under the lock
    std::atomic<bool> nestedOk{true};
    std::atomic<bool> engineRefused{false};
    std::vector<std::unique_ptr<Worker>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::make_unique<Worker>([&] {
            for (int i = 0; i < kRounds; ++i) {
                ApiLockAcquire();
                ApiLockAcquire();
                if (ApiLockDepth() != 2) nestedOk = false;
                ++counter;
                ApiLockRelease();
                ApiLockRelease();
            }
        }));
    }
    threads.push_back(std::make_unique<Worker>([&] {
        const int32_t neverQuitting = 0;
        for (int i = 0; i < kRounds; ++i) {
            if (ApiLockAcquireFromEngineThread(&neverQuitting) != 0) {
                engineRefused = true;
                continue;
            }
            ++counter;
            ApiLockReleaseFromEngineThread();
        }
        ApiLockLeaveQueue();
    }));
    for (auto& t : threads) t->Join();
    EXPECT_EQ(counter, int64_t{kThreads + 1} * kRounds);
    EXPECT_TRUE(nestedOk);
    EXPECT_FALSE(engineRefused);
    EXPECT_EQ(ApiLockWaiterCount(), 0);
    EXPECT_EQ(ApiLockDepth(), 0);
}

}  // namespace
