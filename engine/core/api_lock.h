// api_lock.h: ApiLock, the one engine-wide lock. Recursive and first-come first-served:
// every locked public function brackets its work with it, and so does the ProcessMessage
// thread around each of its calls.
#pragma once

#include <cstdint>

// Takes the lock for the calling thread; the owner may take it again (depth grows).
// While other threads are queued, a newcomer queues behind them even if the lock is free.
void ApiLockAcquire();

// Gives one level back. The outermost release frees the lock, wakes the head of the queue
// and yields so that it can run.
void ApiLockRelease();

// The ProcessMessage thread's acquire. While queued it re-checks *quitting at least once a
// second; once it is set (and no wake-up has arrived) the thread gives up and returns -1
// without the lock, leaving its queue entry for ApiLockLeaveQueue. Returns 0 with the lock.
int32_t ApiLockAcquireFromEngineThread(const volatile int32_t* quitting);

// The ProcessMessage thread's release: as ApiLockRelease, without yielding.
void ApiLockReleaseFromEngineThread();

// Wakes every queued thread without handing the lock over: each looks at its turn again, and
// a ProcessMessage thread whose quit flag is set gives up at once instead of after its nap.
void ApiLockWakeQueued();

// Exit step of a thread that may have given up while queued: removes its own entry, and if
// that entry was the head, passes the wake-up on to the new head.
void ApiLockLeaveQueue();

// Closes the queue's events and deletes the guard; the next acquire sets everything up again.
// Only called when no other thread uses the lock any more.
void ApiLockTeardown();

// Read-only views for tests and diagnostics.
int32_t ApiLockDepth();        // nesting depth of the current owner, 0 when free
int32_t ApiLockWaiterCount();  // threads in the queue
bool ApiLockHeldByCaller();    // the calling thread owns the lock
bool ApiLockInitialised();     // events and guard exist

// Holds the lock for the lifetime of a scope; the public wrappers are built on it.
class ApiLockScope {
public:
    ApiLockScope() { ApiLockAcquire(); }
    ~ApiLockScope() { ApiLockRelease(); }
    ApiLockScope(const ApiLockScope&) = delete;
    ApiLockScope& operator=(const ApiLockScope&) = delete;
};
