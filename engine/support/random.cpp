// random.cpp: MT19937 seeding, block regeneration (one word or two words at a time) and
// tempering.
#include "support/random.h"

#include "platform/system/system_info.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t N = RANDOM_STATE_WORDS;
constexpr int32_t M = 397;
constexpr uint32_t MATRIX_A = 0x9908B0DFu;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;
constexpr uint32_t TEMPER_B = 0x9D2C5680u;
constexpr uint32_t TEMPER_C = 0xEFC60000u;

RandomState randomState;

uint32_t Twist(uint32_t current, uint32_t next, uint32_t far) {
    const uint32_t y = (current & UPPER_MASK) | (next & LOWER_MASK);
    return far ^ (y >> 1) ^ ((y & 1u) != 0 ? MATRIX_A : 0u);
}

uint32_t Temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & TEMPER_B;
    y ^= (y << 15) & TEMPER_C;
    y ^= y >> 18;
    return y;
}

bool ProcessorHasMmx() {
    if (!PlatformHasCpuid()) return false;
    uint32_t regs[4];
    PlatformCpuid(0, regs);
    if (regs[0] < 1) return false;
    PlatformCpuid(1, regs);
    return (regs[3] & (1u << 23)) != 0;
}

// Words i and i + 1 are replaced together. Neither reads the other's new value, and every word
// they read (i + 1, i + 2, i + 397, i + 398, all modulo 624) holds what the one-at-a-time loop
// would see at that moment, so the result is the same. Pairs 226 and 622 have a read that
// wraps past the end of the table; they gather their words one by one.
#if defined(__SSE2__)

__m128i TwistPair(__m128i current, __m128i next, __m128i far) {
    const __m128i y =
        _mm_or_si128(_mm_and_si128(current, _mm_set1_epi32(static_cast<int>(UPPER_MASK))),
                     _mm_and_si128(next, _mm_set1_epi32(static_cast<int>(LOWER_MASK))));
    const __m128i odd = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(y, _mm_set1_epi32(1)));
    const __m128i mag = _mm_and_si128(odd, _mm_set1_epi32(static_cast<int>(MATRIX_A)));
    return _mm_xor_si128(_mm_xor_si128(far, _mm_srli_epi32(y, 1)), mag);
}

__m128i LoadPair(const uint32_t* s, int32_t i) {
    if (i + 1 < N) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
    return _mm_set_epi32(0, 0, static_cast<int>(s[0]), static_cast<int>(s[i]));
}

void RegeneratePairs(uint32_t* s) {
    for (int32_t i = 0; i < N; i += 2) {
        const __m128i current = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
        const __m128i next = LoadPair(s, i + 1);
        const __m128i far = LoadPair(s, (i + M) % N);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(s + i), TwistPair(current, next, far));
    }
}

void TemperPairs(const uint32_t* s, uint32_t* out) {
    const __m128i b = _mm_set1_epi32(static_cast<int>(TEMPER_B));
    const __m128i c = _mm_set1_epi32(static_cast<int>(TEMPER_C));
    for (int32_t i = 0; i < N; i += 2) {
        __m128i y = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
        y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
        y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), b));
        y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), c));
        y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), y);
    }
}

#else

void RegeneratePairs(uint32_t* s) {
    for (int32_t i = 0; i < N; i += 2) {
        const uint32_t a = Twist(s[i], s[i + 1], s[(i + M) % N]);
        const uint32_t b = Twist(s[i + 1], s[(i + 2) % N], s[(i + 1 + M) % N]);
        s[i] = a;
        s[i + 1] = b;
    }
}

void TemperPairs(const uint32_t* s, uint32_t* out) {
    for (int32_t i = 0; i < N; i += 2) {
        out[i] = Temper(s[i]);
        out[i + 1] = Temper(s[i + 1]);
    }
}

#endif

}  // namespace

static_assert(RANDOM_STATE_WORDS % 2 == 0, "the paired form works on whole pairs");

RandomState* GetRandomState() { return &randomState; }

void SeedRandom(uint32_t seed) {
    // Two steps of x -> 69069x + 1 per word: the high half from this value, the low half from
    // the high half of the next.
    uint32_t x = seed;
    for (int32_t i = 0; i < N; ++i) {
        randomState.state[i] = (x & 0xFFFF0000u) | ((69069u * x + 1u) >> 16);
        x = 475559465u * x + 69070u;
    }
    randomState.useMmx = ProcessorHasMmx() ? 1 : 0;
    randomState.mmxTested = 1;
    RegenerateRandom();
}

void RegenerateRandomOneAtATime(RandomState* r) {
    uint32_t* s = r->state;
    for (int32_t i = 0; i < N; ++i) s[i] = Twist(s[i], s[(i + 1) % N], s[(i + M) % N]);
    for (int32_t i = 0; i < N; ++i) r->output[i] = Temper(s[i]);
    r->index = 0;
}

void RegenerateRandomTwoAtATime(RandomState* r) {
    RegeneratePairs(r->state);
    TemperPairs(r->state, r->output);
    r->index = 0;
}

void RegenerateRandom() {
    if (randomState.useMmx != 0) {
        RegenerateRandomTwoAtATime(&randomState);
    } else {
        RegenerateRandomOneAtATime(&randomState);
    }
}

uint32_t GetRandom() {
    if (randomState.index < 0 || randomState.index >= N) RegenerateRandom();
    const uint32_t value = randomState.output[randomState.index];
    randomState.index += 1;
    if (randomState.index >= N) RegenerateRandom();
    return value;
}
