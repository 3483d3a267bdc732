// Decoded images: allocation, filling, mirroring and release.
#include "image/decoded_image.h"
#include "support/tracked_memory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// An image over caller-owned bytes, every byte set to a canary so untouched bytes show.
struct TestImage {
    // Storage behind image.pixels. It must keep its size after construction, and a copied
    // TestImage would still point at the first one's bytes. The memory belongs to the vector, so
    // the tests do not pass these images to ReleaseImage.
    std::vector<uint8_t> bytes;
    DecodedImage image{};

    // The pitch is taken as given and may exceed width times pixel size; the surplus is the row
    // padding whose canary bytes the tests check.
    TestImage(const PixelFormatInfo& format, int32_t width, int32_t height, int32_t pitch)
        : bytes(static_cast<size_t>(pitch) * height, 0xCD) {
        image.format = format;
        image.width = width;
        image.height = height;
        image.pitch = pitch;
        image.pixels = bytes.data();
    }
    // Follows the current image.pitch and does no range check, so y must stay below the height
    // given at construction.
    const uint8_t* Row(int32_t y) const { return bytes.data() + y * image.pitch; }
};

// The unnamed namespace keeps this helper apart from the function of the same name in the pixel
// format tests.
PixelFormatInfo Format(int32_t depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    PixelFormatInfo format;
    SetPixelFormatInfo(&format, depth, static_cast<int32_t>(r), static_cast<int32_t>(g),
                       static_cast<int32_t>(b), static_cast<int32_t>(a));
    return format;
}

TEST(AllocImageRGB24, RoundsPitchToFourBytesAndReleaseFreesAndClears) {
    const int32_t blocks = GetTrackedBlockCount();
    // Indexed by width, so entry 0 is only a placeholder. Width 3 needs 9 bytes and rounds up to
    // 12, while width 4 needs exactly 12 and gains nothing.
    const int32_t expectedPitch[] = {0, 4, 8, 12, 12, 16};  // for widths 1 to 5
    for (int32_t width = 1; width <= 5; ++width) {
        DecodedImage image;
        ASSERT_EQ(AllocImageRGB24(width, 3, &image), 0);
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, 3);
        EXPECT_EQ(image.pitch, expectedPitch[width]);
        EXPECT_EQ(image.format.ColorBitDepth, 24);
        EXPECT_EQ(image.format.redMask, 0x00FF0000u);
        ASSERT_NE(image.pixels, nullptr);
        TrackedBlockInfo info{};
        ASSERT_EQ(GetTrackedBlockInfo(image.pixels, &info), 0);
        // The block holds whole padded rows and nothing more: for width 5 that is 16 × 3 = 48
        // bytes.
        EXPECT_EQ(info.size, expectedPitch[width] * 3);
        EXPECT_EQ(GetTrackedBlockCount(), blocks + 1);

        ReleaseImage(&image);
        EXPECT_EQ(GetTrackedBlockCount(), blocks);
        // The comparison covers the entire record, including the format and its palette, so
        // clearing only the pixel pointer would not pass.
        const DecodedImage zero{};
        EXPECT_EQ(std::memcmp(&image, &zero, sizeof(image)), 0);
    }
    // Null must be accepted; the test only needs the call to return.
    ReleaseImage(nullptr);
}

TEST(AllocImageRGB24, RefusesSizesItCannotHold) {
    const int32_t blocks = GetTrackedBlockCount();
    DecodedImage image;
    EXPECT_EQ(AllocImageRGB24(0, 10, &image), -1);
    EXPECT_EQ(AllocImageRGB24(10, -1, &image), -1);
    // With a height of 1 the picture would be tiny, so only the limit on the width can refuse it.
    EXPECT_EQ(AllocImageRGB24(MAX_IMAGE_DIMENSION + 1, 1, &image), -1);
    // 32768 x 32768 x 3 bytes does not fit a block size.
    EXPECT_EQ(AllocImageRGB24(MAX_IMAGE_DIMENSION, MAX_IMAGE_DIMENSION, &image), -1);
    // Checked after the refusals above: a failed allocation must leave no pointer that a caller
    // could take for a block to release.
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(AllocImageRGB24(1, 1, nullptr), -1);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

struct FillCase {
    const char* name;
    PixelFormatInfo format;
    int32_t width;
    // Bytes in memory order, lowest byte of the pixel value first, so 0x11AA is listed as 0xAA,
    // 0x11.
    std::vector<uint8_t> pixel;  // expected bytes of each pixel
};

class FillImageTable : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillImageTable, FillsEveryPixelAndLeavesRowPaddingAlone) {
    const FillCase& c = GetParam();
    const int32_t bytes = c.format.pixelBytes;
    // Five spare bytes per row separate the rows with canaries. They also make the pitch odd for
    // the 2-byte cases: width 5 gives 15, so row 1 starts at an odd offset.
    const int32_t pitch = c.width * bytes + 5;
    TestImage t(c.format, c.width, 3, pitch);
    FillImage(&t.image, 0x12, 0x34, 0x56, 0x78);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            for (int32_t i = 0; i < bytes; ++i) {
                ASSERT_EQ(t.Row(y)[x * bytes + i], c.pixel[i]) << "x " << x << " y " << y;
            }
        }
        for (int32_t i = c.width * bytes; i < pitch; ++i) ASSERT_EQ(t.Row(y)[i], 0xCD);
    }
}

// 0x11AA is 0x12 >> 3 = 2 at bit 11, 0x34 >> 2 = 13 at bit 5 and 0x56 >> 3 = 10 at bit 0. X8R8G8B8
// ends in 0xFF and not 0x78 because its top byte is filler and the alpha argument has no channel
// to go to.
INSTANTIATE_TEST_SUITE_P(
    Formats, FillImageTable,
    ::testing::Values(
        // 0x12,0x34,0x56 in R5G6B5 is 0x11AA; an odd width must not spill into the padding.
        FillCase{"R5G6B5OddWidth", Format(16, 0xF800, 0x07E0, 0x001F, 0), 5, {0xAA, 0x11}},
        FillCase{"R5G6B5EvenWidth", Format(16, 0xF800, 0x07E0, 0x001F, 0), 4, {0xAA, 0x11}},
        FillCase{"RGB24", Format(24, 0xFF0000, 0xFF00, 0xFF, 0), 3, {0x56, 0x34, 0x12}},
        FillCase{"X8R8G8B8", Format(32, 0xFF0000, 0xFF00, 0xFF, 0), 3, {0x56, 0x34, 0x12, 0xFF}},
        FillCase{"A8R8G8B8",
                 Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
                 2,
                 {0x56, 0x34, 0x12, 0x78}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillImage, LeavesOneBytePixelsUnchanged) {
    PixelFormatInfo palette;
    SetFormatPalette8(&palette);
    TestImage t(palette, 4, 2, 4);
    FillImage(&t.image, 1, 2, 3, 4);
    for (uint8_t b : t.bytes) EXPECT_EQ(b, 0xCD);
    // A null image must be ignored without a crash.
    FillImage(nullptr, 1, 2, 3, 4);
}

TEST(MirrorImage, ReversesEveryRowForEachPixelSize) {
    for (int32_t bytes = 1; bytes <= 4; ++bytes) {
        // Width 1 has nothing to swap, 4 swaps every pixel, and 5 leaves a middle pixel in place.
        for (int32_t width : {1, 4, 5}) {
            // The masks are all zero because mirroring moves whole pixels and needs only their
            // size.
            PixelFormatInfo format = Format(bytes * 8, 0, 0, 0, 0);
            const int32_t pitch = width * bytes + 3;
            TestImage t(format, width, 2, pitch);
            // The largest buffer is 2 × (5 × 4 + 3) = 46 bytes, so every byte gets its own value
            // and a misplaced one cannot match by chance.
            for (size_t i = 0; i < t.bytes.size(); ++i) t.bytes[i] = static_cast<uint8_t>(i);
            const std::vector<uint8_t> before = t.bytes;
            ASSERT_EQ(MirrorImage(&t.image), 0);
            for (int32_t y = 0; y < 2; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    // Pixels trade places but the bytes inside each keep their order, hence the
                    // same i on both sides. At width 5, pixel 1 must hold what pixel 3 held.
                    for (int32_t i = 0; i < bytes; ++i) {
                        ASSERT_EQ(t.bytes[y * pitch + x * bytes + i],
                                  before[y * pitch + (width - 1 - x) * bytes + i])
                            << bytes << " bytes, width " << width;
                    }
                }
                for (int32_t i = width * bytes; i < pitch; ++i) {
                    ASSERT_EQ(t.bytes[y * pitch + i], before[y * pitch + i]);
                }
            }
        }
    }
}

TEST(MirrorImage, RefusesEmptyImagesAndUnknownPixelSizes) {
    PixelFormatInfo format;
    SetFormatRGB24(&format);
    TestImage t(format, 2, 2, 8);
    // Each step restores the field changed before it, so every call sees a single bad value.
    t.image.width = 0;
    EXPECT_EQ(MirrorImage(&t.image), -1);
    t.image.width = 2;
    t.image.height = 0;
    EXPECT_EQ(MirrorImage(&t.image), -1);
    t.image.height = 2;
    // The colour depth stays at 24, so the refusal has to come from the pixel size itself.
    t.image.format.pixelBytes = 5;
    EXPECT_EQ(MirrorImage(&t.image), -1);
    EXPECT_EQ(MirrorImage(nullptr), -1);
    for (uint8_t b : t.bytes) EXPECT_EQ(b, 0xCD);
}

}  // namespace
