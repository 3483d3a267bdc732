// Random generator: agreement with the published MT19937, the seeding rule and both
// regeneration forms.
#include "support/random.h"

#include "platform/system/system_info.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

// The published generator's own initialisation (init_genrand).
void ReferenceInit(uint32_t* state, uint32_t seed) {
    state[0] = seed;
    for (uint32_t i = 1; i < 624; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
}

// The published block regeneration and tempering, written out plainly.
void ReferenceBlock(uint32_t* mt, uint32_t* out) {
    // Works in place, and the order matters: from k = 227 on, (k + 397) % 624 wraps to words
    // already renewed in this pass, and k = 623 pairs with the new word 0. Tempering waits for the
    // second loop and goes to out, so the state itself stays untempered.
    for (int k = 0; k < 624; ++k) {
        const uint32_t y = (mt[k] & 0x80000000u) | (mt[(k + 1) % 624] & 0x7FFFFFFFu);
        mt[k] = mt[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    for (int k = 0; k < 624; ++k) {
        uint32_t y = mt[k];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        out[k] = y;
    }
}

using Regenerate = void (*)(RandomState*);

class RandomForms : public ::testing::TestWithParam<Regenerate> {};

TEST_P(RandomForms, MatchesThePublishedOutput) {
    auto r = std::make_unique<RandomState>();
    ReferenceInit(r->state, 5489);
    // Any value but 0 will do: the check after the call shows that regenerating rewinds the index.
    r->index = 17;
    GetParam()(r.get());
    EXPECT_EQ(r->index, 0);
    const uint32_t published[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r->output[i], published[i]) << i;

    // Several blocks against the standard library's mt19937 for a few seeds.
    for (uint32_t seed : {5489u, 0u, 1u, 0xDEADBEEFu, 4294967295u}) {
        // Seeds once and then regenerates four times, so blocks after the first depend on the
        // state left behind, not only on the output.
        ReferenceInit(r->state, seed);
        std::mt19937 standard(seed);
        for (int block = 0; block < 4; ++block) {
            GetParam()(r.get());
            for (int i = 0; i < 624; ++i)
                ASSERT_EQ(r->output[i], standard()) << seed << " " << block << " " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RandomForms,
                         ::testing::Values(&RegenerateRandomOneAtATime,
                                           &RegenerateRandomTwoAtATime));

TEST(Random, BothFormsAgreeOnArbitraryStates) {
    std::mt19937 fill(20240501);
    auto a = std::make_unique<RandomState>();
    auto b = std::make_unique<RandomState>();
    for (int round = 0; round < 200; ++round) {
        for (uint32_t& word : a->state) word = fill();
        // Include the edge patterns every few rounds.
        if (round % 50 == 0) std::memset(a->state, round == 0 ? 0x00 : 0xFF, sizeof(a->state));
        // Only the state needs to match, as each form rebuilds its whole output from it. Rounds
        // 50, 100 and 150 start from all ones, round 0 from all zeros.
        std::memcpy(b->state, a->state, sizeof(a->state));
        for (int block = 0; block < 3; ++block) {
            RegenerateRandomOneAtATime(a.get());
            RegenerateRandomTwoAtATime(b.get());
            ASSERT_EQ(std::memcmp(a->state, b->state, sizeof(a->state)), 0) << round;
            ASSERT_EQ(std::memcmp(a->output, b->output, sizeof(a->output)), 0) << round;
        }
    }
}

TEST(Random, SeedFillsTwoLcgStepsPerWordThenRegenerates) {
    for (uint32_t seed : {0u, 1u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
        // x -> 69069x + 1: the high half of each word from one value, the low half from the next.
        uint32_t mt[624];
        uint32_t x = seed;
        // Example for seed 0: x is 0 and following is 1, so the first word is 0 and x becomes
        // 69070. The next following is 475628535, whose high half is 7257; with 65536 from x the
        // second word is 72793.
        for (uint32_t& word : mt) {
            const uint32_t following = 69069u * x + 1u;
            word = (x & 0xFFFF0000u) | (following >> 16);
            x = 69069u * following + 1u;
        }
        uint32_t out[624];
        // Advances mt as well as filling out, so the state compared below is the one after the
        // first regeneration, not the bare seed fill.
        ReferenceBlock(mt, out);

        SeedRandom(seed);
        const RandomState* r = GetRandomState();
        ASSERT_EQ(std::memcmp(r->state, mt, sizeof(mt)), 0) << seed;
        ASSERT_EQ(std::memcmp(r->output, out, sizeof(out)), 0) << seed;
        EXPECT_EQ(r->index, 0);
        EXPECT_EQ(r->mmxTested, 1);
    }
}

TEST(Random, MmxFlagFollowsTheProcessor) {
    SeedRandom(7);
    bool mmx = false;
    if (PlatformHasCpuid()) {
        uint32_t regs[4];
        PlatformCpuid(0, regs);
        // Leaf 0 returns the highest leaf in regs[0], so leaf 1 is asked for only when it exists.
        // Its bit 23 of EDX, held in regs[3], reports MMX.
        if (regs[0] >= 1) {
            PlatformCpuid(1, regs);
            mmx = (regs[3] >> 23) & 1u;
        }
    }
    EXPECT_EQ(GetRandomState()->useMmx, mmx ? 1 : 0);
}

TEST(Random, SameSeedSameTables) {
    auto first = std::make_unique<RandomState>();
    SeedRandom(424242);
    std::memcpy(first.get(), GetRandomState(), sizeof(RandomState));
    // Another seed in between overwrites the tables, so the match cannot come from leftovers.
    SeedRandom(1);
    SeedRandom(424242);
    EXPECT_EQ(std::memcmp(first.get(), GetRandomState(), sizeof(RandomState)), 0);
}

TEST(Random, GetRandomWalksTheOutputAcrossBlocks) {
    RandomState* r = GetRandomState();
    ReferenceInit(r->state, 5489);
    // The seed state was written straight into the live generator. Without this call GetRandom
    // would go on handing out the previous output from the previous index.
    RegenerateRandom();
    std::mt19937 standard;  // default seed 5489
    uint32_t value = 0;
    for (int i = 0; i < 10000; ++i) {
        value = GetRandom();
        ASSERT_EQ(value, standard()) << i;
    }
    EXPECT_EQ(value, 4123659995u);  // the 10000th output, fixed by the C++ standard
    // 10000 is 16 blocks of 624 plus 16, so the index ends at 16.
    EXPECT_EQ(r->index, 10000 % 624);
}

}  // namespace
