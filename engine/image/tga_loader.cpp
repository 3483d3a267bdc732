// tga_loader.cpp: TGA pictures: colour-mapped (types 1 and 9) and true-colour (2 and 10) with
// 16-, 24- or 32-bit colours, plain or run-length encoded, in any of the four orientations.
// TGA has no signature, so the header is checked strictly and the loader runs late in the list.
#include "image/image_loader.h"
#include "image/stream_reader.h"
#include "support/tracked_memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t TGA_HEADER_SIZE = 18;
constexpr int32_t TGA_FOOTER_SIZE = 26;
constexpr int32_t TGA_MAX_DIMENSION = 4095;
constexpr int32_t TGA_PACKET_MAX = 128;  // pixels in one packet
constexpr uint8_t TGA_RIGHT_TO_LEFT = 0x10;
constexpr uint8_t TGA_TOP_TO_BOTTOM = 0x20;

struct TgaHeader {
    uint8_t idLength;
    uint8_t colourMapType;
    uint8_t imageType;
    uint16_t mapFirst;
    uint16_t mapLength;
    uint8_t mapEntryBits;
    uint16_t xOrigin, yOrigin;
    uint16_t width, height;
    uint8_t pixelDepth;
    uint8_t descriptor;
};

TgaHeader ParseHeader(const uint8_t* h) {
    return TgaHeader{h[0],
                     h[1],
                     h[2],
                     LoadLE16(h + 3),
                     LoadLE16(h + 5),
                     h[7],
                     LoadLE16(h + 8),
                     LoadLE16(h + 10),
                     LoadLE16(h + 12),
                     LoadLE16(h + 14),
                     h[16],
                     h[17]};
}

// A footer counts only with the signature and no extension area; it ends the packet data.
bool HasFooter(StreamReader* reader) {
    if (reader->size < TGA_FOOTER_SIZE) return false;
    uint8_t footer[TGA_FOOTER_SIZE];
    if (ReaderSeek(reader, reader->size - TGA_FOOTER_SIZE) < 0) return false;
    if (ReaderRead(reader, footer, sizeof(footer)) < 0) return false;
    return std::memcmp(footer + 8, "TRUEVISION-XFILE", 16) == 0 && LoadLE32(footer) == 0;
}

// Reads the colour map into a 256-entry table; entries past index 255 are read and dropped.
int32_t ReadColourMap(StreamReader* reader, const TgaHeader& h, int32_t entryBytes,
                      uint8_t* table) {
    std::memset(table, 0, 256 * 4);
    const int64_t mapBytes = static_cast<int64_t>(h.mapLength) * entryBytes;
    if (mapBytes > ReaderRemaining(reader)) return -1;
    uint8_t entry[4];
    for (int32_t i = 0; i < h.mapLength; ++i) {
        if (ReaderRead(reader, entry, entryBytes) < 0) return -1;
        const int32_t index = h.mapFirst + i;
        if (index < 256) std::memcpy(table + index * entryBytes, entry, entryBytes);
    }
    return 0;
}

// Decodes packets until count pixels are out; a packet running past the last pixel is cut.
// elementBytes is 1 (indices looked up in table) or pixelBytes. -1 when the data ends first.
int32_t DecodePackets(const uint8_t* data, int64_t size, int32_t elementBytes, const uint8_t* table,
                      int32_t pixelBytes, uint8_t* out, int64_t count) {
    int64_t pos = 0;
    int64_t done = 0;
    while (done < count) {
        if (pos >= size) return -1;
        const uint8_t h = data[pos++];
        const int64_t n = std::min<int64_t>((h & 0x7F) + 1, count - done);
        const bool repeat = (h & 0x80) != 0;
        const int64_t need = repeat ? elementBytes : n * elementBytes;
        if (need > size - pos) return -1;
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t* value = data + pos + (repeat ? 0 : i * elementBytes);
            const uint8_t* pixel = table != nullptr ? table + *value * pixelBytes : value;
            std::memcpy(out + (done + i) * pixelBytes, pixel, pixelBytes);
        }
        // A cut raw packet still consumes only what it used; decoding ends there anyway.
        pos += need;
        done += n;
    }
    return 0;
}

void Reorient(uint8_t* pixels, int32_t width, int32_t height, int32_t pixelBytes,
              uint8_t descriptor) {
    const size_t pitch = static_cast<size_t>(width) * pixelBytes;
    if ((descriptor & TGA_TOP_TO_BOTTOM) == 0) {
        for (int32_t y = 0; y < height / 2; ++y)
            std::swap_ranges(pixels + y * pitch, pixels + (y + 1) * pitch,
                             pixels + (height - 1 - y) * pitch);
    }
    if ((descriptor & TGA_RIGHT_TO_LEFT) != 0) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = pixels + y * pitch;
            for (int32_t x = 0; x < width / 2; ++x)
                std::swap_ranges(row + x * pixelBytes, row + (x + 1) * pixelBytes,
                                 row + (width - 1 - x) * pixelBytes);
        }
    }
}

uint8_t* DecodePixels(StreamReader* reader, const TgaHeader& h, int32_t pixelBytes,
                      const uint8_t* table, int64_t dataEnd) {
    const int64_t count = static_cast<int64_t>(h.width) * h.height;
    const int64_t outBytes = count * pixelBytes;
    if (h.imageType == 2) return ReaderReadBlock(reader, outBytes);

    const bool mapped = table != nullptr;
    uint8_t* data = nullptr;
    int64_t dataBytes = 0;
    if (h.imageType == 1) {
        dataBytes = count;
    } else {
        dataBytes = dataEnd - reader->position;
        // Every packet yields at most 128 pixels, so too little data is refused up front.
        const int64_t elementBytes = mapped ? 1 : pixelBytes;
        const int64_t leastBytes =
            (count + TGA_PACKET_MAX - 1) / TGA_PACKET_MAX * (1 + elementBytes);
        if (dataBytes < leastBytes) return nullptr;
    }
    data = ReaderReadBlock(reader, dataBytes);
    if (data == nullptr) return nullptr;
    auto* out =
        static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(outBytes), __FILE__, __LINE__));
    int32_t result = -1;
    if (out != nullptr) {
        if (h.imageType == 1) {
            for (int64_t i = 0; i < count; ++i)
                std::memcpy(out + i * pixelBytes, table + data[i] * pixelBytes, pixelBytes);
            result = 0;
        } else {
            result = DecodePackets(data, dataBytes, mapped ? 1 : pixelBytes, table, pixelBytes, out,
                                   count);
        }
    }
    TrackedFree(data);
    if (result < 0) {
        TrackedFree(out);
        return nullptr;
    }
    return out;
}

}  // namespace

int32_t LoadTga(StreamData* source, DecodedImage* image) {
    StreamReader reader;
    if (OpenStreamReader(&reader, source) < 0) return -1;
    const bool footer = HasFooter(&reader);
    uint8_t raw[TGA_HEADER_SIZE];
    if (ReaderSeek(&reader, 0) < 0 || ReaderRead(&reader, raw, sizeof(raw)) < 0) return -1;
    const TgaHeader h = ParseHeader(raw);
    if (ReaderSkip(&reader, h.idLength) < 0) return -1;

    const bool mapped = h.imageType == 1 || h.imageType == 9;
    if (!mapped && h.imageType != 2 && h.imageType != 10) return -1;
    if (h.xOrigin != 0 || h.yOrigin != 0) return -1;
    if (h.width == 0 || h.height == 0 || h.width > TGA_MAX_DIMENSION ||
        h.height > TGA_MAX_DIMENSION)
        return -1;
    const int32_t depth = mapped ? h.mapEntryBits : h.pixelDepth;
    if (depth != 16 && depth != 24 && depth != 32) return -1;
    if (mapped && h.pixelDepth != 8) return -1;  // indices are one byte each
    const int32_t pixelBytes = depth / 8;

    uint8_t table[256 * 4];
    if (mapped) {
        if (ReadColourMap(&reader, h, pixelBytes, table) < 0) return -1;
    } else if (h.colourMapType == 1) {
        // A true-colour file may carry a colour map it does not use; the pixels follow it.
        if (ReaderSkip(&reader, static_cast<int64_t>(h.mapLength) * ((h.mapEntryBits + 7) / 8)) < 0)
            return -1;
    }

    const int64_t dataEnd = footer ? reader.size - TGA_FOOTER_SIZE : reader.size;
    uint8_t* pixels = DecodePixels(&reader, h, pixelBytes, mapped ? table : nullptr, dataEnd);
    if (pixels == nullptr) return -1;
    Reorient(pixels, h.width, h.height, pixelBytes, h.descriptor);

    if (depth == 16) {
        // 5:5:5; the attribute bit is filler, so it never reads as alpha.
        SetPixelFormatInfo(&image->format, 16, 0x7C00, 0x03E0, 0x001F, 0);
    } else if (depth == 24) {
        SetFormatRGB24(&image->format);
    } else {
        SetFormatARGB32(&image->format);
    }
    image->width = h.width;
    image->height = h.height;
    image->pitch = h.width * pixelBytes;
    image->pixels = pixels;
    return 0;
}
