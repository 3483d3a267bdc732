// rgba_export.h: decoded pictures as raw RGBA8 (R, G, B, A bytes per pixel, rows from the top,
// no padding), through the engine's own format conversion. vkimage writes this, and the corpus
// test compares it with the reference pictures.
#pragma once

#include "image/decoded_image.h"

#include <cstdint>
#include <vector>

struct RgbaPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width × height × 4 bytes
};

// The destination format: red in the lowest byte, so the bytes in memory read R, G, B, A.
void SetFormatRgba8(PixelFormatInfo* format);

// Converts image with ConvertImageRect. alphaImage (or null) supplies the alpha from its red
// channel when it has the picture's size and the picture has no alpha of its own; pictures
// without alpha are opaque. 0, or -1 when the conversion fails.
int32_t ExportRgba(const DecodedImage& image, const DecodedImage* alphaImage, RgbaPicture* out);

// Decodes path and its companion (DecodeImagePair) and exports the result. 0, or -1 when the
// picture does not decode or convert. Every decoded block is released before returning.
int32_t DecodeFileToRgba(const char* path, RgbaPicture* out);
