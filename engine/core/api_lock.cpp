// api_lock.cpp: ApiLock, the recursive and fair engine-wide lock.
//
// A short guard protects the record; threads that must wait sit in a fixed queue, each on
// the manual-reset event owned by its queue entry. Releasing signals only the head, so the
// lock is handed over in arrival order.
#include "core/api_lock.h"

#include "platform/thread/clock.h"
#include "platform/thread/thread.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int32_t API_LOCK_WAITER_MAX = 4096;
constexpr uint32_t API_LOCK_NO_OWNER = 0xFFFFFFFFu;

// Values of ApiLockRecord::initialised. SETTING_UP marks the short stretch in which one thread
// creates or destroys the events and the guard; anyone arriving then waits for it to finish.
constexpr int32_t API_LOCK_NONE = 0;
constexpr int32_t API_LOCK_READY = 1;
constexpr int32_t API_LOCK_SETTING_UP = 2;

struct ApiLockWaiter {
    uint32_t threadId;     // queued thread; 0 for a free entry
    PlatformEvent* event;  // owned by the entry for the life of the lock; null if creation failed
};

struct ApiLockRecord {
    std::atomic<int32_t> initialised;  // API_LOCK_NONE until the first acquire sets the lock up
    PlatformMutex* guard;              // protects every field below; held for bookkeeping only
    int32_t depth;                     // acquisitions by the owner not yet released
    int32_t held;                      // 1 while some thread owns the lock
    uint32_t owner;                    // owner's thread id; API_LOCK_NO_OWNER when free
    ApiLockWaiter waiters[API_LOCK_WAITER_MAX];  // the queue, entry 0 is the head
    int32_t waiterCount;                         // queued threads, 0 to API_LOCK_WAITER_MAX
};

constinit ApiLockRecord apiLock{.initialised{API_LOCK_NONE},
                                .guard = nullptr,
                                .depth = 0,
                                .held = 0,
                                .owner = API_LOCK_NO_OWNER,
                                .waiters = {},
                                .waiterCount = 0};

bool IsReady() { return apiLock.initialised.load(std::memory_order_acquire) == API_LOCK_READY; }

// Lazy set-up by the first acquire. The program's first call comes from its main thread before
// any other engine thread exists; should two threads still race here, one creates everything
// and the other waits instead of using a guard that does not exist yet.
void SetUpIfNeeded() {
    if (IsReady()) return;
    int32_t expected = API_LOCK_NONE;
    if (apiLock.initialised.compare_exchange_strong(expected, API_LOCK_SETTING_UP,
                                                    std::memory_order_acquire)) {
        for (ApiLockWaiter& waiter : apiLock.waiters) {
            waiter.threadId = 0;
            waiter.event = PlatformCreateEvent(true, false);
        }
        // Without its guard the lock would protect nothing, so that one is not allowed to fail.
        while ((apiLock.guard = PlatformCreateMutex()) == nullptr) PlatformSleep(1);
        apiLock.initialised.store(API_LOCK_READY, std::memory_order_release);
        return;
    }
    while (!IsReady()) PlatformSleep(0);
}

void EnterGuard() { PlatformLockMutex(apiLock.guard); }
void LeaveGuard() { PlatformUnlockMutex(apiLock.guard); }

// Under guard.
void Take(uint32_t caller) {
    apiLock.depth += 1;
    apiLock.held = 1;
    apiLock.owner = caller;
}

// Under guard. The entries behind move down; the departing entry's event goes to the entry
// freed at the end, so every entry keeps owning exactly one event.
void RemoveEntry(int32_t index) {
    const int32_t last = apiLock.waiterCount - 1;
    PlatformEvent* kept = apiLock.waiters[index].event;
    std::memmove(&apiLock.waiters[index], &apiLock.waiters[index + 1],
                 static_cast<size_t>(last - index) * sizeof(ApiLockWaiter));
    apiLock.waiters[last] = ApiLockWaiter{0, kept};
    apiLock.waiterCount = last;
}

enum class Turn { Taken, Queued, QueueFull };

// Under guard: the decision of an arriving thread. A free lock goes to a newcomer only while
// nobody is queued; otherwise the newcomer joins the end of the queue.
Turn TakeOrQueue(uint32_t caller, PlatformEvent** event) {
    if (apiLock.held == 1) {
        if (apiLock.owner == caller) {
            Take(caller);
            return Turn::Taken;
        }
    } else if (apiLock.waiterCount == 0) {
        Take(caller);
        return Turn::Taken;
    } else if (apiLock.waiters[0].threadId == caller) {
        RemoveEntry(0);
        Take(caller);
        return Turn::Taken;
    }
    if (apiLock.waiterCount == API_LOCK_WAITER_MAX) return Turn::QueueFull;
    ApiLockWaiter& entry = apiLock.waiters[apiLock.waiterCount];
    entry.threadId = caller;
    *event = entry.event;
    apiLock.waiterCount += 1;
    return Turn::Queued;
}

// Queues the caller or takes the lock at once. A full queue is retried every millisecond;
// giveUp (may be null) ends that retrying with false.
bool TakeOrJoinQueue(uint32_t caller, PlatformEvent** event, bool* taken,
                     const volatile int32_t* giveUp) {
    for (;;) {
        EnterGuard();
        const Turn turn = TakeOrQueue(caller, event);
        LeaveGuard();
        if (turn != Turn::QueueFull) {
            *taken = turn == Turn::Taken;
            return true;
        }
        if (giveUp != nullptr && __atomic_load_n(giveUp, __ATOMIC_ACQUIRE) != 0) return false;
        PlatformSleep(1);
    }
}

// A queued thread that was woken takes the lock only as the head of the queue with the lock
// free. Otherwise the wake-up was stale and it keeps its place: queueing again would leave the
// thread in two entries, and the head's wake-up would go to an event nobody waits on.
bool TakeAsHead(uint32_t caller) {
    EnterGuard();
    const bool granted =
        apiLock.held == 0 && apiLock.waiterCount > 0 && apiLock.waiters[0].threadId == caller;
    if (granted) {
        RemoveEntry(0);
        Take(caller);
    }
    LeaveGuard();
    return granted;
}

// True when the event was signalled. An entry whose event could not be created naps for a
// millisecond and reports a wake-up, so its thread polls the queue instead of sleeping.
bool SleepOn(PlatformEvent* event, uint32_t timeoutMs) {
    if (event == nullptr) {
        PlatformSleep(1);
        return true;
    }
    return PlatformWaitEvent(event, timeoutMs);
}

void ResetIfAny(PlatformEvent* event) {
    if (event != nullptr) PlatformResetEvent(event);
}

bool QuitRequested(const volatile int32_t* quitting) {
    return quitting != nullptr && __atomic_load_n(quitting, __ATOMIC_ACQUIRE) != 0;
}

void Release(bool yield) {
    if (!IsReady()) return;
    const uint32_t caller = PlatformThreadId();
    bool wakeDue = false;
    PlatformEvent* head = nullptr;
    EnterGuard();
    // Only the owner gives levels back; an unbalanced release must not free someone else's lock.
    if (apiLock.held == 0 || apiLock.owner != caller) {
        LeaveGuard();
        return;
    }
    if (apiLock.depth == 1) {
        apiLock.held = 0;
        apiLock.owner = API_LOCK_NO_OWNER;
        if (apiLock.waiterCount > 0) {
            wakeDue = true;
            head = apiLock.waiters[0].event;
        }
    }
    apiLock.depth -= 1;
    LeaveGuard();
    if (wakeDue) {
        if (head != nullptr) PlatformSetEvent(head);
        if (yield) PlatformSleep(0);  // let the woken thread run before we come back for more
    }
}

}  // namespace

void ApiLockAcquire() {
    SetUpIfNeeded();
    const uint32_t caller = PlatformThreadId();
    PlatformEvent* event = nullptr;
    bool taken = false;
    TakeOrJoinQueue(caller, &event, &taken, nullptr);
    if (taken) return;
    for (;;) {
        SleepOn(event, PLATFORM_INFINITE);
        ResetIfAny(event);
        if (TakeAsHead(caller)) return;
    }
}

void ApiLockRelease() { Release(true); }

int32_t ApiLockAcquireFromEngineThread(const volatile int32_t* quitting) {
    SetUpIfNeeded();
    const uint32_t caller = PlatformThreadId();
    PlatformEvent* event = nullptr;
    bool taken = false;
    if (!TakeOrJoinQueue(caller, &event, &taken, quitting)) return -1;
    if (taken) return 0;
    // Never sleep for more than a second at a time, so that a quitting engine is noticed even
    // when nobody releases the lock. Giving up leaves the entry to ApiLockLeaveQueue.
    for (;;) {
        bool woken = SleepOn(event, 0);
        while (!woken && !QuitRequested(quitting)) woken = SleepOn(event, 1000);
        if (woken) {
            ResetIfAny(event);
            if (TakeAsHead(caller)) return 0;
        }
        if (QuitRequested(quitting)) return -1;
    }
}

void ApiLockReleaseFromEngineThread() { Release(false); }

void ApiLockWakeQueued() {
    if (!IsReady()) return;
    EnterGuard();
    // A woken thread that is not the head of a free lock finds TakeAsHead refused and sleeps
    // on; the events stay with their entries, so nobody's turn changes.
    for (int32_t i = 0; i < apiLock.waiterCount; ++i) {
        if (apiLock.waiters[i].event != nullptr) PlatformSetEvent(apiLock.waiters[i].event);
    }
    LeaveGuard();
}

void ApiLockLeaveQueue() {
    if (!IsReady()) return;
    const uint32_t caller = PlatformThreadId();
    PlatformEvent* newHead = nullptr;
    EnterGuard();
    for (int32_t i = 0; i < apiLock.waiterCount; ++i) {
        if (apiLock.waiters[i].threadId != caller) continue;
        PlatformEvent* own = apiLock.waiters[i].event;
        RemoveEntry(i);
        // A wake-up this thread never consumed must not greet the next thread queued here.
        ResetIfAny(own);
        if (i == 0 && apiLock.waiterCount > 0) newHead = apiLock.waiters[0].event;
        break;
    }
    LeaveGuard();
    // The departed head may have been signalled already; pass that wake-up on.
    if (newHead != nullptr) PlatformSetEvent(newHead);
}

void ApiLockTeardown() {
    int32_t expected = API_LOCK_READY;
    if (!apiLock.initialised.compare_exchange_strong(expected, API_LOCK_SETTING_UP,
                                                     std::memory_order_acquire)) {
        return;
    }
    for (ApiLockWaiter& waiter : apiLock.waiters) {
        if (waiter.event != nullptr) PlatformCloseEvent(waiter.event);
        waiter = ApiLockWaiter{0, nullptr};
    }
    PlatformDestroyMutex(apiLock.guard);
    apiLock.guard = nullptr;
    // The entries are gone, so the record starts over as a free lock with an empty queue.
    apiLock.depth = 0;
    apiLock.held = 0;
    apiLock.owner = API_LOCK_NO_OWNER;
    apiLock.waiterCount = 0;
    apiLock.initialised.store(API_LOCK_NONE, std::memory_order_release);
}

int32_t ApiLockDepth() {
    if (!IsReady()) return 0;
    EnterGuard();
    const int32_t depth = apiLock.depth;
    LeaveGuard();
    return depth;
}

int32_t ApiLockWaiterCount() {
    if (!IsReady()) return 0;
    EnterGuard();
    const int32_t count = apiLock.waiterCount;
    LeaveGuard();
    return count;
}

bool ApiLockHeldByCaller() {
    if (!IsReady()) return false;
    const uint32_t caller = PlatformThreadId();
    EnterGuard();
    const bool mine = apiLock.held == 1 && apiLock.owner == caller;
    LeaveGuard();
    return mine;
}

bool ApiLockInitialised() { return IsReady(); }
