// widen_565_avx2.cpp: the AVX2 form of the 5-6-5 widening. Only this file is compiled for AVX2;
// Widen565To8888Row takes it after checking the processor.
#include "platform/system/widen_565.h"

#include <immintrin.h>

// Sixteen 5-6-5 pixels at a time, as the SSE2 form does eight: channels split with shifts and
// masks, widened with multiply-highs, interleaved into 8-8-8 pixels with the filler byte set.
// Returns the number of pixels converted (a multiple of 16); the caller converts the rest.
// stream writes past the caches (d must then lie on a 32-byte boundary), for large frames
// handed to another process, whose reads would otherwise make every store fetch its line back;
// the caller fences once its last row is written.
int32_t Widen565To8888Avx2(const uint8_t* s, uint8_t* d, int32_t width, bool stream) {
    const __m256i mask5 = _mm256_set1_epi16(0x1F);
    const __m256i mask6 = _mm256_set1_epi16(0x3F);
    const __m256i widen5 = _mm256_set1_epi16(static_cast<int16_t>(WIDEN_565_RED_BLUE));
    const __m256i widen6 = _mm256_set1_epi16(static_cast<int16_t>(WIDEN_565_GREEN));
    const __m256i filler = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * x));
        const __m256i r5 = _mm256_srli_epi16(p, 11);
        const __m256i g6 = _mm256_and_si256(_mm256_srli_epi16(p, 5), mask6);
        const __m256i b5 = _mm256_and_si256(p, mask5);
        const __m256i r8 =
            _mm256_add_epi16(_mm256_slli_epi16(r5, 3), _mm256_mulhi_epu16(r5, widen5));
        const __m256i g8 =
            _mm256_add_epi16(_mm256_slli_epi16(g6, 2), _mm256_mulhi_epu16(g6, widen6));
        const __m256i b8 =
            _mm256_add_epi16(_mm256_slli_epi16(b5, 3), _mm256_mulhi_epu16(b5, widen5));
        const __m256i gb = _mm256_or_si256(_mm256_slli_epi16(g8, 8), b8);
        const __m256i ar = _mm256_or_si256(filler, r8);
        // The unpacks work within each 128-bit half: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i low = _mm256_unpacklo_epi16(gb, ar);
        const __m256i high = _mm256_unpackhi_epi16(gb, ar);
        const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);
        const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);
        auto* out = reinterpret_cast<__m256i*>(d + 4 * x);
        if (stream) {
            _mm256_stream_si256(out, first);
            _mm256_stream_si256(out + 1, second);
        } else {
            _mm256_storeu_si256(out, first);
            _mm256_storeu_si256(out + 1, second);
        }
    }
    return x;
}
