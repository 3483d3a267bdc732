// vector_row_kernels.h: the vector forms of the unscaled blit's rows, written once over an
// instruction-set wrapper V (vector_rows_sse2.cpp, vector_rows_avx2.cpp). A step reads as many
// pixels as one vector holds, computes every pixel's rule on all of them and writes back; the
// pixels a rule leaves alone are selected back from the destination. A row's last pixels go
// through the same step in a padded copy, so every pixel of a row is computed the same way.
//
// The wrapper V offers: Vec, kBytes, Load/Store (unaligned), Zero, Ones, Set32, Set16, Set16x4
// (four 16-bit lanes repeated: blue, green, red, fourth of an unpacked XRGB word), And, Or,
// Xor, AndNot (~a & b), Add16/Sub16/Mullo16/MulhiU16/MulhiI16, Add32/Sub32, shifts
// Srli16/Slli16/Srai16
// and Srli32/Slli32 <n>, Cmpeq16/Cmpeq32/Cmpgt16, Select(m, a, b) (a where m),
// UnpackLo8/UnpackHi8 (bytes to 16-bit lanes), PackUs16 (back), AlphaLo8/AlphaHi8 (byte 3 of
// the words UnpackLo8/UnpackHi8 take, in their three colour lanes, 0 in the fourth),
// AddsU8/SubsU8, AddsU16/SubsU16 (unsigned saturating), ColourAndAlpha16 (colours and alphas
// of the RGB565 alpha-source words of one step, read from memory, each in pixel order in
// 16-bit lanes),
// LoadIndex32/LoadIndex16 (index bytes widened), Gather32/Gather16 (work palette entries for
// the index bytes), LaneIndex16 (0, 1, 2 ...),
// AllSet (every byte of a mask set), and Pays(key) (whether the form beats the scalar loop).
//
// Everything here has internal linkage: each instruction set's file compiles its own copy, so
// the linker can never hand an AVX2 body to a caller on a processor without it.
#pragma once

#include "software/draw_key.h"
#include "software/draw_row.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// ---------------------------------------------------------------------------------------------
// Shape of a key's row

template <DrawKey K>
struct RowShape {
    static constexpr bool wide = K.kind == 1;  // XRGB8888
    static constexpr int32_t dstBytes = wide ? 4 : 2;
    static constexpr int32_t srcBytes = K.source == DrawSource::Palette ? 1
                                        : K.source == DrawSource::Alpha ? 4
                                                                        : dstBytes;
    static constexpr bool plainSource = K.source != DrawSource::Alpha;
    // The raw value compared with the colour key: index byte, 16-bit or 32-bit pixel.
    static constexpr uint32_t maxRaw = K.source == DrawSource::Palette ? 0xFF
                                       : wide                          ? 0xFFFFFFFFu
                                                                       : 0xFFFF;
    static constexpr bool keyed = K.trans && plainSource;
    // An alpha of 0 leaves the pixel alone.
    static constexpr bool alphaSkip = K.trans && K.source == DrawSource::Alpha;
    // The RGB565 blend by alpha leaves alpha-0 pixels alone by itself.
    static constexpr bool skipsItself =
        !wide && K.source == DrawSource::Alpha && K.mode == DrawMode::None && K.trans;
    // Plain copies of whole rows: the source words are the destination words.
    static constexpr bool rowCopy =
        K.mode == DrawMode::None && !K.trans && !K.tint &&
        (K.source == DrawSource::Direct || (wide && K.source == DrawSource::Alpha));
    // The kind-0 unscaled add pairs pixels from the row's start.
    static constexpr bool paired =
        !wide && plainSource && K.mode == DrawMode::Add && K.param == DrawParam::Full;
    // Tints are done on plain sources only: an alpha source's tint is left to the scalar loop.
    static_assert(!K.tint || plainSource, "no vector form tints this key's source");
};

// The same key without the colour key, for a key wider than any raw value.
template <DrawKey K>
constexpr DrawKey WithoutKey() {
    DrawKey k = K;
    k.trans = false;
    return k;
}

// Per-row constants, broadcast once.
template <class V>
struct RowConstants {
    typename V::Vec key;
    typename V::Vec weight;   // per-lane blend weight or scale factor
    typename V::Vec weight2;  // XRGB8888: 2 x weight, as Mix8 takes it
    typename V::Vec inverse;  // RGB565: 63 - q for the six-bit blend
    typename V::Vec param;    // P in every 16-bit lane
    // Tinted sources: TintFactor of each channel (RGB565: one vector per channel; XRGB8888:
    // tintR alone, in the unpacked lane order blue, green, red, fourth), and the bits of the
    // channels whose bright value is 255, which keep their value, in the packed pixel.
    typename V::Vec tintR, tintG, tintB, tintWhole;
};

// floor(v x b / 255) for v, b <= 255 is (v x (257 b + 1)) >> 16 when b < 255: with v b = 255 q + r,
// (257 v b + v) / 65536 = q + (257 r + v - q) / 65536, and 0 <= 257 r + v - q < 65536 since
// q <= v and r <= 254. For b = 255 the result is v itself. So the tint is one high-half multiply
// by the factor, or (b = 255, factor 0) the channel's bits taken back from the source.
// The same holds with v shifted left by k bits in its lane (k <= 11 for v < 32): the high half
// is then floor(v x factor / 2^(16 - k)), whose bits from k up are the tinted value.
constexpr uint16_t TintFactor(uint32_t b) {
    return b >= 255 ? 0 : static_cast<uint16_t>(257 * b + 1);
}
// The bits of a channel at `shift`, `width` bits wide, when its bright value is 255.
constexpr uint32_t TintWhole(uint32_t b, uint32_t shift, uint32_t width) {
    return b >= 255 ? ((1u << width) - 1) << shift : 0;
}

template <class V, DrawKey K>
RowConstants<V> MakeConstants(const DrawRowParams& p) {
    using S = RowShape<K>;
    const typename V::Vec z = V::Zero();
    RowConstants<V> c{z, z, z, z, z, z, z, z, z};
    const uint16_t P = static_cast<uint16_t>(p.blendParam & 0xFF);
    if constexpr (S::keyed) {
        c.key = S::wide ? V::Set32(p.colourKey) : V::Set16(p.colourKey);
    }
    c.param = V::Set16(P);
    if constexpr (K.tint) {
        const uint32_t r = (p.drawBright >> 16) & 0xFF, g = (p.drawBright >> 8) & 0xFF,
                       b = p.drawBright & 0xFF;
        if constexpr (S::wide) {
            // The fourth lane's factor of 0, outside the whole mask, clears the fourth byte.
            c.tintR = V::Set16x4(TintFactor(b), TintFactor(g), TintFactor(r), 0);
            c.tintWhole = V::Set32(TintWhole(b, 0, 8) | TintWhole(g, 8, 8) | TintWhole(r, 16, 8));
        } else {
            c.tintR = V::Set16(TintFactor(r));
            c.tintG = V::Set16(TintFactor(g));
            c.tintB = V::Set16(TintFactor(b));
            c.tintWhole = V::Set16(TintWhole(r, 11, 5) | TintWhole(g, 5, 6) | TintWhole(b, 0, 5));
        }
    }
    if constexpr (S::wide) {
        // The fourth lane's weight of 0 keeps the destination's fourth byte.
        c.weight = V::Set16x4(P, P, P, 0);
        c.weight2 = V::template Slli16<1>(c.weight);
    } else if constexpr (K.mode == DrawMode::Alpha && S::plainSource) {
        c.weight = V::Set16(P >> 2);
        c.inverse = V::Set16(63 - (P >> 2));
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// Arithmetic shared by both kinds (16-bit lanes holding channel values)

// floor(x / 255) for 0 <= x <= 65025.
template <class V>
inline typename V::Vec Div255(typename V::Vec x) {
    return V::template Srli16<8>(V::Add16(V::Add16(x, V::Set16(1)), V::template Srli16<8>(x)));
}

// d + floor((s - d) x w / 256) = (d x (256 - w) + s x w) >> 8 for channels <= 255 and
// w <= 256, from w2 = 2 w: (s - d) << 7 fits a signed lane, and the high half of its product
// with 2 w is floor((s - d) x w / 256). One multiplication instead of two.
template <class V>
inline typename V::Vec Mix8(typename V::Vec d, typename V::Vec s, typename V::Vec w2) {
    const typename V::Vec diff = V::template Slli16<7>(V::Sub16(s, d));
    return V::Add16(d, V::MulhiI16(diff, w2));
}

// d + floor((s - d) x w / 65536) for channels <= 255 and w <= 65535: the high halves of the
// two products, less one where the low halves borrow.
template <class V>
inline typename V::Vec Mix16(typename V::Vec d, typename V::Vec s, typename V::Vec w) {
    const typename V::Vec sign = V::Set16(0x8000);
    const typename V::Vec lowS = V::Xor(V::Mullo16(s, w), sign);
    const typename V::Vec lowD = V::Xor(V::Mullo16(d, w), sign);
    const typename V::Vec borrow = V::Cmpgt16(lowD, lowS);  // -1 where the low halves borrow
    return V::Add16(V::Sub16(V::Add16(d, V::MulhiU16(s, w)), V::MulhiU16(d, w)), borrow);
}

// d + trunc(P x (s - d) / 255) for channels <= 63. The magnitude x = P |s - d| is at most
// 255 x 63, so q = x / 255 <= 63, and floor(x / 255) is the high half of (x + 1) x 257: with
// x = 255 q + r, (x + 1) x 257 = 65536 q + 257 (r + 1) - q, and 0 <= 257 (r + 1) - q < 65536.
template <class V>
inline typename V::Vec AddBlendDiff(typename V::Vec d, typename V::Vec s, typename V::Vec P) {
    const typename V::Vec diff = V::Sub16(s, d);
    const typename V::Vec negative = V::Cmpgt16(V::Zero(), diff);
    const typename V::Vec magnitude = V::Sub16(V::Xor(diff, negative), negative);
    const typename V::Vec x = V::Mullo16(magnitude, P);
    const typename V::Vec q = V::MulhiU16(V::Add16(x, V::Set16(1)), V::Set16(257));
    return V::Add16(d, V::Sub16(V::Xor(q, negative), negative));
}

// ---------------------------------------------------------------------------------------------
// XRGB8888: whole words and unpacked channels

// Bright on the colour bytes; the fourth byte becomes 0.
template <class V>
inline typename V::Vec Tint32(const RowConstants<V>& c, typename V::Vec s) {
    const typename V::Vec lo = V::MulhiU16(V::UnpackLo8(s), c.tintR);
    const typename V::Vec hi = V::MulhiU16(V::UnpackHi8(s), c.tintR);
    return V::Or(V::PackUs16(lo, hi), V::And(s, c.tintWhole));
}

// Applies f to the 16-bit channel lanes of d and s (both halves of the vector) and packs back.
template <class V, class F>
inline typename V::Vec PerChannel8(typename V::Vec d, typename V::Vec s, F f) {
    const typename V::Vec lo = f(V::UnpackLo8(d), V::UnpackLo8(s));
    const typename V::Vec hi = f(V::UnpackHi8(d), V::UnpackHi8(s));
    return V::PackUs16(lo, hi);
}

template <class V>
inline typename V::Vec HalfBlend32(typename V::Vec s, typename V::Vec d) {
    const typename V::Vec m = V::Set32(0x007F7F7Fu);
    return V::Add32(V::And(V::template Srli32<1>(s), m), V::And(V::template Srli32<1>(d), m));
}

template <class V, bool withL>
inline typename V::Vec PackedAdd32(typename V::Vec d, typename V::Vec t) {
    const typename V::Vec m = V::Set32(0x00FEFEFFu);
    const typename V::Vec x = V::Add32(V::And(d, m), V::And(t, m));
    const typename V::Vec c = V::And(x, V::Set32(0x01010100u));
    const typename V::Vec r = V::Or(V::Sub32(c, V::template Srli32<8>(c)), x);
    if constexpr (!withL) return r;
    return V::Or(r, V::And(V::Or(d, t), V::Set32(0x00010100u)));
}

template <class V>
inline typename V::Vec PackedSub32(typename V::Vec d, typename V::Vec t) {
    const typename V::Vec x =
        V::Sub32(V::Or(d, V::Set32(0x01010100u)), V::And(t, V::Set32(0xFEFEFEFFu)));
    const typename V::Vec c = V::And(x, V::Set32(0x01010100u));
    return V::And(V::Sub32(c, V::template Srli32<8>(c)), x);
}

// t = floor(P x s / 255) per colour byte, fourth byte 0 (its weight is 0).
template <class V>
inline typename V::Vec Scale32(typename V::Vec s, typename V::Vec weight) {
    const typename V::Vec lo = Div255<V>(V::Mullo16(V::UnpackLo8(s), weight));
    const typename V::Vec hi = Div255<V>(V::Mullo16(V::UnpackHi8(s), weight));
    return V::PackUs16(lo, hi);
}

// floor(d x s / 256) per colour byte; the fourth lane multiplies by 256 to keep d's byte.
template <class V>
inline typename V::Vec Multiply32(typename V::Vec d, typename V::Vec s) {
    const typename V::Vec keep = V::Set16x4(0xFFFF, 0xFFFF, 0xFFFF, 0);
    const typename V::Vec fourth = V::Set16x4(0, 0, 0, 256);
    return PerChannel8<V>(d, s, [&](typename V::Vec dc, typename V::Vec sc) {
        return V::template Srli16<8>(V::Mullo16(dc, V::Or(V::And(sc, keep), fourth)));
    });
}

// Applies f(d, s, alpha) to the 16-bit channel lanes of d and s, alpha holding each source
// pixel's alpha (byte 3) in its three colour lanes and 0 in the fourth, and packs back.
template <class V, class F>
inline typename V::Vec PerChannelAlpha8(typename V::Vec d, typename V::Vec s, F f) {
    const typename V::Vec lo = f(V::UnpackLo8(d), V::UnpackLo8(s), V::AlphaLo8(s));
    const typename V::Vec hi = f(V::UnpackHi8(d), V::UnpackHi8(s), V::AlphaHi8(s));
    return V::PackUs16(lo, hi);
}

// ---------------------------------------------------------------------------------------------
// RGB565: 16-bit lanes, channels split out where a rule multiplies

template <class V>
struct Channels565 {
    typename V::Vec r, g, b;
};

template <class V>
inline Channels565<V> Split565(typename V::Vec v) {
    return {V::template Srli16<11>(v), V::And(V::template Srli16<5>(v), V::Set16(0x3F)),
            V::And(v, V::Set16(0x1F))};
}

template <class V>
inline typename V::Vec Join565(const Channels565<V>& c) {
    return V::Or(V::Or(V::template Slli16<11>(c.r), V::template Slli16<5>(c.g)), c.b);
}

// Applies f(d, s, bits) to each channel of d and s and joins the results.
template <class V, class F>
inline typename V::Vec PerChannel565(typename V::Vec d, typename V::Vec s, F f) {
    const Channels565<V> dc = Split565<V>(d);
    const Channels565<V> sc = Split565<V>(s);
    return Join565<V>({f(dc.r, sc.r, 5), f(dc.g, sc.g, 6), f(dc.b, sc.b, 5)});
}

// Bright: each channel becomes floor(bright channel x value / 255).
template <class V>
inline typename V::Vec Tint565(const RowConstants<V>& c, typename V::Vec v) {
    using Vec = typename V::Vec;
    // Each channel in place (see TintFactor); blue already sits at bit 0.
    const Vec redMask = V::Set16(static_cast<uint16_t>(0xF800)), greenMask = V::Set16(0x07E0);
    const Vec r = V::And(V::MulhiU16(V::And(v, redMask), c.tintR), redMask);
    const Vec g = V::And(V::MulhiU16(V::And(v, greenMask), c.tintG), greenMask);
    const Vec b = V::MulhiU16(V::And(v, V::Set16(0x1F)), c.tintB);
    return V::Or(V::Or(r, g), V::Or(b, V::And(v, c.tintWhole)));
}

// d + floor((s - d) x a / 256) on each channel of whole RGB565 words, a <= 256 in each lane.
// Every channel stays inside its field, so the three signed changes add to the word without
// carries between fields; each change is computed in place, with three multiplications.
template <class V>
inline typename V::Vec BlendByAlpha565(typename V::Vec d, typename V::Vec s, typename V::Vec a) {
    using Vec = typename V::Vec;
    const Vec a8 = V::template Slli16<3>(a);
    // Red: x = diff x a; the low 16 bits of 8x with the low 11 cleared are floor(x / 256) << 11.
    const Vec redDiff = V::Sub16(V::template Srli16<11>(s), V::template Srli16<11>(d));
    const Vec red = V::And(V::Mullo16(redDiff, a8), V::Set16(static_cast<uint16_t>(0xF800)));
    // Green: (diff << 5) x 8a is diff x a x 256, whose high half is floor(diff x a / 256).
    const Vec greenMask = V::Set16(0x07E0);
    const Vec greenDiff = V::Sub16(V::And(s, greenMask), V::And(d, greenMask));
    const Vec green = V::template Slli16<5>(V::MulhiI16(greenDiff, a8));
    // Blue: |diff x a| <= 31 x 256 fits a lane; the arithmetic shift floors.
    const Vec blueMask = V::Set16(0x1F);
    const Vec blueDiff = V::Sub16(V::And(s, blueMask), V::And(d, blueMask));
    const Vec blue = V::template Srai16<8>(V::Mullo16(blueDiff, a));
    return V::Add16(V::Add16(d, red), V::Add16(green, blue));
}

template <class V>
inline typename V::Vec HalfBlend16(typename V::Vec s, typename V::Vec d) {
    const typename V::Vec m = V::Set16(0x7BEF);
    return V::Add16(V::And(V::template Srli16<1>(s), m), V::And(V::template Srli16<1>(d), m));
}

// The packed add on one pixel per lane. The carry out of red (bit 16 in the 32-bit formula)
// only ever fills the red field: the saturating sum's red field is that field, all ones on a
// carry. The sum never reaches 0xFFFF without a carry, the lowest green bit being clear in
// both operands.
template <class V, bool withL>
inline typename V::Vec PackedAdd16(typename V::Vec d, typename V::Vec t) {
    const typename V::Vec m = V::Set16(static_cast<uint16_t>(0xF7DF));
    const typename V::Vec a = V::And(d, m);
    const typename V::Vec b = V::And(t, m);
    const typename V::Vec x = V::Add16(a, b);
    const typename V::Vec red = V::And(V::AddsU16(a, b), V::Set16(static_cast<uint16_t>(0xF800)));
    const typename V::Vec c = V::And(x, V::Set16(0x0820));
    typename V::Vec r = V::Or(V::Or(V::Sub16(c, V::template Srli16<5>(c)), x), red);
    if constexpr (withL) r = V::Or(r, V::And(V::Or(d, t), V::Set16(0x0820)));
    return r;
}

// The packed subtract on one pixel per lane. Red keeps its difference exactly when the whole
// word does not borrow (bit 16 of the 32-bit formula stays set), which is the saturating
// difference's red field.
template <class V>
inline typename V::Vec PackedSub16(typename V::Vec d, typename V::Vec t) {
    const typename V::Vec a = V::Or(d, V::Set16(0x0820));
    const typename V::Vec b = V::And(t, V::Set16(static_cast<uint16_t>(0xF7DF)));
    const typename V::Vec x = V::Sub16(a, b);
    const typename V::Vec red = V::And(V::SubsU16(a, b), V::Set16(static_cast<uint16_t>(0xF800)));
    const typename V::Vec c = V::And(x, V::Set16(0x0820));
    return V::Or(V::And(V::Sub16(c, V::template Srli16<5>(c)), x), red);
}

// Two adjacent pixels as one 32-bit lane (first pixel low), added unscaled. A carry out of the
// whole word fills the upper red field; the upper half's saturating sum has that field all
// ones on the carry and x's bits otherwise (the upper half's lowest bit is clear in both
// operands, so the carry from the lower half never changes the field).
template <class V>
inline typename V::Vec PackedAdd16Pair(typename V::Vec dd, typename V::Vec tt) {
    const typename V::Vec m = V::Set32(0xF7DEF7DFu);
    const typename V::Vec a = V::And(dd, m);
    const typename V::Vec b = V::And(tt, m);
    const typename V::Vec x = V::Add32(a, b);
    const typename V::Vec top = V::And(V::AddsU16(a, b), V::Set32(0xF8000000u));
    const typename V::Vec c = V::And(x, V::Set32(0x08210820u));
    return V::Or(V::Or(V::Sub32(c, V::template Srli32<5>(c)), x), top);
}

// ---------------------------------------------------------------------------------------------
// One step

template <class V>
struct Fetched {
    typename V::Vec s;       // colour in the destination's encoding (whole word for alpha sources)
    typename V::Vec skip;    // lanes left alone: colour key match or alpha 0
    typename V::Vec alpha;   // alpha sources: alpha in each pixel's lane(s)
    typename V::Vec opaque;  // alpha sources: lanes with alpha 255
};

template <class V, DrawKey K>
inline Fetched<V> Fetch(const RowConstants<V>& c, const uint8_t* src, const DrawRowParams& p) {
    using S = RowShape<K>;
    Fetched<V> f{V::Zero(), V::Zero(), V::Zero(), V::Zero()};
    if constexpr (K.source == DrawSource::Palette) {
        const auto* palette = static_cast<const uint8_t*>(p.palette);
        if constexpr (S::wide) {
            const typename V::Vec index = V::LoadIndex32(src);
            f.s = V::Gather32(palette, src, index);
            if constexpr (S::keyed) f.skip = V::Cmpeq32(index, c.key);
        } else {
            f.s = V::Gather16(palette, src);
            if constexpr (S::keyed) f.skip = V::Cmpeq16(V::LoadIndex16(src), c.key);
        }
    } else if constexpr (K.source == DrawSource::Direct) {
        f.s = V::Load(src);
        if constexpr (S::keyed) f.skip = S::wide ? V::Cmpeq32(f.s, c.key) : V::Cmpeq16(f.s, c.key);
    } else if constexpr (S::wide) {
        f.s = V::Load(src);
        f.alpha = V::template Srli32<24>(f.s);
        f.opaque = V::Cmpeq32(f.alpha, V::Set32(0xFF));
        if constexpr (S::alphaSkip) f.skip = V::Cmpeq32(f.alpha, V::Zero());
    } else {
        V::ColourAndAlpha16(src, &f.s, &f.alpha);
        f.opaque = V::Cmpeq16(f.alpha, V::Set16(0xFF));
        if constexpr (S::alphaSkip) f.skip = V::Cmpeq16(f.alpha, V::Zero());
    }
    // The colour key was matched on the raw value; the tint comes after it, before any rule.
    if constexpr (K.tint) f.s = S::wide ? Tint32<V>(c, f.s) : Tint565<V>(c, f.s);
    return f;
}

// XRGB8888 rules.
template <class V, DrawKey K>
inline typename V::Vec Apply32(const RowConstants<V>& c, typename V::Vec d, const Fetched<V>& f) {
    using Vec = typename V::Vec;
    const Vec s = f.s;
    if constexpr (K.source == DrawSource::Alpha) {
        // Whole words with alpha in byte 3; opaque pixels copy the whole word.
        if constexpr (K.mode == DrawMode::None && !K.trans) {
            return s;  // alpha ignored
        } else if constexpr (K.mode == DrawMode::None) {
            const Vec mixed = PerChannelAlpha8<V>(d, s, [](Vec dc, Vec sc, Vec w) {
                return Mix8<V>(dc, sc, V::template Slli16<1>(w));
            });
            return V::Select(f.opaque, s, mixed);
        } else {
            static_assert(K.mode == DrawMode::Alpha);
            // Weight P x a over 2^16; trans = 1 treats a = 255 as no weight: P x 256 / 2^16.
            return PerChannelAlpha8<V>(d, s, [&](Vec dc, Vec sc, Vec a) {
                if constexpr (K.trans) a = V::Sub16(a, V::Cmpeq16(a, V::Set16(255)));
                return Mix16<V>(dc, sc, V::Mullo16(a, c.param));
            });
        }
    } else if constexpr (K.mode == DrawMode::None && K.tint) {
        // The tinted colour over the destination's fourth byte.
        return V::Or(s, V::And(d, V::Set32(0xFF000000u)));
    } else if constexpr (K.mode == DrawMode::None) {
        return s;
    } else if constexpr (K.mode == DrawMode::Alpha && K.param == DrawParam::Half) {
        return HalfBlend32<V>(s, d);
    } else if constexpr (K.mode == DrawMode::Alpha) {
        return PerChannel8<V>(d, s, [&](Vec dc, Vec sc) { return Mix8<V>(dc, sc, c.weight2); });
    } else if constexpr (K.mode == DrawMode::Add && K.param == DrawParam::Full && K.tint) {
        // A tinted source takes the packed add, without the lowest bits the scaled add keeps.
        return PackedAdd32<V, false>(d, s);
    } else if constexpr (K.mode == DrawMode::Sub && K.param == DrawParam::Full && K.tint) {
        return PackedSub32<V>(d, s);
    } else if constexpr (K.mode == DrawMode::Add && K.param == DrawParam::Full) {
        return V::AddsU8(d, s);
    } else if constexpr (K.mode == DrawMode::Sub && K.param == DrawParam::Full) {
        return V::SubsU8(d, s);
    } else if constexpr (K.mode == DrawMode::Add) {
        return PackedAdd32<V, true>(d, Scale32<V>(s, c.weight));
    } else if constexpr (K.mode == DrawMode::Sub) {
        return PackedSub32<V>(d, Scale32<V>(s, c.weight));
    } else {
        static_assert(K.mode == DrawMode::Mul);
        return Multiply32<V>(d, s);
    }
}

// RGB565 rules. valid: pixels of this step that belong to the row (the pairs need it).
template <class V, DrawKey K>
inline typename V::Vec Apply16(const RowConstants<V>& c, typename V::Vec d, const Fetched<V>& f,
                               int32_t valid) {
    using Vec = typename V::Vec;
    constexpr int32_t N = V::kBytes / 2;
    const Vec s = f.s;
    if constexpr (K.source == DrawSource::Alpha) {
        if constexpr (K.mode == DrawMode::None) {
            if constexpr (!K.trans) {
                return s;
            } else {
                // Alpha 255 counts as 256, which gives s; alpha 0 gives d.
                return BlendByAlpha565<V>(d, s, V::Sub16(f.alpha, f.opaque));
            }
        } else {
            static_assert(K.mode == DrawMode::Alpha);
            const Vec w = V::Mullo16(f.alpha, c.param);
            const Vec mixed =
                PerChannel565<V>(d, s, [&](Vec dc, Vec sc, int) { return Mix16<V>(dc, sc, w); });
            if constexpr (!K.trans) {
                return mixed;
            } else {
                // a = 255 is no weight: the kind's /255 blend by P alone.
                const Vec byParam = PerChannel565<V>(
                    d, s, [&](Vec dc, Vec sc, int) { return AddBlendDiff<V>(dc, sc, c.param); });
                return V::Select(f.opaque, byParam, mixed);
            }
        }
    } else if constexpr (K.mode == DrawMode::None) {
        return s;
    } else if constexpr (K.mode == DrawMode::Alpha && K.param == DrawParam::Half) {
        return HalfBlend16<V>(s, d);
    } else if constexpr (K.mode == DrawMode::Alpha && K.tint) {
        // A tinted source blends by P over 255, not through the six-bit table.
        return PerChannel565<V>(
            d, s, [&](Vec dc, Vec sc, int) { return AddBlendDiff<V>(dc, sc, c.param); });
    } else if constexpr (K.mode == DrawMode::Alpha) {
        // Blend6(P >> 2, s, d) = trunc((q s + (63 - q) d) / 63); x / 63 = (x x 4162) >> 18 for
        // every x up to 63 x 63.
        return PerChannel565<V>(d, s, [&](Vec dc, Vec sc, int) {
            const Vec x = V::Add16(V::Mullo16(sc, c.weight), V::Mullo16(dc, c.inverse));
            return V::template Srli16<2>(V::MulhiU16(x, V::Set16(4162)));
        });
    } else if constexpr (K.mode == DrawMode::Add && K.param == DrawParam::Full) {
        // Pairs from the row's start; a pair with one pixel drawn, or a last odd pixel, is
        // added alone.
        const Vec pair = PackedAdd16Pair<V>(d, s);
        if (!K.trans && valid == N) return pair;
        Vec drawn = V::Cmpgt16(V::Set16(static_cast<uint16_t>(valid)), V::LaneIndex16());
        if constexpr (K.trans) drawn = V::AndNot(f.skip, drawn);
        const Vec both = V::Cmpeq32(drawn, V::Ones());
        const Vec single = PackedAdd16<V, false>(d, s);
        return V::Select(both, pair, V::Select(drawn, single, d));
    } else if constexpr (K.mode == DrawMode::Sub && K.param == DrawParam::Full) {
        return PackedSub16<V>(d, s);
    } else if constexpr (K.mode == DrawMode::Add || K.mode == DrawMode::Sub) {
        const Vec t = PerChannel565<V>(
            d, s, [&](Vec, Vec sc, int) { return Div255<V>(V::Mullo16(sc, c.param)); });
        if constexpr (K.mode == DrawMode::Add) {
            return PackedAdd16<V, true>(d, t);
        } else {
            return PackedSub16<V>(d, t);
        }
    } else {
        static_assert(K.mode == DrawMode::Mul);
        return PerChannel565<V>(d, s, [](Vec dc, Vec sc, int bits) {
            const Vec product = V::Mullo16(dc, sc);
            return bits == 6 ? V::template Srli16<6>(product) : V::template Srli16<5>(product);
        });
    }
}

template <class V, DrawKey K>
inline void Step(const RowConstants<V>& c, uint8_t* dst, const uint8_t* src, const DrawRowParams& p,
                 int32_t valid) {
    using S = RowShape<K>;
    const Fetched<V> f = Fetch<V, K>(c, src, p);
    if constexpr (S::alphaSkip) {
        // Sprites are mostly runs of clear or opaque pixels: whole steps of them are cheap.
        if (V::AllSet(f.skip)) return;
        if constexpr (K.mode == DrawMode::None) {
            if (V::AllSet(f.opaque)) {
                V::Store(dst, f.s);
                return;
            }
        }
    }
    const typename V::Vec d = V::Load(dst);
    typename V::Vec r;
    if constexpr (S::wide) {
        r = Apply32<V, K>(c, d, f);
    } else {
        r = Apply16<V, K>(c, d, f, valid);
    }
    if constexpr ((S::keyed || S::alphaSkip) && !S::paired && !S::skipsItself)
        r = V::Select(f.skip, d, r);
    V::Store(dst, r);
}

// ---------------------------------------------------------------------------------------------
// One row, and the whole rectangle

template <class V, DrawKey K>
inline void Row(const RowConstants<V>& c, uint8_t* dst, const uint8_t* src, int32_t count,
                const DrawRowParams& p) {
    using S = RowShape<K>;
    constexpr int32_t N = V::kBytes / S::dstBytes;
    int32_t left = count;
    for (; left >= N; left -= N) {
        Step<V, K>(c, dst, src, p, N);
        dst += N * S::dstBytes;
        src += N * S::srcBytes;
    }
    if (left > 0) {
        alignas(32) uint8_t dstTail[N * S::dstBytes] = {};
        alignas(32) uint8_t srcTail[N * S::srcBytes] = {};
        std::memcpy(dstTail, dst, static_cast<size_t>(left) * S::dstBytes);
        std::memcpy(srcTail, src, static_cast<size_t>(left) * S::srcBytes);
        Step<V, K>(c, dstTail, srcTail, p, left);
        std::memcpy(dst, dstTail, static_cast<size_t>(left) * S::dstBytes);
    }
}

// One call per blit: the constants are set up once, and small sprites pay no call per row.
template <class V, DrawKey K>
void VectorBlit(const BlitRect& r, const DrawRowParams& p) {
    using S = RowShape<K>;
    if (r.width <= 0 || r.height <= 0) return;
    if constexpr (S::rowCopy && S::srcBytes == S::dstBytes) {
        CopyBlitRect(r, S::dstBytes);
        return;
    }
    if constexpr (S::keyed) {
        // A key wider than the raw value never matches.
        if (p.colourKey > S::maxRaw) {
            VectorBlit<V, WithoutKey<K>()>(r, p);
            return;
        }
    }
    const RowConstants<V> c = MakeConstants<V, K>(p);
    uint8_t* dst = r.dst;
    const uint8_t* src = r.src;
    for (int32_t y = 0; y < r.height; ++y) {
        Row<V, K>(c, dst, src, r.width, p);
        dst += r.dstPitch;
        src += r.srcPitch;
    }
}

// The forms of every key in the list, in its order; null where V::Pays says the scalar loop
// is as fast.
template <class V, const auto& Keys, size_t... I>
constexpr std::array<BlitRectFn, sizeof...(I)> MakeRowSet(std::index_sequence<I...>) {
    return {(V::Pays(Keys[I]) ? &VectorBlit<V, Keys[I]> : nullptr)...};
}

}  // namespace
