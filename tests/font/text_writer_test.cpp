// text_writer_test.cpp: the pixel each cell value becomes, per target encoding and font type,
// against the rules written out literally; the keep flag; the two directions.
#include "font/text_writer.h"

#include "font/font_record.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The first six channels are the glyph colour and the edge colour. Red falls from 250 to 20
// between them while blue rises from 10 to 240, so mixing is tried with differences of both signs.
// The closing 7 and 9 are the bytes an 8-bit target gets for cell values 1 and 2.
const TextColours kColours{250, 130, 10, 20, 60, 240, 7, 9};

// The A-8-8-8 pixel the 32-bit table defines, written out as the rule reads; 0 for empty.
uint32_t Expected32(int32_t type, int32_t v, bool* empty) {
    const TextColours& c = kColours;
    auto argb = [](int32_t a, int32_t r, int32_t g, int32_t b) {
        return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r << 16 | g << 8 | b);
    };
    *empty = false;
    switch (type) {
        case 0:
            if (v == 1) return argb(255, c.r, c.g, c.b);
            break;
        case 1:
            if (v == 1) return argb(255, c.r, c.g, c.b);
            if (v == 2) return argb(255, c.er, c.eg, c.eb);
            break;
        case 2:
            // Level 15 gives alpha 240, not 255, so in this type even the strongest level lets a
            // little of the background through.
            if (v > 0 && v < 16) return argb(v * 16, c.r, c.g, c.b);
            break;
        default: {
            // The low four bits are the glyph level and the high four the edge level. For v =
            // 0x84, g = 4 and e = 8, so a = 11 * 8 + 64 = 152 and the colour's weight is 16384 /
            // 152 = 107 of 256, which makes red 20 + 230 * 107 / 256 = 116.
            const int32_t g = v & 15, e = v >> 4;
            if (g == 15) return argb(255, c.r, c.g, c.b);
            if (g > 0) {
                // Here g is 1 to 14, so a runs from 16 to 239 and the division below never meets
                // zero. With e = 0 the weight is exactly 256, which gives the pure glyph colour.
                const int32_t a = (15 - g) * e + 16 * g;
                auto mix = [&](int32_t colour, int32_t edge) {
                    return edge + (colour - edge) * (g * 4096 / a) / 256;
                };
                return argb(a, mix(c.r, c.er), mix(c.g, c.eg), mix(c.b, c.eb));
            }
            if (e > 0) return argb(e * 16, c.er, c.eg, c.eb);
            break;
        }
    }
    *empty = true;
    return 0;
}

TEST(TextPixels, EveryCellValueOfEveryTypeOnAlphaTargets) {
    for (int32_t type = 0; type < 4; ++type) {
        TextPixelTable t32, t16;
        BuildTextPixelTable(TEXT_TARGET_32A, type, kColours, &t32);
        BuildTextPixelTable(TEXT_TARGET_16A, type, kColours, &t16);
        // The number of cell values each type can hold; the last type packs two levels into a byte
        // and so uses all 256.
        const int32_t values = type == 0 ? 2 : type == 1 ? 3 : type == 2 ? 16 : 256;
        for (int32_t v = 0; v < values; ++v) {
            bool empty = false;
            const uint32_t want = Expected32(type, v, &empty);
            EXPECT_EQ(t32.empty[v] != 0, empty) << type << "/" << v;
            // An empty cell has no defined pixel, so only its flag is compared.
            if (empty) continue;
            EXPECT_EQ(t32.pixel[v], want) << "type " << type << " value " << v;
            const uint32_t r = (want >> 16) & 0xFF, g = (want >> 8) & 0xFF, b = want & 0xFF;
            // On the 16-bit alpha target the entry keeps all eight alpha bits above a 5-6-5
            // colour. The opaque glyph colour becomes 0x00FFFC01: alpha 255, then 31, 32 and 1.
            const uint32_t want16 = (want >> 24) << 16 | (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
            EXPECT_EQ(t16.pixel[v], want16) << "type " << type << " value " << v;
        }
    }
}

TEST(TextPixels, TheKeepFlagAndBlendingOntoTargetsWithoutAlpha) {
    // A 3 × 1 anti-aliased glyph: levels 0, 8 and 15 (cell values).
    const uint8_t cache[4] = {0, 8, 15, 0};
    TextPixelTable table;
    BuildTextPixelTable(TEXT_TARGET_32, 2, kColours, &table);
    for (int32_t keep = 0; keep < 2; ++keep) {
        uint32_t target[3] = {0x00102030, 0x00102030, 0x00102030};
        GlyphCopy copy{cache, 4, 0, 0, 3, 1, reinterpret_cast<uint8_t*>(target), 12, &table};
        ChooseGlyphWriter(TEXT_TARGET_32, 0, 1, keep, 0)(copy);
        // Level 0 is empty: with the keep flag the old pixel stays, without it the writer stores
        // 0.
        EXPECT_EQ(target[0], keep != 0 ? 0x00102030u : 0u) << keep;
        // Mixed by alpha v × 16 into what was there.
        const auto mix = [](int32_t c, int32_t d, int32_t a) { return d + (c - d) * a / 256; };
        // Red goes from 16 to 16 + 234 * 128 / 256 = 133 and blue from 48 down to 29, so the
        // expected word is 0x85511D.
        const uint32_t half = static_cast<uint32_t>(mix(250, 0x10, 128) << 16 |
                                                    mix(130, 0x20, 128) << 8 | mix(10, 0x30, 128));
        EXPECT_EQ(target[1], half);
        const uint32_t most = static_cast<uint32_t>(mix(250, 0x10, 240) << 16 |
                                                    mix(130, 0x20, 240) << 8 | mix(10, 0x30, 240));
        EXPECT_EQ(target[2], most);
    }
}

TEST(TextPixels, VerticalCopiesTurnClockwise) {
    // Source 3 wide, 2 high (type 1 values); turned, it is 2 wide and 3 high.
    const uint8_t cache[8] = {1, 2, 0, 0, 2, 1, 1, 0};
    TextPixelTable table;
    BuildTextPixelTable(TEXT_TARGET_8, 1, kColours, &table);
    uint8_t target[3][4] = {};
    // Source (0, 0) lands top right; source x runs down, source y runs left.
    GlyphCopy copy{cache, 4, 0, 0, 3, 2, &target[0][1], 4, &table};
    // Source (x, y) goes to row x, column 1 - y. The copy therefore starts at column 1, and the
    // second source row lands one byte to its left: the 2 at (0, 1) becomes the 9 at the top left.
    ChooseGlyphWriter(TEXT_TARGET_8, 0, 0, 0, 1)(copy);
    const uint8_t want[3][4] = {{9, 7, 0, 0}, {7, 9, 0, 0}, {7, 0, 0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(target[y][x], want[y][x]) << x << "," << y;
}

TEST(TextPixels, OneBitCellsReadTheirBits) {
    const uint8_t cache[2] = {0xA0, 0};  // #.#
    TextPixelTable table;
    BuildTextPixelTable(TEXT_TARGET_16, 0, kColours, &table);
    // Starting from 1 rather than 0 tells a kept pixel from one that was cleared.
    uint16_t target[4] = {1, 1, 1, 1};
    GlyphCopy copy{cache, 2, 0, 0, 4, 1, reinterpret_cast<uint8_t*>(target), 8, &table};
    // Bits are read from the highest down, so 0xA0 gives 1, 0, 1, 0 for the four cells, and the
    // keep flag leaves the two zero cells alone.
    ChooseGlyphWriter(TEXT_TARGET_16, 1, 0, 1, 0)(copy);
    const uint16_t colour = (250 >> 3) << 11 | (130 >> 2) << 5 | 10 >> 3;
    EXPECT_EQ(target[0], colour);
    EXPECT_EQ(target[1], 1);
    EXPECT_EQ(target[2], colour);
    EXPECT_EQ(target[3], 1);
}

}  // namespace
