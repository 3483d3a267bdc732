// Run-length encoded BMPs: runs, literal runs with their padding, end of line, moves, end of
// picture, and codes that try to leave the picture.
#include "picture_bytes.h"

#include <cstdlib>

namespace {

using BmpRleTest = LoaderTest;

// Pairs one encoded stream with the picture it must give. data is stored from the bottom row up
// unless height is negative, but rows is listed from the top, so a bottom-up case's first run
// appears in the last entry of rows.
struct RleCase {
    const char* name;
    uint32_t compression;  // 1: RLE8, 2: RLE4
    int32_t width;
    int32_t height;  // negative: top-down
    Bytes data;
    std::vector<Bytes> rows;  // expected, top row first
};

TEST_F(BmpRleTest, DecodesEveryCodeAndCutsWhatLeavesThePicture) {
    // Unwritten pixels are expected to be 0. In the even-offset case the pad byte after 1, 2, 3 is
    // 2: a decoder that failed to skip it would read a run of two 1s instead of the single 9. In
    // "move right and up", one 4 leaves x at 1, the move adds 2 right and 1 up, and the 6 lands at
    // x 3 of the upper row.
    const RleCase cases[] = {
        {"runs and end of line",
         1,
         4,
         2,
         {3, 5, 0, 0, 2, 7, 1, 8, 0, 1},
         {{7, 7, 8, 0}, {5, 5, 5, 0}}},
        {"literal run continues at an even offset",
         1,
         4,
         2,
         {0, 3, 1, 2, 3, 2, 1, 9, 0, 1},
         {{0, 0, 0, 0}, {1, 2, 3, 9}}},
        {"move right and up",
         1,
         4,
         2,
         {1, 4, 0, 2, 2, 1, 1, 6, 0, 1},
         {{0, 0, 0, 6}, {4, 0, 0, 0}}},
        {"run past the row end is cut, not wrapped",
         1,
         4,
         2,
         {6, 3, 0, 0, 1, 5},
         {{5, 0, 0, 0}, {3, 3, 3, 3}}},
        {"literal run past the row end is cut",
         1,
         2,
         2,
         {0, 3, 1, 2, 3, 0, 1, 9, 0, 0, 1, 4},
         {{4, 0}, {1, 2}}},
        {"a move out of the picture writes nothing more",
         1,
         4,
         2,
         {1, 1, 0, 2, 9, 9, 2, 7, 0, 0, 2, 7, 0, 1},
         {{0, 0, 0, 0}, {1, 0, 0, 0}}},
        {"end of picture leaves the rest zero",
         1,
         4,
         2,
         {1, 1, 0, 1, 1, 2},
         {{0, 0, 0, 0}, {1, 0, 0, 0}}},
        {"data ending without an end code", 1, 4, 2, {2, 4}, {{0, 0, 0, 0}, {4, 4, 0, 0}}},
        {"a literal run longer than the data", 1, 4, 1, {0, 200, 1, 2}, {{1, 2, 0, 0}}},
        {"top-down files start at the top row",
         1,
         4,
         -2,
         {2, 4, 0, 0, 1, 5},
         {{4, 4, 0, 0}, {5, 0, 0, 0}}},
        {"RLE4 runs alternate high and low nibble", 2, 5, 1, {5, 0x12}, {{1, 2, 1, 2, 1}}},
        {"RLE4 literal nibbles, then an even offset",
         2,
         6,
         1,
         {0, 5, 0x12, 0x34, 0x50, 0x07, 1, 0xF0, 0, 1},
         {{1, 2, 3, 4, 5, 15}}},
        {"RLE4 move", 2, 4, 2, {0, 2, 1, 1, 1, 0x30}, {{0, 3, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFields fields;
        fields.width = c.width;
        fields.height = c.height;
        // The depth has to match the compression: RLE8 goes with 8 bits a pixel, RLE4 with 4.
        fields.bitCount = c.compression == 1 ? 8 : 4;
        fields.compression = c.compression;
        fields.colours = ColourTable(c.compression == 1 ? 256 : 16);
        fields.pixels = c.data;
        const DecodedImage& image = Decode(LoadBmp, MakeBmp(fields));
        // RLE4 pictures are also widened to one index per byte, so the depth is 8 in both modes.
        EXPECT_EQ(image.format.ColorBitDepth, 8);
        // Rows are padded to 4 bytes: width 5 gives 8 / 4 * 4 = 8.
        EXPECT_EQ(image.pitch, (c.width + 3) / 4 * 4);
        EXPECT_EQ(image.height, std::abs(c.height));
        EXPECT_EQ(Rows(image), c.rows);
    }
}

TEST_F(BmpRleTest, PaletteComesFromTheColourTable) {
    BmpFields fields;
    fields.width = 2;
    fields.height = 1;
    fields.bitCount = 4;
    fields.compression = 2;
    fields.colours = ColourTable(16);
    // A run of two takes the high nibble, then the low one: indices 3 and 15.
    fields.pixels = {2, 0x3F, 0, 1};
    const DecodedImage& image = Decode(LoadBmp, MakeBmp(fields));
    EXPECT_EQ(Rows(image), std::vector<Bytes>({{3, 15}}));
    EXPECT_EQ(image.format.palette[15][0], 46);
    EXPECT_EQ(image.format.palette[15][3], 0);
    // The file has 16 colours, so index 16 is the first entry past its table and must stay zero.
    EXPECT_EQ(image.format.palette[16][0], 0);
}

}  // namespace
