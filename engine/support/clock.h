// clock.h: the engine's clocks. A millisecond clock (the multimedia timer, wrapping after 2^32
// ms) and a microsecond clock backed by the high-resolution counter or, when initialisation
// prefers it, by the millisecond clock. Only differences between readings are meaningful.
#pragma once

#include <cstdint>

// Calendar date and time in the local time zone.
struct LocalDateTime {
    int32_t year;    // e.g. 2024
    int32_t month;   // 1-12
    int32_t day;     // 1-31
    int32_t hour;    // 0-23
    int32_t minute;  // 0-59
    int32_t second;  // 0-59 (60 on a leap second)
};

uint32_t GetMilliTime();  // milliseconds of the multimedia timer; wraps, so compare differences
uint64_t GetMicroTime();  // microseconds on the source chosen at initialisation

// Reads the counter frequency and selects the counter when it has one.
void InitClockFrequency();
// Overrides the choice, as the timer precision test does; the counter is used only when its
// frequency is known.
void SetPerformanceCounterUse(int32_t use);
int32_t UsesPerformanceCounter();  // 1 while the microsecond clock reads the counter
uint64_t GetCounterFrequency();    // ticks per second, 0 before InitClockFrequency

// count * 1 000 000 / frequency with an exact 128-bit intermediate, truncated; the low 64 bits
// of the quotient. 0 when frequency is 0.
uint64_t CounterToMicroseconds(uint64_t count, uint64_t frequency);

// Converts a file time (100 ns units since 1601-01-01 UTC) to local calendar fields, dropping
// milliseconds. A time that cannot be represented gives all fields 0.
void FileTimeToLocalDateTime(uint64_t fileTime, LocalDateTime* out);
