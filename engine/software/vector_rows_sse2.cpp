// vector_rows_sse2.cpp: the blit rows' vector forms with SSE2, which every x86-64 processor has.
#include "software/vector_row_kernels.h"
#include "software/vector_rows.h"

#if VASKEL_VECTOR_ROWS

#include <emmintrin.h>

namespace {

// Supplies 16-byte vector operations as stateless static functions over one register type and
// hands the set to MakeRowSet as a template argument, which builds the rows from kKeys. Bytes are
// widened to 16-bit lanes for arithmetic and packed back to bytes afterwards, while comparisons
// yield lanes of all ones or all zeros that serve as masks. Loads and stores accept unaligned
// addresses.
struct Sse2 {
    using Vec = __m128i;
    static constexpr int32_t kBytes = 16;
    // The compiler already turns these scalar loops into the same SSE2 instructions; the
    // benchmark found the forms no faster.
    static constexpr bool Pays(DrawKey k) {
        // Both exceptions need a plain loop: a direct source, kind 0 and Mul give false, but the
        // same key with trans set gives true.
        const bool plainLoop = !k.trans && k.source == DrawSource::Direct;
        const bool half = k.mode == DrawMode::Alpha && k.param == DrawParam::Half;
        const bool multiply565 = k.kind == 0 && k.mode == DrawMode::Mul;
        return !(plainLoop && (half || multiply565));
    }

    static Vec Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, Vec v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static Vec Zero() { return _mm_setzero_si128(); }
    static Vec Ones() { return _mm_set1_epi32(-1); }
    static Vec Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static Vec Set16(uint32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    // The intrinsic takes its highest lane first, so the arguments run backwards: b lands in lanes
    // 0 and 4, x in lanes 3 and 7.
    static Vec Set16x4(uint16_t b, uint16_t g, uint16_t r, uint16_t x) {
        return _mm_set_epi16(static_cast<short>(x), static_cast<short>(r), static_cast<short>(g),
                             static_cast<short>(b), static_cast<short>(x), static_cast<short>(r),
                             static_cast<short>(g), static_cast<short>(b));
    }

    static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
    // The first operand is the inverted one: (~a) & b.
    static Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
    // Works bit by bit, so m must be all ones or all zeros across a lane to pick that lane whole;
    // a mixed mask would blend bits of a and b.
    static Vec Select(Vec m, Vec a, Vec b) {
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    }
    // Looks only at the top bit of each of the 16 bytes, which is enough for comparison masks but
    // not for arbitrary values.
    static bool AllSet(Vec m) { return _mm_movemask_epi8(m) == 0xFFFF; }

    static Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    static Vec Mullo16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
    // Keeps the upper half of each 32-bit product: 0x8000 * 0x0100 gives 0x0080 here, but -128 in
    // the signed form below.
    static Vec MulhiU16(Vec a, Vec b) { return _mm_mulhi_epu16(a, b); }
    static Vec MulhiI16(Vec a, Vec b) { return _mm_mulhi_epi16(a, b); }
    static Vec Add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    static Vec Sub32(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
    static Vec AddsU8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
    static Vec SubsU8(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
    static Vec AddsU16(Vec a, Vec b) { return _mm_adds_epu16(a, b); }
    static Vec SubsU16(Vec a, Vec b) { return _mm_subs_epu16(a, b); }

    // The shift counts are template arguments, so they reach the intrinsics as compile-time
    // constants.
    template <int n>
    static Vec Srli16(Vec a) {
        return _mm_srli_epi16(a, n);
    }
    template <int n>
    static Vec Slli16(Vec a) {
        return _mm_slli_epi16(a, n);
    }
    template <int n>
    static Vec Srai16(Vec a) {
        return _mm_srai_epi16(a, n);
    }
    template <int n>
    static Vec Srli32(Vec a) {
        return _mm_srli_epi32(a, n);
    }
    template <int n>
    static Vec Slli32(Vec a) {
        return _mm_slli_epi32(a, n);
    }

    static Vec Cmpeq16(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
    static Vec Cmpeq32(Vec a, Vec b) { return _mm_cmpeq_epi32(a, b); }
    // The comparison is signed: a lane of 0x8000 counts as -32768 and is below zero.
    static Vec Cmpgt16(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }

    static Vec UnpackLo8(Vec a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
    static Vec UnpackHi8(Vec a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
    // Fourth bytes spread over their own pixel, with the fourth lane cleared: bytes 10, 20, 30, 80
    // become lanes 80, 80, 80, 0.
    static Vec AlphaLo8(Vec a) {
        return _mm_and_si128(SpreadFourth16(UnpackLo8(a)), Set16x4(0xFFFF, 0xFFFF, 0xFFFF, 0));
    }
    static Vec AlphaHi8(Vec a) {
        return _mm_and_si128(SpreadFourth16(UnpackHi8(a)), Set16x4(0xFFFF, 0xFFFF, 0xFFFF, 0));
    }
    // Lanes are read as signed and clamped to a byte: 300 becomes 255 and -5 becomes 0.
    static Vec PackUs16(Vec lo, Vec hi) { return _mm_packus_epi16(lo, hi); }
    static Vec SpreadFourth16(Vec a) {
        // Each shuffle moves only one half of the register, so two are needed; 0xFF selects lane 3
        // for all four places.
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF);
    }
    // Sign-extending the low halves first keeps the signed pack from saturating.
    static Vec Pack32To16(Vec a, Vec b) {
        // For 0xF81F the shifts give -2017, which packs back to 0xF81F; unextended, 63519 would be
        // clamped to 0x7FFF.
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                               _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    }
    // Reads 32 bytes as eight 4-byte entries: the low 16 bits are the colour, the third byte the
    // alpha, and the top byte is ignored.
    static void ColourAndAlpha16(const uint8_t* src, Vec* colour, Vec* alpha) {
        const Vec first = Load(src), second = Load(src + kBytes);
        const Vec byte = _mm_set1_epi32(0xFF);
        *colour = Pack32To16(first, second);
        *alpha = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(first, 16), byte),
                                 _mm_and_si128(_mm_srli_epi32(second, 16), byte));
    }
    static Vec LaneIndex16() { return _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0); }

    static Vec LoadIndex32(const uint8_t* p) {
        int32_t bytes;
        // Copies exactly four bytes, with no alignment needed, so nothing past the fourth index is
        // read.
        std::memcpy(&bytes, p, 4);
        const Vec zero = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    }
    static Vec LoadIndex16(const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                 _mm_setzero_si128());
    }
    // An index can reach 255, so the palette must hold 1024 bytes here and 512 for Entry16.
    static int32_t Entry32(const uint8_t* palette, uint8_t i) {
        int32_t v;
        std::memcpy(&v, palette + 4 * i, 4);
        return v;
    }
    static short Entry16(const uint8_t* palette, uint8_t i) {
        short v;
        std::memcpy(&v, palette + 2 * i, 2);
        return v;
    }
    // SSE2 has no gather instruction, so each entry is fetched on its own; the last parameter is
    // ignored.
    static Vec Gather32(const uint8_t* palette, const uint8_t* i, Vec) {
        return _mm_set_epi32(Entry32(palette, i[3]), Entry32(palette, i[2]), Entry32(palette, i[1]),
                             Entry32(palette, i[0]));
    }
    static Vec Gather16(const uint8_t* palette, const uint8_t* i) {
        return _mm_set_epi16(Entry16(palette, i[7]), Entry16(palette, i[6]), Entry16(palette, i[5]),
                             Entry16(palette, i[4]), Entry16(palette, i[3]), Entry16(palette, i[2]),
                             Entry16(palette, i[1]), Entry16(palette, i[0]));
    }
};

}  // namespace

namespace vector_rows {

const RowSet kSse2Rows = MakeRowSet<Sse2, kKeys>(std::make_index_sequence<kKeyCount>());

}  // namespace vector_rows

#endif
