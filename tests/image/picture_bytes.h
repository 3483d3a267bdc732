// picture_bytes.h: builds small BMP, TGA, DDS and BGRA files in memory for the loader tests,
// and checks that a loader left nothing behind.
#pragma once

#include "image/image_loader.h"
#include "support/tracked_memory.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void Put8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void Put16(Bytes& b, uint32_t v) {
    Put8(b, v);
    Put8(b, v >> 8);
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
inline void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void PutText(Bytes& b, const char* text) {
    for (; *text != '\0'; ++text) b.push_back(static_cast<uint8_t>(*text));
}

// ---------------------------------------------------------------------------------------------
// BMP

struct BmpFields {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;  // negative: rows top to bottom
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    Bytes colours;                  // colour table as stored (4 bytes per entry)
    uint32_t masks[4] = {};         // red, green, blue, alpha (bit fields)
    bool masksAfterHeader = false;  // 40-byte header: the three masks follow it
    Bytes pixels;                   // stored rows exactly as in the file
    int64_t dataOffset = -1;        // -1: right after the colour table
};

inline Bytes MakeBmp(const BmpFields& s) {
    Bytes info;
    Put32(info, s.headerSize);
    Put32(info, static_cast<uint32_t>(s.width));
    Put32(info, static_cast<uint32_t>(s.height));
    Put16(info, 1);
    Put16(info, s.bitCount);
    Put32(info, s.compression);
    Put32(info, static_cast<uint32_t>(s.pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, 0);
    Put32(info, 0);
    if (s.headerSize > 40) {
        for (uint32_t m : s.masks) Put32(info, m);
    }
    info.resize(s.headerSize, 0);
    if (s.masksAfterHeader) {
        for (int i = 0; i < 3; ++i) Put32(info, s.masks[i]);
    }
    PutBytes(info, s.colours);
    const uint32_t offset = s.dataOffset >= 0 ? static_cast<uint32_t>(s.dataOffset)
                                              : 14 + static_cast<uint32_t>(info.size());
    Bytes file;
    PutText(file, "BM");
    Put32(file, 14 + static_cast<uint32_t>(info.size() + s.pixels.size()));
    Put32(file, 0);
    Put32(file, offset);
    PutBytes(file, info);
    if (offset > file.size()) file.resize(offset, 0);
    PutBytes(file, s.pixels);
    return file;
}

// A colour table of n entries, entry i = (blue i*3+1, green i*3+2, red i*3+3, reserved 0xEE).
inline Bytes ColourTable(int n) {
    Bytes t;
    for (int i = 0; i < n; ++i) {
        Put8(t, i * 3 + 1);
        Put8(t, i * 3 + 2);
        Put8(t, i * 3 + 3);
        Put8(t, 0xEE);
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
// TGA

struct TgaFields {
    uint8_t type = 2;
    uint8_t colourMapType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t xOrigin = 0, yOrigin = 0;
    uint16_t width = 1, height = 1;
    uint8_t pixelDepth = 24;
    uint8_t descriptor = 0x20;  // top to bottom, left to right
    Bytes id;
    Bytes colourMap;
    Bytes data;  // pixels, indices or packets
    bool footer = false;
};

inline Bytes MakeTga(const TgaFields& s) {
    Bytes f;
    Put8(f, static_cast<uint32_t>(s.id.size()));
    Put8(f, s.colourMapType);
    Put8(f, s.type);
    Put16(f, s.mapFirst);
    Put16(f, s.mapLength);
    Put8(f, s.mapEntryBits);
    Put16(f, s.xOrigin);
    Put16(f, s.yOrigin);
    Put16(f, s.width);
    Put16(f, s.height);
    Put8(f, s.pixelDepth);
    Put8(f, s.descriptor);
    PutBytes(f, s.id);
    PutBytes(f, s.colourMap);
    PutBytes(f, s.data);
    if (s.footer) {
        Put32(f, 0);
        Put32(f, 0);
        PutText(f, "TRUEVISION-XFILE.");
        Put8(f, 0);
    }
    return f;
}

// ---------------------------------------------------------------------------------------------
// DDS

struct DdsFields {
    uint32_t flags = 0x1007;  // caps, height, width, pixel format
    uint32_t width = 1, height = 1, pitch = 0;
    uint32_t pfFlags = 0x41;
    uint32_t fourCC = 0;
    uint32_t bitCount = 32;
    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    Bytes data;
};

inline Bytes MakeDds(const DdsFields& s) {
    Bytes f;
    PutText(f, "DDS ");
    Put32(f, 124);
    Put32(f, s.flags);
    Put32(f, s.height);
    Put32(f, s.width);
    Put32(f, s.pitch);
    f.resize(4 + 72, 0);  // depth, mip count, reserved
    Put32(f, 32);         // pixel format size
    Put32(f, s.pfFlags);
    Put32(f, s.fourCC);
    Put32(f, s.bitCount);
    for (uint32_t m : s.masks) Put32(f, m);
    f.resize(4 + 124, 0);  // caps and reserved
    PutBytes(f, s.data);
    return f;
}

// ---------------------------------------------------------------------------------------------
// BGRA

inline Bytes MakeBgra(uint32_t channelBits, uint32_t width, uint32_t height, const Bytes& pixels) {
    Bytes f;
    PutText(f, "BGRA");
    Put32(f, channelBits);
    Put32(f, width);
    Put32(f, height);
    PutBytes(f, pixels);
    return f;
}

// ---------------------------------------------------------------------------------------------

// Rows of an image as byte strings (width × pixel bytes each, padding left out), top first.
inline std::vector<Bytes> Rows(const DecodedImage& image) {
    std::vector<Bytes> rows;
    const auto* p = static_cast<const uint8_t*>(image.pixels);
    const size_t rowBytes = static_cast<size_t>(image.width) * image.format.pixelBytes;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = p + static_cast<size_t>(y) * image.pitch;
        rows.emplace_back(row, row + rowBytes);
    }
    return rows;
}

// A record full of a marker byte, so a loader that touches it on failure shows.
inline DecodedImage MarkedImage() {
    DecodedImage image;
    std::memset(&image, 0xA5, sizeof(image));
    return image;
}

inline bool IsMarked(const DecodedImage& image) {
    const auto* p = reinterpret_cast<const uint8_t*>(&image);
    for (size_t i = 0; i < sizeof(image); ++i)
        if (p[i] != 0xA5) return false;
    return true;
}

// Runs one loader over bytes in a memory stream, as the loader list would.
inline int32_t LoadFromBytes(ImageLoader loader, const Bytes& bytes, DecodedImage* image) {
    MemoryStream* memory = OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (memory == nullptr) return -2;
    StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory)};
    const int32_t result = loader(&source, image);
    source.ops.Close(source.handle);
    return result;
}

// Tests of one loader: every tracked block is returned by the end of the test.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { blocksAtStart_ = GetTrackedBlockCount(); }
    void TearDown() override {
        for (DecodedImage& image : decoded_) ReleaseImage(&image);
        EXPECT_EQ(GetTrackedBlockCount(), blocksAtStart_) << "a loader leaked a block";
    }

    // Decodes bytes with loader; the image is released at the end of the test. Fails the
    // test when the loader does not accept the bytes.
    const DecodedImage& Decode(ImageLoader loader, const Bytes& bytes) {
        decoded_.emplace_back();
        DecodedImage& image = decoded_.back();
        std::memset(&image, 0, sizeof(image));
        EXPECT_EQ(LoadFromBytes(loader, bytes, &image), 0);
        return image;
    }

    // Expects loader to refuse bytes, allocate nothing that outlives the call, and leave the
    // image record untouched.
    void ExpectRefused(ImageLoader loader, const Bytes& bytes) {
        const int32_t before = GetTrackedBlockCount();
        DecodedImage image = MarkedImage();
        EXPECT_EQ(LoadFromBytes(loader, bytes, &image), -1);
        EXPECT_TRUE(IsMarked(image)) << "a failed load changed the image";
        EXPECT_EQ(GetTrackedBlockCount(), before);
    }

private:
    int32_t blocksAtStart_ = 0;
    std::deque<DecodedImage> decoded_;
};
