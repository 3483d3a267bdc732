// LoadBmp: palette, 24-bit and converted pictures, header variants, and hostile headers.
#include "picture_bytes.h"

#include <climits>

namespace {

using BmpLoaderTest = LoaderTest;

// A 3 x 2 24-bit picture: rows top first, each padded to 12 bytes.
const Bytes kTopRow24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
const Bytes kBottomRow24 = {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes r = a;
    PutBytes(r, b);
    return r;
}

TEST_F(BmpLoaderTest, BottomUpAndTopDown24BitGiveTheSameTopFirstImage) {
    BmpFields fields;
    fields.width = 3;
    fields.height = 2;
    // A positive height means the file stores its last row first, so the bottom row leads here.
    // With the negative height below, the rows are stored in reading order.
    fields.pixels = Concat(kBottomRow24, kTopRow24);
    const DecodedImage& bottomUp = Decode(LoadBmp, MakeBmp(fields));
    fields.height = -2;
    fields.pixels = Concat(kTopRow24, kBottomRow24);
    const DecodedImage& topDown = Decode(LoadBmp, MakeBmp(fields));

    // Both images are read after the second Decode, so the first reference has to stay valid
    // across it.
    for (const DecodedImage* image : {&bottomUp, &topDown}) {
        EXPECT_EQ(image->format.ColorBitDepth, 24);
        EXPECT_EQ(image->format.redMask, 0x00FF0000u);
        EXPECT_EQ(image->width, 3);
        EXPECT_EQ(image->height, 2);
        // Three pixels take 9 bytes, and the row is rounded up to a multiple of 4, giving 12. Rows
        // returns the 9 pixel bytes without the padding.
        EXPECT_EQ(image->pitch, 12);
        EXPECT_EQ(Rows(*image), (std::vector<Bytes>{{1, 2, 3, 4, 5, 6, 7, 8, 9},
                                                    {10, 11, 12, 13, 14, 15, 16, 17, 18}}));
    }
}

TEST_F(BmpLoaderTest, EightBitGivesIndicesAndTheFullPaletteWithFourthBytesZero) {
    BmpFields fields;
    fields.width = 2;
    fields.height = 2;
    fields.bitCount = 8;
    fields.colours = ColourTable(256);
    fields.pixels = {7, 8, 0, 0, 255, 1, 0, 0};  // bottom row first
    const DecodedImage& image = Decode(LoadBmp, MakeBmp(fields));
    EXPECT_EQ(image.format.ColorBitDepth, 8);
    EXPECT_EQ(image.pitch, 4);
    EXPECT_EQ(Rows(image), (std::vector<Bytes>{{255, 1}, {7, 8}}));
    for (int i : {0, 1, 100, 255}) {
        SCOPED_TRACE(i);
        // Table values wrap at 256, hence the casts: entry 100 starts with 301, stored as 45, and
        // entry 255 ends with 768, stored as 0.
        EXPECT_EQ(image.format.palette[i][0], static_cast<uint8_t>(i * 3 + 1));
        EXPECT_EQ(image.format.palette[i][1], static_cast<uint8_t>(i * 3 + 2));
        EXPECT_EQ(image.format.palette[i][2], static_cast<uint8_t>(i * 3 + 3));
        EXPECT_EQ(image.format.palette[i][3], 0);
    }
}

TEST_F(BmpLoaderTest, FourBitUnpacksHighNibbleFirstWithPaletteEntriesPast15Zero) {
    BmpFields fields;
    fields.width = 5;
    fields.height = 2;
    fields.bitCount = 4;
    fields.colours = ColourTable(16);
    // Five pixels fill two and a half bytes; the low half of the third is unused and a fourth pads
    // the row. 0xAB, 0xCD, 0xE0 become 10, 11, 12, 13, 14. Decoded pixels take a whole byte each,
    // so the pitch is 5 rounded up to 8.
    fields.pixels = {0xAB, 0xCD, 0xE0, 0, 0x12, 0x34, 0x50, 0};  // bottom row first
    const DecodedImage& image = Decode(LoadBmp, MakeBmp(fields));
    EXPECT_EQ(image.format.ColorBitDepth, 8);
    EXPECT_EQ(image.format.pixelBytes, 1);
    EXPECT_EQ(image.pitch, 8);
    EXPECT_EQ(Rows(image), (std::vector<Bytes>{{1, 2, 3, 4, 5}, {10, 11, 12, 13, 14}}));
    EXPECT_EQ(image.format.palette[15][2], 15 * 3 + 3);
    EXPECT_EQ(image.format.palette[15][3], 0);
    for (int i = 16; i < 256; ++i) {
        const uint8_t* entry = image.format.palette[i];
        // The OR is 0 only when all four bytes of the entry are 0.
        ASSERT_EQ(entry[0] | entry[1] | entry[2] | entry[3], 0) << "entry " << i;
    }
}

// The colour table follows the info header whatever its size; reading it at a fixed offset
// would give wrong colours for the common 108- and 124-byte headers.
TEST_F(BmpLoaderTest, ColourTableFollowsTheInfoHeaderOfAnySize) {
    // The table starts after the 14-byte file header and the info header, so at byte 54 for a
    // 40-byte header and at 138 for a 124-byte one. Pixel 9 has to find 9 * 3 + 1 = 28 as its
    // first colour byte each time.
    for (uint32_t headerSize : {40u, 52u, 56u, 64u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        BmpFields fields;
        fields.headerSize = headerSize;
        fields.width = 1;
        fields.height = 1;
        fields.bitCount = 8;
        fields.colours = ColourTable(256);
        fields.pixels = {9, 0, 0, 0};
        const DecodedImage& image = Decode(LoadBmp, MakeBmp(fields));
        EXPECT_EQ(Rows(image), std::vector<Bytes>({{9}}));
        EXPECT_EQ(image.format.palette[9][0], 28);
        EXPECT_EQ(image.format.palette[9][1], 29);
        EXPECT_EQ(image.format.palette[9][2], 30);
    }
}

// The table is read at its full size whatever the colours-used field says; a small picture
// with a short table ends inside it, and the entries past the end of the file are 0.
TEST_F(BmpLoaderTest, FileEndingInsideTheFullSizeColourTableDecodes) {
    BmpFields fields;
    fields.width = 2;
    fields.height = 1;
    fields.bitCount = 8;
    fields.colours = ColourTable(2);
    fields.pixels = {1, 0, 0, 0};
    const DecodedImage& image = Decode(LoadBmp, MakeBmp(fields));
    EXPECT_EQ(Rows(image), std::vector<Bytes>({{1, 0}}));
    EXPECT_EQ(image.format.palette[1][0], 4);
    EXPECT_EQ(image.format.palette[1][2], 6);
    // The loop starts at 3 because entry 2 isn't blank: the two real entries end at byte 62, and
    // the four pixel bytes after them are read as a third colour.
    for (int i = 3; i < 256; ++i) ASSERT_EQ(image.format.palette[i][0], 0) << "entry " << i;
}

TEST_F(BmpLoaderTest, PixelDataOffsetIsHonoured) {
    BmpFields fields;
    fields.width = 1;
    fields.height = 1;
    fields.pixels = {1, 2, 3, 0};
    // The headers end at byte 54 and the pixels begin at 104. Decoding straight after the headers
    // would pick up gap bytes.
    fields.dataOffset = 14 + 40 + 50;  // a gap after the headers
    const DecodedImage& image = Decode(LoadBmp, MakeBmp(fields));
    EXPECT_EQ(Rows(image), std::vector<Bytes>({{1, 2, 3}}));
}

TEST_F(BmpLoaderTest, OneBitBecomes24BitThroughTheTwoTableEntries) {
    BmpFields fields;
    fields.width = 10;
    fields.height = -2;
    fields.bitCount = 1;
    fields.colours = {10, 20, 30, 0, 40, 50, 60, 0};
    // The highest bit is the leftmost pixel: 0xA0, 0x40 reads 1010000001 over ten pixels, and the
    // remaining bits are padding. Each bit selects a table entry, whose first three bytes are
    // copied in blue, green, red order.
    fields.pixels = {0xA0, 0x40, 0, 0, 0xFF, 0xC0, 0, 0};  // top-down
    const DecodedImage& image = Decode(LoadBmp, MakeBmp(fields));
    EXPECT_EQ(image.format.ColorBitDepth, 24);
    // Ten pixels of 3 bytes make 30, rounded up to 32.
    EXPECT_EQ(image.pitch, 32);
    const Bytes zero = {10, 20, 30};
    const Bytes one = {40, 50, 60};
    const std::vector<Bytes> expected = {
        Concat(Concat(Concat(one, zero), Concat(one, zero)),
               Concat(Concat(zero, zero), Concat(zero, Concat(zero, Concat(zero, one))))),
        Concat(Concat(Concat(one, one), Concat(one, one)),
               Concat(Concat(one, one), Concat(one, Concat(one, Concat(one, one))))),
    };
    EXPECT_EQ(Rows(image), expected);
}

// 16-bit pixels without bit fields are 5:5:5 with the top bit unused.
TEST_F(BmpLoaderTest, SixteenBitDefaultsTo555AndWidensToFullScale) {
    BmpFields fields;
    fields.width = 4;
    fields.height = 1;
    fields.bitCount = 16;
    // The words are 0x7FFF, 0xFFFF, 0x4210 and 0x001F, low byte first. The first two both give
    // white because the top bit is ignored. 0x4210 has 16 in each channel, and 10000 followed by
    // its own top bits 100 is 132.
    fields.pixels = {0xFF, 0x7F, 0xFF, 0xFF, 0x10, 0x42, 0x1F, 0x00};
    const DecodedImage& image = Decode(LoadBmp, MakeBmp(fields));
    EXPECT_EQ(image.format.ColorBitDepth, 24);
    EXPECT_EQ(Rows(image),
              std::vector<Bytes>({{255, 255, 255, 255, 255, 255, 132, 132, 132, 255, 0, 0}}));
}

TEST_F(BmpLoaderTest, BitFieldMasksAfterA40ByteHeaderOrInsideLaterHeaders) {
    const Bytes pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x20, 0x00};  // 5:6:5
    // Bytes are blue, green, red, so 0xF800 gives 0, 0, 255. The last pixel, 0x0020, is 1 in the
    // six-bit green channel and widens to 4.
    const std::vector<Bytes> expected = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 4, 0}};
    for (uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        BmpFields fields;
        fields.headerSize = headerSize;
        fields.width = 4;
        fields.height = 1;
        fields.bitCount = 16;
        fields.compression = 3;
        fields.masks[0] = 0xF800;
        fields.masks[1] = 0x07E0;
        fields.masks[2] = 0x001F;
        // A 40-byte header has no room for masks, so they follow it and push the pixels back by 12
        // bytes. The larger headers in this list hold them inside.
        fields.masksAfterHeader = headerSize == 40;
        fields.pixels = pixels;
        EXPECT_EQ(Rows(Decode(LoadBmp, MakeBmp(fields))), expected);
    }
}

// Channels narrower than 8 bits are widened by repeating their bits; wider ones keep their
// top 8 bits; a missing channel is 0.
TEST_F(BmpLoaderTest, BitFieldChannelsAreScaledTo8Bits) {
    struct Case {
        uint32_t redMask;
        uint32_t value;
        uint8_t red;
    };
    // For mask 0x7 the value 1 is 001, repeated to 00100100 = 36. For 0x3FF the value 0x200 loses
    // its two low bits and gives 128. The 20-bit mask with its top bit set gives 128 too, so a
    // channel may reach bit 31.
    const Case cases[] = {
        {0x1, 1, 255},       {0x3, 1, 85},        {0x3, 2, 170},
        {0x7, 1, 36},        {0x1F, 16, 132},     {0x1F, 31, 255},
        {0x3F, 1, 4},        {0x3F, 63, 255},     {0xFF00, 0xAB00, 0xAB},
        {0x3FF, 0x3FF, 255}, {0x3FF, 0x200, 128}, {0xFFFFF000, 0x80000000, 128},
        {0, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redMask);
        BmpFields fields;
        fields.width = 1;
        fields.height = 1;
        fields.bitCount = 32;
        fields.compression = 3;
        fields.masksAfterHeader = true;
        // Only the red mask is set; blue and green have no bits and must come out as 0 whatever
        // the value holds.
        fields.masks[0] = c.redMask;
        fields.pixels.clear();
        Put32(fields.pixels, c.value);
        EXPECT_EQ(Rows(Decode(LoadBmp, MakeBmp(fields))), std::vector<Bytes>({{0, 0, c.red}}));
    }
}

TEST_F(BmpLoaderTest, ThirtyTwoBitDropsTheFourthByteAndAlpha) {
    BmpFields plain;
    plain.width = 2;
    plain.height = 1;
    plain.bitCount = 32;
    plain.pixels = {1, 2, 3, 0x80, 4, 5, 6, 0xFF};
    EXPECT_EQ(Rows(Decode(LoadBmp, MakeBmp(plain))), std::vector<Bytes>({{1, 2, 3, 4, 5, 6}}));

    // The pixel bytes are the same as in the plain picture, but now the first byte is red. Bytes
    // 1, 2, 3 are therefore written as 3, 2, 1, and the alpha bits are left out of the result.
    BmpFields xbgr = plain;  // red in the low byte, with an alpha mask
    xbgr.headerSize = 124;
    xbgr.compression = 3;
    xbgr.masks[0] = 0x000000FF;
    xbgr.masks[1] = 0x0000FF00;
    xbgr.masks[2] = 0x00FF0000;
    xbgr.masks[3] = 0xFF000000;
    EXPECT_EQ(Rows(Decode(LoadBmp, MakeBmp(xbgr))), std::vector<Bytes>({{3, 2, 1, 6, 5, 4}}));
}

// Every header field's bound is checked; a refused file leaves nothing allocated.
TEST_F(BmpLoaderTest, HostileOrUnsupportedHeadersAreRefused) {
    BmpFields good;
    good.width = 2;
    good.height = 2;
    // A row of two pixels takes 6 bytes padded to 8, so two rows need exactly these 16.
    good.pixels = Bytes(16, 7);
    // The unchanged picture must decode first; otherwise the refusals below could stem from the
    // base picture and not from the change.
    ASSERT_EQ(Rows(Decode(LoadBmp, MakeBmp(good))).size(), 2u);

    struct Case {
        const char* name;
        void (*change)(BmpFields&);
    };
    // The height limit applies to its size without the sign, so a top-down picture is bounded as
    // well. INT_MIN needs care because its negation doesn't fit in an int: the range has to be
    // checked before the sign is removed.
    const Case cases[] = {
        {"OS/2 core header", [](BmpFields& s) { s.headerSize = 12; }},
        {"unknown header size", [](BmpFields& s) { s.headerSize = 66; }},
        {"zero width", [](BmpFields& s) { s.width = 0; }},
        {"negative width", [](BmpFields& s) { s.width = -2; }},
        {"zero height", [](BmpFields& s) { s.height = 0; }},
        {"width too large", [](BmpFields& s) { s.width = MAX_IMAGE_DIMENSION + 1; }},
        {"height too large", [](BmpFields& s) { s.height = -(MAX_IMAGE_DIMENSION + 1); }},
        {"smallest height", [](BmpFields& s) { s.height = INT_MIN; }},
        {"2 bits per pixel",
         [](BmpFields& s) {
             s.bitCount = 2;
             // The colour table is supplied in full, so the depth itself is the ground for
             // refusal.
             s.colours = ColourTable(4);
         }},
        {"bit count 30000", [](BmpFields& s) { s.bitCount = 30000; }},
        {"embedded JPEG",
         [](BmpFields& s) {
             s.bitCount = 0;
             // Compression 4 and 5 mean the data is a whole JPEG or PNG stream, which goes with a
             // bit count of 0.
             s.compression = 4;
         }},
        {"embedded PNG",
         [](BmpFields& s) {
             s.bitCount = 0;
             s.compression = 5;
         }},
        {"RLE8 on 4 bits",
         [](BmpFields& s) {
             s.bitCount = 4;
             // Each run-length method belongs to one depth, 1 to 8 bits and 2 to 4 bits, so a
             // crossed pair is refused even with a complete table.
             s.compression = 1;
             s.colours = ColourTable(16);
         }},
        {"RLE4 on 8 bits",
         [](BmpFields& s) {
             s.bitCount = 8;
             s.compression = 2;
             s.colours = ColourTable(256);
         }},
        {"bit fields on 24 bits",
         [](BmpFields& s) {
             s.compression = 3;
             s.masksAfterHeader = true;
         }},
        {"OS/2 Huffman",
         [](BmpFields& s) {
             // A 64-byte header is accepted elsewhere, but with it compression 3 means Huffman
             // coding, not bit fields. The number has to be read together with the header size.
             s.headerSize = 64;
             s.bitCount = 16;
             s.compression = 3;
         }},
        {"alpha bit fields",
         [](BmpFields& s) {
             s.bitCount = 32;
             s.compression = 6;
         }},
        {"pixel data cut short", [](BmpFields& s) { s.pixels.pop_back(); }},
        {"pixel offset past the end",
         [](BmpFields& s) {
             s.dataOffset = 1000;
             s.pixels.clear();
         }},
        {"huge picture, little data",
         [](BmpFields& s) {
             // Rows of 90000 bytes times 30000 come to 2.7 billion, more than a signed 32-bit
             // integer holds, against 16 bytes of actual data.
             s.width = 30000;
             s.height = 30000;
         }},
        {"8-bit picture without pixels",
         [](BmpFields& s) {
             s.bitCount = 8;
             // A table cut off by the end of the file is allowed, but missing pixels are not.
             s.colours = ColourTable(2);
             s.pixels.clear();
         }},
        {"huge run-length picture",
         [](BmpFields& s) {
             s.width = MAX_IMAGE_DIMENSION;
             s.height = MAX_IMAGE_DIMENSION;
             s.bitCount = 8;
             s.compression = 1;
             s.colours = ColourTable(256);
             // The bytes 0, 1 are the end-of-picture code, so the run-length data is well formed;
             // it just draws nothing in an enormous picture.
             s.pixels = {0, 1};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so changes don't add up from one case to the next.
        BmpFields fields = good;
        c.change(fields);
        ExpectRefused(LoadBmp, MakeBmp(fields));
    }

    Bytes file = MakeBmp(good);
    file[1] = 'A';
    ExpectRefused(LoadBmp, file);
    Bytes masksCut = MakeBmp(good);  // a 40-byte bit-field header with its masks missing
    masksCut.resize(14 + 40);
    // Offset 14 of the info header is the bit count and 16 the compression. Writing the low bytes
    // is enough, as the values are small. The file then ends at byte 54, where the three masks
    // should begin.
    masksCut[14 + 14] = 16;
    masksCut[14 + 16] = 3;
    ExpectRefused(LoadBmp, masksCut);
    const Bytes whole = MakeBmp(good);
    // The sizes fall on and beside the header boundaries: 13 is one byte short of the file header,
    // 14 has no info header at all, and 53 lacks the last byte of the 40-byte one.
    for (size_t size : {0u, 2u, 13u, 14u, 30u, 53u}) {
        SCOPED_TRACE(size);
        ExpectRefused(LoadBmp, Bytes(whole.begin(), whole.begin() + size));
    }
}

}  // namespace
