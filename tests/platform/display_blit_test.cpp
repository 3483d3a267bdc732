// Blt and BltFast between memory surfaces: fills, colour keys, stretching and clipping.
#include "display_fixture.h"

#include <vector>

namespace {

class DisplayBlits : public DisplayFixture {
protected:
    // The masks cover the low 24 bits and leave the top byte outside the channels. The caller
    // releases the surface. Several tests compare pixels they never wrote with 0, so they rely on
    // a new surface starting out zeroed.
    DisplaySurface* Make32(int32_t w, int32_t h) {
        const DDPIXELFORMAT f = Format(32, 0xFF0000, 0xFF00, 0xFF);
        return MakeSurface(w, h, DDSCAPS_OFFSCREENPLAIN, &f);
    }
    // Writes rows of values into s starting at its top-left.
    static void Fill(DisplaySurface* s, const std::vector<std::vector<uint32_t>>& rows) {
        // Rows may differ in length, and pixels beyond the given values keep what they had. The
        // rows must fit inside s.
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                Set(s, static_cast<int32_t>(x), static_cast<int32_t>(y), rows[y][x]);
    }
    // Returns the same row-by-row shape that Fill takes, so that a whole surface can be compared
    // with a literal in one EXPECT_EQ.
    static std::vector<std::vector<uint32_t>> Read(DisplaySurface* s, int32_t w, int32_t h) {
        std::vector<std::vector<uint32_t>> rows(h, std::vector<uint32_t>(w));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) rows[y][x] = Get(s, x, y);
        return rows;
    }
};

TEST_F(DisplayBlits, ColourFillIsClippedAtEveryEdge) {
    constexpr int32_t W = 8, H = 6;
    // Right and bottom are exclusive: {-3, 1, 2, 4} paints columns 0 and 1 of rows 1 to 3. The
    // last two rectangles miss the surface completely, and the fill must still return DD_OK while
    // painting nothing.
    const RECT cases[] = {{-3, 1, 2, 4},    {6, 2, 12, 3}, {1, -5, 3, 2},    {2, 4, 5, 9},
                          {-9, -9, 99, 99}, {2, 2, 3, 3},  {-5, -5, -1, -1}, {8, 0, 10, 6}};
    for (const RECT& r : cases) {
        SCOPED_TRACE(testing::Message()
                     << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        // A new surface for each rectangle, since pixels left from the previous fill would break
        // the check that everything outside is 0.
        DisplaySurface* s = Make32(W, H);
        ASSERT_EQ(PlatformBlt(s, &r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, 0xABCDEF),
                  DD_OK);
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                ASSERT_EQ(Get(s, x, y), inside ? 0xABCDEFu : 0u) << x << "," << y;
            }
        }
        PlatformReleaseSurface(s);
    }
}

TEST_F(DisplayBlits, SourceKeySkipsKeyedPixels) {
    DisplaySurface* src = Make32(4, 1);
    DisplaySurface* dst = Make32(4, 1);
    Fill(src, {{0x010203, 0xFF00FF, 0x030303, 0xFF00FF}});
    Fill(dst, {{9, 9, 9, 9}});
    // The unused top byte takes no part in the comparison.
    const DDCOLORKEY key{0xFFFF00FF, 0xFFFF00FF};
    ASSERT_EQ(PlatformSetColorKey(src, DDCKEY_SRCBLT, &key), DD_OK);
    ASSERT_EQ(PlatformBlt(dst, nullptr, src, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, 0), DD_OK);
    EXPECT_EQ(Read(dst, 4, 1), (std::vector<std::vector<uint32_t>>{{0x010203, 9, 0x030303, 9}}));
    // Puts the 9s back. Without this the expected pixels would still be there from PlatformBlt,
    // and a PlatformBltFast that did nothing would pass.
    Fill(dst, {{9, 9, 9, 9}});
    ASSERT_EQ(PlatformBltFast(dst, 0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
    EXPECT_EQ(Read(dst, 4, 1), (std::vector<std::vector<uint32_t>>{{0x010203, 9, 0x030303, 9}}));
    // The key is still set on src, but this flag makes the copy ignore it, so the keyed pixel in
    // column 1 now arrives.
    ASSERT_EQ(PlatformBltFast(dst, 0, 0, src, nullptr, DDBLTFAST_NOCOLORKEY), DD_OK);
    EXPECT_EQ(Get(dst, 1, 0), 0xFF00FFu);
    PlatformReleaseSurface(src);
    PlatformReleaseSurface(dst);
}

TEST_F(DisplayBlits, StretchesToTheNearestPixelAndClips) {
    DisplaySurface* src = Make32(4, 2);
    Fill(src, {{1, 2, 5, 6}, {3, 4, 7, 8}});
    using Rows = std::vector<std::vector<uint32_t>>;
    struct Case {
        const char* name;
        RECT dst, src;
        Rows want;  // the 4 x 4 destination afterwards (0 = untouched)
    };
    // The expected values follow source = offset * source size / destination size, rounded down,
    // with the offset counted from the unclipped destination edge. Halving takes columns 0 * 4 / 2
    // = 0 and 1 * 4 / 2 = 2, the values 1 and 5. Past the top-left, column 0 has offset 1 and
    // takes source 1 * 2 / 4 = 0, and column 1 has offset 2 and takes source 1. Scaling from the
    // clipped edge would give a different picture.
    const Case cases[] = {
        {"double",
         {0, 0, 4, 4},
         {0, 0, 2, 2},
         {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}}},
        {"double past the top-left",
         {-1, -1, 3, 3},
         {0, 0, 2, 2},
         {{1, 2, 2, 0}, {3, 4, 4, 0}, {3, 4, 4, 0}, {0, 0, 0, 0}}},
        {"double past the bottom-right",
         {2, 2, 6, 6},
         {0, 0, 2, 2},
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 1}}},
        {"halve",
         {0, 0, 2, 1},
         {0, 0, 4, 2},
         {{1, 5, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"widen one row",
         {0, 3, 4, 4},
         {2, 1, 4, 2},
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {7, 7, 8, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts blank for every case, because a 0 in want means that the blit left the pixel
        // alone.
        DisplaySurface* dst = Make32(4, 4);
        ASSERT_EQ(PlatformBlt(dst, &c.dst, src, &c.src, DDBLT_WAIT, 0), DD_OK);
        EXPECT_EQ(Read(dst, 4, 4), c.want);
        PlatformReleaseSurface(dst);
    }
    PlatformReleaseSurface(src);
}

TEST_F(DisplayBlits, BltFastClipsAndCopiesWithinOneSurface) {
    DisplaySurface* src = Make32(3, 2);
    Fill(src, {{1, 2, 3}, {4, 5, 6}});
    DisplaySurface* dst = Make32(3, 2);
    // Starting at (-1, -1) cuts off the first source row and column, so source pixel (1, 1), a 5,
    // lands at (0, 0).
    ASSERT_EQ(PlatformBltFast(dst, -1, -1, src, nullptr, 0), DD_OK);
    EXPECT_EQ(Read(dst, 3, 2), (std::vector<std::vector<uint32_t>>{{5, 6, 0}, {0, 0, 0}}));
    // Only source pixel (0, 0) falls inside at this position. The 5 and 6 from the previous copy
    // must stay, which shows that the clipped part writes nowhere else.
    ASSERT_EQ(PlatformBltFast(dst, 2, 1, src, nullptr, 0), DD_OK);
    EXPECT_EQ(Read(dst, 3, 2), (std::vector<std::vector<uint32_t>>{{5, 6, 0}, {0, 0, 1}}));

    // Downwards inside one surface: every row is read before it is overwritten.
    DisplaySurface* column = Make32(1, 4);
    Fill(column, {{1}, {2}, {3}, {4}});
    // Rows 0 to 2 go to rows 1 to 3, so source and destination overlap. Copying from the top down
    // would read rows already overwritten and give 1, 1, 1, 1 instead of 1, 1, 2, 3.
    const RECT top{0, 0, 1, 3};
    ASSERT_EQ(PlatformBltFast(column, 0, 1, column, &top, 0), DD_OK);
    EXPECT_EQ(Read(column, 1, 4), (std::vector<std::vector<uint32_t>>{{1}, {1}, {2}, {3}}));
    PlatformReleaseSurface(column);
    PlatformReleaseSurface(src);
    PlatformReleaseSurface(dst);
}

TEST_F(DisplayBlits, RejectsBadSourcesAndMixedFormats) {
    DisplaySurface* a = Make32(4, 4);
    const DDPIXELFORMAT f565 = Format(16, 0xF800, 0x07E0, 0x001F);
    DisplaySurface* b = MakeSurface(4, 4, DDSCAPS_OFFSCREENPLAIN, &f565);
    // Its right edge of 5 passes the width of 4. A source rectangle that leaves its surface is
    // refused, whereas a destination rectangle is clipped.
    const RECT outside{2, 2, 5, 4};
    const RECT inverted{3, 0, 1, 2};
    EXPECT_EQ(PlatformBlt(a, nullptr, b, nullptr, 0, 0), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(PlatformBltFast(a, 0, 0, b, nullptr, 0), DDERR_INVALIDPIXELFORMAT);
    // Using a as its own source keeps the formats equal, so the rectangle is what gets refused and
    // not the pixel format.
    EXPECT_EQ(PlatformBlt(a, nullptr, a, &outside, 0, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(PlatformBlt(a, &inverted, nullptr, nullptr, DDBLT_COLORFILL, 1), DDERR_INVALIDRECT);
    // With neither a source surface nor the fill flag there is nothing to draw from.
    EXPECT_EQ(PlatformBlt(a, nullptr, nullptr, nullptr, 0, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(PlatformBlt(a, nullptr, a, nullptr, DDBLT_KEYSRC, 0), DDERR_INVALIDPARAMS);  // no key
    PlatformReleaseSurface(a);
    PlatformReleaseSurface(b);
}

TEST_F(DisplayBlits, ClipperKeepsBlitsInsideTheWindow) {
    // The surface is 40 columns and 30 rows larger than the client area, so there are pixels
    // outside the clip region to check.
    DisplaySurface* s = Make32(kClientW + 40, kClientH + 30);
    DisplayClipper* clipper = nullptr;
    ASSERT_EQ(PlatformCreateClipper(device_, &clipper), DD_OK);
    ASSERT_EQ(PlatformSetClipperWindow(clipper, window_), DD_OK);
    ASSERT_EQ(PlatformSetSurfaceClipper(s, clipper), DD_OK);
    PlatformReleaseClipper(clipper);  // the surface holds its own reference
    ASSERT_EQ(PlatformBlt(s, nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x111111), DD_OK);
    EXPECT_EQ(Get(s, kClientW - 1, kClientH - 1), 0x111111u);
    EXPECT_EQ(Get(s, kClientW, 0), 0u);
    EXPECT_EQ(Get(s, 0, kClientH), 0u);
    // Passing null detaches the clipper. The same fill then reaches the bottom-right corner of the
    // surface, which shows that the clipper alone held back the first one.
    ASSERT_EQ(PlatformSetSurfaceClipper(s, nullptr), DD_OK);
    ASSERT_EQ(PlatformBlt(s, nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x222222), DD_OK);
    EXPECT_EQ(Get(s, kClientW + 39, kClientH + 29), 0x222222u);
    PlatformReleaseSurface(s);
}

}  // namespace

// Keyed copies in both surface depths, against a pixel-by-pixel reference: rows long and short
// enough for the vector path and its remainder, single-value keys, ranges, a range that keys
// nothing (low above high), and the bits outside the channels left out of the comparison.
TEST_F(DisplayBlits, KeyedCopiesMatchThePixelRuleForEveryRowLengthAndKey) {
    struct KeyCase {
        uint32_t bits;
        uint32_t low, high;
    };
    // The bounds are compared after masking to the channels. 0xFF123456 to 0x00123456 looks
    // reversed but becomes the single value 0x123456, while 0x800000 to 0x7FFFFF stays reversed
    // and keys nothing.
    const KeyCase keys[] = {
        {32, 0x000000, 0x000000}, {32, 0xFF00FF, 0xFF00FF},     {32, 0x000010, 0x0000F0},
        {32, 0x800000, 0x7FFFFF}, {32, 0xFF123456, 0x00123456}, {16, 0xF81F, 0xF81F},
        {16, 0x0000, 0x0000},     {16, 0x0100, 0x8FFF},         {16, 0x9000, 0x1000}};
    const int32_t widths[] = {1, 3, 4, 5, 8, 9, 16, 17, 64, 67};
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after very few steps, and the pixel choice
        // below looks at the lowest two, so the bottom eight are dropped. That leaves 24-bit
        // values.
        return seed >> 8;
    };
    for (const KeyCase& k : keys) {
        const DDPIXELFORMAT f =
            k.bits == 32 ? Format(32, 0xFF0000, 0xFF00, 0xFF) : Format(16, 0xF800, 0x07E0, 0x001F);
        const uint32_t channels = k.bits == 32 ? 0xFFFFFFu : 0xFFFFu;
        for (int32_t w : widths) {
            SCOPED_TRACE(testing::Message() << k.bits << " bits, key " << std::hex << k.low << ".."
                                            << k.high << std::dec << ", width " << w);
            constexpr int32_t H = 3;
            DisplaySurface* src = MakeSurface(w, H, DDSCAPS_OFFSCREENPLAIN, &f);
            // Two columns wider than the source, which is copied to column 1. Columns 0 and w + 1
            // are a border that must keep its old pixels, so a row copy running over at either end
            // is noticed.
            DisplaySurface* dst = MakeSurface(w + 2, H, DDSCAPS_OFFSCREENPLAIN, &f);
            std::vector<uint32_t> s(w * H), d((w + 2) * H);
            for (int32_t i = 0; i < w * H; ++i) {
                // Half the pixels are the key's ends, so that both sides of every test occur.
                const uint32_t r = next();
                // Of the four values of r & 3, 0 picks the low bound, 1 the high bound, and 2 and
                // 3 a new random value.
                uint32_t v = (r & 3) == 0 ? k.low : (r & 3) == 1 ? k.high : next();
                if (k.bits == 16) v &= 0xFFFF;
                s[i] = v;
                Set(src, i % w, i / w, v);
            }
            for (int32_t i = 0; i < (w + 2) * H; ++i) {
                // Random background, so that a skipped pixel can be told from a copied one.
                d[i] = next() & (k.bits == 32 ? 0xFFFFFFFFu : 0xFFFFu);
                Set(dst, i % (w + 2), i / (w + 2), d[i]);
            }
            const DDCOLORKEY key{k.low, k.high};
            ASSERT_EQ(PlatformSetColorKey(src, DDCKEY_SRCBLT, &key), DD_OK);
            ASSERT_EQ(PlatformBltFast(dst, 1, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
            const uint32_t low = k.low & channels, high = k.high & channels;
            for (int32_t y = 0; y < H; ++y) {
                for (int32_t x = 0; x < w + 2; ++x) {
                    uint32_t want = d[y * (w + 2) + x];
                    if (x >= 1 && x <= w) {
                        const uint32_t v = s[y * w + x - 1];
                        const uint32_t c = v & channels;
                        // Both bounds belong to the key. The test uses the masked c, but the pixel
                        // expected in the destination is the unmasked v.
                        if (!(c >= low && c <= high)) want = v;
                    }
                    ASSERT_EQ(Get(dst, x, y), want) << x << "," << y;
                }
            }
            PlatformReleaseSurface(src);
            PlatformReleaseSurface(dst);
        }
    }
}

// Colour fills of 16-bit surfaces from every start column: the fill pairs pixels only from a
// four-byte boundary on, and a long row takes the string store.
TEST_F(DisplayBlits, SixteenBitFillsStartAndEndOnAnyColumn) {
    const DDPIXELFORMAT f = Format(16, 0xF800, 0x07E0, 0x001F);
    constexpr int32_t W = 150, H = 2;
    // A pixel takes two bytes, so odd start columns lie two bytes off a four-byte boundary and
    // need a single pixel before any pair.
    for (int32_t left : {0, 1, 2, 3}) {
        // The first two ends give fills of one and two pixels. From column 1 to 3, the two pixels
        // lie on either side of a boundary and cannot be written as one aligned pair. The other
        // ends give long rows with odd and even ends.
        for (int32_t right : {left + 1, left + 2, 97, 149, 150}) {
            SCOPED_TRACE(testing::Message() << left << ".." << right);
            DisplaySurface* s = MakeSurface(W, H, DDSCAPS_OFFSCREENPLAIN, &f);
            // Covers row 0 only, so row 1 shows whether a fill ran on past the end of its row.
            const RECT r{left, 0, right, 1};
            ASSERT_EQ(PlatformBlt(s, &r, nullptr, nullptr, DDBLT_COLORFILL, 0xF81F), DD_OK);
            for (int32_t y = 0; y < H; ++y) {
                for (int32_t x = 0; x < W; ++x) {
                    const bool inside = y == 0 && x >= left && x < right;
                    ASSERT_EQ(Get(s, x, y), inside ? 0xF81Fu : 0u) << x << "," << y;
                }
            }
            PlatformReleaseSurface(s);
        }
    }
}

// Every 5-6-5 value shown on the window (whose format is 8-8-8) widens channel by channel as
// the engine's image conversion does it: v * 255 / 31 (or 63) rounded down.
TEST_F(DisplayBlits, EverySixteenBitValueWidensOnTheWayToTheWindow) {
    const DDPIXELFORMAT f = Format(16, 0xF800, 0x07E0, 0x001F);
    DisplaySurface* primary = MakePrimary();
    constexpr int32_t W = 256, H = 128;
    DisplaySurface* half = MakeSurface(W, H, DDSCAPS_OFFSCREENPLAIN, &f);
    // Multiplies before dividing, so the top value reaches exactly 255: 31 * 255 / 31 = 255, and
    // 16 * 255 / 31 = 131.
    auto widen = [](uint32_t v, uint32_t max) { return v * 255 / max; };
    // One surface holds 256 * 128 = 32768 values, so two passes, from 0 and from 0x8000, cover all
    // 65536.
    for (uint32_t base : {0u, 0x8000u}) {
        SurfaceDesc d{};
        ASSERT_EQ(PlatformLockSurface(half, nullptr, &d, DDLOCK_WRITEONLY), DD_OK);
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                const auto v = static_cast<uint16_t>(base + y * W + x);
                // Rows are lPitch bytes apart, which may be more than W * 2, so the address is
                // built from the pitch and not from the width.
                std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 2, &v, 2);
            }
        }
        PlatformUnlockSurface(half);
        // The primary surface is addressed in screen coordinates, so the rectangle is moved by the
        // window's position. WindowPixel below takes coordinates relative to the window.
        const RECT onScreen{kWindowX, kWindowY, kWindowX + W, kWindowY + H};
        ASSERT_EQ(PlatformBlt(primary, &onScreen, half, nullptr, DDBLT_WAIT, 0), DD_OK);
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                const uint32_t v = base + y * W + x;
                // Splits v into 5, 6 and 5 bits and puts the widened channels together as
                // 0xRRGGBB. For example 0xF81F has red 31, green 0 and blue 31, which gives
                // 0xFF00FF.
                const uint32_t want =
                    widen(v >> 11, 31) << 16 | widen((v >> 5) & 63, 63) << 8 | widen(v & 31, 31);
                ASSERT_EQ(WindowPixel(x, y), want) << std::hex << v;
            }
        }
    }
    PlatformReleaseSurface(half);
    PlatformReleaseSurface(primary);
}
