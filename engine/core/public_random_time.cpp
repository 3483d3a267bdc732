// public_random_time.cpp: the engine's random number generator and the measured frame rate.
#include "vaskel.h"

#include "core/api_lock.h"
#include "platform/thread/clock.h"
#include "support/frame_rate.h"
#include "support/random.h"

int32_t SeedRandomNumber(int32_t seed) {
    ApiLockScope lock;
    SeedRandom(static_cast<uint32_t>(seed));
    return 0;
}

// Words at or above the last whole multiple of bound are drawn again, so every value below
// bound is equally likely.
int32_t GetRandomNumber(int32_t bound) {
    ApiLockScope lock;
    if (bound <= 0) return -1;
    // An unseeded generator gives only zeros; before InitEngine, seed it from the clock.
    if (GetRandomState()->mmxTested == 0) SeedRandom(PlatformMilliseconds());
    const uint32_t b = static_cast<uint32_t>(bound);
    const uint32_t limit = UINT32_MAX - (UINT32_MAX % b + 1) % b;  // last accepted word
    uint32_t word = GetRandom();
    while (word > limit) word = GetRandom();
    return static_cast<int32_t>(word % b);
}

float GetFrameRate() {
    ApiLockScope lock;
    return MeasuredFrameRate(GetFrameRateMeter());
}
