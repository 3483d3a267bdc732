// ImageToDib and CreateDibFromImage: images described as top-down bitmaps, when the image's
// own pixels serve and when a copy is made, and platform bitmaps drawn from them.
#include "convert_picture.h"
#include "support/tracked_memory.h"

#include "platform/display/bitmap.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace convert_test;

// Gives a view of the picture, not a copy: pixels points into picture.bytes, so the picture must
// outlive the image and its vector must not be resized meanwhile. The tests rely on this to tell
// whether ImageToDib handed back the image's own memory (result 0) or a new block that the caller
// frees with TrackedFree (result 1).
DecodedImage ImageOf(Picture& picture) {
    DecodedImage image{};
    image.format = picture.format;
    image.width = picture.width;
    image.height = picture.height;
    image.pitch = picture.pitch;
    image.pixels = picture.bytes.data();
    return image;
}

void ExpectHeader(const BitmapInfo& info, int32_t width, int32_t height, uint16_t bitCount) {
    EXPECT_EQ(info.header.size, 40u);
    EXPECT_EQ(info.header.width, width);
    // Callers pass the height as a positive number; the header holds it negated, which marks a
    // bitmap whose first row is the top one.
    EXPECT_EQ(info.header.height, -height);
    EXPECT_EQ(info.header.planes, 1);
    EXPECT_EQ(info.header.bitCount, bitCount);
    EXPECT_EQ(info.header.compression, 0u);
}

// Row y of a bitmap block with rows rowBytes long, first count bytes.
std::vector<uint8_t> RowBytes(const void* bits, int32_t rowBytes, int32_t y, int32_t count) {
    // rowBytes is the bitmap's own row length including padding, which can differ from the pitch
    // of the image it came from.
    const uint8_t* row = static_cast<const uint8_t*>(bits) + y * rowBytes;
    return {row, row + count};
}

TEST(ImageToDib, Rgb24WithMatchingPitchUsesTheImagesPixels) {
    // Counted before the conversion, so an equal count afterwards shows that no block was
    // allocated, and later that the forced copy was released.
    const int32_t blocks = GetTrackedBlockCount();
    Picture picture(Rgb24(), 4, 3);  // 12-byte rows: already 4-byte aligned
    DecodedImage image = ImageOf(picture);
    BitmapInfo info;
    void* bits = nullptr;
    EXPECT_EQ(ImageToDib(&image, &info, &bits, 0, 0), 0);
    ExpectHeader(info, 4, 3, 24);
    EXPECT_EQ(bits, image.pixels);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);

    // forceCopy: a new block with the same rows.
    EXPECT_EQ(ImageToDib(&image, &info, &bits, 1, 0), 1);
    // Must stop the test here: if bits were still the image's pixels, TrackedFree below would be
    // given memory owned by the picture's vector.
    ASSERT_NE(bits, image.pixels);
    // 3 rows of 12 bytes make 36.
    EXPECT_EQ(std::memcmp(bits, image.pixels, 36), 0);
    TrackedFree(bits);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

TEST(ImageToDib, CopiesRowsWhenThePitchDiffers) {
    Picture picture(Rgb24(), 3, 2, 5);  // 14-byte pitch, bitmap rows are 12
    // Numbering the bytes makes the source padding nonzero, so padding copied by mistake can be
    // told from zeroed padding.
    for (size_t i = 0; i < picture.bytes.size(); ++i) picture.bytes[i] = uint8_t(i);
    DecodedImage image = ImageOf(picture);
    BitmapInfo info;
    void* bits = nullptr;
    ASSERT_EQ(ImageToDib(&image, &info, &bits, 0, 0), 1);
    ExpectHeader(info, 3, 2, 24);
    for (int32_t y = 0; y < 2; ++y) {
        // Source rows start 14 bytes apart and copied rows 12 apart, so row 1 is read from byte 14
        // but expected at byte 12. Only the 9 colour bytes are compared here.
        EXPECT_EQ(RowBytes(bits, 12, y, 9),
                  std::vector<uint8_t>(picture.At(0, y), picture.At(0, y) + 9));
        // Row padding in the copy is zero. Copying 12 bytes straight from row 0 would leave the
        // source's 9 and 11 in these places.
        EXPECT_EQ(RowBytes(bits, 12, y, 12)[9] | RowBytes(bits, 12, y, 12)[11], 0);
    }
    TrackedFree(bits);
}

TEST(ImageToDib, ConvertsOtherFormatsToRgb24) {
    Picture picture(Argb32(), 2, 2);
    // Both rows mix alpha values, because the conversion must drop alpha without scaling the
    // colours by it: 0x80123456 becomes the bytes 56 34 12.
    picture.SetRow(0, {0x80123456, 0x00ABCDEF});
    picture.SetRow(1, {0xFF000000, 0x7FFFFFFF});
    DecodedImage image = ImageOf(picture);
    BitmapInfo info;
    void* bits = nullptr;
    ASSERT_EQ(ImageToDib(&image, &info, &bits, 0, 0), 1);
    ExpectHeader(info, 2, 2, 24);
    // Two 3-byte pixels take 6 bytes, padded to a row length of 8.
    EXPECT_EQ(RowBytes(bits, 8, 0, 6), (std::vector<uint8_t>{0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB}));
    EXPECT_EQ(RowBytes(bits, 8, 1, 6), (std::vector<uint8_t>{0, 0, 0, 0xFF, 0xFF, 0xFF}));
    TrackedFree(bits);
}

TEST(ImageToDib, EightBitKeepsIndicesAndPalette) {
    PixelFormatInfo palette = Palette8();
    palette.palette[2][0] = 0x30;
    palette.palette[2][1] = 0x20;
    palette.palette[2][2] = 0x10;
    Picture picture(palette, 4, 2);
    picture.SetRow(0, {0, 1, 2, 3});
    picture.SetRow(1, {2, 2, 2, 2});
    DecodedImage image = ImageOf(picture);
    BitmapInfo info;
    void* bits = nullptr;
    // Four 1-byte pixels already fill a 4-byte row, so the indices serve as they are.
    EXPECT_EQ(ImageToDib(&image, &info, &bits, 0, 0), 0);
    ExpectHeader(info, 4, 2, 8);
    EXPECT_EQ(bits, image.pixels);
    // Compares the whole colour table, including the entries no pixel uses.
    EXPECT_EQ(std::memcmp(info.colors, palette.palette, sizeof(info.colors)), 0);

    EXPECT_EQ(ImageToDib(&image, &info, &bits, 1, 0), 1);
    EXPECT_EQ(RowBytes(bits, 4, 0, 4), (std::vector<uint8_t>{0, 1, 2, 3}));
    TrackedFree(bits);

    // A 5-wide image has 8-byte bitmap rows: its 5-byte pitch needs a copy.
    Picture narrow(palette, 5, 1);
    narrow.SetRow(0, {1, 2, 3, 4, 5});
    DecodedImage narrowImage = ImageOf(narrow);
    EXPECT_EQ(ImageToDib(&narrowImage, &info, &bits, 0, 0), 1);
    EXPECT_EQ(RowBytes(bits, 8, 0, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    TrackedFree(bits);

    // forceTrueColour turns the palette into colours.
    EXPECT_EQ(ImageToDib(&image, &info, &bits, 0, 1), 1);
    ExpectHeader(info, 4, 2, 24);
    // Row 1 holds index 2 throughout, so its first pixel shows that entry's bytes in palette
    // order: blue, green, red.
    EXPECT_EQ(RowBytes(bits, 12, 1, 3), (std::vector<uint8_t>{0x30, 0x20, 0x10}));
    TrackedFree(bits);
}

TEST(ImageToDib, RefusesBrokenImages) {
    Picture picture(Rgb24(), 2, 2);
    BitmapInfo info;
    void* bits = nullptr;
    DecodedImage image = ImageOf(picture);
    image.pixels = nullptr;
    EXPECT_EQ(ImageToDib(&image, &info, &bits, 0, 0), -1);
    // The image is rebuilt before each change, so each refusal has a single cause.
    image = ImageOf(picture);
    image.width = 0;
    EXPECT_EQ(ImageToDib(&image, &info, &bits, 0, 0), -1);
    image = ImageOf(picture);
    image.format.pixelBytes = 6;
    EXPECT_EQ(ImageToDib(&image, &info, &bits, 0, 0), -1);
    EXPECT_EQ(ImageToDib(nullptr, &info, &bits, 0, 0), -1);
    // bits started as null and is still null after the refusals, so a caller has nothing to free
    // when the result is -1.
    EXPECT_EQ(bits, nullptr);
}

TEST(CreateDibFromImage, DrawsEightAndTwentyFourBitImagesTopDown) {
    PixelFormatInfo palette = Palette8();
    palette.palette[1][0] = 0x11;
    palette.palette[1][1] = 0x22;
    palette.palette[1][2] = 0x33;
    Picture indexed(palette, 3, 2);
    indexed.SetRow(0, {1, 0, 1});
    indexed.SetRow(1, {0, 1, 0});
    Picture direct(Rgb24(), 3, 2);
    direct.SetRow(0, {0x332211, 0, 0x332211});
    direct.SetRow(1, {0, 0x332211, 0});
    // Both pictures show the same colours: index 1 has the palette bytes 11 22 33, and the pixel
    // 0x332211 is stored low byte first as the same three. One set of expected rows therefore fits
    // both.
    for (Picture* picture : {&indexed, &direct}) {
        DecodedImage image = ImageOf(*picture);
        BitmapInfo info;
        void* bits = nullptr;
        // Rows of 3 and of 9 bytes are both short of a multiple of 4, so each picture needs a
        // copy.
        const int32_t owned = ImageToDib(&image, &info, &bits, 0, 0);
        ASSERT_GE(owned, 0);
        PlatformBitmap* bitmap = CreateDibFromImage(&info, bits);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->width, 3);
        EXPECT_EQ(bitmap->height, 2);
        // The platform bitmap has 24 bits a pixel even when drawn from indices: 3 * 3 = 9 bytes,
        // padded to 12.
        EXPECT_EQ(bitmap->rowBytes, 12);
        EXPECT_EQ(RowBytes(bitmap->bits, 12, 0, 9),
                  (std::vector<uint8_t>{0x11, 0x22, 0x33, 0, 0, 0, 0x11, 0x22, 0x33}));
        EXPECT_EQ(RowBytes(bitmap->bits, 12, 1, 9),
                  (std::vector<uint8_t>{0, 0, 0, 0x11, 0x22, 0x33, 0, 0, 0}));
        PlatformDeleteBitmap(bitmap);
        // The bitmap and the converted block are released separately; the block is freed only if
        // ImageToDib reported making one.
        if (owned == 1) TrackedFree(bits);
    }
}

TEST(CreateDibFromImage, BottomUpBitmapsAndImpossibleSizes) {
    // Bottom-up: the first stored row is the picture's bottom row.
    BitmapInfo info{};
    info.header.size = 40;
    info.header.width = 1;
    // A positive height means bottom-up, the opposite of what ImageToDib writes.
    info.header.height = 2;
    info.header.planes = 1;
    info.header.bitCount = 24;
    // Two rows of one 3-byte pixel, each with one byte of padding.
    const uint8_t bits[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    PlatformBitmap* bitmap = CreateDibFromImage(&info, bits);
    ASSERT_NE(bitmap, nullptr);
    // The platform bitmap is top-down, so the second stored row comes out first.
    EXPECT_EQ(RowBytes(bitmap->bits, 4, 0, 3), (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(RowBytes(bitmap->bits, 4, 1, 3), (std::vector<uint8_t>{1, 2, 3}));
    PlatformDeleteBitmap(bitmap);

    for (const int32_t size : {0, -5, PLATFORM_BITMAP_MAX_DIMENSION + 1}) {
        info.header.width = size;
        EXPECT_EQ(CreateDibFromImage(&info, bits), nullptr) << size;
    }
    // The width is made valid again so that only the height can cause the refusal. A negative
    // height is legal as such, but its magnitude has the same limit.
    info.header.width = 1;
    info.header.height = -(PLATFORM_BITMAP_MAX_DIMENSION + 1);
    EXPECT_EQ(CreateDibFromImage(&info, bits), nullptr);
    EXPECT_EQ(CreateDibFromImage(nullptr, bits), nullptr);
}

}  // namespace
