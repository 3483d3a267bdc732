// rgba_export.cpp: decoded pictures as raw RGBA8 bytes.
#include "rgba_export.h"

#include "image/image_loader.h"

#include <cstring>

// Turns decoded images into tightly packed RGBA8 buffers. DecodeFileToRgba loads a picture and its
// optional alpha companion, ExportRgba converts them into the caller's vector using the format set
// here, and the decoded blocks are then released.
void SetFormatRgba8(PixelFormatInfo* format) {
    SetPixelFormatInfo(format, 32, 0x000000FF, 0x0000FF00, 0x00FF0000,
                       static_cast<int32_t>(0xFF000000u));
}

int32_t ExportRgba(const DecodedImage& image, const DecodedImage* alphaImage, RgbaPicture* out) {
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) return -1;
    PixelFormatInfo rgba;
    SetFormatRgba8(&rgba);
    // A companion of another size is ignored, not an error: a 32x32 alpha for a 64x64 picture is
    // dropped.
    const bool useAlpha = alphaImage != nullptr && alphaImage->pixels != nullptr &&
                          alphaImage->width == image.width && alphaImage->height == image.height;
    out->width = image.width;
    out->height = image.height;
    // The cast comes first so the whole product is computed in size_t rather than int32_t.
    out->pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    const RECT whole{0, 0, image.width, image.height};
    const int32_t result = ConvertImageRect(
        out->pixels.data(), image.width * 4, &rgba, image.pixels, image.pitch, &image.format,
        useAlpha ? alphaImage->pixels : nullptr, useAlpha ? alphaImage->pitch : 0,
        useAlpha ? &alphaImage->format : nullptr, 0, 0, &whole, 0, 0, 0, 0, 0, 0, 0);
    // On failure the pixels are emptied, but width and height stay set, so callers must check the
    // result.
    if (result != 0) {
        out->pixels.clear();
        return -1;
    }
    return 0;
}

int32_t DecodeFileToRgba(const char* path, RgbaPicture* out) {
    DecodedImage image;
    DecodedImage alphaImage;
    std::memset(&image, 0, sizeof(image));
    std::memset(&alphaImage, 0, sizeof(alphaImage));
    const int32_t pair = DecodeImagePair(path, &image, &alphaImage);
    if (pair < 0) return -1;
    // Only 0 means the companion decoded too; a positive value exports the picture alone. The
    // result is held so the releases run even when conversion fails.
    const int32_t result = ExportRgba(image, pair == 0 ? &alphaImage : nullptr, out);
    ReleaseImage(&image);
    if (pair == 0) ReleaseImage(&alphaImage);
    return result;
}
