// Pixel formats: formats built from masks, the standard formats, and single pixel values
// (PixelFromRgba, ConvertPixel).
#include "image/decoded_image.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Checks how pixel formats are described and how single pixel values are built and converted.
// Format turns depth and masks into a PixelFormatInfo, which the mask table inspects field by
// field and the later tables use as input. The PixelFromRgba and ConvertPixel tests compare whole
// pixel values, so a wrong shift, a rounded channel or a missing filler bit shows in the result.
// The standard formats are tested apart, since their fields do not all follow the values derived
// from masks.
PixelFormatInfo Format(int32_t depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    PixelFormatInfo format;
    SetPixelFormatInfo(&format, depth, static_cast<int32_t>(r), static_cast<int32_t>(g),
                       static_cast<int32_t>(b), static_cast<int32_t>(a));
    return format;
}

struct MaskCase {
    const char* name;
    int32_t depth;
    uint32_t masks[4];  // red, green, blue, alpha
    uint8_t widths[4];  // red, green, blue, alpha
    // Bit position of each channel's lowest bit, 0 for a channel without a mask. Green 0x07E0 in
    // R5G6B5 has width 6 and position 5.
    uint8_t locs[4];
    // Bits inside the pixel depth that no channel mask claims. For X1R5G5B5 the masks join to
    // 0x7FFF, which leaves 0x8000 of the 16 bits: position 15, width 1.
    uint32_t filler;
    uint8_t fillerLoc, fillerWidth;
};

class SetPixelFormatInfoTable : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SetPixelFormatInfoTable, DerivesWidthsPositionsAndFiller) {
    const MaskCase& c = GetParam();
    const PixelFormatInfo f = Format(c.depth, c.masks[0], c.masks[1], c.masks[2], c.masks[3]);
    EXPECT_EQ(f.ColorBitDepth, c.depth);
    EXPECT_EQ(f.pixelBytes, c.depth / 8);
    EXPECT_EQ(f.redMask, c.masks[0]);
    EXPECT_EQ(f.greenMask, c.masks[1]);
    EXPECT_EQ(f.blueMask, c.masks[2]);
    EXPECT_EQ(f.alphaMask, c.masks[3]);
    const uint8_t widths[4] = {f.redWidth, f.greenWidth, f.blueWidth, f.alphaWidth};
    const uint8_t locs[4] = {f.redLoc, f.greenLoc, f.blueLoc, f.alphaLoc};
    // The widths and positions are gathered into arrays in the mask order red, green, blue, alpha,
    // so the channel number in a failure message can be looked up in the case.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(widths[i], c.widths[i]) << "channel " << i;
        EXPECT_EQ(locs[i], c.locs[i]) << "channel " << i;
    }
    EXPECT_EQ(f.fillerMask, c.filler);
    EXPECT_EQ(f.fillerLoc, c.fillerLoc);
    EXPECT_EQ(f.fillerWidth, c.fillerWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SetPixelFormatInfoTable,
    ::testing::Values(
        MaskCase{"X8R8G8B8",
                 32,
                 {0xFF0000, 0xFF00, 0xFF, 0},
                 {8, 8, 8, 0},
                 {16, 8, 0, 0},
                 0xFF000000,
                 24,
                 8},
        MaskCase{"A8R8G8B8",
                 32,
                 {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                 {8, 8, 8, 8},
                 {16, 8, 0, 24},
                 0,
                 0,
                 0},
        MaskCase{"R5G6B5", 16, {0xF800, 0x07E0, 0x001F, 0}, {5, 6, 5, 0}, {11, 5, 0, 0}, 0, 0, 0},
        MaskCase{"X1R5G5B5",
                 16,
                 {0x7C00, 0x03E0, 0x001F, 0},
                 {5, 5, 5, 0},
                 {10, 5, 0, 0},
                 0x8000,
                 15,
                 1},
        MaskCase{
            "A4R4G4B4", 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {4, 4, 4, 4}, {8, 4, 0, 12}, 0, 0, 0},
        MaskCase{"B8G8R8", 24, {0xFF, 0xFF00, 0xFF0000, 0}, {8, 8, 8, 0}, {0, 8, 16, 0}, 0, 0, 0},
        // Bits of the masks above the depth are not filler; a depth-8 format has none left.
        MaskCase{"Depth8WideMasks",
                 8,
                 {0xFF0000, 0xFF00, 0xFF, 0},
                 {8, 8, 8, 0},
                 {16, 8, 0, 0},
                 0,
                 0,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StandardFormats, MatchTheirTable) {
    // One record is passed through all four setters in turn, so each setter has to overwrite what
    // the one before it left in the fields checked here.
    PixelFormatInfo f;
    SetFormatRGB24(&f);
    EXPECT_EQ(f.ColorBitDepth, 24);
    EXPECT_EQ(f.pixelBytes, 3);
    EXPECT_EQ(f.redMask, 0x00FF0000u);
    EXPECT_EQ(f.redLoc, 16);
    EXPECT_EQ(f.redWidth, 8);
    EXPECT_EQ(f.blueMask, 0x000000FFu);
    EXPECT_EQ(f.alphaWidth, 0);
    EXPECT_EQ(f.fillerMask, 0u);

    SetFormatARGB32(&f);
    EXPECT_EQ(f.ColorBitDepth, 32);
    EXPECT_EQ(f.pixelBytes, 4);
    EXPECT_EQ(f.alphaMask, 0xFF000000u);
    EXPECT_EQ(f.alphaLoc, 24);
    EXPECT_EQ(f.alphaWidth, 8);
    EXPECT_EQ(f.greenMask, 0x0000FF00u);
    EXPECT_EQ(f.fillerMask, 0u);

    // The palette formats describe the 32-bit palette entries: blue lowest, filler the
    // fourth byte. Fields the table does not list (filler position and width) are 0.
    std::memset(&f, 0xAB, sizeof(f));
    // The 0xAB fill makes any field the setter skips visible. Filler position and width must be 0
    // here even though the filler mask is 0xFF000000; SetPixelFormatInfo gives 24 and 8 for the
    // same mask in the X8R8G8B8 case.
    SetFormatPalette8(&f);
    EXPECT_EQ(f.ColorBitDepth, 8);
    EXPECT_EQ(f.pixelBytes, 1);
    EXPECT_EQ(f.redMask, 0x00FF0000u);
    EXPECT_EQ(f.redLoc, 16);
    EXPECT_EQ(f.greenLoc, 8);
    EXPECT_EQ(f.blueWidth, 8);
    EXPECT_EQ(f.alphaMask, 0u);
    EXPECT_EQ(f.fillerMask, 0xFF000000u);
    EXPECT_EQ(f.fillerLoc, 0);
    EXPECT_EQ(f.fillerWidth, 0);
    for (int i = 0; i < 256; ++i) {
        // The OR of the four bytes is 0 only if each of them is 0. The assertion stops the test at
        // the first bad entry instead of reporting up to 256 failures.
        ASSERT_EQ(f.palette[i][0] | f.palette[i][1] | f.palette[i][2] | f.palette[i][3], 0);
    }

    // Grey8 has the same masks as Palette8 but fills the palette: entry i holds i in its three
    // colour bytes and 0 in the fourth, so a pixel value is its own grey level.
    SetFormatGrey8(&f);
    EXPECT_EQ(f.fillerMask, 0xFF000000u);
    EXPECT_EQ(f.redMask, 0x00FF0000u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(f.palette[i][0], i);
        EXPECT_EQ(f.palette[i][1], i);
        EXPECT_EQ(f.palette[i][2], i);
        EXPECT_EQ(f.palette[i][3], 0);
    }
}

struct RgbaCase {
    const char* name;
    PixelFormatInfo format;
    // Wider than a byte on purpose, so that a case can pass values above 255.
    int32_t r, g, b, a;
    uint32_t expected;
};

class PixelFromRgbaTable : public ::testing::TestWithParam<RgbaCase> {};

// The expected values follow one rule: take the low 8 bits, drop the lowest 8 minus width bits,
// shift to the channel's position, then set all filler bits. A4R4G4B4 with red 0xF0, green 0x80,
// blue 0x1F and alpha 0x7F keeps F, 8, 1 and 7, giving 0x7F81.
TEST_P(PixelFromRgbaTable, TruncatesAndSetsFiller) {
    const RgbaCase& c = GetParam();
    EXPECT_EQ(PixelFromRgba(&c.format, c.r, c.g, c.b, c.a), c.expected);
}

// These constants are built during static initialisation, so SetPixelFormatInfo must not depend on
// objects that another source file initialises at run time; the order between source files is not
// fixed.
const PixelFormatInfo kX1R5G5B5 = Format(16, 0x7C00, 0x03E0, 0x001F, 0);
const PixelFormatInfo kR5G6B5 = Format(16, 0xF800, 0x07E0, 0x001F, 0);
const PixelFormatInfo kX8R8G8B8 = Format(32, 0xFF0000, 0xFF00, 0xFF, 0);
const PixelFormatInfo kA8R8G8B8 = Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
const PixelFormatInfo kA1R5G5B5 = Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
const PixelFormatInfo kA4R4G4B4 = Format(16, 0x0F00, 0x00F0, 0x000F, 0xF000);

// Values just below a step show that nothing is rounded up: red 7 loses its 3 low bits and becomes
// 0, and alpha 127 gives 0 in a 1-bit channel. Green 4 is the smallest value that survives 6 bits:
// 4 >> 2 is 1, placed at bit 5 as 0x0020.
INSTANTIATE_TEST_SUITE_P(
    Colours, PixelFromRgbaTable,
    ::testing::Values(RgbaCase{"X1R5G5B5White", kX1R5G5B5, 255, 255, 255, 0, 0xFFFF},
                      RgbaCase{"X1R5G5B5Black", kX1R5G5B5, 0, 0, 0, 0, 0x8000},
                      RgbaCase{"R5G6B5Red255", kR5G6B5, 255, 0, 0, 0, 0xF800},
                      RgbaCase{"R5G6B5Red7", kR5G6B5, 7, 0, 0, 0, 0x0000},
                      RgbaCase{"R5G6B5Green4", kR5G6B5, 0, 4, 0, 0, 0x0020},
                      // Only the low 8 bits of each value count.
                      RgbaCase{"LowBitsOnly", kX8R8G8B8, 0x112, 0x234, 0x356, 0x1FF, 0xFF123456},
                      RgbaCase{"AlphaIgnoredWithoutChannel", kX8R8G8B8, 1, 2, 3, 0, 0xFF010203},
                      RgbaCase{"A8R8G8B8", kA8R8G8B8, 1, 2, 3, 0x80, 0x80010203},
                      RgbaCase{"A1R5G5B5Transparent", kA1R5G5B5, 255, 255, 255, 127, 0x7FFF},
                      RgbaCase{"A4R4G4B4", kA4R4G4B4, 0xF0, 0x80, 0x1F, 0x7F, 0x7F81}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConvertPixelCase {
    const char* name;
    // Destination comes before source, as in the call to ConvertPixel. Both have the same type, so
    // swapping them in a case still compiles.
    PixelFormatInfo dst, src;
    uint32_t value, expected;
};

class ConvertPixelTable : public ::testing::TestWithParam<ConvertPixelCase> {};

// Each channel is shifted by the difference in widths and keeps no remainder. In NarrowTruncates
// 0x0F becomes 1 in 5 bits and 3 in 6 bits, so the pixel is 0x0800 + 0x0060 + 0x0001 = 0x0861.
TEST_P(ConvertPixelTable, ShiftsChannelsWithoutRounding) {
    const ConvertPixelCase& c = GetParam();
    EXPECT_EQ(ConvertPixel(&c.dst, &c.src, c.value), c.expected);
}

PixelFormatInfo Rgb24() {
    PixelFormatInfo f;
    SetFormatRGB24(&f);
    return f;
}

// AlphaNarrowed keeps the top 4 bits of 9F, 12, 34 and 56, giving 0x9135. Alpha and filler differ:
// a dropped source alpha of 0 still yields filler bits of 1, so 0x00123456 becomes 0xFF123456.
INSTANTIATE_TEST_SUITE_P(
    Pixels, ConvertPixelTable,
    ::testing::Values(
        // 5-bit 31 widens to 248 by pure shifting (image conversion gives 255).
        ConvertPixelCase{"WidenIsPureShift", Rgb24(), kR5G6B5, 0xFFFF, 0xF8FCF8},
        ConvertPixelCase{"NarrowTruncates", kR5G6B5, Rgb24(), 0x0F0F0F, 0x0861},
        // No source alpha: the destination's alpha is full.
        ConvertPixelCase{"MissingAlphaIsFull", kA8R8G8B8, Rgb24(), 0x123456, 0xFF123456},
        ConvertPixelCase{"MissingAlphaIsFull1Bit", kA1R5G5B5, kR5G6B5, 0x0000, 0x8000},
        ConvertPixelCase{"AlphaNarrowed", kA4R4G4B4, kA8R8G8B8, 0x9F123456, 0x9135},
        ConvertPixelCase{"AlphaDroppedFillerSet", kX8R8G8B8, kA8R8G8B8, 0x00123456, 0xFF123456},
        ConvertPixelCase{"FillerAdded", kX1R5G5B5, kR5G6B5, 0xFFFF, 0xFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
