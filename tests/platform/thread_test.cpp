// Tests of threads, events and the mutex.
#include "platform/thread/thread.h"

#include "platform/thread/clock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace {

// Tests thread creation and joining, both kinds of event, and the mutex. Events are held in a
// unique_ptr with this deleter, so they are closed even when an assertion leaves a test early.
// Most multi-threaded event tests start WaitAndCount on a Waiter, set the event from the test
// thread, then compare the exit codes from the joins with the shared woken counter. Whatever a
// thread points to lives on the test's stack, so the joins must come before the end of the scope.
struct EventDeleter {
    void operator()(PlatformEvent* event) const { PlatformCloseEvent(event); }
};
using EventPtr = std::unique_ptr<PlatformEvent, EventDeleter>;

EventPtr MakeEvent(bool manualReset, bool initiallySignalled) {
    return EventPtr(PlatformCreateEvent(manualReset, initiallySignalled));
}

TEST(Thread, IdsAreStableDistinctAndNeverReserved) {
    constexpr int kThreads = 6;
    struct Slot {
        uint32_t first = 0;
        uint32_t second = 0;
    };
    // Sized once and never grown, because the threads keep pointers to its elements.
    std::vector<Slot> slots(kThreads);
    std::vector<PlatformThread*> threads;
    for (Slot& slot : slots) {
        threads.push_back(PlatformCreateThread(
            [](void* arg) -> uint32_t {
                auto* s = static_cast<Slot*>(arg);
                s->first = PlatformThreadId();
                s->second = PlatformThreadId();
                return 0;
            },
            &slot));
        ASSERT_NE(threads.back(), nullptr);
    }
    // Joining first makes the slots safe to read without a lock: each thread has finished writing
    // its own.
    for (PlatformThread* thread : threads) PlatformJoinThread(thread);

    std::set<uint32_t> ids{PlatformThreadId()};
    EXPECT_EQ(PlatformThreadId(), *ids.begin());
    for (const Slot& slot : slots) {
        EXPECT_EQ(slot.first, slot.second);
        EXPECT_NE(slot.first, 0u);
        EXPECT_NE(slot.first, 0xFFFFFFFFu);
        ids.insert(slot.first);
    }
    // The set drops duplicates, so it reaches 7 (six threads and the caller) only if no id
    // repeats.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads + 1));
}

TEST(Thread, JoinReturnsTheExitCode) {
    // Static storage lets the lambda use ran without a capture; a lambda that captures could not
    // convert to a plain function pointer.
    static int ran = 0;
    static uint32_t code = 0xC0FFEE;
    PlatformThread* thread = PlatformCreateThread(
        [](void* arg) -> uint32_t {
            ran = 1;
            return *static_cast<uint32_t*>(arg);
        },
        &code);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(PlatformJoinThread(thread), 0xC0FFEEu);
    EXPECT_EQ(ran, 1);
    // A missing thread function is refused with null, so there is nothing to join.
    EXPECT_EQ(PlatformCreateThread(nullptr, nullptr), nullptr);
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    EventPtr event = MakeEvent(true, false);
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(PlatformWaitEvent(event.get(), 0));
    PlatformSetEvent(event.get());
    EXPECT_TRUE(PlatformWaitEvent(event.get(), 0));
    // The second poll shows that a successful wait does not use up a manual-reset event.
    EXPECT_TRUE(PlatformWaitEvent(event.get(), 0));
    EXPECT_TRUE(PlatformWaitEvent(event.get(), PLATFORM_INFINITE));
    PlatformResetEvent(event.get());
    EXPECT_FALSE(PlatformWaitEvent(event.get(), 0));
}

TEST(Event, AutoResetIsTakenByOneWait) {
    EventPtr event = MakeEvent(false, false);
    ASSERT_NE(event, nullptr);
    PlatformSetEvent(event.get());
    PlatformSetEvent(event.get());  // setting a signalled event changes nothing
    EXPECT_TRUE(PlatformWaitEvent(event.get(), 0));
    EXPECT_FALSE(PlatformWaitEvent(event.get(), 0));
    PlatformSetEvent(event.get());
    // A reset discards a signal that no wait has taken yet.
    PlatformResetEvent(event.get());
    EXPECT_FALSE(PlatformWaitEvent(event.get(), 0));
}

TEST(Event, InitialStateIsHonoured) {
    for (bool manual : {true, false}) {
        for (bool initially : {true, false}) {
            EventPtr event = MakeEvent(manual, initially);
            ASSERT_NE(event, nullptr);
            // A timeout of 0 makes the wait a poll, which returns the current state at once.
            EXPECT_EQ(PlatformWaitEvent(event.get(), 0), initially) << "manual=" << manual;
        }
    }
}

TEST(Event, UnsignalledWaitTimesOut) {
    for (bool manual : {true, false}) {
        EventPtr event = MakeEvent(manual, false);
        ASSERT_NE(event, nullptr);
        EXPECT_FALSE(PlatformWaitEvent(event.get(), 20)) << "manual=" << manual;
    }
}

// Arguments for WaitAndCount. The pointers are borrowed, and several threads may share one Waiter
// because they only read it; the counter it points to is atomic.
struct Waiter {
    PlatformEvent* event;
    uint32_t timeoutMs;
    std::atomic<int>* woken;
};

// Only a signalled wait raises the counter. The exit code keeps the two outcomes apart, 1 for
// signalled and 0 for timed out, so a join can tell them apart too.
uint32_t WaitAndCount(void* arg) {
    auto* w = static_cast<Waiter*>(arg);
    const bool signalled = PlatformWaitEvent(w->event, w->timeoutMs);
    if (signalled) w->woken->fetch_add(1);
    return signalled ? 1 : 0;
}

TEST(Event, WaiterIsWokenByAnotherThread) {
    for (bool manual : {true, false}) {
        EventPtr event = MakeEvent(manual, false);
        ASSERT_NE(event, nullptr);
        std::atomic<int> woken{0};
        Waiter waiter{event.get(), PLATFORM_INFINITE, &woken};
        PlatformThread* thread = PlatformCreateThread(WaitAndCount, &waiter);
        ASSERT_NE(thread, nullptr);
        PlatformSleep(20);  // give it time to block; the result does not depend on it
        PlatformSetEvent(event.get());
        EXPECT_EQ(PlatformJoinThread(thread), 1u);
        EXPECT_EQ(woken.load(), 1);
        // The auto-reset event went to the waiter and stays reset, for polls and timed waits
        // alike; the manual one is still set.
        EXPECT_EQ(PlatformWaitEvent(event.get(), 0), manual);
        EXPECT_EQ(PlatformWaitEvent(event.get(), 20), manual);
    }
}

TEST(Event, ManualResetReleasesEveryWaiter) {
    constexpr int kWaiters = 4;
    EventPtr event = MakeEvent(true, false);
    ASSERT_NE(event, nullptr);
    std::atomic<int> woken{0};
    Waiter waiter{event.get(), PLATFORM_INFINITE, &woken};
    std::vector<PlatformThread*> threads;
    for (int i = 0; i < kWaiters; ++i)
        threads.push_back(PlatformCreateThread(WaitAndCount, &waiter));
    PlatformSleep(20);
    // One set is enough for all four: the event stays signalled, so even a thread that has not
    // started waiting yet gets through.
    PlatformSetEvent(event.get());
    for (PlatformThread* thread : threads) EXPECT_EQ(PlatformJoinThread(thread), 1u);
    EXPECT_EQ(woken.load(), kWaiters);
}

TEST(Event, AutoResetReleasesExactlyOneWaiterPerSet) {
    constexpr int kWaiters = 4;
    EventPtr event = MakeEvent(false, false);
    ASSERT_NE(event, nullptr);
    std::atomic<int> woken{0};
    // Long but finite waits: should a set go astray the test fails instead of hanging.
    Waiter waiter{event.get(), 30000, &woken};
    std::vector<PlatformThread*> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.push_back(PlatformCreateThread(WaitAndCount, &waiter));
    }
    PlatformSleep(50);
    // Sets do not add up on an auto-reset event: two in a row before any wait would release one
    // waiter. Each round therefore waits until the counter has reached its number before setting
    // again.
    for (int set = 1; set <= kWaiters; ++set) {
        PlatformSetEvent(event.get());
        // Polls up to 10000 times with a sleep of 1 ms, so about ten seconds at least before
        // giving up, yet it moves on as soon as the waiter has counted itself.
        for (int spin = 0; spin < 10000 && woken.load() < set; ++spin) PlatformSleep(1);
        // Time for a wrongly released second waiter to show itself.
        PlatformSleep(30);
        EXPECT_EQ(woken.load(), set);
        // After a mismatch further sets would only blur the result. Waiters still blocked then
        // leave through their 30-second timeout, so the joins below return.
        if (woken.load() != set) break;
    }
    for (PlatformThread* thread : threads) EXPECT_EQ(PlatformJoinThread(thread), 1u);
    // Four sets were taken by four waits, so no signal may be left over.
    EXPECT_FALSE(PlatformWaitEvent(event.get(), 0));
}

TEST(Event, TimedWaiterSeesASetBeforeItsDeadline) {
    EventPtr event = MakeEvent(false, false);
    ASSERT_NE(event, nullptr);
    std::atomic<int> woken{0};
    Waiter waiter{event.get(), 60000, &woken};
    PlatformThread* thread = PlatformCreateThread(WaitAndCount, &waiter);
    ASSERT_NE(thread, nullptr);
    // The order does not matter here: if the set comes before the thread starts to wait, the
    // signal stays pending until the wait takes it.
    PlatformSetEvent(event.get());
    EXPECT_EQ(PlatformJoinThread(thread), 1u);
}

TEST(Mutex, SerialisesIncrements) {
    struct Shared {
        PlatformMutex* mutex;
        uint64_t counter;
    } shared{PlatformCreateMutex(), 0};
    ASSERT_NE(shared.mutex, nullptr);
    constexpr int kThreads = 4;
    constexpr int kIncrements = 100000;
    std::vector<PlatformThread*> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.push_back(PlatformCreateThread(
            [](void* arg) -> uint32_t {
                auto* s = static_cast<Shared*>(arg);
                for (int n = 0; n < kIncrements; ++n) {
                    PlatformLockMutex(s->mutex);
                    // A read and a separate write: lost updates show without the lock.
                    const uint64_t value = s->counter;
                    s->counter = value + 1;
                    PlatformUnlockMutex(s->mutex);
                }
                return 0;
            },
            &shared));
    }
    for (PlatformThread* thread : threads) PlatformJoinThread(thread);
    // Four threads with 100000 increments each must give exactly 400000; a lost update would make
    // the total smaller.
    EXPECT_EQ(shared.counter, static_cast<uint64_t>(kThreads) * kIncrements);
    // Destroyed only after every thread has been joined, so no thread can still hold or want the
    // lock.
    PlatformDestroyMutex(shared.mutex);
}

}  // namespace
