// LoadTga: the four orientations, colour maps, run-length packets, the header checks.
#include "picture_bytes.h"

#include <algorithm>

namespace {

using TgaLoaderTest = LoaderTest;

constexpr int kWidth = 3;
constexpr int kHeight = 2;

// Pixel (x, y) of a 3 x 2 picture, y = 0 at the top, as blue, green, red.
Bytes Pixel24(int x, int y) {
    // Column and row are both encoded in the bytes, so no two pixels are equal and any flip shows:
    // pixel (2, 1) is 21, 102, 201.
    return {static_cast<uint8_t>(x * 10 + y), static_cast<uint8_t>(100 + x),
            static_cast<uint8_t>(200 + y)};
}

// The picture stored in the order the descriptor's bits 4 and 5 give.
Bytes Stored24(uint8_t descriptor) {
    Bytes data;
    for (int row = 0; row < kHeight; ++row) {
        // Bit 0x20 set means the top row is stored first, clear means the bottom row. Bit 0x10
        // does the same for columns, set meaning right to left. With 0x00 the first stored pixel
        // is (0, 1), with 0x10 it is (2, 1).
        const int y = (descriptor & 0x20) ? row : kHeight - 1 - row;
        for (int col = 0; col < kWidth; ++col) {
            const int x = (descriptor & 0x10) ? kWidth - 1 - col : col;
            PutBytes(data, Pixel24(x, y));
        }
    }
    return data;
}

// The one result expected for every storage order: rows from the top, nine bytes each.
std::vector<Bytes> Expected24() {
    std::vector<Bytes> rows(kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) PutBytes(rows[y], Pixel24(x, y));
    return rows;
}

// The valid starting point that several tests below alter. Fields not set here keep their
// defaults.
TgaFields TrueColour24(uint8_t descriptor) {
    TgaFields fields;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.descriptor = descriptor;
    fields.data = Stored24(descriptor);
    return fields;
}

TEST_F(TgaLoaderTest, AllFourOrientationsGiveTopRowFirstLeftPixelFirst) {
    for (uint8_t descriptor : {0x00, 0x10, 0x20, 0x30}) {
        SCOPED_TRACE(static_cast<int>(descriptor));
        const DecodedImage& image = Decode(LoadTga, MakeTga(TrueColour24(descriptor)));
        EXPECT_EQ(image.format.ColorBitDepth, 24);
        EXPECT_EQ(image.format.redMask, 0x00FF0000u);
        // Nine bytes: rows are packed, not rounded up to a multiple of four.
        EXPECT_EQ(image.pitch, kWidth * 3);
        EXPECT_EQ(Rows(image), Expected24());
    }
}

TEST_F(TgaLoaderTest, ImageIdIsSkippedAndFooterIgnored) {
    TgaFields fields = TrueColour24(0x00);
    // The id lies between the header and the pixels, so a loader that did not step over it would
    // read ten 'x' bytes as colours.
    fields.id = Bytes(10, 'x');
    EXPECT_EQ(Rows(Decode(LoadTga, MakeTga(fields))), Expected24());
    fields.footer = true;
    EXPECT_EQ(Rows(Decode(LoadTga, MakeTga(fields))), Expected24());
}

TEST_F(TgaLoaderTest, ThirtyTwoBitKeepsAlpha) {
    TgaFields fields;
    fields.pixelDepth = 32;
    fields.width = 2;
    fields.data = {1, 2, 3, 4, 5, 6, 7, 8};
    const DecodedImage& image = Decode(LoadTga, MakeTga(fields));
    // The highest byte of a little-endian pixel is its fourth, so the alpha values here are 4 and
    // 8.
    EXPECT_EQ(image.format.alphaMask, 0xFF000000u);
    EXPECT_EQ(image.pitch, 8);
    EXPECT_EQ(Rows(image), std::vector<Bytes>({{1, 2, 3, 4, 5, 6, 7, 8}}));
}

// The attribute bit of 16-bit pixels is filler, so set or clear it gives the same colour.
TEST_F(TgaLoaderTest, SixteenBitAttributeBitIsIgnored) {
    TgaFields fields;
    fields.pixelDepth = 16;
    fields.width = 2;
    fields.data = {0x1F, 0xFC, 0x1F, 0x7C};  // 0xFC1F and 0x7C1F: red and blue, attribute 1 / 0
    const DecodedImage& image = Decode(LoadTga, MakeTga(fields));
    EXPECT_EQ(image.format.ColorBitDepth, 16);
    EXPECT_EQ(image.format.redMask, 0x7C00u);
    EXPECT_EQ(image.format.greenMask, 0x03E0u);
    EXPECT_EQ(image.format.blueMask, 0x001Fu);
    EXPECT_EQ(image.format.alphaWidth, 0);
    EXPECT_EQ(image.format.fillerMask, 0x8000u);
    const uint8_t* p = static_cast<const uint8_t*>(image.pixels);
    const uint32_t colourBits = ~image.format.fillerMask & 0xFFFF;
    // Pixels are put together low byte first. With bit 15 masked off, 0xFC1F and 0x7C1F both leave
    // 0x7C1F.
    EXPECT_EQ((p[0] | p[1] << 8) & colourBits, (p[2] | p[3] << 8) & colourBits);
}

TEST_F(TgaLoaderTest, DimensionLimit) {
    TgaFields fields;
    fields.width = 1;
    fields.height = 4096;
    fields.pixelDepth = 16;
    // Data for all 4096 pixels is present, and it serves the 4096 x 1 shape below as well, so the
    // refusals can't be put down to missing pixels.
    fields.data = Bytes(4096 * 2, 0);
    ExpectRefused(LoadTga, MakeTga(fields));
    fields.width = 4096;
    fields.height = 1;
    ExpectRefused(LoadTga, MakeTga(fields));

    // 4095 x 4095 through full run packets of one colour: small file, full-size picture.
    fields.type = 10;
    fields.width = 4095;
    fields.height = 4095;
    fields.data.clear();
    // 0xFF is a run of 127 + 1 pixels. The 16,769,025 pixels take 131,009 packets, about 393 KB,
    // and the last packet is needed for one pixel only.
    for (int64_t left = 4095 * 4095; left > 0; left -= 128)
        PutBytes(fields.data, {0xFF, 0x34, 0x12});
    const DecodedImage& image = Decode(LoadTga, MakeTga(fields));
    EXPECT_EQ(image.width, 4095);
    EXPECT_EQ(image.height, 4095);
    EXPECT_EQ(image.pitch, 4095 * 2);
    // The start of the last pixel: 4094 whole rows, then 4094 pixels of two bytes. It shows that
    // the final, cut packet was still applied.
    const uint8_t* last = static_cast<const uint8_t*>(image.pixels) + 4094 * image.pitch + 4094 * 2;
    EXPECT_EQ(last[0], 0x34);
    EXPECT_EQ(last[1], 0x12);
}

TEST_F(TgaLoaderTest, ColourMappedPicturesLookUpTheirIndices) {
    TgaFields fields;
    fields.type = 1;
    fields.colourMapType = 1;
    // The map's two entries serve indices 2 and 3. Index 3 therefore gives 20, 21, 22, index 2
    // gives 10, 11, 12, and index 0, which has no entry, comes out as zeros.
    fields.mapFirst = 2;
    fields.mapLength = 2;
    fields.mapEntryBits = 24;
    fields.pixelDepth = 8;
    fields.width = 3;
    fields.colourMap = {10, 11, 12, 20, 21, 22};
    fields.data = {3, 2, 0};
    const DecodedImage& image = Decode(LoadTga, MakeTga(fields));
    EXPECT_EQ(image.format.ColorBitDepth, 24);
    EXPECT_EQ(Rows(image), std::vector<Bytes>({{20, 21, 22, 10, 11, 12, 0, 0, 0}}));
}

// Entries past index 255 are dropped, but the pixels are still found after the whole map.
TEST_F(TgaLoaderTest, ColourMapBeyondEntry255IsCut) {
    TgaFields fields;
    fields.type = 1;
    fields.colourMapType = 1;
    // Ten entries from 250 on would cover 250 to 259, so the last four are dropped. The pixels
    // still start 20 bytes after the map does, not 12.
    fields.mapFirst = 250;
    fields.mapLength = 10;
    fields.mapEntryBits = 16;
    fields.pixelDepth = 8;
    fields.width = 3;
    for (int i = 0; i < 10; ++i) Put16(fields.colourMap, 0x100 + i);
    // Index 250 finds 0x100 and 255 finds 0x105, both stored low byte first; index 4 has no entry
    // and gives zeros.
    fields.data = {250, 255, 4};
    const DecodedImage& image = Decode(LoadTga, MakeTga(fields));
    EXPECT_EQ(Rows(image), std::vector<Bytes>({{0x00, 0x01, 0x05, 0x01, 0, 0}}));
}

// A true-colour file may carry a colour map; its pixels follow the map.
TEST_F(TgaLoaderTest, UnusedColourMapOfTrueColourFileIsSkipped) {
    TgaFields fields = TrueColour24(0x20);
    fields.colourMapType = 1;
    fields.mapLength = 4;
    fields.mapEntryBits = 24;
    // Four entries of three bytes. Reading pixels too early would bring 0x77 into the picture.
    fields.colourMap = Bytes(12, 0x77);
    EXPECT_EQ(Rows(Decode(LoadTga, MakeTga(fields))), Expected24());
}

TEST_F(TgaLoaderTest, RunLengthPacketsRepeatOrCopyAcrossRows) {
    TgaFields fields = TrueColour24(0x20);
    fields.type = 10;
    fields.data.clear();
    // A run of two of pixel (0, 0), then a raw packet of the other four.
    const std::vector<Bytes> rows = Expected24();
    // The high bit marks a run and the low seven bits hold the count less one, so 0x81 repeats one
    // pixel twice.
    fields.data = {0x81};
    PutBytes(fields.data, Pixel24(0, 0));
    // High bit clear: a raw packet of 3 + 1 pixels. It starts at the last pixel of the top row and
    // goes on through the whole second row.
    fields.data.push_back(0x03);
    for (const auto& p : {Pixel24(2, 0), Pixel24(0, 1), Pixel24(1, 1), Pixel24(2, 1)})
        PutBytes(fields.data, p);
    std::vector<Bytes> expected = rows;
    // The run also covers pixel (1, 0), so bytes 3 to 5 of the top row repeat pixel (0, 0).
    std::copy_n(Pixel24(0, 0).begin(), 3, expected[0].begin() + 3);
    EXPECT_EQ(Rows(Decode(LoadTga, MakeTga(fields))), expected);
}

TEST_F(TgaLoaderTest, PacketsRunningPastTheLastPixelAreCut) {
    TgaFields fields;
    fields.type = 10;
    fields.width = 2;
    fields.height = 2;
    fields.data = {0xFF, 1, 2, 3};  // a run of 128 for 4 pixels
    EXPECT_EQ(Rows(Decode(LoadTga, MakeTga(fields))),
              std::vector<Bytes>({{1, 2, 3, 1, 2, 3}, {1, 2, 3, 1, 2, 3}}));
    // The raw packet announces 128 pixels, 384 bytes, but only six bytes follow. The loader has to
    // cut the count to the two pixels still wanted before it judges whether the data is enough.
    fields.data = {0x81, 1, 2, 3, 0x7F, 4, 5, 6, 7, 8, 9};  // raw packet of 128, only 2 needed
    EXPECT_EQ(Rows(Decode(LoadTga, MakeTga(fields))),
              std::vector<Bytes>({{1, 2, 3, 1, 2, 3}, {4, 5, 6, 7, 8, 9}}));
}

// Without a footer the packets run to the very last byte of the file, as for true colour.
TEST_F(TgaLoaderTest, ColourMappedRunLength) {
    TgaFields fields;
    fields.type = 9;
    fields.colourMapType = 1;
    fields.mapLength = 2;
    fields.mapEntryBits = 32;
    fields.pixelDepth = 8;
    fields.width = 4;
    fields.colourMap = {1, 2, 3, 4, 5, 6, 7, 8};
    fields.data = {0x82, 1, 0x00, 0};  // three of entry 1, then one raw entry 0
    const DecodedImage& image = Decode(LoadTga, MakeTga(fields));
    // The picture takes its depth from the map entries, 32 bits, not from the 8-bit indices.
    EXPECT_EQ(image.format.ColorBitDepth, 32);
    EXPECT_EQ(Rows(image), std::vector<Bytes>({{5, 6, 7, 8, 5, 6, 7, 8, 5, 6, 7, 8, 1, 2, 3, 4}}));
}

// Packet data ends at the footer; data that runs out before the last pixel is refused.
TEST_F(TgaLoaderTest, RunLengthDataCutShortIsRefused) {
    TgaFields fields;
    fields.type = 10;
    fields.width = 4;
    fields.data = {0x82, 1, 2, 3};  // 3 of 4 pixels
    ExpectRefused(LoadTga, MakeTga(fields));
    // A loader that read on into the footer would take its first byte for the header of another
    // packet and could fill the missing pixel from it.
    fields.footer = true;  // the footer's bytes are not packets
    ExpectRefused(LoadTga, MakeTga(fields));
    fields.type = 9;
    fields.colourMapType = 1;
    fields.mapLength = 1;
    fields.mapEntryBits = 24;
    fields.pixelDepth = 8;
    fields.colourMap = {1, 2, 3};
    // The same shortage with indices: a run of three for a row of four, with the footer still in
    // place.
    fields.data = {0x82, 0};
    ExpectRefused(LoadTga, MakeTga(fields));
}

TEST_F(TgaLoaderTest, HeadersOutsideTheSupportedSetAreRefused) {
    // Leaves out 1, 2, 9 and 10, the mapped and true-colour types, plain and run-length, that the
    // tests above load. The rest of the file stays valid, so the type alone is at fault.
    for (uint8_t type : {0, 3, 4, 5, 6, 7, 8, 11, 12, 32, 255}) {
        SCOPED_TRACE(static_cast<int>(type));
        TgaFields fields = TrueColour24(0x20);
        fields.type = type;
        ExpectRefused(LoadTga, MakeTga(fields));
    }
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(TgaFields&);
    };
    const Case cases[] = {
        {"x origin", [](TgaFields& s) { s.xOrigin = 1; }},
        {"y origin", [](TgaFields& s) { s.yOrigin = 2; }},
        {"zero width", [](TgaFields& s) { s.width = 0; }},
        {"zero height", [](TgaFields& s) { s.height = 0; }},
        {"8-bit true colour", [](TgaFields& s) { s.pixelDepth = 8; }},
        {"15-bit true colour", [](TgaFields& s) { s.pixelDepth = 15; }},
        {"pixels cut short", [](TgaFields& s) { s.data.pop_back(); }},
        {"image id past the end", [](TgaFields& s) { s.data.clear(); }},
        {"8-bit colour map",
         [](TgaFields& s) {
             s.type = 1;
             s.mapLength = 1;
             s.mapEntryBits = 8;
             s.pixelDepth = 8;
             s.colourMap = {1};
             s.data = Bytes(6, 0);
         }},
        {"16-bit indices",
         [](TgaFields& s) {
             s.type = 1;
             s.mapLength = 1;
             s.mapEntryBits = 24;
             s.pixelDepth = 16;
             s.colourMap = {1, 2, 3};
             s.data = Bytes(12, 0);
         }},
        {"colour map cut short",
         [](TgaFields& s) {
             s.type = 1;
             s.mapLength = 200;
             s.mapEntryBits = 24;
             s.pixelDepth = 8;
             s.colourMap = {1, 2, 3};
             s.data.clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no change carries over to the next.
        TgaFields fields = TrueColour24(0x20);
        c.change(fields);
        Bytes file = MakeTga(fields);
        // The first byte of a TGA file is the length of the image id. It is patched in the
        // finished file, so that 200 bytes are announced but none follow the header.
        if (std::string(c.name) == "image id past the end") file[0] = 200;
        ExpectRefused(LoadTga, file);
    }
    // One byte short of the 18-byte TGA header, then no bytes at all.
    ExpectRefused(LoadTga, Bytes(17, 0));
    ExpectRefused(LoadTga, Bytes());
}

}  // namespace
