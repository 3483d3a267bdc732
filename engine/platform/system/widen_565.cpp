// widen_565.cpp: the scalar and SSE2 forms of the 5-6-5 widening, and the choice among them.
#include "platform/system/widen_565.h"

#include "platform/system/processor_features.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr bool WideningByMultiplyHolds() {
    for (uint32_t v = 0; v < 64; ++v) {
        if (v < 32 && (v << 3) + ((v * WIDEN_565_RED_BLUE) >> 16) != v * 255 / 31) return false;
        if ((v << 2) + ((v * WIDEN_565_GREEN) >> 16) != v * 255 / 63) return false;
    }
    return true;
}
static_assert(WideningByMultiplyHolds());

void WidenScalar(const uint8_t* src, uint8_t* dst, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, src + 2 * i, 2);
        const uint32_t r = v >> 11, g = v >> 5 & 0x3F, b = v & 0x1F;
        const uint32_t out = 0xFF000000u | ((r << 3) + ((r * WIDEN_565_RED_BLUE) >> 16)) << 16 |
                             ((g << 2) + ((g * WIDEN_565_GREEN) >> 16)) << 8 |
                             ((b << 3) + ((b * WIDEN_565_RED_BLUE) >> 16));
        std::memcpy(dst + 4 * i, &out, 4);
    }
}

// Eight pixels at a time: channels split with shifts and masks, widened with multiply-highs and
// interleaved into 8-8-8 pixels with the top byte set. Returns the pixels done.
int32_t WidenSse2(const uint8_t* src, uint8_t* dst, int32_t count) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i mask5 = _mm_set1_epi16(0x1F);
    const __m128i mask6 = _mm_set1_epi16(0x3F);
    const __m128i widen5 = _mm_set1_epi16(static_cast<int16_t>(WIDEN_565_RED_BLUE));
    const __m128i widen6 = _mm_set1_epi16(static_cast<int16_t>(WIDEN_565_GREEN));
    const __m128i filler = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    for (; i + 8 <= count; i += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        const __m128i r5 = _mm_srli_epi16(p, 11);
        const __m128i g6 = _mm_and_si128(_mm_srli_epi16(p, 5), mask6);
        const __m128i b5 = _mm_and_si128(p, mask5);
        const __m128i r8 = _mm_add_epi16(_mm_slli_epi16(r5, 3), _mm_mulhi_epu16(r5, widen5));
        const __m128i g8 = _mm_add_epi16(_mm_slli_epi16(g6, 2), _mm_mulhi_epu16(g6, widen6));
        const __m128i b8 = _mm_add_epi16(_mm_slli_epi16(b5, 3), _mm_mulhi_epu16(b5, widen5));
        const __m128i gb = _mm_or_si128(_mm_slli_epi16(g8, 8), b8);
        const __m128i ar = _mm_or_si128(filler, r8);
        auto* out = reinterpret_cast<__m128i*>(dst + 4 * i);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(gb, ar));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(gb, ar));
    }
#else
    (void)src;
    (void)dst;
#endif
    return i;
}

}  // namespace

void Widen565To8888Row(const uint8_t* src, uint8_t* dst, int32_t count, bool stream) {
    if (count <= 0) return;
    int32_t done = 0;
#if defined(__x86_64__)
    static const bool avx2 = PlatformHasAvx2();
    if (avx2) {
        const auto address = reinterpret_cast<uintptr_t>(dst);
        int32_t lead = 0;
        if (stream && (address & 3) == 0) {
            lead = std::min(count, static_cast<int32_t>(((32 - (address & 31)) & 31) / 4));
            WidenScalar(src, dst, lead);
        } else {
            stream = false;
        }
        done = lead + Widen565To8888Avx2(src + 2 * lead, dst + 4 * lead, count - lead, stream);
    }
#else
    (void)stream;
#endif
    done += WidenSse2(src + 2 * done, dst + 4 * done, count - done);
    WidenScalar(src + 2 * done, dst + 4 * done, count - done);
}

void Widen565StreamFence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}
