// thread.h: threads and events with the semantics the engine's algorithms rely on.
#pragma once

#include <cstdint>

constexpr uint32_t PLATFORM_INFINITE = 0xFFFFFFFFu;

// Id of the calling thread; never 0 and never 0xFFFFFFFF.
uint32_t PlatformThreadId();

struct PlatformThread;
using PlatformThreadProc = uint32_t (*)(void* arg);

// Starts a thread running proc(arg); null when it cannot be started.
PlatformThread* PlatformCreateThread(PlatformThreadProc proc, void* arg);
// Waits for the thread to end and releases it; returns its exit code.
uint32_t PlatformJoinThread(PlatformThread* thread);

// An event as the engine knows it: manual-reset events stay signalled until reset,
// auto-reset events release one waiter and reset themselves.
struct PlatformEvent;
PlatformEvent* PlatformCreateEvent(bool manualReset, bool initiallySignalled);  // null on failure
void PlatformCloseEvent(PlatformEvent* event);
void PlatformSetEvent(PlatformEvent* event);
void PlatformResetEvent(PlatformEvent* event);
// Waits up to timeoutMs (PLATFORM_INFINITE: no limit, 0: poll). True when the event was signalled.
bool PlatformWaitEvent(PlatformEvent* event, uint32_t timeoutMs);

// A non-recursive lock held for short stretches of bookkeeping.
struct PlatformMutex;
PlatformMutex* PlatformCreateMutex();
void PlatformDestroyMutex(PlatformMutex* mutex);
void PlatformLockMutex(PlatformMutex* mutex);
void PlatformUnlockMutex(PlatformMutex* mutex);
