// clock.cpp: the millisecond and microsecond clocks and file-time conversion.
#include "support/clock.h"

#include "platform/thread/clock.h"

#include <atomic>

namespace {

// Timer state. Written by initialisation, read by any thread (file access threads time their
// waits too), hence atomics: the frequency is published before the flag that selects it.
struct ClockState {
    std::atomic<int32_t> usePerformanceCounter;  // 1: the microsecond clock reads the counter
    std::atomic<uint64_t> counterFrequency;      // counter ticks per second
};

constinit ClockState clockState{.usePerformanceCounter{0}, .counterFrequency{0}};

}  // namespace

uint32_t GetMilliTime() { return PlatformMilliseconds(); }

uint64_t CounterToMicroseconds(uint64_t count, uint64_t frequency) {
    if (frequency == 0) return 0;
    // A counter running for years times one million overflows 64 bits; 128 bits never do.
    const unsigned __int128 product = static_cast<unsigned __int128>(count) * 1000000u;
    return static_cast<uint64_t>(product / frequency);
}

uint64_t GetMicroTime() {
    if (clockState.usePerformanceCounter.load(std::memory_order_acquire) == 1) {
        const uint64_t frequency = clockState.counterFrequency.load(std::memory_order_relaxed);
        if (frequency != 0) return CounterToMicroseconds(PlatformCounter(), frequency);
    }
    // Widened first, so the product never wraps before the millisecond clock itself does.
    return static_cast<uint64_t>(PlatformMilliseconds()) * 1000u;
}

void InitClockFrequency() {
    const uint64_t frequency = PlatformCounterFrequency();
    clockState.counterFrequency.store(frequency, std::memory_order_relaxed);
    clockState.usePerformanceCounter.store(frequency != 0 ? 1 : 0, std::memory_order_release);
}

void SetPerformanceCounterUse(int32_t use) {
    clockState.usePerformanceCounter.store(use != 0 ? 1 : 0, std::memory_order_release);
}

int32_t UsesPerformanceCounter() {
    if (clockState.usePerformanceCounter.load(std::memory_order_acquire) != 1) return 0;
    return clockState.counterFrequency.load(std::memory_order_relaxed) != 0 ? 1 : 0;
}

uint64_t GetCounterFrequency() {
    return clockState.counterFrequency.load(std::memory_order_relaxed);
}

void FileTimeToLocalDateTime(uint64_t fileTime, LocalDateTime* out) {
    if (out == nullptr) return;
    PlatformDateTime local{};
    if (PlatformFileTimeToLocal(fileTime, &local) != 0) local = PlatformDateTime{};
    out->year = local.year;
    out->month = local.month;
    out->day = local.day;
    out->hour = local.hour;
    out->minute = local.minute;
    out->second = local.second;
}
