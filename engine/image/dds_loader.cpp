// dds_loader.cpp: the top level of uncompressed DDS pictures. The pixel format comes from the
// header's bit count and masks, or from a numbered format in the four-character code field;
// block-compressed, luminance, palette and alpha-only files are refused.
#include "image/dds_format_codes.h"
#include "image/image_loader.h"
#include "image/stream_reader.h"

#include <cstring>

namespace {

constexpr int32_t DDS_HEADER_SIZE = 124;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;

}  // namespace

int32_t LoadDds(StreamData* source, DecodedImage* image) {
    StreamReader reader;
    if (OpenStreamReader(&reader, source) < 0) return -1;
    uint8_t magic[4];
    if (ReaderRead(&reader, magic, sizeof(magic)) < 0) return -1;
    if (std::memcmp(magic, "DDS", 3) != 0) return -1;
    uint8_t h[DDS_HEADER_SIZE];
    if (ReaderRead(&reader, h, sizeof(h)) < 0) return -1;
    const uint32_t flags = LoadLE32(h + 4);
    const uint32_t height = LoadLE32(h + 8);
    const uint32_t width = LoadLE32(h + 12);
    const uint32_t pitchField = LoadLE32(h + 16);
    const uint32_t pfFlags = LoadLE32(h + 76);
    const uint32_t fourCC = LoadLE32(h + 80);
    const uint32_t bitCount = LoadLE32(h + 84);

    // The code table answers only for files that name a code and nothing else; the header's
    // own masks win whenever they are given with alpha, or RGB is not claimed at all.
    PixelFormatInfo format;
    bool haveFormat = pfFlags == DDPF_FOURCC && FindDdsFormatCode(fourCC, &format) == 0;
    if ((pfFlags & (DDPF_ALPHAPIXELS | DDPF_RGB)) == (DDPF_ALPHAPIXELS | DDPF_RGB) ||
        (pfFlags & DDPF_RGB) == 0) {
        if (bitCount != 16 && bitCount != 24 && bitCount != 32) return -1;
        SetPixelFormatInfo(
            &format, static_cast<int32_t>(bitCount), static_cast<int32_t>(LoadLE32(h + 88)),
            static_cast<int32_t>(LoadLE32(h + 92)), static_cast<int32_t>(LoadLE32(h + 96)),
            static_cast<int32_t>(LoadLE32(h + 100)));
        haveFormat = true;
    }
    if (!haveFormat) return -1;
    // Only RGB pictures: 8-bit data would be read as palette indices, and luminance, alpha-only
    // and YUV files have no colour masks to describe them.
    if ((pfFlags & (DDPF_FOURCC | DDPF_RGB)) == 0) return -1;
    if (format.ColorBitDepth != 16 && format.ColorBitDepth != 24 && format.ColorBitDepth != 32)
        return -1;
    if ((format.redMask | format.greenMask | format.blueMask) == 0) return -1;

    if (width == 0 || height == 0 || width > MAX_IMAGE_DIMENSION || height > MAX_IMAGE_DIMENSION)
        return -1;
    const int64_t rowBytes = static_cast<int64_t>(width) * format.pixelBytes;
    const int64_t pitch = (flags & DDSD_PITCH) != 0 ? static_cast<int64_t>(pitchField)
                                                    : static_cast<int64_t>(bitCount / 8) * width;
    if (pitch < rowBytes || pitch > INT32_MAX) return -1;
    const int64_t dataBytes = pitch * height;
    if (dataBytes > ReaderRemaining(&reader)) return -1;
    uint8_t* pixels = ReaderReadBlock(&reader, dataBytes);
    if (pixels == nullptr) return -1;

    image->format = format;
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(pitch);
    image->pixels = pixels;
    return 0;
}
