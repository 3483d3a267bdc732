// Tests of the monotonic clocks, sleeping and file-time conversion.
#include "platform/thread/clock.h"

#include "common/time_zone_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <time.h>

namespace {

// Seconds since 1970 to a file time (100 ns ticks since 1601).
constexpr uint64_t FileTimeOf(int64_t unixSeconds) {
    // 11644473600 is the number of seconds from 1601 to 1970. It is added while the value is still
    // signed, so instants before 1970 convert too: -11644473600 gives 0, and 0 gives
    // 116444736000000000.
    return static_cast<uint64_t>(unixSeconds + 11644473600ll) * 10000000ull;
}

TEST(Clock, MillisecondsAndCounterNeverGoBackwards) {
    uint32_t lastMs = PlatformMilliseconds();
    uint64_t lastCounter = PlatformCounter();
    for (int i = 0; i < 100000; ++i) {
        const uint32_t ms = PlatformMilliseconds();
        const uint64_t counter = PlatformCounter();
        // The 32-bit millisecond count wraps after about 49.7 days. Subtracting unsigned and then
        // reading the difference as signed survives the wrap: from 0xFFFFFFFF to 1 gives 2, where
        // a plain comparison would see a step backwards.
        ASSERT_GE(static_cast<int32_t>(ms - lastMs), 0);
        ASSERT_GE(counter, lastCounter);
        lastMs = ms;
        lastCounter = counter;
    }
}

TEST(Clock, CounterRunsInNanosecondsAndAgreesWithMilliseconds) {
    EXPECT_EQ(PlatformCounterFrequency(), 1000000000u);
    EXPECT_EQ(PlatformTimerMinPeriod(), 1u);
    // The counter is read first here and last after the sleep, so its interval encloses the
    // millisecond one. The upper bound at the end of the test depends on this nesting.
    const uint64_t counterBefore = PlatformCounter();
    const uint32_t msBefore = PlatformMilliseconds();
    PlatformSleep(30);
    const uint32_t msAfter = PlatformMilliseconds();
    const uint64_t counterAfter = PlatformCounter();
    // A sleep never ends early, and both clocks saw the same stretch of time.
    const uint64_t counterMs = (counterAfter - counterBefore) / 1000000u;
    EXPECT_GE(counterMs, 30u);
    EXPECT_GE(msAfter - msBefore, 30u);
    // One extra millisecond is allowed because whole-millisecond readings can cross one more tick
    // than the time elapsed: from 0.9 to 31.0 is 30.1 ms, yet the readings 0 and 31 differ by 31.
    EXPECT_LE(msAfter - msBefore, counterMs + 1);
}

struct FileTimeCase {
    // A POSIX TZ string, whose offset is what must be added to local time to reach UTC. The sign
    // therefore looks reversed: JST-9 is nine hours ahead of UTC and EST5 five hours behind.
    const char* zone;
    uint64_t fileTime;
    PlatformDateTime expected;
};

class FileTimeConversion : public ::testing::TestWithParam<FileTimeCase> {};

TEST_P(FileTimeConversion, AppliesTheZoneOffset) {
    const FileTimeCase& c = GetParam();
    // The zone has to be in place before the conversion, which takes no zone argument of its own.
    TimeZoneGuard zone(c.zone);
    PlatformDateTime out{};
    ASSERT_EQ(PlatformFileTimeToLocal(c.fileTime, &out), 0);
    EXPECT_EQ(out.year, c.expected.year);
    EXPECT_EQ(out.month, c.expected.month);
    EXPECT_EQ(out.day, c.expected.day);
    EXPECT_EQ(out.hour, c.expected.hour);
    EXPECT_EQ(out.minute, c.expected.minute);
    EXPECT_EQ(out.second, c.expected.second);
}

INSTANTIATE_TEST_SUITE_P(KnownInstants, FileTimeConversion,
                         ::testing::Values(
                             // 2000-01-01 00:00:00 UTC.
                             FileTimeCase{"UTC0", FileTimeOf(946684800), {2000, 1, 1, 0, 0, 0}},
                             FileTimeCase{"JST-9", FileTimeOf(946684800), {2000, 1, 1, 9, 0, 0}},
                             // West of Greenwich the date goes back a day.
                             FileTimeCase{"EST5", FileTimeOf(946684800), {1999, 12, 31, 19, 0, 0}},
                             // Fractions of a second are dropped, not rounded.
                             FileTimeCase{
                                 "JST-9", FileTimeOf(946684800) + 9999999, {2000, 1, 1, 9, 0, 0}},
                             // 2024-02-29 23:59:59 UTC crosses into March in Japan.
                             FileTimeCase{"JST-9", FileTimeOf(1709251199), {2024, 3, 1, 8, 59, 59}},
                             // The first instant file times can hold.
                             FileTimeCase{"UTC0", 0, {1601, 1, 1, 0, 0, 0}}));

TEST(Clock, FileTimeMatchesLocaltimeForNow) {
    TimeZoneGuard zone("JST-9");
    const time_t now = time(nullptr);
    tm expected{};
    ASSERT_NE(localtime_r(&now, &expected), nullptr);
    PlatformDateTime out{};
    // Both conversions start from the same now, so a second ticking over between them cannot make
    // the fields differ.
    ASSERT_EQ(PlatformFileTimeToLocal(FileTimeOf(now), &out), 0);
    // tm counts years from 1900 and months from 0, while PlatformDateTime holds the calendar
    // numbers, hence the + 1900 and + 1.
    EXPECT_EQ(out.year, expected.tm_year + 1900);
    EXPECT_EQ(out.month, expected.tm_mon + 1);
    EXPECT_EQ(out.day, expected.tm_mday);
    EXPECT_EQ(out.hour, expected.tm_hour);
    EXPECT_EQ(out.minute, expected.tm_min);
    EXPECT_EQ(out.second, expected.tm_sec);
}

TEST(Clock, FileTimeWithTopBitSetIsRefused) {
    PlatformDateTime out{};
    EXPECT_EQ(PlatformFileTimeToLocal(0x8000000000000000ull, &out), -1);
    // The time is a valid one here, so the refusal can come only from the null output pointer.
    EXPECT_EQ(PlatformFileTimeToLocal(FileTimeOf(0), nullptr), -1);
}

}  // namespace
