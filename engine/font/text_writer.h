// text_writer.h: the text-drawing family: copying one glyph's cache cells into a target's
// pixels. One loop per target pixel size × cell format × keep flag × direction × blending,
// chosen before the loop; the per-value decisions are made once per string into a table.
#pragma once

#include <cstddef>
#include <cstdint>

// Target pixel encodings.
constexpr int32_t TEXT_TARGET_8 = 0;    // palette index
constexpr int32_t TEXT_TARGET_16 = 1;   // 5-6-5
constexpr int32_t TEXT_TARGET_16A = 2;  // 5-6-5 in the low half, alpha in bits 16-23
constexpr int32_t TEXT_TARGET_32 = 3;   // X-8-8-8
constexpr int32_t TEXT_TARGET_32A = 4;  // A-8-8-8

// What every cell value of a string becomes.
struct TextPixelTable {
    uint32_t pixel[256];  // the value stored (in the target's encoding)
    uint32_t argb[256];   // the same as A-8-8-8 (blending onto targets without alpha)
    uint8_t empty[256];   // 1: nothing is drawn here
};

// Colours split into channels (already tinted by the bright colour); index8/edgeIndex8 are the
// raw colour codes palette targets store.
struct TextColours {
    int32_t r, g, b;
    int32_t er, eg, eb;
    uint32_t index8, edgeIndex8;
};

void BuildTextPixelTable(int32_t target, int32_t fontType, const TextColours& c,
                         TextPixelTable* out);

// One glyph region: source pixels (srcX + i, srcY + j) go to dst + i × colStep + j × rowStep.
struct GlyphCopy {
    const uint8_t* cache;
    int32_t cachePitch;
    int32_t srcX, srcY;
    int32_t width, height;
    uint8_t* dst;
    ptrdiff_t dstPitch;  // bytes between target rows
    const TextPixelTable* table;
};

using GlyphWriter = void (*)(const GlyphCopy& copy);
// oneBit: the cache holds one bit per pixel (font type 0). blend: anti-aliased levels mixed into
// a target without alpha.
GlyphWriter ChooseGlyphWriter(int32_t target, int32_t oneBit, int32_t blend, int32_t keep,
                              int32_t vertical);
int32_t TextTargetPixelBytes(int32_t target);
