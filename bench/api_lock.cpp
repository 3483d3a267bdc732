// Cost of ApiLock when nobody else wants it, next to a plain std::mutex doing the same.
#include "core/api_lock.h"

#include "platform/thread/thread.h"

#include <benchmark/benchmark.h>
#include <mutex>

namespace {

void BM_ApiLockAcquireRelease(benchmark::State& state) {
    ApiLockAcquire();  // lazy set-up outside the timed loop
    ApiLockRelease();
    for (auto _ : state) {
        ApiLockAcquire();
        ApiLockRelease();
    }
}
BENCHMARK(BM_ApiLockAcquireRelease);

// The owner taking the lock again, as engine code calling a locked public function does.
void BM_ApiLockRecursiveAcquireRelease(benchmark::State& state) {
    ApiLockAcquire();
    for (auto _ : state) {
        ApiLockAcquire();
        ApiLockRelease();
    }
    ApiLockRelease();
}
BENCHMARK(BM_ApiLockRecursiveAcquireRelease);

void BM_StdMutexLockUnlock(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StdMutexLockUnlock);

// Acquire and release each ask for the caller's id, so its cost is part of both.
void BM_PlatformThreadId(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PlatformThreadId());
}
BENCHMARK(BM_PlatformThreadId);

}  // namespace

BENCHMARK_MAIN();
