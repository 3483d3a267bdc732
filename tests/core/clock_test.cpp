// Tests of the engine clocks: the two sources of the microsecond clock, the exact counter
// conversion at the top of the 64-bit range, and file times in a fixed time zone.
#include "support/clock.h"

#include "common/time_zone_guard.h"

#include "platform/thread/clock.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace {

// Reference for count * 1 000 000 / frequency without 128-bit types: the product is built from
// 32-bit limbs into two 64-bit words, then divided bit by bit (restoring division).
uint64_t ReferenceMicroseconds(uint64_t count, uint64_t frequency) {
    const uint64_t factor = 1000000;
    const uint64_t lowPart = (count & 0xFFFFFFFFu) * factor;  // < 2^52
    const uint64_t highPart = (count >> 32) * factor;         // < 2^52, weighs 2^32
    uint64_t lo = lowPart + (highPart << 32);
    uint64_t hi = (highPart >> 32) + (lo < lowPart ? 1 : 0);
    uint64_t remainder = 0;
    uint64_t quotient = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const uint64_t next = bit >= 64 ? (hi >> (bit - 64)) & 1 : (lo >> bit) & 1;
        const bool carry = (remainder >> 63) != 0;  // the shifted remainder needs 65 bits
        remainder = (remainder << 1) | next;
        if (carry || remainder >= frequency) {
            remainder -= frequency;
            if (bit < 64) quotient |= uint64_t{1} << bit;
        }
    }
    return quotient;
}

TEST(ClockTest, TimerModeGivesWholeMillisecondsOfTheMilliClock) {
    SetPerformanceCounterUse(0);
    EXPECT_EQ(UsesPerformanceCounter(), 0);
    for (int i = 0; i < 200; ++i) {
        const uint32_t before = GetMilliTime();
        const uint64_t micro = GetMicroTime();
        const uint32_t after = GetMilliTime();
        ASSERT_EQ(micro % 1000, 0u);
        ASSERT_LE(micro / 1000, 0xFFFFFFFFu);
        // Differences, because the millisecond clock wraps.
        ASSERT_LE(static_cast<uint32_t>(micro / 1000) - before, after - before);
    }
}

TEST(ClockTest, CounterModeConvertsTheCounterToMicroseconds) {
    InitClockFrequency();
    const uint64_t frequency = PlatformCounterFrequency();
    ASSERT_NE(frequency, 0u);
    EXPECT_EQ(GetCounterFrequency(), frequency);
    EXPECT_EQ(UsesPerformanceCounter(), 1);
    for (int i = 0; i < 200; ++i) {
        const uint64_t before = CounterToMicroseconds(PlatformCounter(), frequency);
        const uint64_t micro = GetMicroTime();
        const uint64_t after = CounterToMicroseconds(PlatformCounter(), frequency);
        ASSERT_LE(before, micro);
        ASSERT_LE(micro, after);
    }
    SetPerformanceCounterUse(0);
    EXPECT_EQ(UsesPerformanceCounter(), 0);
    EXPECT_EQ(GetMicroTime() % 1000, 0u);
    SetPerformanceCounterUse(1);
    EXPECT_EQ(UsesPerformanceCounter(), 1);
}

TEST(ClockTest, CounterToMicrosecondsIsExactAcrossTheWholeRange) {
    const uint64_t top = UINT64_MAX;
    const uint64_t half = uint64_t{1} << 63;
    // Worked by hand: 2^63 * 10^6 / 10^9 = 2^63 / 1000 and (2^64 - 1) / 1000, truncated;
    // with frequency 1 only the low 64 bits of the product remain (2^63 * 10^6 = 2^64 * 500000).
    struct Case {
        uint64_t count, frequency, expected;
    };
    const Case worked[] = {
        {half, 1000000000, 9223372036854775ull},
        {top, 1000000000, 18446744073709551ull},
        {half, 1, 0},
        {top, 1000000, top},
        {top, top, 1000000},
        {top - 1, top, 999999},
        {999, 1000, 999000},
        {0, 3579545, 0},
        {12345, 0, 0},
    };
    for (const Case& c : worked) {
        SCOPED_TRACE(testing::Message() << c.count << " / " << c.frequency);
        EXPECT_EQ(CounterToMicroseconds(c.count, c.frequency), c.expected);
    }

    const uint64_t counts[] = {
        0, 1, 999999, half - 1, half, half + 1, half + 12345678901ull, top - 1000000, top - 1, top};
    const uint64_t frequencies[] = {1,          1000,          1000000, 3579545, 10000000,
                                    1000000000, 2400000000ull, half,    top};
    for (uint64_t count : counts) {
        for (uint64_t frequency : frequencies) {
            SCOPED_TRACE(testing::Message() << count << " / " << frequency);
            EXPECT_EQ(CounterToMicroseconds(count, frequency),
                      ReferenceMicroseconds(count, frequency));
        }
    }
}

class ClockTimeZoneTest : public ::testing::Test {
private:
    TimeZoneGuard zone_{"JST-9"};
};

TEST_F(ClockTimeZoneTest, FileTimeToLocalDateTimeAppliesTheOffsetBeforeSplitting) {
    struct Case {
        uint64_t fileTime;
        LocalDateTime expected;
    };
    const Case cases[] = {
        // 1999-12-31 20:30:15.9999999 UTC: into the next year, fraction dropped.
        {125911458150000000ull + 9999999, {2000, 1, 1, 5, 30, 15}},
        // 2024-02-28 18:00:00 UTC: onto the leap day.
        {133536168000000000ull, {2024, 2, 29, 3, 0, 0}},
        // 2038-01-19 03:14:08 UTC: past the 32-bit seconds range.
        {137919572480000000ull, {2038, 1, 19, 12, 14, 8}},
        // The first instant a file time can name.
        {0, {1601, 1, 1, 9, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileTime);
        LocalDateTime out{-1, -1, -1, -1, -1, -1};
        FileTimeToLocalDateTime(c.fileTime, &out);
        EXPECT_EQ(out.year, c.expected.year);
        EXPECT_EQ(out.month, c.expected.month);
        EXPECT_EQ(out.day, c.expected.day);
        EXPECT_EQ(out.hour, c.expected.hour);
        EXPECT_EQ(out.minute, c.expected.minute);
        EXPECT_EQ(out.second, c.expected.second);
    }
}

}  // namespace
