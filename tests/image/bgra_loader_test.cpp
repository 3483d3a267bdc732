// LoadBgra: the engine's raw 8- and 16-bit-per-channel format.
#include "picture_bytes.h"

namespace {

using BgraLoaderTest = LoaderTest;

// The bytes pass through unchanged in the order blue, green, red, alpha, which is what the masks
// describe on a little-endian machine. Three pixels of 4 bytes make a pitch of 12, with the first
// row of the file on top.
TEST_F(BgraLoaderTest, EightBitChannelsAreTakenAsTheyAre) {
    const Bytes pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const DecodedImage& image = Decode(LoadBgra, MakeBgra(0x08080808, 3, 2, pixels));
    EXPECT_EQ(image.format.ColorBitDepth, 32);
    EXPECT_EQ(image.format.alphaMask, 0xFF000000u);
    EXPECT_EQ(image.format.redMask, 0x00FF0000u);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pitch, 12);
    EXPECT_EQ(Rows(image), std::vector<Bytes>({Bytes(pixels.begin(), pixels.begin() + 12),
                                               Bytes(pixels.begin() + 12, pixels.end())}));
}

TEST_F(BgraLoaderTest, SixteenBitChannelsKeepTheirHighByte) {
    Bytes pixels;
    // The low byte is dropped without rounding: 0x12FF gives 0x12, not 0x13, and 0x0080 gives 0.
    // Eight words make two pixels, one per row.
    for (uint32_t word : {0x12FFu, 0x3400u, 0xFF01u, 0x0080u, 0x0102u, 0x0304u, 0x0506u, 0x0708u})
        Put16(pixels, word);
    const DecodedImage& image = Decode(LoadBgra, MakeBgra(0x10101010, 1, 2, pixels));
    EXPECT_EQ(image.pitch, 4);
    EXPECT_EQ(Rows(image), std::vector<Bytes>({{0x12, 0x34, 0xFF, 0x00}, {1, 3, 5, 7}}));
}

TEST_F(BgraLoaderTest, BadHeadersAndShortDataAreRefused) {
    const Bytes four(16, 0);
    // The four channel sizes must agree and be 8 or 16, so one odd byte such as the 0x10 in
    // 0x08080810 is enough for refusal.
    for (uint32_t bits : {0x08080810u, 0x10101008u, 0x20202020u, 0u}) {
        SCOPED_TRACE(bits);
        ExpectRefused(LoadBgra, MakeBgra(bits, 2, 2, four));
    }
    // A 2 x 2 picture needs 16 bytes at 8 bits per channel and 32 at 16, so both inputs are a
    // single byte short.
    ExpectRefused(LoadBgra, MakeBgra(0x08080808, 2, 2, Bytes(15, 0)));
    ExpectRefused(LoadBgra, MakeBgra(0x10101010, 2, 2, Bytes(31, 0)));
    ExpectRefused(LoadBgra, MakeBgra(0x08080808, 0, 2, four));
    ExpectRefused(LoadBgra, MakeBgra(0x08080808, 2, 0, four));
    ExpectRefused(LoadBgra, MakeBgra(0x08080808, 0x80000000u, 2, four));
    ExpectRefused(LoadBgra, MakeBgra(0x08080808, 30000, 30000, four));  // no data for it
    Bytes file = MakeBgra(0x08080808, 2, 2, four);
    file[3] = 'X';
    ExpectRefused(LoadBgra, file);
    ExpectRefused(LoadBgra, Bytes(file.begin(), file.begin() + 15));
}

}  // namespace
