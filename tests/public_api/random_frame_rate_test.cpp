// The public random numbers (repeatable from a seed, always below the bound, every value
// reachable) and the frame rate measured from a run of FlipScreen calls.
#include "public_program.h"

#include <vector>

namespace {

using RandomNumbers = PublicProgram;
using FrameRate = PublicProgram;

std::vector<int32_t> Draw(int32_t seed, int32_t bound, int n) {
    EXPECT_EQ(SeedRandomNumber(seed), 0);
    std::vector<int32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(GetRandomNumber(bound));
    return out;
}

TEST_F(RandomNumbers, SameSeedSameSequence) {
    // 700 draws cross a regeneration of the generator's 624-word block.
    const std::vector<int32_t> first = Draw(1234, 1000000, 700);
    EXPECT_EQ(Draw(1234, 1000000, 700), first);
    EXPECT_NE(Draw(1235, 1000000, 700), first);
}

TEST_F(RandomNumbers, StayBelowTheBoundAndReachEveryValue) {
    SeedRandomNumber(42);
    for (int32_t bound : {1, 2, 3, 7, 100, 0x40000001, INT32_MAX}) {
        std::vector<int> seen(bound <= 100 ? bound : 0, 0);
        for (int i = 0; i < 2000; ++i) {
            const int32_t v = GetRandomNumber(bound);
            ASSERT_GE(v, 0) << bound;
            ASSERT_LT(v, bound) << bound;
            if (!seen.empty()) ++seen[v];
        }
        for (int32_t v = 0; v < static_cast<int32_t>(seen.size()); ++v) {
            EXPECT_GT(seen[v], 0) << v << " of " << bound;
        }
    }
    for (int32_t bound : {0, -1, INT32_MIN}) EXPECT_EQ(GetRandomNumber(bound), -1) << bound;
}

// Every flip falls between the two clock readings around the run, so the rate can be no
// lower than the intervals between flips over that time.
TEST_F(FrameRate, MeasuredFromARunOfFlips) {
    Start(DRAWING_METHOD_SOFTWARE);
    ASSERT_EQ(SetWaitVsync(0), 0);
    EXPECT_EQ(GetFrameRate(), 0.0f);  // no flips yet
    const int64_t before = GetNowMicroTime();
    constexpr int kFlips = 30;
    for (int i = 0; i < kFlips; ++i) ASSERT_EQ(FlipScreen(), 0);
    const int64_t after = GetNowMicroTime();
    ASSERT_GT(after, before);
    const float fps = GetFrameRate();
    EXPECT_GE(fps, static_cast<float>(kFlips - 1) * 1e6f / static_cast<float>(after - before));
    EXPECT_GT(fps, 0.0f);
}

}  // namespace
