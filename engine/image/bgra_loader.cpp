// bgra_loader.cpp: the engine's own raw format: "BGRA", four channel-bit bytes (all 8 or all
// 16), width and height, then rows top to bottom of blue, green, red, alpha.
#include "image/image_loader.h"
#include "image/stream_reader.h"
#include "support/tracked_memory.h"

#include <cstring>

namespace {

// Turns a stream in the engine's raw format into 32-bit pixel rows in memory. The header is
// checked, and the size it implies is compared with what is left in the stream, before memory for
// pixels is taken. Then 8-bit data becomes the picture as one block, while 16-bit data is narrowed
// row by row. The image is written only after every step has succeeded.
constexpr uint32_t CHANNELS_8_BIT = 0x08080808u;
constexpr uint32_t CHANNELS_16_BIT = 0x10101010u;

}  // namespace

int32_t LoadBgra(StreamData* source, DecodedImage* image) {
    StreamReader reader;
    if (OpenStreamReader(&reader, source) < 0) return -1;
    uint8_t header[16];
    if (ReaderRead(&reader, header, sizeof(header)) < 0) return -1;
    if (std::memcmp(header, "BGRA", 4) != 0) return -1;
    // All four bytes must agree, so one compare settles them: 8-bit colour with 16-bit alpha is
    // refused.
    const uint32_t channelBits = LoadLE32(header + 4);
    if (channelBits != CHANNELS_8_BIT && channelBits != CHANNELS_16_BIT) return -1;
    const uint32_t width = LoadLE32(header + 8);
    const uint32_t height = LoadLE32(header + 12);
    if (width == 0 || height == 0 || width > MAX_IMAGE_DIMENSION || height > MAX_IMAGE_DIMENSION)
        return -1;

    // The file must hold every pixel before the picture is allocated.
    const int64_t outBytes = static_cast<int64_t>(width) * height * 4;
    // 100 × 50 pixels take 20000 bytes in memory but 40000 in a 16-bit file.
    const int64_t fileBytes = channelBits == CHANNELS_8_BIT ? outBytes : outBytes * 2;
    if (outBytes > INT32_MAX || fileBytes > ReaderRemaining(&reader)) return -1;

    uint8_t* pixels = nullptr;
    if (channelBits == CHANNELS_8_BIT) {
        pixels = ReaderReadBlock(&reader, outBytes);
        if (pixels == nullptr) return -1;
    } else {
        pixels =
            static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(outBytes), __FILE__, __LINE__));
        uint8_t* row = static_cast<uint8_t*>(
            TrackedAlloc(static_cast<int32_t>(width * 8), __FILE__, __LINE__));
        bool ok = pixels != nullptr && row != nullptr;
        // Sixteen-bit channels keep their high byte.
        for (uint32_t y = 0; ok && y < height; ++y) {
            if (ReaderRead(&reader, row, width * 8) < 0) {
                ok = false;
                break;
            }
            uint8_t* out = pixels + static_cast<size_t>(y) * width * 4;
            // The low byte comes first, so the odd bytes are kept: 0x80FF is stored as FF 80 and
            // becomes 0x80.
            for (uint32_t i = 0; i < width * 4; ++i) out[i] = row[i * 2 + 1];
        }
        // The row buffer is released on both outcomes; pixels is freed only on failure, as success
        // hands it to image.
        TrackedFree(row);
        if (!ok) {
            TrackedFree(pixels);
            return -1;
        }
    }

    SetFormatARGB32(&image->format);
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(width * 4);
    image->pixels = pixels;
    return 0;
}
