// The frame-rate meter on made-up flip times: nothing until two flips, the average over the
// flips held, and only the latest ones once the ring is full.
#include "support/frame_rate.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameRate, AveragesTheIntervalsHeld) {
    FrameRateMeter meter;
    ResetFrameRate(&meter);
    EXPECT_EQ(MeasuredFrameRate(&meter), 0.0f);
    NoteFrameTime(&meter, 1000);
    EXPECT_EQ(MeasuredFrameRate(&meter), 0.0f);
    NoteFrameTime(&meter, 1000);  // one clock reading for both: no rate yet
    EXPECT_EQ(MeasuredFrameRate(&meter), 0.0f);
    NoteFrameTime(&meter, 41000);  // two intervals over 40 ms
    EXPECT_FLOAT_EQ(MeasuredFrameRate(&meter), 50.0f);
}

TEST(FrameRate, OnlyTheLatestFlipsCount) {
    FrameRateMeter meter;
    ResetFrameRate(&meter);
    uint64_t t = 5000000;
    // A slow start at 10 fps, then a full ring at 50 fps: the slow part must be forgotten.
    for (int i = 0; i < 20; ++i) NoteFrameTime(&meter, t += 100000);
    for (int i = 0; i < FRAME_RATE_SPAN; ++i) NoteFrameTime(&meter, t += 20000);
    EXPECT_FLOAT_EQ(MeasuredFrameRate(&meter), 50.0f);
    // Half a ring at 25 fps mixes in: 30 intervals of 20 ms and 30 of 40 ms.
    for (int i = 0; i < FRAME_RATE_SPAN / 2; ++i) NoteFrameTime(&meter, t += 40000);
    EXPECT_FLOAT_EQ(MeasuredFrameRate(&meter), 60.0f / 1.8f);
}

}  // namespace
