// audio_resampler.h: the band-limited resampler the mixer plays a voice through when its rate
// differs from the device's. A polyphase bank of Kaiser-windowed sinc filters: for each of 2048
// fractional positions between two source frames, a row of taps that interpolates there. The
// cutoff sits below the lower of the two Nyquist rates, so neither the images of an upsampled
// voice nor the aliases of a downsampled one reach the output: for content below about 0.3 of
// the lower rate the error stays under -60 dB (-65 to -78 dB in the tests' tones; linear
// interpolation left images at -15 to -25 dB).
#pragma once

#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr int RESAMPLE_PHASE_BITS = 11;
constexpr int RESAMPLE_PHASES = 1 << RESAMPLE_PHASE_BITS;
constexpr int RESAMPLE_COEFFICIENT_BITS = 14;  // Q14 taps: a row sums to 1 << 14
constexpr int RESAMPLE_MAX_TAPS = 256;

struct ResampleFilter {
    int32_t taps;  // per row, a multiple of 8
    // RESAMPLE_PHASES + 1 rows of taps; row p interpolates at p / RESAMPLE_PHASES past the
    // frame the mixer stands on, its tap k weighting the source frame k - (taps / 2 - 1) from
    // there. The last row is the first moved on by one frame, so rounding to it needs no carry.
    std::vector<int16_t> coefficients;
    // The same rows for stereo frames: each four taps c0 c1 c2 c3 stored as c0 c1 c0 c1 c2 c3 c2
    // c3, the order ResampleDotStereo multiplies them in (2 * taps per row).
    std::vector<int16_t> stereoCoefficients;
};

// The filter for a voice of sourceRate on a device of deviceRate: one for every upsampling
// ratio, and one for each 32nd of cutoff when downsampling. Built on first use and kept for the
// program's life (at most 31 of them); null when it cannot be allocated. Thread-safe; call it
// outside the audio callback (building a filter takes a few milliseconds).
const ResampleFilter* AudioResampleFilter(uint32_t sourceRate, uint32_t deviceRate);

// Sums of taps × samples over one row: mono samples with a row of `coefficients`, or interleaved
// stereo frames with a row of `stereoCoefficients`, giving a sum per channel. SIMD where the
// processor has it; the scalar forms are the reference. Inline: the mixer calls them once per
// output frame.
inline int32_t ResampleDotMonoScalar(const int16_t* samples, const int16_t* taps, int32_t count) {
    int32_t sum = 0;
    for (int32_t k = 0; k < count; ++k) sum += static_cast<int32_t>(samples[k]) * taps[k];
    return sum;
}

inline void ResampleDotStereoScalar(const int16_t* frames, const int16_t* pairedTaps, int32_t count,
                                    int32_t* left, int32_t* right) {
    int32_t l = 0, r = 0;
    for (int32_t k = 0; k < count; ++k) {
        // Tap k of a group of four sits at 0, 1, 4, 5 of the group's eight.
        const int32_t tap = pairedTaps[k / 4 * 8 + (k % 4 < 2 ? k % 4 : k % 4 + 2)];
        l += static_cast<int32_t>(frames[2 * k]) * tap;
        r += static_cast<int32_t>(frames[2 * k + 1]) * tap;
    }
    *left = l;
    *right = r;
}

#if defined(__x86_64__)
// The AVX2 forms (audio_mixer_avx2.cpp, which the mixer's resampling loops use where the
// processor has AVX2): call them only where PlatformHasAvx2().
int32_t ResampleDotMonoAvx2(const int16_t* samples, const int16_t* taps, int32_t count);
void ResampleDotStereoAvx2(const int16_t* frames, const int16_t* pairedTaps, int32_t count,
                           int32_t* left, int32_t* right);
#endif

#if defined(__SSE2__)

// Rows are multiples of 8 taps. The sums cannot overflow 32 bits: a row's taps add up to at most
// a few times 1 << 14, and samples are 16-bit.
inline int32_t ResampleDotMono(const int16_t* samples, const int16_t* taps, int32_t count) {
    __m128i sum = _mm_setzero_si128();
    for (int32_t k = 0; k < count; k += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + k));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(s, c));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
}

inline void ResampleDotStereo(const int16_t* frames, const int16_t* pairedTaps, int32_t count,
                              int32_t* left, int32_t* right) {
    // Four frames L0 R0 L1 R1 L2 R2 L3 R3 become L0 L1 R0 R1 L2 L3 R2 R3; against the paired taps
    // c0 c1 c0 c1 c2 c3 c2 c3 one multiply-add gives L0c0+L1c1, R0c0+R1c1, L2c2+L3c3, R2c2+R3c3.
    __m128i sum = _mm_setzero_si128();
    for (int32_t k = 0; k < count; k += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * k));
        s = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 1, 2, 0));
        s = _mm_shufflehi_epi16(s, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairedTaps + 2 * k));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(s, c));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    *left = _mm_cvtsi128_si32(sum);
    *right = _mm_cvtsi128_si32(_mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 1, 1, 1)));
}

#else

inline int32_t ResampleDotMono(const int16_t* samples, const int16_t* taps, int32_t count) {
    return ResampleDotMonoScalar(samples, taps, count);
}

inline void ResampleDotStereo(const int16_t* frames, const int16_t* pairedTaps, int32_t count,
                              int32_t* left, int32_t* right) {
    ResampleDotStereoScalar(frames, pairedTaps, count, left, right);
}

#endif
