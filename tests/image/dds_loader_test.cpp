// LoadDds: where the format comes from (header masks or the code table), the pitch rule, and
// the headers it refuses.
#include "image/dds_format_codes.h"
#include "picture_bytes.h"

namespace {

using DdsLoaderTest = LoaderTest;

// Each listed code is looked up and its format compared field by field. The table itself is then
// counted, so a row added there without a matching row here also fails.
TEST(DdsFormatCodes, RowsGiveTheirFormats) {
    // The widths need not fill the pixel: code 22 has 8 + 8 + 8 = 24 colour bits in a 32-bit
    // pixel. A row without alpha expects alphaLoc 0 as well as alphaWidth 0.
    struct Row {
        uint32_t code;
        int bits;
        int redWidth, greenWidth, blueWidth, alphaWidth;
        int redLoc, alphaLoc;
    };
    const Row rows[] = {
        {20, 24, 8, 8, 8, 0, 16, 0}, {21, 32, 8, 8, 8, 8, 16, 24},    {22, 32, 8, 8, 8, 0, 16, 0},
        {23, 16, 5, 6, 5, 0, 11, 0}, {24, 16, 5, 5, 5, 0, 10, 0},     {25, 16, 5, 5, 5, 1, 10, 15},
        {26, 16, 4, 4, 4, 4, 8, 12}, {27, 8, 3, 3, 2, 0, 5, 0},       {29, 16, 3, 3, 2, 8, 5, 8},
        {30, 16, 4, 4, 4, 0, 8, 0},  {31, 32, 10, 10, 10, 2, 0, 30},  {32, 32, 8, 8, 8, 8, 0, 24},
        {33, 32, 8, 8, 8, 0, 0, 0},  {35, 32, 10, 10, 10, 2, 20, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        PixelFormatInfo format;
        // A failed lookup has to stop the test here, because format starts uninitialised and the
        // checks below would read it.
        ASSERT_EQ(FindDdsFormatCode(row.code, &format), 0);
        EXPECT_EQ(format.ColorBitDepth, row.bits);
        EXPECT_EQ(format.redWidth, row.redWidth);
        EXPECT_EQ(format.greenWidth, row.greenWidth);
        EXPECT_EQ(format.blueWidth, row.blueWidth);
        EXPECT_EQ(format.alphaWidth, row.alphaWidth);
        EXPECT_EQ(format.redLoc, row.redLoc);
        EXPECT_EQ(format.alphaLoc, row.alphaLoc);
    }
    int count = 0;
    // The table ends at a row whose code is -1; that end mark is not counted.
    for (const DdsFormatCode* r = GetDdsFormatCodes(); r->code != -1; ++r) ++count;
    EXPECT_EQ(count, 14);
    PixelFormatInfo untouched{};
    // 19 and 36 lie just outside the listed range, 28 and 34 are gaps inside it, and 0xFFFFFFFF
    // has the same 32 bits as the -1 end mark, which must not be found as a format.
    for (uint32_t unknown : {0u, 19u, 28u, 34u, 36u, 0x31545844u /* DXT1 */, 0xFFFFFFFFu}) {
        EXPECT_EQ(FindDdsFormatCode(unknown, &untouched), -1) << unknown;
    }
    EXPECT_EQ(untouched.ColorBitDepth, 0);
}

TEST_F(DdsLoaderTest, RgbWithAlphaTakesTheHeaderMasks) {
    DdsFields fields;
    fields.width = 2;
    fields.height = 2;
    fields.masks[0] = 0x000000FF;  // red in the low byte
    fields.masks[2] = 0x00FF0000;
    // 2 x 2 pixels of 4 bytes need 16 bytes. The 17th, 99, is surplus and must neither cause a
    // refusal nor show up in the rows.
    fields.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 99};
    const DecodedImage& image = Decode(LoadDds, MakeDds(fields));
    EXPECT_EQ(image.format.ColorBitDepth, 32);
    EXPECT_EQ(image.format.redMask, 0x000000FFu);
    EXPECT_EQ(image.format.blueMask, 0x00FF0000u);
    EXPECT_EQ(image.format.alphaMask, 0xFF000000u);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pitch, 8);
    EXPECT_EQ(Rows(image),
              std::vector<Bytes>({{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}));
}

// The two format sources combine by the flag rules: RGB without alpha gets no format, and a
// code from the table is replaced by the header's bit count and masks.
TEST_F(DdsLoaderTest, PixelFormatFlagRules) {
    // The masks describe a valid R5G6B5 pixel and the data holds one, so the refusal comes from
    // the flags alone: 0x40 lacks the alpha bit 0x1.
    DdsFields rgbOnly;
    rgbOnly.pfFlags = 0x40;
    rgbOnly.bitCount = 16;
    rgbOnly.masks[0] = 0xF800;
    rgbOnly.masks[1] = 0x07E0;
    rgbOnly.masks[2] = 0x001F;
    rgbOnly.masks[3] = 0;
    rgbOnly.data = {0x00, 0xF8};
    ExpectRefused(LoadDds, MakeDds(rgbOnly));

    DdsFields coded = rgbOnly;
    coded.pfFlags = 0x4;
    coded.fourCC = 23;  // R5G6B5 in the table
    // Zero counts as a header value too: it replaces what code 23 supplied, and a format with no
    // bits is refused.
    coded.bitCount = 0;
    coded.masks[0] = coded.masks[1] = coded.masks[2] = 0;
    ExpectRefused(LoadDds, MakeDds(coded));

    coded.bitCount = 16;  // the header now describes X1R5G5B5, and wins over the code
    coded.masks[0] = 0x7C00;
    coded.masks[1] = 0x03E0;
    coded.masks[2] = 0x001F;
    const DecodedImage& image = Decode(LoadDds, MakeDds(coded));
    EXPECT_EQ(image.format.ColorBitDepth, 16);
    EXPECT_EQ(image.format.redMask, 0x7C00u);
    // Mask 0x03E0 covers bits 5 to 9, so green is 5 wide; the table's format for code 23 would
    // have given 6.
    EXPECT_EQ(image.format.greenWidth, 5);
    EXPECT_EQ(image.pitch, 2);

    struct Case {
        const char* name;
        uint32_t pfFlags;
        uint32_t bitCount;
    };
    // The masks stay those of rgbOnly. 0x10020 has 0x20, or 32, in its low 16 bits, so it would
    // pass as a 32-bit picture if the count were narrowed before being checked.
    const Case refused[] = {
        {"luminance", 0x20000, 8},  {"luminance with alpha", 0x20001, 16},
        {"alpha only", 0x2, 8},     {"palette", 0x20, 8},
        {"no flags", 0x0, 16},      {"8-bit RGB with alpha", 0x41, 8},
        {"bit count 48", 0x41, 48}, {"bit count 0x10020", 0x41, 0x10020},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        DdsFields fields = rgbOnly;
        fields.pfFlags = c.pfFlags;
        fields.bitCount = c.bitCount;
        // Eight bytes hold one pixel even at 48 bits, so that case cannot fail merely for lack of
        // data.
        fields.data = Bytes(8, 0);
        ExpectRefused(LoadDds, MakeDds(fields));
    }
    DdsFields noMasks;  // RGB with alpha but no colour masks
    noMasks.masks[0] = noMasks.masks[1] = noMasks.masks[2] = 0;
    noMasks.data = Bytes(4, 0);
    ExpectRefused(LoadDds, MakeDds(noMasks));
}

TEST_F(DdsLoaderTest, PitchFieldIsUsedOnlyWithItsFlag) {
    DdsFields fields;
    fields.width = 1;
    fields.height = 2;
    fields.bitCount = 24;
    // Flags 0x41 announce alpha, yet an empty alpha mask is accepted as long as the colour masks
    // are there.
    fields.masks[3] = 0;
    fields.pfFlags = 0x41;
    fields.pitch = 5;  // ignored without flag 0x8
    fields.data = {1, 2, 3, 4, 5, 6};
    const DecodedImage& packed = Decode(LoadDds, MakeDds(fields));
    // One pixel of 3 bytes gives pitch 3: a computed pitch is not rounded up to a multiple of 4.
    EXPECT_EQ(packed.pitch, 3);
    EXPECT_EQ(Rows(packed), std::vector<Bytes>({{1, 2, 3}, {4, 5, 6}}));

    // With the flag set, rows start 5 bytes apart: 3 pixel bytes, then 2 of padding that Rows
    // leaves out, so both layouts give the same rows.
    fields.flags |= 0x8;
    fields.data = {1, 2, 3, 0, 0, 4, 5, 6, 0, 0};
    const DecodedImage& padded = Decode(LoadDds, MakeDds(fields));
    EXPECT_EQ(padded.pitch, 5);
    EXPECT_EQ(Rows(padded), std::vector<Bytes>({{1, 2, 3}, {4, 5, 6}}));

    fields.pitch = 2;  // shorter than a row
    ExpectRefused(LoadDds, MakeDds(fields));
    fields.pitch = 6;  // 12 bytes needed, 10 there
    ExpectRefused(LoadDds, MakeDds(fields));
    // Two rows of this pitch make 0xFFFFFFFE, which is -2 in signed 32 bits, so a wrapped product
    // would slip past a size check.
    fields.pitch = 0x7FFFFFFF;
    ExpectRefused(LoadDds, MakeDds(fields));
}

TEST_F(DdsLoaderTest, HostileHeadersAreRefused) {
    DdsFields good;
    good.width = 2;
    good.height = 1;
    good.data = Bytes(8, 1);
    // The unchanged header must decode first; otherwise the refusals below would prove nothing
    // about the one field each case changes.
    ASSERT_EQ(Decode(LoadDds, MakeDds(good)).width, 2);

    struct Case {
        const char* name;
        void (*change)(DdsFields&);
    };
    const Case cases[] = {
        {"zero width", [](DdsFields& s) { s.width = 0; }},
        {"zero height", [](DdsFields& s) { s.height = 0; }},
        {"width too large", [](DdsFields& s) { s.width = MAX_IMAGE_DIMENSION + 1; }},
        {"huge picture, little data", [](DdsFields& s) { s.width = s.height = 30000; }},
        {"data cut short", [](DdsFields& s) { s.data.pop_back(); }},
        {"block-compressed code",
         [](DdsFields& s) {
             s.pfFlags = 0x4;
             s.fourCC = 0x31545844;
             s.bitCount = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh copy, so changes do not add up.
        DdsFields fields = good;
        c.change(fields);
        ExpectRefused(LoadDds, MakeDds(fields));
    }
    Bytes file = MakeDds(good);
    file[2] = 'X';
    ExpectRefused(LoadDds, file);
    file = MakeDds(good);
    file[3] = 'X';  // only three magic bytes count
    EXPECT_EQ(Decode(LoadDds, file).width, 2);
    // A DDS header is 124 bytes after the 4-byte magic, so this cut leaves it 24 bytes short.
    file.resize(4 + 100);
    ExpectRefused(LoadDds, file);
}

}  // namespace
