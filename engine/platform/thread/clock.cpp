// clock.cpp: the engine's clocks over CLOCK_MONOTONIC, and file-time to local-time conversion.
#include "platform/thread/clock.h"

#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <time.h>

namespace {

constexpr uint64_t kNanosPerSecond = 1000000000ull;

// Seconds between 1601-01-01 and 1970-01-01 (both UTC).
constexpr int64_t kFileTimeEpochOffset = 11644473600ll;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ull;

uint64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNanosPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

uint32_t PlatformMilliseconds() {
    // Truncating to 32 bits gives the wrap-around every caller already handles with differences.
    return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000ull);
}

uint64_t PlatformCounter() { return MonotonicNanoseconds(); }

uint64_t PlatformCounterFrequency() { return kNanosPerSecond; }

uint32_t PlatformTimerMinPeriod() { return 1; }

void PlatformSleep(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    // An absolute deadline keeps the total wait right when a signal interrupts the sleep.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000l;
    if (deadline.tv_nsec >= static_cast<long>(kNanosPerSecond)) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= static_cast<long>(kNanosPerSecond);
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

int PlatformFileTimeToLocal(uint64_t fileTime, PlatformDateTime* out) {
    if (out == nullptr) return -1;
    // File times with the top bit set are not valid times.
    if (fileTime > static_cast<uint64_t>(INT64_MAX)) return -1;
    const int64_t unixSeconds =
        static_cast<int64_t>(fileTime / kFileTimeTicksPerSecond) - kFileTimeEpochOffset;
    const time_t seconds = static_cast<time_t>(unixSeconds);
    if (static_cast<int64_t>(seconds) != unixSeconds) return -1;
    // localtime_r alone may keep a zone read earlier; tzset picks up a changed TZ.
    tzset();
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return -1;
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    return 0;
}
