// random.h: the engine's Mersenne Twister (MT19937). It works in whole blocks: each
// regeneration computes 624 new state words and tempers all of them into the output table.
#pragma once

#include <cstdint>

constexpr int32_t RANDOM_STATE_WORDS = 624;

struct RandomState {
    uint32_t output[RANDOM_STATE_WORDS];  // tempered words of the last regeneration
    uint32_t state[RANDOM_STATE_WORDS];   // generator state
    int32_t index;                        // next word of output to hand out; 0 after regeneration
    int32_t mmxTested;                    // 1 once the processor has been asked
    int32_t useMmx;                       // 1: regenerate two words at a time with vector code
};

// The module record (unseeded: all zero).
RandomState* GetRandomState();

// Fills the state from seed, checks the processor, regenerates.
void SeedRandom(uint32_t seed);
// New block into state and output; index back to 0.
void RegenerateRandom();
// Next word of the output table, regenerating when it is used up.
uint32_t GetRandom();

// The two regeneration forms, on any record; both give the same state and output.
void RegenerateRandomOneAtATime(RandomState* r);
void RegenerateRandomTwoAtATime(RandomState* r);
