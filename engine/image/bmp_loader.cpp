// bmp_loader.cpp: Windows BMP pictures with 40-byte or later info headers. 4- and 8-bit
// pictures (plain or run-length encoded) become palette images, 24-bit ones stay as they
// are, and 1-, 16- and 32-bit and bit-field pictures are converted to 24 bits.
#include "image/bmp_decode.h"
#include "image/image_loader.h"
#include "image/stream_reader.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t BMP_FILE_HEADER_SIZE = 14;
constexpr int32_t BMP_INFO_HEADER_SIZE = 40;
constexpr int32_t BMP_LARGEST_HEADER = 124;
// Run-length data may describe a large empty picture in a few bytes; the picture may not be
// larger than this many bytes per byte of data (plus a fixed allowance), so a short hostile
// file cannot make us allocate gigabytes.
constexpr int64_t BMP_RLE_EXPANSION = 256;
constexpr int64_t BMP_RLE_ALLOWANCE = 1 << 20;

// Info header sizes in use: Windows 3 (40), its bit-field extensions (52, 56), OS/2 2 (64),
// Windows 4 (108) and 5 (124). The colour table follows the header, whatever its size.
bool IsKnownHeaderSize(uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

bool IsSupported(const BmpLayout& l) {
    switch (l.compression) {
        case BMP_RGB:
            return l.bitCount == 1 || l.bitCount == 4 || l.bitCount == 8 || l.bitCount == 16 ||
                   l.bitCount == 24 || l.bitCount == 32;
        case BMP_RLE8:
            return l.bitCount == 8;
        case BMP_RLE4:
            return l.bitCount == 4;
        case BMP_BITFIELDS:
            return l.bitCount == 16 || l.bitCount == 32;
        default:
            return false;
    }
}

// Reads the info header, the masks and the colour table. 0 or -1.
int32_t ReadLayout(StreamReader* reader, BmpLayout* l) {
    uint8_t h[BMP_LARGEST_HEADER];
    if (ReaderRead(reader, h, 4) < 0) return -1;
    const uint32_t headerSize = LoadLE32(h);
    if (!IsKnownHeaderSize(headerSize)) return -1;
    if (ReaderRead(reader, h + 4, headerSize - 4) < 0) return -1;
    const int32_t width = static_cast<int32_t>(LoadLE32(h + 4));
    const int64_t height = static_cast<int32_t>(LoadLE32(h + 8));
    l->bitCount = LoadLE16(h + 14);
    l->compression = LoadLE32(h + 16);
    if (!IsSupported(*l)) return -1;
    // OS/2 2 headers number their compressions differently (3 is Huffman coding there).
    if (headerSize == 64 && l->compression == BMP_BITFIELDS) return -1;
    if (width <= 0 || width > MAX_IMAGE_DIMENSION) return -1;
    if (height == 0 || height < -MAX_IMAGE_DIMENSION || height > MAX_IMAGE_DIMENSION) return -1;
    l->width = width;
    l->height = static_cast<int32_t>(height < 0 ? -height : height);
    l->topDown = height < 0;
    l->rowLength = static_cast<int32_t>((static_cast<int64_t>(width) * l->bitCount + 31) / 32 * 4);

    if (l->compression == BMP_BITFIELDS) {
        // A 40-byte header is followed by the masks; later headers hold them.
        uint8_t masks[12];
        if (headerSize == BMP_INFO_HEADER_SIZE) {
            if (ReaderRead(reader, masks, sizeof(masks)) < 0) return -1;
        } else {
            std::memcpy(masks, h + BMP_INFO_HEADER_SIZE, sizeof(masks));
        }
        l->redMask = LoadLE32(masks);
        l->greenMask = LoadLE32(masks + 4);
        l->blueMask = LoadLE32(masks + 8);
    }
    std::memset(l->colours, 0, sizeof(l->colours));
    if (l->bitCount <= 8) {
        // The full table, whatever the header says about colours used; a small picture with a
        // short table may end inside it, and the entries past the end of the data stay 0.
        const int64_t tableBytes =
            std::min<int64_t>((int64_t{1} << l->bitCount) * 4, ReaderRemaining(reader));
        if (ReaderRead(reader, l->colours, tableBytes) < 0) return -1;
    }
    return 0;
}

void SetPalette(const BmpLayout& l, PixelFormatInfo* format) {
    SetFormatPalette8(format);
    std::memcpy(format->palette, l.colours, sizeof(format->palette));
    for (auto& entry : format->palette) entry[3] = 0;
}

uint8_t* DecodeRle(StreamReader* reader, const BmpLayout& l, int32_t* pitch) {
    *pitch = (l.width + 3) / 4 * 4;
    const int64_t outBytes = static_cast<int64_t>(*pitch) * l.height;
    const int64_t dataBytes = ReaderRemaining(reader);
    if (outBytes > INT32_MAX || outBytes > dataBytes * BMP_RLE_EXPANSION + BMP_RLE_ALLOWANCE)
        return nullptr;
    uint8_t* data = ReaderReadBlock(reader, dataBytes);
    if (data == nullptr) return nullptr;
    auto* out =
        static_cast<uint8_t*>(TrackedAllocZero(static_cast<int32_t>(outBytes), __FILE__, __LINE__));
    if (out != nullptr) DecodeBmpRle(data, dataBytes, &l, out, *pitch);
    TrackedFree(data);
    return out;
}

uint8_t* UnpackFourBit(const uint8_t* bits, const BmpLayout& l, int32_t* pitch) {
    *pitch = (l.width + 3) / 4 * 4;
    auto* out = static_cast<uint8_t*>(TrackedAllocZero(
        static_cast<int32_t>(static_cast<int64_t>(*pitch) * l.height), __FILE__, __LINE__));
    if (out == nullptr) return nullptr;
    for (int32_t y = 0; y < l.height; ++y) {
        const int32_t stored = l.topDown ? y : l.height - 1 - y;
        const uint8_t* src = bits + static_cast<int64_t>(stored) * l.rowLength;
        uint8_t* dst = out + static_cast<int64_t>(y) * *pitch;
        for (int32_t x = 0; x < l.width; ++x)
            dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
    }
    return out;
}

// Bottom-up rows are put in top-to-bottom order where they lie.
void FlipRows(uint8_t* bits, const BmpLayout& l) {
    if (l.topDown) return;
    for (int32_t y = 0; y < l.height / 2; ++y) {
        uint8_t* a = bits + static_cast<int64_t>(y) * l.rowLength;
        uint8_t* b = bits + static_cast<int64_t>(l.height - 1 - y) * l.rowLength;
        std::swap_ranges(a, a + l.rowLength, b);
    }
}

uint8_t* ConvertTo24(const uint8_t* bits, const BmpLayout& l, int32_t* pitch) {
    *pitch = (l.width * 3 + 3) / 4 * 4;
    const int64_t outBytes = static_cast<int64_t>(*pitch) * l.height;
    auto* out = outBytes > INT32_MAX ? nullptr
                                     : static_cast<uint8_t*>(TrackedAllocZero(
                                           static_cast<int32_t>(outBytes), __FILE__, __LINE__));
    if (out == nullptr) {
        LogWrite("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
        return nullptr;
    }
    ConvertBmpTo24(bits, &l, out, *pitch);
    return out;
}

}  // namespace

int32_t LoadBmp(StreamData* source, DecodedImage* image) {
    StreamReader reader;
    if (OpenStreamReader(&reader, source) < 0) return -1;
    if (ReaderSeek(&reader, 0) < 0) return -1;
    uint8_t fileHeader[BMP_FILE_HEADER_SIZE];
    if (ReaderRead(&reader, fileHeader, sizeof(fileHeader)) < 0) return -1;
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return -1;
    const uint32_t dataOffset = LoadLE32(fileHeader + 10);

    BmpLayout l{};
    if (ReadLayout(&reader, &l) < 0) return -1;
    if (ReaderSeek(&reader, dataOffset) < 0) return -1;

    PixelFormatInfo format;
    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
    if (l.compression == BMP_RLE8 || l.compression == BMP_RLE4) {
        pixels = DecodeRle(&reader, l, &pitch);
        if (pixels == nullptr) return -1;
        SetPalette(l, &format);
    } else {
        // Uncompressed: every stored row must be there before anything is allocated.
        const int64_t storedBytes = static_cast<int64_t>(l.rowLength) * l.height;
        if (storedBytes > ReaderRemaining(&reader)) return -1;
        uint8_t* bits = ReaderReadBlock(&reader, storedBytes);
        if (bits == nullptr) return -1;
        if (l.bitCount == 8 || l.bitCount == 24) {
            FlipRows(bits, l);
            pixels = bits;
            pitch = l.rowLength;
            if (l.bitCount == 8) {
                SetPalette(l, &format);
            } else {
                SetFormatRGB24(&format);
            }
        } else {
            pixels =
                l.bitCount == 4 ? UnpackFourBit(bits, l, &pitch) : ConvertTo24(bits, l, &pitch);
            TrackedFree(bits);
            if (pixels == nullptr) return -1;
            if (l.bitCount == 4) {
                SetPalette(l, &format);
            } else {
                SetFormatRGB24(&format);
            }
        }
    }

    image->format = format;
    image->width = l.width;
    image->height = l.height;
    image->pitch = pitch;
    image->pixels = pixels;
    return 0;
}
