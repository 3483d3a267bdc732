// ConvertImageRect: what each format pair gives, how the flags interact, dithering, placement
// and refusals. The format table runs twice: with every path allowed and with the general
// path forced, so the special and fast paths are held to the same values.
#include "convert_picture.h"
#include "image/convert_internal.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace convert_test;

// Changes a single entry; the bytes go in as blue, green, red and a fourth that is not alpha.
// Several tests also use an index they did not set and expect it to be black.
PixelFormatInfo PaletteWith(uint32_t index, uint8_t b, uint8_t g, uint8_t r, uint8_t fourth) {
    PixelFormatInfo format = Palette8();
    format.palette[index][0] = b;
    format.palette[index][1] = g;
    format.palette[index][2] = r;
    format.palette[index][3] = fourth;
    return format;
}

// values and expected hold whole pixel values, not bytes, one for each pixel of a single row, so
// both lists need the same length.
struct FormatCase {
    const char* name;
    PixelFormatInfo src;
    std::vector<uint32_t> values;
    PixelFormatInfo dst;
    std::vector<uint32_t> expected;
};

// The path choice is shared by all conversions in the process. TearDown puts it back even when an
// assertion ends a test early, so a forced general path does not leak into the tests that follow.
class ConvertFormats : public ::testing::TestWithParam<std::tuple<FormatCase, ConvertPaths>> {
protected:
    void SetUp() override { SetConvertPaths(std::get<1>(GetParam())); }
    void TearDown() override { SetConvertPaths(CONVERT_PATHS_ALL); }
};

TEST_P(ConvertFormats, GiveTheseValues) {
    const FormatCase& c = std::get<0>(GetParam());
    Picture src(c.src, int32_t(c.values.size()), 1);
    src.SetRow(0, c.values);
    // The destination starts as 0xCD bytes, so a pixel that was not written does not pass for
    // black.
    Picture dst(c.dst, src.width, 1);
    ASSERT_EQ(Convert(dst, src), 0);
    EXPECT_EQ(dst.Row(0), c.expected);
}

// Narrowing drops low bits: 0x123456 to 5-6-5 gives 0x12 >> 3 = 2, 0x34 >> 2 = 13 and 0x56 >> 3 =
// 10, packed as 0x11AA. Filler bits come out set, so the same colour in X1R5G5B5 is 0x08CA with
// 0x8000 added. Widening scales: in 0x8410, red 16 gives 16 * 255 / 31 = 131 (0x83) and green 32
// gives 32 * 255 / 63 = 129 (0x81). One alpha bit keeps the top bit, so 0x80 becomes 1 and 0x7F
// becomes 0.
const FormatCase kFormatCases[] = {
    {"Rgb24ToX8R8G8B8",
     Rgb24(),
     {0x123456, 0, 0xFFFFFF},
     X8R8G8B8(),
     {0xFF123456, 0xFF000000, 0xFFFFFFFF}},
    {"Rgb24ToR5G6B5",
     Rgb24(),
     {0xFFFFFF, 0x0F0F0F, 0, 0x123456},
     R5G6B5(),
     {0xFFFF, 0x0861, 0, 0x11AA}},
    {"Rgb24ToX1R5G5B5", Rgb24(), {0xFFFFFF, 0, 0x123456}, X1R5G5B5(), {0xFFFF, 0x8000, 0x88CA}},
    // Widening reaches the full range: 5-bit 31 and 6-bit 63 become 255.
    {"R5G6B5ToRgb24", R5G6B5(), {0xFFFF, 0, 0x8410}, Rgb24(), {0xFFFFFF, 0, 0x838183}},
    {"R5G6B5ToArgb32IsOpaque", R5G6B5(), {0xFFFF, 0}, Argb32(), {0xFFFFFFFF, 0xFF000000}},
    {"X1R5G5B5ToR5G6B5", X1R5G5B5(), {0x7FFF, 0x0421, 0x8000}, R5G6B5(), {0xFFFF, 0x0841, 0}},
    {"Argb32ToA1R5G5B5", Argb32(), {0x80FFFFFF, 0x7F000000}, A1R5G5B5(), {0xFFFF, 0x0000}},
    {"Argb32ToA4R4G4B4", Argb32(), {0x9F123456}, A4R4G4B4(), {0x9135}},
    {"A4R4G4B4ToArgb32", A4R4G4B4(), {0x8F00, 0x0000}, Argb32(), {0x88FF0000, 0}},
    {"Argb32ToRgb24", Argb32(), {0x80123456}, Rgb24(), {0x123456}},
    {"Argb32ToX8R8G8B8", Argb32(), {0x00123456}, X8R8G8B8(), {0xFF123456}},
    // Same widths: values pass unchanged and the missing alpha becomes full.
    {"X8R8G8B8ToArgb32", X8R8G8B8(), {0x00123456}, Argb32(), {0xFF123456}},
    {"Rgb24ToB8G8R8", Rgb24(), {0x123456}, Format(24, 0xFF, 0xFF00, 0xFF0000, 0), {0x563412}},
    {"Rgb24ToRgb24", Rgb24(), {0x123456, 0xABCDEF}, Rgb24(), {0x123456, 0xABCDEF}},
    // Palette sources read their entries; the entries' fourth byte is not alpha.
    {"Palette8ToRgb24", PaletteWith(1, 0x56, 0x34, 0x12, 0x99), {1, 0}, Rgb24(), {0x123456, 0}},
    {"Palette8ToX8R8G8B8", PaletteWith(7, 0x56, 0x34, 0x12, 0x99), {7}, X8R8G8B8(), {0xFF123456}},
    {"Palette8ToR5G6B5", PaletteWith(200, 0x56, 0x34, 0x12, 0), {200}, R5G6B5(), {0x11AA}},
    {"Palette8ToX1R5G5B5",
     PaletteWith(3, 0xFF, 0xFF, 0xFF, 0),
     {3, 4},
     X1R5G5B5(),
     {0xFFFF, 0x8000}},
    {"Grey8ToArgb32", Grey8(), {0x80, 0xFF}, Argb32(), {0xFF808080, 0xFFFFFFFF}},
};

// Crosses the table with both path choices, so a row added to the table is run twice.
INSTANTIATE_TEST_SUITE_P(Pairs, ConvertFormats,
                         ::testing::Combine(::testing::ValuesIn(kFormatCases),
                                            ::testing::Values(CONVERT_PATHS_ALL,
                                                              CONVERT_PATHS_GENERAL)),
                         [](const auto& info) {
                             // Test names must be unique within the suite, so the path choice is
                             // added to the case name. Case names may hold only letters, digits
                             // and underscores.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == CONVERT_PATHS_ALL ? "_AllPaths"
                                                                                  : "_General");
                         });

// ---------------------------------------------------------------------------------------------
// Refusals

TEST(ConvertImageRect, EmptyRectangleIsRefusedAndWritesNothing) {
    Picture src(Rgb24(), 4, 4, 0, 0x11);
    Picture dst(X8R8G8B8(), 4, 4);
    // Source and destination are filled with different bytes, so comparing with this copy reveals
    // a write made before the refusal.
    const std::vector<uint8_t> before = dst.bytes;
    // No width, no height, and a right side left of the left side.
    for (const RECT rect : {RECT{1, 1, 1, 3}, RECT{1, 2, 3, 2}, RECT{3, 0, 1, 2}}) {
        Options o;
        o.rect = rect;
        EXPECT_EQ(Convert(dst, src, o), -1);
    }
    EXPECT_EQ(dst.bytes, before);
}

// Calls ConvertImageRect directly, since the Convert helper always supplies pixels, formats and a
// rectangle. The pitches are those of two pixels: 8 bytes for the destination and 6 for the
// source.
TEST(ConvertImageRect, RefusesMissingArgumentsAndUnknownPixelSizes) {
    Picture src(Rgb24(), 2, 2, 0, 0x11);
    Picture dst(X8R8G8B8(), 2, 2);
    const std::vector<uint8_t> before = dst.bytes;
    const RECT rect{0, 0, 2, 2};
    const PixelFormatInfo rgb = Rgb24();
    const PixelFormatInfo xrgb = X8R8G8B8();
    EXPECT_EQ(ConvertImageRect(nullptr, 8, &xrgb, src.bytes.data(), 6, &rgb, nullptr, 0, nullptr, 0,
                               0, &rect, 0, 0, 0, 0, 0, 0, 0),
              -1);
    EXPECT_EQ(ConvertImageRect(dst.bytes.data(), 8, &xrgb, nullptr, 6, &rgb, nullptr, 0, nullptr, 0,
                               0, &rect, 0, 0, 0, 0, 0, 0, 0),
              -1);
    EXPECT_EQ(ConvertImageRect(dst.bytes.data(), 8, nullptr, src.bytes.data(), 6, &rgb, nullptr, 0,
                               nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0),
              -1);
    EXPECT_EQ(ConvertImageRect(dst.bytes.data(), 8, &xrgb, src.bytes.data(), 6, &rgb, nullptr, 0,
                               nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0),
              -1);
    // An alpha image without a format.
    const PixelFormatInfo argb = Argb32();
    // The destination has alpha here, because an alpha image plays no part when it has none.
    EXPECT_EQ(ConvertImageRect(dst.bytes.data(), 8, &argb, src.bytes.data(), 6, &rgb,
                               src.bytes.data(), 6, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0),
              -1);
    // Sizes below and above the 1 to 4 bytes a pixel may have. The rest of the format stays valid,
    // and each size is tried on the destination and then on the source.
    for (uint16_t bytes : {0, 5, 8}) {
        PixelFormatInfo odd = xrgb;
        odd.pixelBytes = bytes;
        EXPECT_EQ(ConvertImageRect(dst.bytes.data(), 8, &odd, src.bytes.data(), 6, &rgb, nullptr, 0,
                                   nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0),
                  -1);
        EXPECT_EQ(ConvertImageRect(dst.bytes.data(), 8, &xrgb, src.bytes.data(), 6, &odd, nullptr,
                                   0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0),
                  -1);
    }
    EXPECT_EQ(dst.bytes, before);
}

// ---------------------------------------------------------------------------------------------
// 8-bit destinations

TEST(ConvertImageRect, EightBitDestinationNeedsEightBitSource) {
    Picture src(R5G6B5(), 2, 1, 0, 0x11);
    Picture dst(Palette8(), 2, 1);
    EXPECT_EQ(Convert(dst, src), -1);
    // 0xCD is the fill of a new Picture: the refusal left it in place.
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0xCD, 0xCD}));
}

TEST(ConvertImageRect, EightBitCopyReturnsHighestIndexAndIgnoresMirror) {
    Picture src(Palette8(), 4, 2);
    src.SetRow(0, {3, 9, 0, 7});
    src.SetRow(1, {200, 1, 2, 3});
    // Two padding bytes make the destination pitch 6 against the source's 4, so the rows cannot be
    // copied as one block.
    Picture dst(Palette8(), 4, 2, 2);
    Options o;
    o.mirror = 1;
    o.rect = {0, 0, 4, 1};
    // Between 8-bit formats the result is the highest index met inside the rectangle. Row 1 with
    // its 200 lies outside, so the answer is 9; the whole picture below gives 200.
    EXPECT_EQ(Convert(dst, src, o), 9);
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{3, 9, 0, 7}));
    EXPECT_EQ(Convert(dst, src), 200);
    EXPECT_EQ(dst.Row(1), (std::vector<uint32_t>{200, 1, 2, 3}));

    Picture zeros(Palette8(), 3, 3, 1, 0);
    Picture out(Palette8(), 3, 3);
    // With only zero indices the highest one is 0, the same value other conversions return for
    // success. A caller should therefore test for negative results, not for nonzero ones.
    EXPECT_EQ(Convert(out, zeros), 0);
    EXPECT_EQ(out.Row(2), (std::vector<uint32_t>{0, 0, 0}));
}

TEST(ConvertImageRect, EightBitCopyWithSkipKeyLeavesKeyColouredIndices) {
    PixelFormatInfo palette = PaletteWith(4, 0xFF, 0x00, 0xFF, 0);
    Picture src(palette, 4, 1);
    src.SetRow(0, {1, 4, 2, 4});
    // Filled with 9, an index the source does not use, so skipped pixels can be recognised.
    Picture dst(palette, 4, 1, 0, 9);
    Options o;
    o.skipKey = 1;
    // The key is a colour, not an index: it is compared with the palette entry behind each index.
    // Entry 4 is magenta, so both 4s are skipped.
    o.key = 0x00FF00FF;
    EXPECT_EQ(Convert(dst, src, o), 0);  // a plain copy, not the index count
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{1, 9, 2, 9}));
}

// ---------------------------------------------------------------------------------------------
// Colour keys

TEST(ConvertImageRect, SameFormatCopyMirrorsAndSkipsKey) {
    Picture src(R5G6B5(), 4, 1);
    src.SetRow(0, {0x1111, 0x2222, 0x1234, 0x4444});
    Picture dst(R5G6B5(), 4, 1, 0, 0);
    Options o;
    o.mirror = 1;
    ASSERT_EQ(Convert(dst, src, o), 0);
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0x4444, 0x1234, 0x2222, 0x1111}));

    // The key is cut to the source's 16 bits before comparing.
    Picture keyed(R5G6B5(), 4, 1, 0, 0);
    // Resets the options, because the mirror flag left on from above would disable skipKey.
    o = {};
    o.skipKey = 1;
    // Cut to 16 bits this is 0x1234, the third pixel.
    o.key = 0xABCD1234;
    ASSERT_EQ(Convert(keyed, src, o), 0);
    EXPECT_EQ(keyed.Row(0), (std::vector<uint32_t>{0x1111, 0x2222, 0, 0x4444}));

    // Mirroring turns skipKey off: every pixel is copied.
    o.mirror = 1;
    ASSERT_EQ(Convert(keyed, src, o), 0);
    EXPECT_EQ(keyed.Row(0), (std::vector<uint32_t>{0x4444, 0x1234, 0x2222, 0x1111}));
}

TEST(ConvertImageRect, GeneralPathSkipsKeyCutToSourceSize) {
    Picture src(Rgb24(), 3, 1);
    src.SetRow(0, {0xFF00FF, 0x123456, 0xFF00FF});
    Picture dst(R5G6B5(), 3, 1, 0, 0x77);
    Options o;
    o.skipKey = 1;
    // The top byte differs from the stored pixels on purpose: a 3-byte source compares only
    // 0xFF00FF.
    o.key = 0x7FFF00FF;
    ASSERT_EQ(Convert(dst, src, o), 0);
    // Skipped pixels keep the fill 0x7777, and the middle one is narrowed to 0x11AA.
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0x7777, 0x11AA, 0x7777}));
}

TEST(ConvertImageRect, PaletteSourceSkipsEntriesOfTheKeyColour) {
    PixelFormatInfo palette = PaletteWith(5, 0xFF, 0x00, 0xFF, 0);  // magenta
    // Shares the key's blue byte but not its red one, so it must be drawn; a match has to cover
    // all three channels.
    palette.palette[6][0] = 0xFF;                                   // pure blue
    Picture src(palette, 3, 1);
    src.SetRow(0, {5, 6, 0});
    Picture dst(X8R8G8B8(), 3, 1, 0, 0x77);
    Options o;
    o.skipKey = 1;
    o.key = 0x00FF00FF;
    ASSERT_EQ(Convert(dst, src, o), 0);
    // Index 0 is an unset, black entry and is written as opaque black. Only the magenta pixel
    // keeps the fill.
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0x77777777, 0xFF0000FF, 0xFF000000}));
}

TEST(ConvertImageRect, AlphaTransferTurnsSkipKeyOff) {
    Picture src(Argb32(), 2, 1);
    src.SetRow(0, {0x80FF00FF, 0x10203040});
    Picture dst(Argb32(), 2, 1, 0, 0);
    Options o;
    o.skipKey = 1;
    // Equals the first source pixel including its alpha, so that pixel would stay 0 if skipKey
    // were still in force.
    o.key = 0x80FF00FF;
    ASSERT_EQ(Convert(dst, src, o), 0);
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0x80FF00FF, 0x10203040}));

    // The same through the general path (a different destination layout).
    Picture dst16(A4R4G4B4(), 2, 1, 0, 0);
    ASSERT_EQ(Convert(dst16, src, o), 0);
    // Each channel keeps its upper 4 bits: 0x80FF00FF becomes 0x8F0F and 0x10203040 becomes
    // 0x1234.
    EXPECT_EQ(dst16.Row(0), (std::vector<uint32_t>{0x8F0F, 0x1234}));
}

TEST(ConvertImageRect, AlphaFromKeyClearsAlphaOfKeyPixels) {
    Picture src(Rgb24(), 3, 1);
    // The third colour is close to the key but not equal in 8 bits, which separates comparing
    // before conversion from comparing after it.
    src.SetRow(0, {0xFF00FF, 0x123456, 0xF800F8});
    Options o;
    o.alphaFromKey = 1;
    o.key = 0x00FF00FF;
    Picture argb(Argb32(), 3, 1);
    ASSERT_EQ(Convert(argb, src, o), 0);
    // Key pixels are still written with their colour; only their alpha becomes 0. The others are
    // opaque.
    EXPECT_EQ(argb.Row(0), (std::vector<uint32_t>{0x00FF00FF, 0xFF123456, 0xFFF800F8}));

    // Compared after conversion: 0xF800F8 and the key are the same colour in 5 bits.
    Picture a1(A1R5G5B5(), 3, 1);
    ASSERT_EQ(Convert(a1, src, o), 0);
    // 0xFF >> 3 and 0xF8 >> 3 are both 31, so the first and third pixels become 0x7C1F with the
    // alpha bit clear. The middle one keeps it: 0x08CA plus 0x8000.
    EXPECT_EQ(a1.Row(0), (std::vector<uint32_t>{0x7C1F, 0x88CA, 0x7C1F}));

    // No alpha in the destination: the key is ignored.
    Picture xrgb(X8R8G8B8(), 3, 1);
    ASSERT_EQ(Convert(xrgb, src, o), 0);
    EXPECT_EQ(xrgb.Row(0), (std::vector<uint32_t>{0xFFFF00FF, 0xFF123456, 0xFFF800F8}));

    // redToAlpha turns it off: the alpha is the red channel.
    o.redToAlpha = 1;
    ASSERT_EQ(Convert(argb, src, o), 0);
    // The key pixel is opaque again because its red is 0xFF, and the others take 0x12 and 0xF8
    // from their own red.
    EXPECT_EQ(argb.Row(0), (std::vector<uint32_t>{0xFFFF00FF, 0x12123456, 0xF8F800F8}));
}

TEST(ConvertImageRect, AlphaFromKeyBetweenFormatsDifferingOnlyInAlpha) {
    // The key is made with PixelFromRgba, filler bits set, and compared with whole pixels:
    // a pixel whose filler bits are clear is not the key.
    Picture src(X8R8G8B8(), 3, 1);
    src.SetRow(0, {0xFFFF00FF, 0xFF123456, 0x00FF00FF});
    Picture dst(Argb32(), 3, 1);
    Options o;
    o.alphaFromKey = 1;
    o.key = 0x00FF00FF;
    ASSERT_EQ(Convert(dst, src, o), 0);
    // With filler set the key is 0xFFFF00FF. The first pixel equals it and loses its alpha; the
    // third has the same colour but clear filler, so it counts as an ordinary pixel and becomes
    // opaque.
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0x00FF00FF, 0xFF123456, 0xFFFF00FF}));
}

// ---------------------------------------------------------------------------------------------
// Alpha sources

TEST(ConvertImageRect, AlphaImageGivesAlphaWhenSourceHasNone) {
    Picture src(Rgb24(), 3, 1);
    src.SetRow(0, {0xFF00FF, 0x123456, 0xABCDEF});
    Picture alpha(Grey8(), 3, 1);
    alpha.SetRow(0, {0x40, 0x80, 0xFF});
    Options o;
    o.alpha = &alpha;
    o.alphaFromKey = 1;  // off: alpha is transferred
    o.key = 0x00FF00FF;
    Picture argb(Argb32(), 3, 1);
    ASSERT_EQ(Convert(argb, src, o), 0);
    // The first pixel has the key colour, yet its alpha is 0x40 from the alpha image rather than
    // 0.
    EXPECT_EQ(argb.Row(0), (std::vector<uint32_t>{0x40FF00FF, 0x80123456, 0xFFABCDEF}));

    // Converted like the colours when widths change.
    Picture a4(A4R4G4B4(), 3, 1);
    ASSERT_EQ(Convert(a4, src, o), 0);
    // The alpha narrows to 4 bits like the colours: 0x40 becomes 4, and 0xFF with 0xABCDEF becomes
    // 0xFACE.
    EXPECT_EQ(a4.Row(0), (std::vector<uint32_t>{0x4F0F, 0x8135, 0xFACE}));

    // alphaOnly keeps the alpha and clears the colour.
    o.alphaOnly = 1;
    ASSERT_EQ(Convert(argb, src, o), 0);
    EXPECT_EQ(argb.Row(0), (std::vector<uint32_t>{0x40000000, 0x80000000, 0xFF000000}));
}

TEST(ConvertImageRect, AlphaImageIgnoredWhenSourceHasAlphaOrDestinationHasNone) {
    Picture src(Argb32(), 2, 1);
    src.SetRow(0, {0x40123456, 0xC0ABCDEF});
    // An alpha image of zeros, so using it by mistake would clear the top digit of both results.
    Picture alpha(Grey8(), 2, 1, 0, 0x00);
    Options o;
    o.alpha = &alpha;
    Picture a4(A4R4G4B4(), 2, 1);
    ASSERT_EQ(Convert(a4, src, o), 0);
    EXPECT_EQ(a4.Row(0), (std::vector<uint32_t>{0x4135, 0xCACE}));

    Picture rgb(Rgb24(), 2, 1);
    // With no alpha in the destination, neither the source's zero alpha nor the alpha image
    // changes the colours.
    src.SetRow(0, {0x00123456, 0x00ABCDEF});
    ASSERT_EQ(Convert(rgb, src, o), 0);
    EXPECT_EQ(rgb.Row(0), (std::vector<uint32_t>{0x123456, 0xABCDEF}));
}

TEST(ConvertImageRect, RedToAlphaAndAlphaOnly) {
    Picture src(Rgb24(), 2, 1);
    src.SetRow(0, {0x123456, 0xF0A0B0});
    Picture dst(Argb32(), 2, 1);
    Options o;
    o.redToAlpha = 1;
    ASSERT_EQ(Convert(dst, src, o), 0);
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0x12123456, 0xF0F0A0B0}));
    o.alphaOnly = 1;
    ASSERT_EQ(Convert(dst, src, o), 0);
    // The alpha is taken from red before the colour is cleared, so the flags combine: red 0x12
    // survives only as alpha.
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0x12000000, 0xF0000000}));
    o.redToAlpha = 0;
    ASSERT_EQ(Convert(dst, src, o), 0);
    // Without redToAlpha there is no alpha to take from this source, so it is full, and the colour
    // is still cleared.
    EXPECT_EQ(dst.Row(0), (std::vector<uint32_t>{0xFF000000, 0xFF000000}));
}

// ---------------------------------------------------------------------------------------------
// Dithering

// Every pixel 0x040404: red and blue lose 3 bits (low bits 4), green 2 (low bits 0, so green
// stays 1 everywhere).
TEST(ConvertImageRect, OrderedDitherRaisesWhereLowBitsExceedTheMatrix) {
    Picture src(Rgb24(), 5, 5, 0, 0x04);
    Picture dst(R5G6B5(), 5, 5);
    Options o;
    o.dither = 1;
    ASSERT_EQ(Convert(dst, src, o), 0);
    // Thresholds for 3 bits are matrix / 2; 4 exceeds those of matrix values 0 to 7.
    const int raised[4][4] = {{1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    // Five pixels each way go one past the 4 x 4 matrix, so the last row and column check that the
    // pattern repeats.
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            const uint32_t v = raised[y & 3][x & 3] ? 1 : 0;
            // Red and blue are 4 >> 3 = 0 and rise to 1 where the table says so. Green is 4 >> 2 =
            // 1 with no remainder, so it never rises.
            EXPECT_EQ(dst.Get(x, y), v << 11 | 1u << 5 | v) << x << "," << y;
        }
    }
}

TEST(ConvertImageRect, DitherStartsAtTheDestinationRectangleAndSaturates) {
    Picture src(Rgb24(), 4, 4, 0, 0xFF);
    // The only pixel in the rectangle that dithering can change; its neighbours are already at
    // full value.
    src.Set(1, 1, 0x040404);
    Picture dst(R5G6B5(), 6, 6, 0, 0);
    Options o;
    o.dither = 1;
    o.rect = {1, 1, 3, 3};
    o.dstX = 3;
    o.dstY = 2;
    ASSERT_EQ(Convert(dst, src, o), 0);
    // The rectangle's first pixel uses matrix (0, 0): raised. Full channels stay full.
    EXPECT_EQ(dst.Get(3, 2), 0x0821u);
    // Raising a full channel would overflow into its neighbour, so these pixels must remain
    // 0xFFFF.
    EXPECT_EQ(dst.Get(4, 2), 0xFFFFu);
    EXPECT_EQ(dst.Get(3, 3), 0xFFFFu);
    EXPECT_EQ(dst.Get(2, 2), 0u);
}

TEST(ConvertImageRect, ErrorDitherCarriesAcrossRows) {
    // Red low bits 3 each pixel: the accumulator passes 7 on the 3rd, 6th and 8th pixels.
    const std::vector<uint32_t> expectedRed = {0, 0, 1, 0, 0, 1, 0, 1, 0};
    Picture row(Rgb24(), 9, 1, 0, 0);
    // Red 3 alone narrows to 3 >> 3 = 0, so each 1 in the result comes from carried error. The sum
    // runs 3, 6, 9; passing 7 raises the pixel and takes 8 off, leaving 1. It goes on 4, 7, 10,
    // leaving 2, then 5, 8, leaving 0, and ends at 3.
    for (int32_t x = 0; x < 9; ++x) row.Set(x, 0, 0x030000);
    Picture dst(R5G6B5(), 9, 1);
    Options o;
    o.dither = 2;
    ASSERT_EQ(Convert(dst, row, o), 0);
    // Red is the top 5 bits of the 16-bit pixel, so the shift isolates it.
    for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(dst.Get(x, 0) >> 11, expectedRed[x]) << x;

    // The same run over three rows of three: the accumulator is not reset per row.
    Picture block(Rgb24(), 3, 3, 2, 0);
    for (int32_t i = 0; i < 9; ++i) block.Set(i % 3, i / 3, 0x030000);
    Picture dst3(R5G6B5(), 3, 3);
    ASSERT_EQ(Convert(dst3, block, o), 0);
    // With a reset at each row, the pattern would be 0, 0, 1 three times and pixel 7 would stay 0.
    // The source's 2 padding bytes per row must not enter the sum.
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(dst3.Get(i % 3, i / 3) >> 11, expectedRed[i]) << i;
}

TEST(ConvertImageRect, NoDitherWithoutWidthChange) {
    // 7 is the largest remainder a 3-bit loss can leave, so dithering applied by mistake would be
    // sure to show.
    Picture src(Rgb24(), 4, 4, 0, 0x07);
    for (int32_t dither : {1, 2}) {
        Picture dst(X8R8G8B8(), 4, 4);
        Options o;
        o.dither = dither;
        ASSERT_EQ(Convert(dst, src, o), 0);
        for (int32_t y = 0; y < 4; ++y) {
            // Going from 8 bits to 8 bits loses nothing, so both dither modes leave 0x07 as it is,
            // with the filler byte set.
            EXPECT_EQ(dst.Row(y), std::vector<uint32_t>(4, 0xFF070707)) << dither;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Placement

TEST(ConvertImageRect, WritesOnlyTheTargetRectangle) {
    Picture src(Rgb24(), 5, 4, 3);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 5; ++x) src.Set(x, y, uint32_t(0x010000 * x + 0x000100 * y + 7));
    }
    for (int32_t mirror : {0, 1}) {
        Picture dst(R5G6B5(), 6, 5, 2);
        // Copied before the conversion, so pixels outside the target and the row padding hold the
        // same fill in both pictures.
        Picture expected = dst;
        Options o;
        o.rect = {1, 1, 4, 3};  // 3 x 2
        o.dstX = 2;
        o.dstY = 3;
        o.mirror = mirror;
        ASSERT_EQ(Convert(dst, src, o), 0);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                // Mirroring reverses columns within the 3-wide target, not across the whole
                // destination: source column 0 goes to 2, and 2 to 0. Rows keep their order.
                const int32_t dx = mirror ? 2 - x : x;
                // The rectangle starts at (1, 1), so its pixel (x, y) is one further right and
                // down in the source.
                const uint32_t v = src.Get(1 + x, 1 + y);
                const uint32_t r = (v >> 16) >> 3, g = ((v >> 8) & 0xFF) >> 2, b = (v & 0xFF) >> 3;
                expected.Set(2 + dx, 3 + y, r << 11 | g << 5 | b);
            }
        }
        // Comparing whole buffers covers the surroundings and the padding as well as the 3 x 2
        // target.
        EXPECT_EQ(dst.bytes, expected.bytes) << "mirror " << mirror;
    }
}

}  // namespace
