// LoadPng: every PNG kind lands in one of the loader formats with the right bytes; damaged
// and hostile files fail cleanly, leave the image alone, leak nothing and print nothing.
#include "image/image_loader.h"
#include "loader_on_bytes.h"
#include "png_test_file.h"
#include "support/tracked_memory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using png_test::MakePng;
using png_test::PngFields;

// Feeds PNG files built in memory to LoadPng and checks the decoded record, the pixel bytes and
// the count of tracked blocks. Accepted files come from a table with one entry per kind of
// picture, plus tests for palettes and for a larger picture. Refused files are made by cutting or
// patching a valid one, and must leave the image record and the block count as they were. On
// success the caller owns the pixels, so each accepting test ends by freeing them.
struct PngFormatCase {
    const char* name;
    // In the cases' initialisers the order is width, height, bits per sample, PNG colour type,
    // packed rows, palette as RGB triples, then the tRNS bytes.
    PngFields layout;
    // Depth of the decoded pixel, not of the PNG sample: a 1-bit palette picture gives 8 and a
    // 16-bit true-colour one gives 24.
    uint16_t colorBitDepth;
    uint32_t redMask;
    uint32_t alphaMask;
    uint32_t fillerMask;
    std::vector<uint8_t> firstRow;  // expected bytes of row 0, width × pixel bytes
};

// Worked values: the 1-bit row 0xB3, 0x80 is 10110011 10, and its last 6 bits are padding. Grey
// 0x1B holds the 2-bit samples 0, 1, 2, 3, each multiplied by 85. A tRNS list shorter than the
// palette leaves the remaining entries opaque, so entry 1 gets 0xFF. For true colour and grey,
// tRNS names one colour in 16-bit samples; pixels equal to it get 0 in the added byte and the
// others get 255.
std::vector<PngFormatCase> FormatCases() {
    // Sixteen RGB triples, enough for every 4-bit index.
    std::vector<uint8_t> palette16;
    for (int i = 0; i < 16; ++i) palette16.insert(palette16.end(), {uint8_t(i), 0, 0});
    return {
        // Sub-byte samples are unpacked to one byte each, leftmost pixel first.
        {"Palette1Bit",
         {10, 2, 1, 3, {0xB3, 0x80, 0x00, 0x00}, {255, 0, 0, 0, 0, 255}, {}},
         8,
         0x00FF0000,
         0,
         0xFF000000,
         {1, 0, 1, 1, 0, 0, 1, 1, 1, 0}},
        {"Palette4Bit",
         {3, 1, 4, 3, {0x5A, 0xF0}, palette16, {}},
         8,
         0x00FF0000,
         0,
         0xFF000000,
         {5, 10, 15}},
        // tRNS turns a palette picture into 32 bits with alpha.
        {"PaletteWithTransparency",
         {2, 1, 8, 3, {0, 1}, {10, 20, 30, 40, 50, 60}, {0x80}},
         32,
         0x00FF0000,
         0xFF000000,
         0,
         {30, 20, 10, 0x80, 60, 50, 40, 0xFF}},
        {"TrueColourBlueFirst",
         {1, 1, 8, 2, {0x10, 0x20, 0x30}, {}, {}},
         24,
         0x00FF0000,
         0,
         0,
         {0x30, 0x20, 0x10}},
        // 16-bit samples keep their high byte.
        {"TrueColour16Bit",
         {1, 1, 16, 2, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {}, {}},
         24,
         0x00FF0000,
         0,
         0,
         {0x9A, 0x56, 0x12}},
        {"TrueColourWithTransparency",
         {2, 1, 8, 2, {1, 2, 3, 4, 5, 6}, {}, {0, 1, 0, 2, 0, 3}},
         32,
         0x00FF0000,
         0xFF000000,
         0,
         {3, 2, 1, 0, 6, 5, 4, 255}},
        {"TrueColourAlpha",
         {1, 1, 8, 6, {1, 2, 3, 4}, {}, {}},
         32,
         0x00FF0000,
         0xFF000000,
         0,
         {3, 2, 1, 4}},
        // Low-depth grey is widened to the full 0-255 range.
        {"Grey2Bit", {4, 1, 2, 0, {0x1B}, {}, {}}, 8, 0x00FF0000, 0, 0xFF000000, {0, 85, 170, 255}},
        {"Grey16Bit", {1, 1, 16, 0, {0xAB, 0xCD}, {}, {}}, 8, 0x00FF0000, 0, 0xFF000000, {0xAB}},
        // Grey with alpha: two bytes, the second one filler, so the picture is opaque.
        {"GreyAlpha",
         {2, 1, 8, 4, {0x40, 0x00, 0x41, 0x7F}, {}, {}},
         16,
         0x00FF,
         0,
         0xFF00,
         {0x40, 0x00, 0x41, 0x7F}},
        {"GreyWithTransparency",
         {2, 1, 8, 0, {0x40, 0x41}, {}, {0x00, 0x40}},
         16,
         0x00FF,
         0,
         0xFF00,
         {0x40, 0x00, 0x41, 0xFF}},
    };
}

// GoogleTest finds this overload through the parameter's namespace and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const PngFormatCase& c, std::ostream* os) { *os << c.name; }

class PngFormat : public ::testing::TestWithParam<PngFormatCase> {};

TEST_P(PngFormat, GivesTheLoaderFormatAndBytes) {
    const PngFormatCase& c = GetParam();
    const int32_t blocksBefore = GetTrackedBlockCount();
    DecodedImage image{};
    // Must stop the test on failure, because the checks below read through image.pixels.
    ASSERT_EQ(RunLoaderOnBytes(LoadPng, MakePng(c.layout), &image), 0);
    EXPECT_EQ(image.width, static_cast<int32_t>(c.layout.width));
    EXPECT_EQ(image.height, static_cast<int32_t>(c.layout.height));
    EXPECT_EQ(image.format.ColorBitDepth, c.colorBitDepth);
    EXPECT_EQ(image.format.pixelBytes, c.colorBitDepth / 8);
    EXPECT_EQ(image.format.redMask, c.redMask);
    EXPECT_EQ(image.format.alphaMask, c.alphaMask);
    EXPECT_EQ(image.format.fillerMask, c.fillerMask);
    // Rows are packed without padding, unlike AllocImageRGB24, which rounds to four bytes: a
    // 24-bit picture one pixel wide has a pitch of 3 here.
    EXPECT_EQ(image.pitch, image.width * image.format.pixelBytes);
    const auto* first = PixelAt(image, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(first, first + c.firstRow.size()), c.firstRow);
    // The pixels are the one block a successful load may leave behind; after this call the count
    // must be back at its starting value.
    TrackedFree(image.pixels);
    EXPECT_EQ(GetTrackedBlockCount(), blocksBefore);
}

// The case name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LoadPng, PngFormat, ::testing::ValuesIn(FormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadPng, PaletteComesFromPlteAndTheRestIsZero) {
    PngFields layout{2, 1, 1, 3, {0x40}, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, {}};
    DecodedImage image{};
    ASSERT_EQ(RunLoaderOnBytes(LoadPng, MakePng(layout), &image), 0);
    // The file stores each entry as red, green, blue; the loader's palette holds blue, green, red
    // and a zero byte. 0x11, 0x22, 0x33 therefore becomes 0x33, 0x22, 0x11, 0.
    const uint8_t expected[2][4] = {{0x33, 0x22, 0x11, 0}, {0x66, 0x55, 0x44, 0}};
    EXPECT_EQ(std::memcmp(image.format.palette, expected, sizeof(expected)), 0);
    for (int i = 2; i < 256; ++i) {
        const uint8_t* entry = image.format.palette[i];
        EXPECT_EQ(entry[0] | entry[1] | entry[2] | entry[3], 0) << "entry " << i;
    }
    TrackedFree(image.pixels);
}

TEST(LoadPng, GreyPicturesUseTheGreyPalette) {
    PngFields layout{2, 2, 8, 0, {0, 200, 7, 255}, {}, {}};
    DecodedImage image{};
    ASSERT_EQ(RunLoaderOnBytes(LoadPng, MakePng(layout), &image), 0);
    // These are the four sample values in the picture. Each palette entry equals its index, so
    // looking a pixel up in the palette gives back the same grey.
    for (int i : {0, 7, 200, 255}) {
        EXPECT_EQ(image.format.palette[i][0], i);
        EXPECT_EQ(image.format.palette[i][1], i);
        EXPECT_EQ(image.format.palette[i][2], i);
        EXPECT_EQ(image.format.palette[i][3], 0);
    }
    EXPECT_EQ(*PixelAt(image, 1, 0), 200);
    EXPECT_EQ(*PixelAt(image, 0, 1), 7);
    EXPECT_EQ(*PixelAt(image, 1, 1), 255);
    TrackedFree(image.pixels);
}

// Bytes of a valid picture with one field changed at offset (value written big-endian).
std::vector<uint8_t> PatchedPng(size_t offset, uint32_t value, bool fixCrc) {
    // 48 bytes are 4 rows of 4 pixels with 3 samples each.
    PngFields layout{4, 4, 8, 2, std::vector<uint8_t>(48, 0x55), {}, {}};
    std::vector<uint8_t> bytes = MakePng(layout);
    // Offset 16 is the width and 20 the height: the 8-byte signature, the chunk length and the
    // chunk type come first. All four bytes from offset must lie inside the file.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    if (fixCrc) {
        // The checksum covers the 4 type bytes and the 13 body bytes, 12 to 28, and is stored
        // right behind them at 29. Without renewing it, an oversized width could be refused for
        // its checksum and the limit would never be tested.
        const uint32_t crc = png_test::Crc32(bytes.data() + 12, 17);  // IHDR type and body
        for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    return bytes;
}

struct PngRejectCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<PngRejectCase> RejectCases() {
    // The cuts below rely on the PNG layout: 8 bytes are the bare signature, 60 lies past the
    // header chunk that ends at byte 33, and the last 12 bytes are the closing IEND chunk. The
    // 30000-row case stays under the dimension limit, yet its rows of 12 bytes plus a filter byte
    // would need 390000 bytes of inflated data.
    const std::vector<uint8_t> good = MakePng({4, 4, 8, 2, std::vector<uint8_t>(48, 7), {}, {}});
    return {
        {"Empty", {}},
        {"SignatureOnly", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"CutInsideImageData", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"CutBeforeEnd", std::vector<uint8_t>(good.begin(), good.end() - 12)},
        {"DamagedHeaderCrc", PatchedPng(16, 5, false)},
        {"WidthAboveLimit", PatchedPng(16, MAX_IMAGE_DIMENSION + 1, true)},
        {"HeightAboveLimit", PatchedPng(20, MAX_IMAGE_DIMENSION + 1, true)},
        // A header promising far more rows than the little data present could inflate to.
        {"HugeHeaderTinyData", PatchedPng(20, 30000, true)},
        {"NotAPng", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}},
    };
}

void PrintTo(const PngRejectCase& c, std::ostream* os) { *os << c.name; }

class PngReject : public ::testing::TestWithParam<PngRejectCase> {};

TEST_P(PngReject, FailsCleanlyAndQuietly) {
    const int32_t blocksBefore = GetTrackedBlockCount();
    DecodedImage image;
    // Fills the record with a marker, so any write by the loader shows up against the copy taken
    // next.
    std::memset(&image, 0xA5, sizeof(image));
    DecodedImage untouched = image;
    ::testing::internal::CaptureStderr();
    const int32_t result = RunLoaderOnBytes(LoadPng, GetParam().bytes, &image);
    // Fetching the text also ends the capture, so it comes before the checks and nothing in
    // between may leave the test early.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // RunLoaderOnBytes returns -2 if the memory stream cannot be opened, so -1 shows that the
    // loader itself refused the bytes. This holds for the empty file too.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(std::memcmp(&image, &untouched, sizeof(image)), 0);
    EXPECT_EQ(GetTrackedBlockCount(), blocksBefore);
    EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(LoadPng, PngReject, ::testing::ValuesIn(RejectCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadPng, LargePictureDecodesRowByRow) {
    // Several stored deflate blocks and a pitch that is not a multiple of four.
    PngFields layout{333, 211, 8, 2, {}, {}, {}};
    // Every pixel depends on its position, so a shifted or repeated row or column changes the
    // bytes. Values wrap at 256: pixel (332, 210) is stored as red 76, green 210, blue 158.
    for (uint32_t y = 0; y < layout.height; ++y) {
        for (uint32_t x = 0; x < layout.width; ++x) {
            layout.rows.insert(layout.rows.end(), {uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
        }
    }
    DecodedImage image{};
    ASSERT_EQ(RunLoaderOnBytes(LoadPng, MakePng(layout), &image), 0);
    // PixelAt steps by the pitch, so a wrong one ends the test before any pixel is read.
    ASSERT_EQ(image.pitch, 333 * 3);
    // Samples the first and last row and column as well as inner points, which catches an error
    // that builds up over the picture.
    for (int32_t y : {0, 1, 105, 210}) {
        for (int32_t x : {0, 1, 200, 332}) {
            const uint8_t* p = PixelAt(image, x, y);
            // The file stores red first and the decoded pixel has blue first, so the third stored
            // sample is expected at index 0.
            EXPECT_EQ(p[0], uint8_t(x ^ y));
            EXPECT_EQ(p[1], uint8_t(y));
            EXPECT_EQ(p[2], uint8_t(x));
        }
    }
    TrackedFree(image.pixels);
}

}  // namespace
