// clock.h: the system clocks the engine reads.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock as a wrapping 32-bit count (the multimedia timer).
uint32_t PlatformMilliseconds();

// High-resolution counter and its frequency in ticks per second (never 0 here).
uint64_t PlatformCounter();
uint64_t PlatformCounterFrequency();

// Smallest timer period the multimedia timer supports, in milliseconds.
uint32_t PlatformTimerMinPeriod();

// Sleeps for ms milliseconds; 0 only yields the processor to another ready thread.
void PlatformSleep(uint32_t ms);

// Calendar date and time, local time zone.
struct PlatformDateTime {
    int32_t year, month, day, hour, minute, second;
};

// Converts a file time (100 ns intervals since 1601-01-01 UTC) to local calendar time.
// Returns 0, or -1 when the time cannot be represented.
int PlatformFileTimeToLocal(uint64_t fileTime, PlatformDateTime* out);
