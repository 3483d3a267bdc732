// draw_rules_test.cpp: the drawing rules that are easy to get subtly wrong, with results worked
// out by hand. Each rule runs on the engine and on the slow reference, so a wrong reading shows
// up on whichever side holds it. The lookup tables and packed forms are checked on their own.
#include "vaskel.h"

#include "draw_reference.h"
#include "draw_test_images.h"
#include "software/blend_math.h"
#include "software/blend_tables.h"
#include "software/memimg.h"
#include "software/software_draw.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One implementation of the family.
struct Family {
    const char* name;
    void (*blit)(const SoftwareDrawState&, MEMIMG*, const MEMIMG*, int32_t, int32_t, int32_t,
                 const MEMIMG*);
    void (*scaled)(const SoftwareDrawState&, MEMIMG*, const MEMIMG*, const RECT*, int32_t,
                   const MEMIMG*);
    void (*triangle)(const SoftwareDrawState&, MEMIMG*, const MEMIMG*, const TexturedVertex*,
                     int32_t, const MEMIMG*);
    void (*fill)(const SoftwareDrawState&, MEMIMG*, const RECT*, uint32_t);
};

const Family kEngine{"Engine", BlitImageWith, BlitImageScaledWith, DrawTexturedTriangleWith,
                     FillImageRectWith};
const Family kReference{"Reference", ReferenceBlitImage, ReferenceBlitImageScaled,
                        ReferenceDrawTexturedTriangle, ReferenceFillImageRect};

enum class Member { Blit, Scaled, Triangle, Fill };

// Offset of the first byte where a and b differ, or -1.
int64_t FirstDifferentByte(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<int64_t>(i);
    return -1;
}

enum class Src { Direct, Palette, Alpha };

constexpr uint32_t W = DRAW_BRIGHT_WHITE;
constexpr int32_t K0 = MEMIMG_KIND_RGB565;
constexpr int32_t K1 = MEMIMG_KIND_XRGB8888;
constexpr int32_t NO_GRAPH = -1;

// One source pixel drawn onto one destination pixel.
struct OnePixelCase {
    const char* name;
    Member member;
    int32_t kind;
    Src source;
    int32_t mode, param;
    uint32_t bright;
    int32_t trans;
    bool keyed;  // the source pixel equals the colour key
    int32_t T;   // threshold of the blend graph byte, or NO_GRAPH
    uint32_t src, dst, expected;
};

// A 1x1 image pair; the scaled blit uses an exact-size mirrored rectangle (never the unscaled
// fallback), the triangle one whose first pixel maps to the source pixel, the fill the colour.
uint32_t DrawOnePixel(const Family& f, const OnePixelCase& c) {
    auto dst = MakeTestImage(c.kind, 1, 1);
    dst->SetPixel(0, 0, c.dst);
    auto src = MakeTestImage(c.kind, 1, 1, c.source == Src::Palette, c.source == Src::Alpha);
    if (c.source == Src::Palette) {
        std::memcpy(src->img.paletteStore, &c.src, c.kind == K1 ? 4 : 2);
        src->img.paletteUsed = 1;
        src->SetPixel(0, 0, 0);
        src->img.colourKey = c.keyed ? 0 : 1;
    } else {
        src->SetPixel(0, 0, c.src);
        src->img.colourKey = c.keyed ? src->Pixel(0, 0) : src->Pixel(0, 0) ^ 1;
    }
    auto graph = MakeTestImage(MEMIMG_KIND_MASK8, 1, 1);
    graph->SetPixel(0, 0, 7);
    uint8_t table[256] = {};
    table[7] = static_cast<uint8_t>(c.T < 0 ? 0 : c.T);
    const MEMIMG* bg = c.T == NO_GRAPH ? nullptr : &graph->img;
    const SoftwareDrawState state{{0, 0, 1, 1}, c.mode, c.param, c.bright, table};
    const RECT mirrored{1, 0, 0, 1};
    const TexturedVertex tri[3] = {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 0, 1}};
    switch (c.member) {
        case Member::Blit:
            f.blit(state, &dst->img, &src->img, 0, 0, c.trans, bg);
            break;
        case Member::Scaled:
            f.scaled(state, &dst->img, &src->img, &mirrored, c.trans, bg);
            break;
        case Member::Triangle:
            f.triangle(state, &dst->img, &src->img, tri, c.trans, bg);
            break;
        case Member::Fill:
            f.fill(state, &dst->img, nullptr, c.src);
            break;
    }
    return dst->Pixel(0, 0);
}

constexpr Member Bl = Member::Blit, Sc = Member::Scaled, Tr = Member::Triangle, Fi = Member::Fill;
constexpr Src Di = Src::Direct, Pa = Src::Palette, Al = Src::Alpha;

const OnePixelCase kOnePixelCases[] = {
    // Alpha blend at 128 of 1 onto 1: the half blend rounds both halves down.
    {"half blend", Bl, K1, Di, BLEND_ALPHA, 128, W, 0, false, NO_GRAPH, 0x00010101, 0xAA010101,
     0x00000000},
    {"no half blend scaled", Sc, K1, Di, BLEND_ALPHA, 128, W, 0, false, NO_GRAPH, 0x00010101,
     0xAA010101, 0xAA010101},
    {"no half blend triangle", Tr, K1, Di, BLEND_ALPHA, 128, W, 0, false, NO_GRAPH, 0x00010101,
     0xAA010101, 0xAA010101},
    {"no half blend fill", Fi, K1, Di, BLEND_ALPHA, 128, W, 0, false, NO_GRAPH, 0x00010101,
     0xAA010101, 0xAA010101},
    {"half blend palette", Bl, K1, Pa, BLEND_ALPHA, 128, W, 1, false, NO_GRAPH, 0x00FF0302,
     0x55030302, 0x00800202},
    // Blue 0xC8 added to 0x64 saturates; the unscaled packed add carries into green's low bit.
    {"saturating add", Bl, K1, Di, BLEND_ADD, 255, W, 0, false, NO_GRAPH, 0x220000C8, 0x11000064,
     0x330000FF},
    {"packed add scaled", Sc, K1, Di, BLEND_ADD, 255, W, 0, false, NO_GRAPH, 0x220000C8, 0x11000064,
     0x000001FF},
    {"packed add triangle", Tr, K1, Di, BLEND_ADD, 255, W, 0, false, NO_GRAPH, 0x220000C8,
     0x11000064, 0x000001FF},
    {"packed add fill", Fi, K1, Di, BLEND_ADD, 255, W, 0, false, NO_GRAPH, 0x220000C8, 0x11000064,
     0x000001FF},
    // The unscaled packed add drops the low bits of green and red; a scaled one keeps them.
    {"unscaled add drops low bits", Sc, K1, Di, BLEND_ADD, 255, W, 0, false, NO_GRAPH, 0x00000000,
     0x00010100, 0x00000000},
    {"scaled add keeps low bits", Sc, K1, Di, BLEND_ADD, 254, W, 0, false, NO_GRAPH, 0x00000000,
     0x00010100, 0x00010100},
    {"add with alpha weight", Tr, K1, Al, BLEND_ADD, 255, W, 0, false, NO_GRAPH, 0x80FF0000,
     0x00000000, 0x007F0000},
    // Saturating subtract on all four bytes in the unscaled blits; the packed form zeroes byte 3.
    {"saturating sub", Bl, K1, Di, BLEND_SUB, 255, W, 0, false, NO_GRAPH, 0x10103020, 0xF0402010,
     0xE0300000},
    {"saturating sub scaled", Sc, K1, Di, BLEND_SUB, 255, W, 0, false, NO_GRAPH, 0x10103020,
     0xF0402010, 0xE0300000},
    {"packed sub triangle", Tr, K1, Di, BLEND_SUB, 255, W, 0, false, NO_GRAPH, 0x10103020,
     0xF0402010, 0x00300000},
    {"packed sub fill", Fi, K1, Di, BLEND_SUB, 255, W, 0, false, NO_GRAPH, 0x10103020, 0xF0402010,
     0x00300000},
    {"packed sub tinted", Bl, K1, Di, BLEND_SUB, 255, 0xFFFFFE, 0, false, NO_GRAPH, 0x10103020,
     0xF0402010, 0x00300000},
    // Multiply with an alpha source: a = 0 is a weight of 0, not a skip.
    {"mul a=0 blit", Bl, K1, Al, BLEND_MUL, 0, W, 1, false, NO_GRAPH, 0x00FFFFFF, 0x7F123456,
     0x7F000000},
    {"mul a=0 scaled", Sc, K1, Al, BLEND_MUL, 0, W, 1, false, NO_GRAPH, 0x00FFFFFF, 0x7F123456,
     0x7F000000},
    {"mul a=0 triangle", Tr, K1, Al, BLEND_MUL, 0, W, 1, false, NO_GRAPH, 0x00FFFFFF, 0x7F123456,
     0x7F000000},
    {"mul a=0 kind 0", Bl, K0, Al, BLEND_MUL, 0, W, 1, false, NO_GRAPH, 0x0000FFFF, 0xFFFF, 0x0000},
    {"mul", Bl, K1, Di, BLEND_MUL, 77, W, 0, false, NO_GRAPH, 0x00804020, 0x55FF8040, 0x557F2008},
    {"mul kind 0", Sc, K0, Di, BLEND_MUL, 77, W, 0, false, NO_GRAPH, 0x8410, 0xFFFF, 0x7BEF},
    // Plain drawing copies the whole word, fourth byte included, unless it is tinted or weighted.
    {"copy direct", Bl, K1, Di, BLEND_NONE, 0, W, 0, false, NO_GRAPH, 0xAB123456, 0x00000000,
     0xAB123456},
    {"copy palette", Sc, K1, Pa, BLEND_NONE, 0, W, 0, false, NO_GRAPH, 0xCD654321, 0x00000000,
     0xCD654321},
    {"copy alpha source", Tr, K1, Al, BLEND_NONE, 0, W, 0, false, NO_GRAPH, 0x10203040, 0x00000000,
     0x10203040},
    {"alpha 255 is a copy", Bl, K1, Al, BLEND_ALPHA, 255, W, 0, false, NO_GRAPH, 0x10203040,
     0x00000000, 0x10203040},
    {"tinted copy", Bl, K1, Di, BLEND_NONE, 0, 0x80FF40, 0, false, NO_GRAPH, 0xAB102030, 0xCD000000,
     0xCD08200C},
    {"alpha weight", Bl, K1, Al, BLEND_NONE, 0, W, 1, false, NO_GRAPH, 0x80FF0000, 0x5A000000,
     0x5A7F0000},
    {"alpha 0 skipped", Sc, K1, Al, BLEND_NONE, 0, W, 1, false, NO_GRAPH, 0x00FFFFFF, 0x12345678,
     0x12345678},
    {"alpha 0 skipped in add", Tr, K1, Al, BLEND_ADD, 200, W, 1, false, NO_GRAPH, 0x00FFFFFF,
     0x12345678, 0x12345678},
    // Without trans an alpha blend weights by a even at 255; with trans 255 is opaque.
    {"alpha 255 weighted", Bl, K1, Al, BLEND_ALPHA, 200, W, 0, false, NO_GRAPH, 0xFFFF0000,
     0x00000000, 0x00C60000},
    {"alpha 255 opaque", Bl, K1, Al, BLEND_ALPHA, 200, W, 1, false, NO_GRAPH, 0xFFFF0000,
     0x00000000, 0x00C70000},
    // RGB565 alpha blends: Blend6 in the unscaled blit, BlendDiff elsewhere.
    {"blend6", Bl, K0, Di, BLEND_ALPHA, 100, W, 0, false, NO_GRAPH, 0xFFFF, 0x0000, 0x632C},
    {"blend6 palette", Bl, K0, Pa, BLEND_ALPHA, 100, W, 0, false, NO_GRAPH, 0xFFFF, 0x0000, 0x632C},
    {"blenddiff scaled", Sc, K0, Di, BLEND_ALPHA, 100, W, 0, false, NO_GRAPH, 0xFFFF, 0x0000,
     0x630C},
    {"blenddiff triangle", Tr, K0, Di, BLEND_ALPHA, 100, W, 0, false, NO_GRAPH, 0xFFFF, 0x0000,
     0x630C},
    {"blenddiff fill", Fi, K0, Di, BLEND_ALPHA, 100, W, 0, false, NO_GRAPH, 0xFFFF, 0x0000, 0x630C},
    {"blenddiff opaque alpha pixel", Bl, K0, Al, BLEND_ALPHA, 100, W, 1, false, NO_GRAPH,
     0xFFFFFFFF, 0x0000, 0x630C},
    {"blenddiff tinted", Bl, K0, Di, BLEND_ALPHA, 100, 0xFFFFFE, 0, false, NO_GRAPH, 0xFFFF, 0x0000,
     0x630B},
    {"half blend kind 0", Bl, K0, Di, BLEND_ALPHA, 128, W, 0, false, NO_GRAPH, 0x0000, 0xFFFF,
     0x7BEF},
    {"no half blend kind 0 scaled", Sc, K0, Di, BLEND_ALPHA, 128, W, 0, false, NO_GRAPH, 0x0000,
     0xFFFF, 0x8410},
    {"sub kind 0", Bl, K0, Di, BLEND_SUB, 255, W, 0, false, NO_GRAPH, 0x2104, 0x8410, 0x6B0C},
    {"sub kind 0 fill", Fi, K0, Di, BLEND_SUB, 255, W, 0, false, NO_GRAPH, 0x2104, 0x8410, 0x6B0C},
    // White - (1, 1, 1): the colour's low green and red bits must not eat the guard bits
    // (unmasked they gave 0xF000, green and blue wiped).
    {"sub kind 0 fill small colour", Fi, K0, Di, BLEND_SUB, 255, W, 0, false, NO_GRAPH, 0x0821,
     0xFFFF, 0xFFDE},
    // The blend graph's T is a weight, 255 included.
    {"graph 128", Bl, K1, Di, BLEND_NONE, 0, W, 0, false, 128, 0x00FF0000, 0x33000000, 0x337F0000},
    {"graph 0", Sc, K1, Di, BLEND_NONE, 0, W, 0, false, 0, 0x00FF0000, 0x33000000, 0x33000000},
    {"graph 255", Tr, K1, Di, BLEND_NONE, 0, W, 0, false, 255, 0x00FF0000, 0x33000000, 0x33FE0000},
    // The colour key is tested on the raw value, before the tint.
    {"key skips", Bl, K1, Di, BLEND_NONE, 0, 0x808080, 1, true, NO_GRAPH, 0x00123456, 0x01020304,
     0x01020304},
    {"key needs trans", Bl, K1, Di, BLEND_NONE, 0, W, 0, true, NO_GRAPH, 0x00123456, 0x01020304,
     0x00123456},
    {"palette key", Sc, K0, Pa, BLEND_NONE, 0, W, 1, true, NO_GRAPH, 0x1234, 0x4321, 0x4321},
    {"alpha source ignores key", Bl, K1, Al, BLEND_NONE, 0, W, 1, true, NO_GRAPH, 0xFF123456,
     0x01020304, 0xFF123456},
};

class DrawRulesTest : public ::testing::TestWithParam<const Family*> {};

TEST_P(DrawRulesTest, OnePixelResultsWorkedByHand) {
    const Family& f = *GetParam();
    for (const OnePixelCase& c : kOnePixelCases) {
        const uint32_t got = DrawOnePixel(f, c);
        EXPECT_EQ(got, c.expected) << f.name << ": " << c.name << " (got 0x" << std::hex << got
                                   << ", expected 0x" << c.expected << ")";
    }
}

// A palette index past paletteUsed reads 0 however the rest of the palette store is filled.
TEST_P(DrawRulesTest, PaletteIndexPastUsedEntriesReadsZero) {
    const Family& f = *GetParam();
    for (int32_t kind : {K0, K1}) {
        auto dst = MakeTestImage(kind, 2, 1);
        dst->SetPixel(0, 0, 0x12345678 & (kind == K1 ? 0xFFFFFFFFu : 0xFFFFu));
        dst->SetPixel(1, 0, 0x12345678 & (kind == K1 ? 0xFFFFFFFFu : 0xFFFFu));
        auto src = MakeTestImage(kind, 2, 1, 1, 0);
        std::memset(src->img.paletteStore, 0xEE, sizeof(src->img.paletteStore));
        src->img.paletteUsed = 1;
        src->SetPixel(0, 0, 0);
        src->SetPixel(1, 0, 5);
        src->img.colourKey = 9;
        const SoftwareDrawState state{{0, 0, 2, 1}, BLEND_NONE, 0, W, nullptr};
        f.blit(state, &dst->img, &src->img, 0, 0, 0, nullptr);
        const uint32_t entry = kind == K1 ? 0xEEEEEEEEu : 0xEEEEu;
        EXPECT_EQ(dst->Pixel(0, 0), entry) << f.name << " kind " << kind;
        EXPECT_EQ(dst->Pixel(1, 0), 0u) << f.name << " kind " << kind;
    }
}

// RGB565 unscaled add: BlitImage pairs pixels from the start of the clipped row, and the pair
// form drops the upper pixel's lowest blue bit; single pixels and the other members keep it.
TEST_P(DrawRulesTest, Rgb565UnscaledAddPairsOnlyInBlitImage) {
    const Family& f = *GetParam();
    struct Case {
        const char* name;
        Member member;
        int32_t srcWidth, x;
        int32_t keyedColumn;  // -1: none
        int32_t trans;
        uint32_t expected[3];
    };
    const Case cases[] = {
        {"pair then single", Bl, 3, 0, -1, 0, {0x0001, 0x0000, 0x0001}},
        {"pairs start at the clipped edge", Bl, 4, -1, -1, 0, {0x0001, 0x0000, 0x0001}},
        {"keyed partner", Bl, 3, 0, 1, 1, {0x0001, 0x0001, 0x0001}},
        {"keyed but trans off", Bl, 3, 0, 1, 0, {0x0001, 0x5554, 0x0001}},
        {"scaled has no pairs", Sc, 3, 0, -1, 0, {0x0001, 0x0001, 0x0001}},
    };
    for (const Case& c : cases) {
        auto dst = MakeTestImage(K0, 3, 1);
        for (int32_t x = 0; x < 3; ++x) dst->SetPixel(x, 0, 0x0001);
        auto src = MakeTestImage(K0, c.srcWidth, 1);
        for (int32_t x = 0; x < c.srcWidth; ++x) src->SetPixel(x, 0, 0x0000);
        src->img.colourKey = 0x5555;
        if (c.keyedColumn >= 0) src->SetPixel(c.keyedColumn, 0, 0x5555);
        const SoftwareDrawState state{{0, 0, 3, 1}, BLEND_ADD, 255, W, nullptr};
        if (c.member == Bl) {
            f.blit(state, &dst->img, &src->img, c.x, 0, c.trans, nullptr);
        } else {
            const RECT mirrored{3, 0, 0, 1};
            f.scaled(state, &dst->img, &src->img, &mirrored, c.trans, nullptr);
        }
        for (int32_t x = 0; x < 3; ++x) {
            const uint32_t want = c.keyedColumn == x && c.trans ? 0x0001u : c.expected[x];
            EXPECT_EQ(dst->Pixel(x, 0), want) << f.name << ": " << c.name << ", pixel " << x;
        }
    }
}

// The unscaled RGB565 add pairs drawn pixels whatever the bright colour: the tint scales each
// source pixel first, then the pair is added as one word (the lower pixel's red carry lands in
// the upper pixel's lowest blue bit, and the upper pixel's own lowest blue bit is dropped).
TEST_P(DrawRulesTest, Rgb565UnscaledAddPairsTintedPixels) {
    const Family& f = *GetParam();
    struct Case {
        const char* name;
        uint32_t bright;
        uint32_t src[2], dst[2], expected[2];
    };
    const Case cases[] = {
        // Red 31 x 0xFE / 255 = 30; 30 + 31 carries into the upper pixel.
        {"red carry into the upper pixel",
         0xFEFFFF,
         {0xF800, 0x0000},
         {0xF800, 0x0000},
         {0xF800, 0x0001}},
        // White at half bright is (15, 31, 15) = 0x7BEF; onto (16, 32, 16) no channel carries,
        // and the upper pixel loses its lowest blue bit (untinted, both would saturate).
        {"half bright drops the upper blue bit",
         0x808080,
         {0xFFFF, 0xFFFF},
         {0x8410, 0x8410},
         {0xF7DF, 0xF7DE}},
    };
    for (const Case& c : cases) {
        for (Src source : {Src::Direct, Src::Palette}) {
            for (int32_t trans : {0, 1}) {
                auto dst = MakeTestImage(K0, 2, 1);
                auto src = MakeTestImage(K0, 2, 1, source == Src::Palette, false);
                for (int32_t x = 0; x < 2; ++x) {
                    dst->SetPixel(x, 0, c.dst[x]);
                    if (source == Src::Palette) {
                        std::memcpy(src->img.paletteStore + 2 * x, &c.src[x], 2);
                        src->SetPixel(x, 0, static_cast<uint32_t>(x));
                    } else {
                        src->SetPixel(x, 0, c.src[x]);
                    }
                }
                src->img.paletteUsed = source == Src::Palette ? 2 : 0;
                src->img.colourKey = source == Src::Palette ? 5 : 0x1234;  // never drawn here
                const SoftwareDrawState state{{0, 0, 2, 1}, BLEND_ADD, 255, c.bright, nullptr};
                f.blit(state, &dst->img, &src->img, 0, 0, trans, nullptr);
                for (int32_t x = 0; x < 2; ++x) {
                    EXPECT_EQ(dst->Pixel(x, 0), c.expected[x])
                        << f.name << ": " << c.name << (source == Src::Palette ? ", palette" : "")
                        << ", trans " << trans << ", pixel " << x;
                }
            }
        }
    }
}

// A mirrored rectangle of exactly the source size is a scaled draw: mirrored, and with the
// scaled rules (no half blend).
TEST_P(DrawRulesTest, MirroredExactSizeScaledBlitIsMirrored) {
    const Family& f = *GetParam();
    for (int32_t kind : {K0, K1}) {
        auto src = MakeTestImage(kind, 5, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) src->SetPixel(x, y, 0x0101u * (y * 5 + x + 1));
        struct Case {
            RECT rect;
            bool mirrorX, mirrorY;
        };
        const Case cases[] = {
            {{5, 0, 0, 3}, true, false}, {{0, 3, 5, 0}, false, true}, {{5, 3, 0, 0}, true, true}};
        for (const Case& c : cases) {
            auto dst = MakeTestImage(kind, 5, 3);
            const SoftwareDrawState state{{0, 0, 5, 3}, BLEND_NONE, 0, W, nullptr};
            f.scaled(state, &dst->img, &src->img, &c.rect, 0, nullptr);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 5; ++x)
                    EXPECT_EQ(dst->Pixel(x, y),
                              src->Pixel(c.mirrorX ? 4 - x : x, c.mirrorY ? 2 - y : y))
                        << f.name << " kind " << kind << " at " << x << ", " << y;
        }
    }
    auto src = MakeTestImage(K1, 2, 1);
    src->SetPixel(0, 0, 0x00010101);
    src->SetPixel(1, 0, 0x00010101);
    auto dst = MakeTestImage(K1, 2, 1);
    dst->SetPixel(0, 0, 0x00010101);
    dst->SetPixel(1, 0, 0x00010101);
    const SoftwareDrawState state{{0, 0, 2, 1}, BLEND_ALPHA, 128, W, nullptr};
    const RECT mirrored{2, 0, 0, 1};
    f.scaled(state, &dst->img, &src->img, &mirrored, 0, nullptr);
    EXPECT_EQ(dst->Pixel(0, 0), 0x00010101u) << f.name;
    EXPECT_EQ(dst->Pixel(1, 0), 0x00010101u) << f.name;
}

// Alpha blending at 255 is exactly a plain draw, for every member and source form.
TEST_P(DrawRulesTest, AlphaAtFullParameterEqualsNone) {
    const Family& f = *GetParam();
    TestRandom rng(255);
    for (int32_t kind : {K0, K1})
        for (int32_t form = 0; form < 3; ++form)
            for (int32_t variant = 0; variant < 4; ++variant) {
                const bool useGraph = variant & 1;
                const uint32_t bright = variant & 2 ? 0x40A0FF : W;
                auto src = MakeRandomSource(kind, 9, 7, form == 1, form == 2, rng);
                auto graph = MakeRandomGraph(9, 7, rng);
                uint8_t table[256];
                MakeRandomThresholdTable(table, rng);
                auto first = MakeTestImage(kind, 23, 17);
                FillRandomBytes(first.get(), rng);
                auto second = MakeTestImage(kind, 23, 17);
                second->memory = first->memory;
                second->img.pixels = second->memory.data();
                const std::vector<uint8_t> before = first->memory;
                const MEMIMG* bg = useGraph ? &graph->img : nullptr;
                const RECT rect{20, 1, 3, 15};
                const TexturedVertex tri[3] = {{1, 1, 0, 0}, {21, 4, 9, 0}, {5, 16, 0, 7}};
                for (int32_t trans = 0; trans < 2; ++trans)
                    for (int32_t m = 0; m < 3; ++m) {
                        first->memory = before;
                        second->memory = before;
                        first->img.pixels = first->memory.data();
                        second->img.pixels = second->memory.data();
                        const SoftwareDrawState none{{0, 0, 23, 17}, BLEND_NONE, 0, bright, table};
                        const SoftwareDrawState alpha{
                            {0, 0, 23, 17}, BLEND_ALPHA, 255, bright, table};
                        for (auto* pair : {&none, &alpha}) {
                            TestImage* target = pair == &none ? first.get() : second.get();
                            switch (m) {
                                case 0:
                                    f.blit(*pair, &target->img, &src->img, 3, 2, trans, bg);
                                    break;
                                case 1:
                                    f.scaled(*pair, &target->img, &src->img, &rect, trans, bg);
                                    break;
                                case 2:
                                    f.triangle(*pair, &target->img, &src->img, tri, trans, bg);
                                    break;
                            }
                        }
                        EXPECT_EQ(FirstDifferentByte(first->memory, second->memory), -1)
                            << f.name << " kind " << kind << " form " << form << " member " << m
                            << " graph " << useGraph << " bright " << bright << " trans " << trans;
                        EXPECT_NE(FirstDifferentByte(first->memory, before), -1)
                            << f.name << ": nothing was drawn";
                    }
            }
}

TEST_P(DrawRulesTest, FillAlphaAtFullParameterEqualsNone) {
    const Family& f = *GetParam();
    for (int32_t kind : {K0, K1})
        for (uint32_t bright : {W, 0x40A0FFu}) {
            auto first = MakeTestImage(kind, 7, 5);
            TestRandom rng(7);
            FillRandomBytes(first.get(), rng);
            auto second = MakeTestImage(kind, 7, 5);
            second->memory = first->memory;
            second->img.pixels = second->memory.data();
            const uint32_t colour = kind == K1 ? 0xA1B2C3D4u : 0xB2C3u;
            const RECT rect{1, 1, 6, 4};
            f.fill({{0, 0, 7, 5}, BLEND_NONE, 0, bright, nullptr}, &first->img, &rect, colour);
            f.fill({{0, 0, 7, 5}, BLEND_ALPHA, 255, bright, nullptr}, &second->img, &rect, colour);
            EXPECT_EQ(FirstDifferentByte(first->memory, second->memory), -1)
                << f.name << " kind " << kind;
            if (bright == W) {
                EXPECT_EQ(second->Pixel(5, 3), colour) << f.name << " kind " << kind;
            }
        }
}

// Settings and images that must leave the destination exactly as it was.
TEST_P(DrawRulesTest, NothingIsDrawn) {
    const Family& f = *GetParam();
    struct Case {
        const char* name;
        Member member;
        int32_t mode, param;
        int32_t srcKind, dstPalette, dstAlpha;
        int32_t graphKind, graphW, graphH;  // graphKind -1: none
        TexturedVertex tri[3];
        RECT rect;
    };
    const TexturedVertex kTri[3] = {{0, 0, 0, 0}, {9, 1, 4, 0}, {2, 7, 0, 3}};
    const RECT kRect{1, 1, 9, 7};
    std::vector<Case> cases;
    auto add = [&](const char* name, Member member, int32_t mode, int32_t param) {
        Case c{name, member, mode, param, K1, 0, 0, -1, 0, 0, {}, kRect};
        std::memcpy(c.tri, kTri, sizeof(kTri));
        cases.push_back(c);
        return &cases.back();
    };
    for (Member m : {Bl, Sc, Tr, Fi}) {
        add("alpha at 0", m, BLEND_ALPHA, 0);
        add("add at 0", m, BLEND_ADD, 0);
        add("sub at 0", m, BLEND_SUB, 0);
        add("mode 5", m, 5, 128);
        add("mode -1", m, -1, 128);
        add("palette destination", m, BLEND_NONE, 0)->dstPalette = 1;
        add("alpha destination", m, BLEND_NONE, 0)->dstAlpha = 1;
        if (m == Fi) continue;
        add("source of the other kind", m, BLEND_NONE, 0)->srcKind = K0;
        add("mask source", m, BLEND_NONE, 0)->srcKind = MEMIMG_KIND_MASK8;
        Case* c = add("blend graph narrower than the source", m, BLEND_NONE, 0);
        c->graphKind = MEMIMG_KIND_MASK8, c->graphW = 4, c->graphH = 3;
        c = add("blend graph shorter than the source", m, BLEND_NONE, 0);
        c->graphKind = MEMIMG_KIND_MASK8, c->graphW = 5, c->graphH = 2;
        c = add("blend graph not a mask", m, BLEND_NONE, 0);
        c->graphKind = K1, c->graphW = 5, c->graphH = 3;
    }
    Case* c = add("collinear triangle", Tr, BLEND_NONE, 0);
    c->tri[0] = {0, 0, 0, 0}, c->tri[1] = {5, 5, 4, 2}, c->tri[2] = {10, 10, 4, 0};
    c = add("collinear triangle, steep", Tr, BLEND_NONE, 0);
    c->tri[0] = {3, 0, 0, 0}, c->tri[1] = {4, 6, 4, 2}, c->tri[2] = {5, 12, 4, 0};
    c = add("triangle of zero height", Tr, BLEND_NONE, 0);
    c->tri[0] = {0, 4, 0, 0}, c->tri[1] = {7, 4, 4, 2}, c->tri[2] = {3, 4, 4, 0};
    c = add("triangle of one point", Tr, BLEND_NONE, 0);
    c->tri[0] = c->tri[1] = c->tri[2] = {4, 4, 1, 1};
    add("empty scaled rectangle", Sc, BLEND_NONE, 0)->rect = {3, 2, 3, 6};
    add("flat scaled rectangle", Sc, BLEND_NONE, 0)->rect = {3, 2, 8, 2};
    add("empty fill", Fi, BLEND_NONE, 0)->rect = {3, 2, 8, 2};

    TestRandom rng(11);
    for (const Case& cs : cases) {
        auto dst = MakeTestImage(K1, 10, 8, cs.dstPalette, cs.dstAlpha);
        FillRandomBytes(dst.get(), rng);
        const std::vector<uint8_t> before = dst->memory;
        auto src = MakeTestImage(cs.srcKind, 5, 3);
        FillRandomBytes(src.get(), rng);
        src->img.colourKey = 0;
        std::unique_ptr<TestImage> graph;
        if (cs.graphKind >= 0) {
            graph = MakeTestImage(cs.graphKind, cs.graphW, cs.graphH);
            FillRandomBytes(graph.get(), rng);
        }
        uint8_t table[256];
        std::memset(table, 200, sizeof(table));
        const SoftwareDrawState state{{0, 0, 10, 8}, cs.mode, cs.param, W, table};
        const MEMIMG* bg = graph ? &graph->img : nullptr;
        switch (cs.member) {
            case Member::Blit:
                f.blit(state, &dst->img, &src->img, 2, 2, 0, bg);
                break;
            case Member::Scaled:
                f.scaled(state, &dst->img, &src->img, &cs.rect, 0, bg);
                break;
            case Member::Triangle:
                f.triangle(state, &dst->img, &src->img, cs.tri, 0, bg);
                break;
            case Member::Fill:
                f.fill(state, &dst->img, &cs.rect, 0x00FFFFFF);
                break;
        }
        EXPECT_EQ(FirstDifferentByte(dst->memory, before), -1)
            << f.name << ": " << cs.name << ", member " << static_cast<int32_t>(cs.member);
    }
}

// The same call with a valid graph does draw, so the refusals above are not an accident of the
// images used.
TEST_P(DrawRulesTest, BlendGraphLargerThanTheSourceIsUsed) {
    const Family& f = *GetParam();
    auto dst = MakeTestImage(K1, 10, 8);
    auto src = MakeTestImage(K1, 5, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) src->SetPixel(x, y, 0x00FF0000);
    auto graph = MakeTestImage(MEMIMG_KIND_MASK8, 7, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 7; ++x) graph->SetPixel(x, y, static_cast<uint32_t>(x));
    uint8_t table[256] = {};
    for (int32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i * 64);
    const SoftwareDrawState state{{0, 0, 10, 8}, BLEND_NONE, 0, W, table};
    f.blit(state, &dst->img, &src->img, 2, 2, 0, &graph->img);
    for (int32_t x = 0; x < 5; ++x) {
        const int32_t red = (255 * ((x * 64) & 0xFF)) >> 8;  // T = table[graph byte x]
        EXPECT_EQ(dst->Pixel(2 + x, 3), static_cast<uint32_t>(red) << 16) << f.name << " x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Both, DrawRulesTest, ::testing::Values(&kEngine, &kReference),
                         [](const ::testing::TestParamInfo<const Family*>& info) {
                             return std::string(info.param->name);
                         });

// ---------------------------------------------------------------------------------------------
// Lookup tables and packed forms

TEST(BlendTablesTest, EveryEntryEqualsItsFormula) {
    const BlendTables& t = GetBlendTables();
    int32_t wrong = 0;
    for (int32_t p = 0; p < 256; ++p)
        for (int32_t d = -255; d <= 255; ++d) {
            // Truncation toward zero, written with the sign apart.
            const int32_t want = d < 0 ? -((p * -d) / 255) : (p * d) / 255;
            if (t.blendDiff[p][d + 255] != want && wrong++ < 5)
                ADD_FAILURE() << "blendDiff[" << p << "][" << d + 255 << "]";
        }
    for (int32_t k = 0; k < 256; ++k)
        for (int32_t v = 0; v < 256; ++v)
            if (t.scale[k][v] != (k * v) / 255 && wrong++ < 10)
                ADD_FAILURE() << "scale[" << k << "][" << v << "]";
    for (int32_t q = 0; q < 64; ++q)
        for (int32_t r = 0; r < 64; ++r)
            for (int32_t c = 0; c < 64; ++c)
                if (t.blend6[q][r][c] != (q * r + (63 - q) * c) / 63 && wrong++ < 15)
                    ADD_FAILURE() << "blend6[" << q << "][" << r << "][" << c << "]";
    EXPECT_EQ(wrong, 0);
    // A few entries by hand: truncation toward zero for negative differences.
    EXPECT_EQ(t.blendDiff[100][-31 + 255], -12);
    EXPECT_EQ(t.blendDiff[128][-1 + 255], 0);
    EXPECT_EQ(t.blendDiff[255][-255 + 255], -255);
    EXPECT_EQ(t.scale[254][31], 30);
    EXPECT_EQ(t.blend6[25][31][0], 12);
}

// The division-free tint of whole RGB565 pixels equals the per-channel rule for every pixel
// value under every bright value of one channel level, and under mixed bright colours.
TEST(BlendMathTest, WholePixelTintEqualsTheChannelRule) {
    for (uint32_t x = 0; x <= 65025; ++x) ASSERT_EQ(blend::Div255(x), x / 255) << x;
    std::vector<uint32_t> brights;
    for (uint32_t b = 0; b < 256; ++b) brights.push_back(b * 0x010101u);
    for (uint32_t bright : {0xFEFFFFu, 0x00FF80u, 0x8000FFu, 0x123456u}) brights.push_back(bright);
    for (uint32_t bright : brights) {
        for (uint32_t v = 0; v <= 0xFFFF; ++v) {
            const uint32_t want = blend::Join16(blend::Tint(blend::Split16(v), bright));
            ASSERT_EQ(blend::Tint16(v, bright), want) << std::hex << v << " bright " << bright;
        }
    }
}

TEST(BlendMathTest, SaturatingBytesEqualPerByteArithmetic) {
    TestRandom rng(31);
    for (int32_t i = 0; i < 20000; ++i) {
        // Every other pair uses bytes near the saturation edges.
        uint32_t d = rng.Bits32(), s = rng.Bits32();
        if (i & 1) {
            d |= 0x80808080u;
            s &= 0x7F7F7F7Fu;
            s |= (rng.Bits32() & 0x01010101u) * 0x7F;
        }
        uint32_t add = 0, sub = 0;
        for (int32_t b = 0; b < 4; ++b) {
            const int32_t x = static_cast<int32_t>((d >> (8 * b)) & 0xFF);
            const int32_t y = static_cast<int32_t>((s >> (8 * b)) & 0xFF);
            add |= static_cast<uint32_t>(x + y > 255 ? 255 : x + y) << (8 * b);
            sub |= static_cast<uint32_t>(x - y < 0 ? 0 : x - y) << (8 * b);
        }
        ASSERT_EQ(blend::SaturatingAddBytes(d, s), add) << std::hex << d << " + " << s;
        ASSERT_EQ(blend::SaturatingSubBytes(d, s), sub) << std::hex << d << " - " << s;
    }
}

TEST(BlendMathTest, PackedFormsWorkedByHand) {
    // Red 0xFF + 0x01 loses red's low bit without L; blue 0x80 + 0x80 saturates and carries
    // into green's low bit.
    EXPECT_EQ(blend::PackedAdd32(0x00FF0180, 0x00010180, false), 0x00FE01FFu);
    EXPECT_EQ(blend::PackedAdd32(0x00FF0180, 0x00010180, true), 0x00FF01FFu);
    // The carry out of red lands in the fourth byte.
    EXPECT_EQ(blend::PackedAdd32(0x00800000, 0x00800000, false), 0x01FF0000u);
    // Red borrows and becomes 0; green keeps the no-borrow flag of blue in its low bit.
    EXPECT_EQ(blend::PackedSub32(0x7F102030, 0x00201010), 0x00001120u);
    // Upper pixel's red overflows out of bit 31 and still saturates; the lower pixel adds.
    EXPECT_EQ(blend::PackedAdd16Pair(0xF8000841, 0x10000821), 0xF8000042u);
    // The upper pixel's lowest blue bit is dropped.
    EXPECT_EQ(blend::PackedAdd16Pair(0x00010001, 0x00000000), 0x00000001u);
    EXPECT_EQ(blend::PackedAdd16(0x0001, 0x0000, false), 0x0001);
    // (16, 32, 16) - (4, 8, 4): red's low bit is green's no-borrow flag.
    EXPECT_EQ(blend::FillSub16(0x8410, 0x2104), 0x6B0C);
    EXPECT_EQ(blend::FillSub16(0xFFFF, 0x0821), 0xFFDE);
    EXPECT_EQ(blend::PackedSub16(0x8410, 0x2104), 0x6B0C);
    EXPECT_EQ(blend::HalfBlend32(0x00FF0301, 0xAA010303), 0x007F0201u);
    EXPECT_EQ(blend::HalfBlend16(0xFFFF, 0x0000), 0x7BEF);
}

TEST(BlendMathTest, WeightedRulesFloorNegativeDifferences) {
    EXPECT_EQ(blend::WeightedBlend(10, 0, 128, 1), 5);
    EXPECT_EQ(blend::WeightedBlend(10, 9, 1, 1), 9);  // floor(-1/256) = -1
    EXPECT_EQ(blend::WeightedBlend(0, 255, 255 * 255, 2), 253);
    EXPECT_EQ(blend::WeightedScale(255, 200 * 255, 2), 198);
    EXPECT_EQ(blend::WeightedMultiply(63, 32, 1, 0, 6), 31);
    EXPECT_EQ(blend::WeightedMultiply(255, 255, 0, 1, 8), 0);
}

}  // namespace
