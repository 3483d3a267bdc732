// event.cpp: manual- and auto-reset events with millisecond time-outs.
//
// A mutex and a condition variable on the monotonic clock, so a change of the wall clock never
// stretches or cuts a wait. Waiters re-check their condition after every wake-up, so spurious
// wake-ups never end a wait early.
#include "platform/thread/thread.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <pthread.h>
#include <time.h>

struct PlatformEvent {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool manualReset;  // stays signalled until reset; otherwise one waiter takes the signal
    std::atomic<bool> signalled;  // the event's state; written under the mutex, peeked without
    uint32_t waiters;             // auto-reset: threads blocked in PlatformWaitEvent
    uint32_t releases;            // auto-reset: waiters already released by a set but not yet awake
    uint64_t generation;          // manual-reset: counts sets, so a set followed at once by a reset
                                  // still releases everyone who was waiting at the set
};

namespace {

// A manual-reset wait first watches the state for a few microseconds before it sleeps: a
// file access thread hands a command over and back in well under that, while a sleeping
// thread takes tens of microseconds to wake.
constexpr int64_t kSpinNanoseconds = 20000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool SpinUntilSignalled(const PlatformEvent* event) {
    const int64_t until = MonotonicNanoseconds() + kSpinNanoseconds;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (event->signalled.load(std::memory_order_acquire)) return true;
            CpuRelax();
        }
        if (MonotonicNanoseconds() >= until) return false;
    }
}

timespec DeadlineAfter(uint32_t timeoutMs) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000l;
    if (deadline.tv_nsec >= 1000000000l) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000l;
    }
    return deadline;
}

// Blocks once; returns false when the deadline has passed.
bool BlockOnce(PlatformEvent* event, uint32_t timeoutMs, const timespec& deadline) {
    if (timeoutMs == PLATFORM_INFINITE) {
        pthread_cond_wait(&event->cond, &event->mutex);
        return true;
    }
    return pthread_cond_timedwait(&event->cond, &event->mutex, &deadline) != ETIMEDOUT;
}

bool WaitManual(PlatformEvent* event, uint32_t timeoutMs) {
    if (event->signalled) return true;
    if (timeoutMs == 0) return false;
    const timespec deadline = DeadlineAfter(timeoutMs);
    const uint64_t generation = event->generation;
    while (!event->signalled && event->generation == generation) {
        if (!BlockOnce(event, timeoutMs, deadline)) {
            return event->signalled || event->generation != generation;
        }
    }
    return true;
}

bool WaitAuto(PlatformEvent* event, uint32_t timeoutMs) {
    if (event->signalled) {
        event->signalled = false;
        return true;
    }
    if (timeoutMs == 0) return false;
    const timespec deadline = DeadlineAfter(timeoutMs);
    ++event->waiters;
    while (event->releases == 0) {
        // A release that arrived together with the time-out is taken, never dropped.
        if (!BlockOnce(event, timeoutMs, deadline) && event->releases == 0) {
            --event->waiters;
            return false;
        }
    }
    --event->releases;
    --event->waiters;
    return true;
}

}  // namespace

PlatformEvent* PlatformCreateEvent(bool manualReset, bool initiallySignalled) {
    auto* event = new (std::nothrow) PlatformEvent{};
    if (event == nullptr) return nullptr;
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0) {
        delete event;
        return nullptr;
    }
    const bool condReady = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 &&
                           pthread_cond_init(&event->cond, &attr) == 0;
    pthread_condattr_destroy(&attr);
    if (!condReady) {
        delete event;
        return nullptr;
    }
    if (pthread_mutex_init(&event->mutex, nullptr) != 0) {
        pthread_cond_destroy(&event->cond);
        delete event;
        return nullptr;
    }
    event->manualReset = manualReset;
    event->signalled = initiallySignalled;
    return event;
}

void PlatformCloseEvent(PlatformEvent* event) {
    if (event == nullptr) return;
    pthread_cond_destroy(&event->cond);
    pthread_mutex_destroy(&event->mutex);
    delete event;
}

void PlatformSetEvent(PlatformEvent* event) {
    if (event == nullptr) return;
    pthread_mutex_lock(&event->mutex);
    if (event->manualReset) {
        event->signalled = true;
        ++event->generation;
        pthread_cond_broadcast(&event->cond);
    } else if (event->waiters > event->releases) {
        // Someone is waiting: the set goes straight to one waiter and the event stays reset,
        // so two sets in a row release two waiters.
        ++event->releases;
        pthread_cond_signal(&event->cond);
    } else {
        event->signalled = true;
    }
    pthread_mutex_unlock(&event->mutex);
}

void PlatformResetEvent(PlatformEvent* event) {
    if (event == nullptr) return;
    pthread_mutex_lock(&event->mutex);
    event->signalled = false;
    pthread_mutex_unlock(&event->mutex);
}

bool PlatformWaitEvent(PlatformEvent* event, uint32_t timeoutMs) {
    if (event == nullptr) return false;
    // A manual-reset event observed signalled was signalled during the wait: that is success,
    // whatever a reset does afterwards.
    if (event->manualReset && timeoutMs != 0 && SpinUntilSignalled(event)) return true;
    pthread_mutex_lock(&event->mutex);
    const bool result =
        event->manualReset ? WaitManual(event, timeoutMs) : WaitAuto(event, timeoutMs);
    pthread_mutex_unlock(&event->mutex);
    return result;
}
