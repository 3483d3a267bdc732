// audio_mixer_avx2.cpp: the resampling loops of the mixer with AVX2 dot products. Only this file
// is compiled for AVX2; the mixer takes its loops after checking the processor. A row of the
// filter is 8, 16 or more frames: one 256-bit multiply-add covers 16 mono taps or 8 stereo
// frames, where SSE2 needs two.
#include "platform/audio/audio_mix_voice.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace {

struct DotAvx2 {
    // Rows are multiples of 8 taps: 16 at a time, then the 8 that may be left.
    static int32_t Mono(const int16_t* samples, const int16_t* taps, int32_t count) {
        __m256i sum = _mm256_setzero_si256();
        int32_t k = 0;
        for (; k + 16 <= count; k += 16) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + k));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + k));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(s, c));
        }
        __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        if (k < count) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + k));
            half = _mm_add_epi32(half, _mm_madd_epi16(s, c));
        }
        half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
        half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_cvtsi128_si32(half);
    }

    // Eight frames L0 R0 … L7 R7 at a time: in each 128-bit lane the four frames become
    // L0 L1 R0 R1 L2 L3 R2 R3 (one byte shuffle), against the paired taps c0 c1 c0 c1 c2 c3 c2 c3,
    // as the SSE2 form does with two word shuffles.
    static void Stereo(const int16_t* frames, const int16_t* pairedTaps, int32_t count,
                       int32_t* left, int32_t* right) {
        const __m256i order =
            _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15, 0, 1, 4, 5, 2, 3,
                             6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
        __m256i sum = _mm256_setzero_si256();
        for (int32_t k = 0; k < count; k += 8) {
            __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + 2 * k));
            s = _mm256_shuffle_epi8(s, order);
            const __m256i c =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairedTaps + 2 * k));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(s, c));
        }
        __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
        *left = _mm_cvtsi128_si32(half);
        *right = _mm_cvtsi128_si32(_mm_shuffle_epi32(half, _MM_SHUFFLE(1, 1, 1, 1)));
    }
};

// Rows of a length known here unroll: 16 taps (every upsampling filter) and 24 (downsampling by
// up to a quarter, 48 kHz sounds on a 44.1 kHz device).
template <int Bits, int Src, int Out>
AudioMixFunction Pick(int taps) {
    return taps == 16   ? MixVoiceFiltered<DotAvx2, Bits, Src, Out, 16>
           : taps == 24 ? MixVoiceFiltered<DotAvx2, Bits, Src, Out, 24>
                        : MixVoiceFiltered<DotAvx2, Bits, Src, Out, 0>;
}

}  // namespace

AudioMixFunction AudioChooseFilteredMixAvx2(int bits, int srcChannels, int outChannels, int taps) {
    const int key = (bits == 16 ? 4 : 0) | (srcChannels == 2 ? 2 : 0) | (outChannels == 2 ? 1 : 0);
    switch (key) {
        case 0:
            return Pick<8, 1, 1>(taps);
        case 1:
            return Pick<8, 1, 2>(taps);
        case 2:
            return Pick<8, 2, 1>(taps);
        case 3:
            return Pick<8, 2, 2>(taps);
        case 4:
            return Pick<16, 1, 1>(taps);
        case 5:
            return Pick<16, 1, 2>(taps);
        case 6:
            return Pick<16, 2, 1>(taps);
        default:
            return Pick<16, 2, 2>(taps);
    }
}

// The dot products alone, for the tests that hold them against the scalar reference.
int32_t ResampleDotMonoAvx2(const int16_t* samples, const int16_t* taps, int32_t count) {
    return DotAvx2::Mono(samples, taps, count);
}

void ResampleDotStereoAvx2(const int16_t* frames, const int16_t* pairedTaps, int32_t count,
                           int32_t* left, int32_t* right) {
    DotAvx2::Stereo(frames, pairedTaps, count, left, right);
}

#endif
