// vector_rows_avx2.cpp: the blit rows' vector forms with AVX2. This file alone is compiled for
// AVX2; its forms are only chosen after the processor check (simd_level.cpp).
#include "software/vector_row_kernels.h"
#include "software/vector_rows.h"

#if VASKEL_VECTOR_ROWS

#if !defined(__AVX2__)
#error "vector_rows_avx2.cpp must be compiled with -mavx2"
#endif

#include <immintrin.h>

namespace {

// Stateless set of AVX2 operations handed to the shared row kernels as a template argument through
// MakeRowSet at the end. A Vec holds eight XRGB8888 or sixteen RGB565 pixels, and the number in an
// operation's name is its lane width in bits.
struct Avx2 {
    using Vec = __m256i;
    static constexpr int32_t kBytes = 32;
    static constexpr bool Pays(DrawKey) { return true; }

    // Unaligned load, so a row may start at any address, but all 32 bytes must be readable.
    static Vec Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void Store(void* p, Vec v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    static Vec Zero() { return _mm256_setzero_si256(); }
    static Vec Ones() { return _mm256_set1_epi32(-1); }
    static Vec Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static Vec Set16(uint32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static Vec Set16x4(uint16_t b, uint16_t g, uint16_t r, uint16_t x) {
        // The casts come before the shifts because a uint16_t promotes to int, which cannot be
        // shifted by 32 or 48. The words 1, 2, 3, 4 give 0x0004000300020001, so b sits in the
        // lowest lane, where unpacking an XRGB8888 pixel puts its blue.
        const uint64_t word = static_cast<uint64_t>(b) | static_cast<uint64_t>(g) << 16 |
                              static_cast<uint64_t>(r) << 32 | static_cast<uint64_t>(x) << 48;
        return _mm256_set1_epi64x(static_cast<long long>(word));
    }

    static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
    // The first operand is the inverted one: ~a & b.
    static Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
    // The intrinsic takes the fallback first, hence b before a. It chooses byte by byte on the top
    // bit of each mask byte, so a mask must be uniform across a lane, as the compares below
    // produce.
    static Vec Select(Vec m, Vec a, Vec b) { return _mm256_blendv_epi8(b, a, m); }
    static bool AllSet(Vec m) { return _mm256_movemask_epi8(m) == -1; }

    static Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    static Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    static Vec Mullo16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
    // Not interchangeable with MulhiI16: 0x8000 times 2 has the high word 1 here but -1 there.
    static Vec MulhiU16(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
    static Vec MulhiI16(Vec a, Vec b) { return _mm256_mulhi_epi16(a, b); }
    static Vec Add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    static Vec Sub32(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
    static Vec AddsU8(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }
    static Vec SubsU8(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
    static Vec AddsU16(Vec a, Vec b) { return _mm256_adds_epu16(a, b); }
    static Vec SubsU16(Vec a, Vec b) { return _mm256_subs_epu16(a, b); }

    // The shift counts are template parameters because the intrinsics expect a compile-time
    // constant.
    template <int n>
    static Vec Srli16(Vec a) {
        return _mm256_srli_epi16(a, n);
    }
    template <int n>
    static Vec Slli16(Vec a) {
        return _mm256_slli_epi16(a, n);
    }
    // Copies the sign bit down: -4 shifted by 1 is -2, where Srli16 would give 0x7FFE.
    template <int n>
    static Vec Srai16(Vec a) {
        return _mm256_srai_epi16(a, n);
    }
    template <int n>
    static Vec Srli32(Vec a) {
        return _mm256_srli_epi32(a, n);
    }
    template <int n>
    static Vec Slli32(Vec a) {
        return _mm256_slli_epi32(a, n);
    }

    static Vec Cmpeq16(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
    static Vec Cmpeq32(Vec a, Vec b) { return _mm256_cmpeq_epi32(a, b); }
    // The compare is signed, so an RGB565 pixel with its top red bit set counts as negative.
    static Vec Cmpgt16(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }

    // Unpacking and packing work within each 128-bit half, so a pack undoes an unpack.
    static Vec UnpackLo8(Vec a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
    // With 32-bit pixels UnpackLo8 yields pixels 0, 1, 4, 5 and this one 2, 3, 6, 7.
    static Vec UnpackHi8(Vec a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
    // One byte shuffle each: the alpha byte into the three colour lanes, zero elsewhere.
    static Vec AlphaLo8(Vec a) {
        // An index of -1 writes zero, which widens each alpha to 16 bits. Bytes 3 and 7 are the
        // alphas of the pixels UnpackLo8 takes from each half, so the lanes line up.
        return _mm256_shuffle_epi8(
            a, _mm256_setr_epi8(3, -1, 3, -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1, 3, -1, 3,
                                -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1));
    }
    static Vec AlphaHi8(Vec a) {
        // Bytes 11 and 15 are the alphas that match UnpackHi8.
        return _mm256_shuffle_epi8(
            a, _mm256_setr_epi8(11, -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1, 11,
                                -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1));
    }
    // Words are read as signed and clamped to 0..255: 300 becomes 255, while 0xFFFB, being -5,
    // becomes 0.
    static Vec PackUs16(Vec lo, Vec hi) { return _mm256_packus_epi16(lo, hi); }
    // The sixteen words are read as pixels 0-3 with 8-11 and 4-7 with 12-15, so that the
    // in-half unpacks below leave pixel order without a lane-crossing permute. One byte shuffle
    // per vector puts each half's four colours in its low eight bytes and the alphas, widened,
    // in the high eight.
    static void ColourAndAlpha16(const uint8_t* src, Vec* colour, Vec* alpha) {
        auto quads = [src](int32_t low, int32_t high) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + low));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + high));
            return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        };
        // Each source pixel is four bytes: the 16-bit colour in bytes 0 and 1, alpha in byte 2,
        // and byte 3 is dropped.
        const Vec order = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, -1, 6, -1, 10, -1, 14, -1,
                                           0, 1, 4, 5, 8, 9, 12, 13, 2, -1, 6, -1, 10, -1, 14, -1);
        // a holds pixels 0-3 and 8-11, b holds 4-7 and 12-15; joining their low eight bytes per
        // half gives colours 0-7, then 8-15.
        const Vec a = _mm256_shuffle_epi8(quads(0, 32), order);
        const Vec b = _mm256_shuffle_epi8(quads(16, 48), order);
        *colour = _mm256_unpacklo_epi64(a, b);
        *alpha = _mm256_unpackhi_epi64(a, b);
    }
    static Vec LaneIndex16() {
        // The arguments run from the highest lane down, so lane i holds i.
        return _mm256_set_epi16(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    }

    static Vec LoadIndex32(const uint8_t* p) {
        // Reads exactly eight index bytes, one per 32-bit lane, zero-extended.
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    static Vec LoadIndex16(const uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // Eight plain loads measured twice as fast as the gather instruction.
    static int32_t Entry32(const uint8_t* palette, uint8_t i) {
        int32_t v;
        // memcpy allows a palette of any alignment. Index 255 reads bytes 1020 to 1023.
        std::memcpy(&v, palette + 4 * i, 4);
        return v;
    }
    static Vec Gather32(const uint8_t* palette, const uint8_t* i, Vec) {
        // The indexes come from memory, so the vector argument goes unused. i[0] is listed last to
        // land in the lowest lane, the first pixel.
        return _mm256_set_epi32(Entry32(palette, i[7]), Entry32(palette, i[6]),
                                Entry32(palette, i[5]), Entry32(palette, i[4]),
                                Entry32(palette, i[3]), Entry32(palette, i[2]),
                                Entry32(palette, i[1]), Entry32(palette, i[0]));
    }
    static int32_t EntryPair16(const uint8_t* palette, const uint8_t* i) {
        uint16_t first, second;
        std::memcpy(&first, palette + 2 * i[0], 2);
        std::memcpy(&second, palette + 2 * i[1], 2);
        // The second entry is made unsigned before the shift, since 0x8000 or more would overflow
        // an int. Entries 0x1234 and 0xF800 give 0xF8001234, which stores the first pixel first.
        return static_cast<int32_t>(first | static_cast<uint32_t>(second) << 16);
    }
    // Pairs of entries as 32-bit words measured faster than sixteen 16-bit inserts.
    static Vec Gather16(const uint8_t* palette, const uint8_t* i) {
        return _mm256_set_epi32(EntryPair16(palette, i + 14), EntryPair16(palette, i + 12),
                                EntryPair16(palette, i + 10), EntryPair16(palette, i + 8),
                                EntryPair16(palette, i + 6), EntryPair16(palette, i + 4),
                                EntryPair16(palette, i + 2), EntryPair16(palette, i));
    }
};

}  // namespace

namespace vector_rows {

// Entry i must belong to kKeys[i], because FindVectorBlit uses a key's list position as the index
// here. The extern declaration in the header gives this const its external linkage.
const RowSet kAvx2Rows = MakeRowSet<Avx2, kKeys>(std::make_index_sequence<kKeyCount>());

}  // namespace vector_rows

#endif
