// blend_math.h: every rounding rule and packed-pixel trick of the software drawing family, as
// constexpr functions. The specialised loops, their vector forms, the slow reference used by the
// tests and the lookup tables all compute through these, so a rule is written exactly once.
//
// Channel values are 8 bits in XRGB8888 (blue byte 0, green byte 1, red byte 2) and 5-6-5 bits
// in RGB565 (red bits 11-15, green 5-10, blue 0-4).
#pragma once

#include <cstdint>

namespace blend {

// ---------------------------------------------------------------------------------------------
// Table entries

// trunc(p x d / 255) for d in -255..255: C++ division truncates toward zero.
constexpr int32_t BlendDiff(int32_t p, int32_t d) { return p * d / 255; }
// floor(k x v / 255) for k, v >= 0.
constexpr int32_t Scale(int32_t k, int32_t v) { return k * v / 255; }
// trunc((q x r + (63 - q) x c) / 63) for q, r, c in 0..63.
constexpr int32_t Blend6(int32_t q, int32_t r, int32_t c) { return (q * r + (63 - q) * c) / 63; }

// Entry i of a blend graph's threshold table for border parameter a and border range b (0-255).
constexpr uint8_t ThresholdEntry(int32_t a, int32_t b, int32_t i) {
    const int32_t r = b + 1;
    const int32_t k = a * (65536 / r + 256) / 256;
    const int32_t t = 256 * i / r + 256 - k;
    return static_cast<uint8_t>(t < 0 ? 0 : (t > 255 ? 255 : t));
}

// ---------------------------------------------------------------------------------------------
// Weighted rules on one channel. `product` is the product of n weights (each 0..255); every
// weight stands for a factor /256, applied once as an arithmetic shift of 8n bits (floor).

// d + floor((s - d) x product / 2^(8n)): blending towards s.
constexpr int32_t WeightedBlend(int32_t d, int32_t s, int64_t product, int32_t n) {
    return d + static_cast<int32_t>((static_cast<int64_t>(s - d) * product) >> (8 * n));
}
// floor(s x product / 2^(8n)): the scaled source of the additive modes.
constexpr int32_t WeightedScale(int32_t s, int64_t product, int32_t n) {
    return static_cast<int32_t>((static_cast<int64_t>(s) * product) >> (8 * n));
}
// floor(d x s x product / 2^(width + 8m)): multiplication of a channel `width` bits wide.
constexpr int32_t WeightedMultiply(int32_t d, int32_t s, int64_t product, int32_t m,
                                   int32_t width) {
    return static_cast<int32_t>((static_cast<int64_t>(d) * s * product) >> (width + 8 * m));
}

// ---------------------------------------------------------------------------------------------
// XRGB8888 packed forms

// Saturating add of the colour bytes. withL keeps the OR of the operands' lowest green and red
// bits (scaled sources); the unscaled form drops them. The fourth byte becomes the carry out of
// red.
constexpr uint32_t PackedAdd32(uint32_t d, uint32_t t, bool withL) {
    const uint32_t x = (d & 0x00FEFEFFu) + (t & 0x00FEFEFFu);
    const uint32_t c = x & 0x01010100u;
    const uint32_t l = withL ? ((d | t) & 0x00010100u) : 0u;
    return (c - (c >> 8)) | x | l;
}
// Saturating subtract of the colour bytes; the fourth byte becomes 0.
constexpr uint32_t PackedSub32(uint32_t d, uint32_t t) {
    const uint32_t x = (d | 0x01010100u) - (t & 0xFEFEFEFFu);
    const uint32_t c = x & 0x01010100u;
    return (c - (c >> 8)) & x;
}
// Exact byte-wise saturation on all four bytes (the vector forms of unscaled add/subtract).
constexpr uint32_t SaturatingAddBytes(uint32_t d, uint32_t s) {
    uint32_t r = 0;
    for (int32_t i = 0; i < 32; i += 8) {
        const uint32_t v = ((d >> i) & 0xFF) + ((s >> i) & 0xFF);
        r |= (v > 0xFF ? 0xFFu : v) << i;
    }
    return r;
}
constexpr uint32_t SaturatingSubBytes(uint32_t d, uint32_t s) {
    uint32_t r = 0;
    for (int32_t i = 0; i < 32; i += 8) {
        const uint32_t a = (d >> i) & 0xFF, b = (s >> i) & 0xFF;
        r |= (a > b ? a - b : 0u) << i;
    }
    return r;
}
// floor(s / 2) + floor(d / 2) per colour byte; the fourth byte becomes 0.
constexpr uint32_t HalfBlend32(uint32_t s, uint32_t d) {
    return ((s >> 1) & 0x007F7F7Fu) + ((d >> 1) & 0x007F7F7Fu);
}

// ---------------------------------------------------------------------------------------------
// RGB565 packed forms (16-bit pixels zero-extended; the low 16 bits are the result)

constexpr uint16_t PackedAdd16(uint32_t d, uint32_t t, bool withL) {
    const uint32_t x = (d & 0xF7DFu) + (t & 0xF7DFu);
    const uint32_t c = x & 0x08210820u;
    const uint32_t l = withL ? ((d | t) & 0x0820u) : 0u;
    return static_cast<uint16_t>((c - (c >> 5)) | x | l);
}
// Two adjacent pixels (first in the low half) added unscaled as one word; the carry out of the
// upper red goes to bit 27 before the subtraction, and the upper blue's lowest bit is dropped.
constexpr uint32_t PackedAdd16Pair(uint32_t dd, uint32_t tt) {
    const uint64_t wide = static_cast<uint64_t>(dd & 0xF7DEF7DFu) + (tt & 0xF7DEF7DFu);
    const uint32_t x = static_cast<uint32_t>(wide);
    const uint32_t carry = static_cast<uint32_t>(wide >> 32);
    const uint32_t c = x & 0x08210820u;
    return (c - ((c >> 5) | (carry << 27))) | x;
}
constexpr uint16_t PackedSub16(uint32_t d, uint32_t t) {
    const uint32_t x = (d | 0x08210820u) - (t & 0xF7DFu);
    const uint32_t c = x & 0x08210820u;
    return static_cast<uint16_t>((c - (c >> 5)) & x);
}
// The subtract of rectangle fills, with the borrow mask and the difference computed apart. The
// colour's lowest green and red bits are cleared first, as in PackedSub16: left in, they eat
// the guard bits and a small colour wipes whole channels (white - (1, 1, 1) gave (30, 0, 0)).
constexpr uint16_t FillSub16(uint32_t d, uint32_t t) {
    t &= 0xF7DFu;
    const uint32_t c = ((d | 0x0820u) - t - 0x07DF0000u) & 0x08210820u;
    const uint32_t x = (d | 0x0820u) - t + 0x08210000u;
    return static_cast<uint16_t>((c - (c >> 5)) & x);
}
constexpr uint16_t HalfBlend16(uint32_t s, uint32_t d) {
    return static_cast<uint16_t>(((s >> 1) & 0x7BEFu) + ((d >> 1) & 0x7BEFu));
}
constexpr uint32_t HalfBlend16Pair(uint32_t ss, uint32_t dd) {
    return ((ss >> 1) & 0x7BEF7BEFu) + ((dd >> 1) & 0x7BEF7BEFu);
}

// ---------------------------------------------------------------------------------------------
// Channels

struct Channels {
    int32_t r, g, b;
};
constexpr Channels Split32(uint32_t p) {
    return {static_cast<int32_t>((p >> 16) & 0xFF), static_cast<int32_t>((p >> 8) & 0xFF),
            static_cast<int32_t>(p & 0xFF)};
}
// The colour bytes of c over the fourth byte of `keep`.
constexpr uint32_t Join32(Channels c, uint32_t keep) {
    return (keep & 0xFF000000u) | (static_cast<uint32_t>(c.r) << 16) |
           (static_cast<uint32_t>(c.g) << 8) | static_cast<uint32_t>(c.b);
}
constexpr Channels Split16(uint32_t p) {
    return {static_cast<int32_t>((p >> 11) & 0x1F), static_cast<int32_t>((p >> 5) & 0x3F),
            static_cast<int32_t>(p & 0x1F)};
}
constexpr uint16_t Join16(Channels c) {
    return static_cast<uint16_t>((c.r << 11) | (c.g << 5) | c.b);
}

// Bright tint: each channel becomes Scale(bright channel, value) (the 5- or 6-bit value in
// RGB565). bright holds blue in byte 0, green in byte 1, red in byte 2.
constexpr Channels Tint(Channels c, uint32_t bright) {
    return {Scale(static_cast<int32_t>((bright >> 16) & 0xFF), c.r),
            Scale(static_cast<int32_t>((bright >> 8) & 0xFF), c.g),
            Scale(static_cast<int32_t>(bright & 0xFF), c.b)};
}

// floor(x / 255) for 0 <= x <= 65025 without a division (the vector forms use the same).
constexpr uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// Tint on a whole RGB565 pixel, in unsigned arithmetic that the compiler vectorises; the same
// result as Join16(Tint(Split16(v), bright)).
constexpr uint32_t Tint16(uint32_t v, uint32_t bright) {
    const uint32_t r = Div255(((v >> 11) & 0x1F) * ((bright >> 16) & 0xFF));
    const uint32_t g = Div255(((v >> 5) & 0x3F) * ((bright >> 8) & 0xFF));
    const uint32_t b = Div255((v & 0x1F) * (bright & 0xFF));
    return r << 11 | g << 5 | b;
}

// The tint of rectangle fills: floor(value x bright channel / 256), unlike the /255 of images.
constexpr Channels TintFill(Channels c, uint32_t bright) {
    return {c.r * static_cast<int32_t>((bright >> 16) & 0xFF) >> 8,
            c.g * static_cast<int32_t>((bright >> 8) & 0xFF) >> 8,
            c.b * static_cast<int32_t>(bright & 0xFF) >> 8};
}

}  // namespace blend
