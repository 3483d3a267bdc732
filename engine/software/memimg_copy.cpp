// memimg_copy.cpp: pixels into and out of MEMIMG records. Every copy goes through
// ConvertImageRect, after cutting the rectangle so that both sides stay inside their images.
#include "image/decoded_image.h"
#include "software/memimg.h"

#include <algorithm>
#include <cstring>

namespace {

// The clipped job: the source rectangle and where its top-left pixel lands.
struct CopyArea {
    RECT srcRect;
    int32_t dstX;
    int32_t dstY;
};

bool ClipCopy(int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t srcWidth,
              int32_t srcHeight, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
              CopyArea* area) {
    int64_t sx = srcX, sy = srcY, dx = dstX, dy = dstY, w = width, h = height;
    if (!ClipCopyAxis(sx, dx, w, srcWidth, dstWidth) ||
        !ClipCopyAxis(sy, dy, h, srcHeight, dstHeight)) {
        return false;
    }
    area->srcRect = RECT{static_cast<int32_t>(sx), static_cast<int32_t>(sy),
                         static_cast<int32_t>(sx + w), static_cast<int32_t>(sy + h)};
    area->dstX = static_cast<int32_t>(dx);
    area->dstY = static_cast<int32_t>(dy);
    return true;
}

bool UsableImage(const DecodedImage* image) {
    if (image == nullptr || image->pixels == nullptr || image->width <= 0 || image->height <= 0) {
        return false;
    }
    const int32_t bytes = image->format.pixelBytes;
    return bytes >= 1 && bytes <= 4 &&
           static_cast<int64_t>(image->pitch) >= static_cast<int64_t>(image->width) * bytes;
}

bool UsableMemImg(const MEMIMG* img) {
    return img != nullptr && img->marker == MEMIMG_MARKER && img->pixels != nullptr &&
           img->format != nullptr;
}

// The colour key of a direct image as 0x00RRGGBB, the form alphaFromKey reads. Kind-0
// channels are widened by shifting, so narrowing them into the image's format again gives
// back exactly the key.
uint32_t KeyAsRgb(const MEMIMG* img) {
    static const PixelFormatInfo rgb = [] {
        PixelFormatInfo f;
        SetPixelFormatInfo(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        return f;
    }();
    return ConvertPixel(&rgb, img->format, img->colourKey) & 0xFFFFFFu;
}

// The decoded image's palette (blue, green, red bytes) in the image's entry encoding, into
// the current palette and its written copy.
void StorePalette(MEMIMG* img, const PixelFormatInfo& source) {
    const bool kind0 = img->kind == MEMIMG_KIND_RGB565;
    const int32_t entryBytes = kind0 ? 2 : 4;
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t b = source.palette[i][0];
        const uint32_t g = source.palette[i][1];
        const uint32_t r = source.palette[i][2];
        const uint32_t entry =
            kind0 ? (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3) : b | g << 8 | r << 16;
        for (int32_t k = 0; k < entryBytes; ++k) {
            img->palette[i * entryBytes + k] = static_cast<uint8_t>(entry >> (8 * k));
        }
    }
    std::memcpy(img->basePalette, img->palette, static_cast<size_t>(256 * entryBytes));
}

}  // namespace

// The shared format of a palette image holds no entries; conversions read a copy that carries
// the image's own (each entry as its 2 or 4 little-endian bytes, the rest 0).
void MemImgFormatWithPalette(const MEMIMG* img, PixelFormatInfo* out) {
    *out = *img->format;
    const int32_t entryBytes = img->kind == MEMIMG_KIND_RGB565 ? 2 : 4;
    for (int32_t i = 0; i < 256; ++i) {
        std::memset(out->palette[i], 0, 4);
        std::memcpy(out->palette[i], img->palette + i * entryBytes,
                    static_cast<size_t>(entryBytes));
    }
}

bool ClipCopyAxis(int64_t& src, int64_t& dst, int64_t& length, int64_t srcSize, int64_t dstSize) {
    if (src < 0) {
        dst -= src;
        length += src;
        src = 0;
    }
    if (dst < 0) {
        src -= dst;
        length += dst;
        dst = 0;
    }
    length = std::min({length, srcSize - src, dstSize - dst});
    return length > 0;
}

int32_t WriteImageToMemImg(const DecodedImage* image, const DecodedImage* alphaImage, MEMIMG* img,
                           int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t dstX,
                           int32_t dstY, int32_t keyFlag) {
    if (!UsableImage(image) || !UsableMemImg(img)) return -1;
    CopyArea area;
    if (!ClipCopy(srcX, srcY, width, height, image->width, image->height, dstX, dstY, img->width,
                  img->height, &area)) {
        return -1;
    }

    // Mask and depth images take one channel: the source's red, widened or narrowed to the
    // image's width, which for grey pictures is the grey level.
    if (img->kind == MEMIMG_KIND_MASK8 || img->kind == MEMIMG_KIND_DEPTH16) {
        return ConvertImageRect(img->pixels, img->pitch, img->format, image->pixels, image->pitch,
                                &image->format, nullptr, 0, nullptr, area.dstX, area.dstY,
                                &area.srcRect, 0, 0, 0, 0, 1, 1, 0);
    }

    const void* alphaPixels = nullptr;
    int32_t alphaPitch = 0;
    const PixelFormatInfo* alphaFormat = nullptr;
    if (alphaImage != nullptr) {
        if (!UsableImage(alphaImage) || alphaImage->width < area.srcRect.right ||
            alphaImage->height < area.srcRect.bottom) {
            return -1;
        }
        alphaPixels = alphaImage->pixels;
        alphaPitch = alphaImage->pitch;
        alphaFormat = &alphaImage->format;
    }
    const uint32_t key = img->hasPalette != 0 ? img->colourKey : KeyAsRgb(img);
    const int32_t result =
        ConvertImageRect(img->pixels, img->pitch, img->format, image->pixels, image->pitch,
                         &image->format, alphaPixels, alphaPitch, alphaFormat, area.dstX, area.dstY,
                         &area.srcRect, 0, keyFlag, key, 0, 0, 0, 0);
    if (result < 0 || img->hasPalette == 0) return result;
    img->paletteUsed = result + 1;
    StorePalette(img, image->format);
    return 0;
}

void ReadMemImgToImage(DecodedImage* image, const MEMIMG* img, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t dstX, int32_t dstY) {
    if (!UsableImage(image) || !UsableMemImg(img)) return;
    if (img->kind != MEMIMG_KIND_RGB565 && img->kind != MEMIMG_KIND_XRGB8888) return;
    if (img->hasPalette != 0 || img->hasAlpha != 0) return;
    CopyArea area;
    if (!ClipCopy(x, y, width, height, img->width, img->height, dstX, dstY, image->width,
                  image->height, &area)) {
        return;
    }
    ConvertImageRect(image->pixels, image->pitch, &image->format, img->pixels, img->pitch,
                     img->format, nullptr, 0, nullptr, area.dstX, area.dstY, &area.srcRect, 0, 0, 0,
                     0, 0, 0, 0);
}

int32_t CopyMemImg(MEMIMG* dst, const MEMIMG* src, const RECT* srcRect, int32_t x, int32_t y) {
    if (!UsableMemImg(dst) || !UsableMemImg(src)) return -1;
    const RECT whole{0, 0, src->width, src->height};
    const RECT& r = srcRect != nullptr ? *srcRect : whole;
    const int64_t width = static_cast<int64_t>(r.right) - r.left;
    const int64_t height = static_cast<int64_t>(r.bottom) - r.top;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return -1;
    CopyArea area;
    if (!ClipCopy(r.left, r.top, static_cast<int32_t>(width), static_cast<int32_t>(height),
                  src->width, src->height, x, y, dst->width, dst->height, &area)) {
        return -1;
    }
    PixelFormatInfo paletteFormat;
    const PixelFormatInfo* srcFormat = src->format;
    if (src->hasPalette != 0) {
        MemImgFormatWithPalette(src, &paletteFormat);
        srcFormat = &paletteFormat;
    }
    return ConvertImageRect(dst->pixels, dst->pitch, dst->format, src->pixels, src->pitch,
                            srcFormat, nullptr, 0, nullptr, area.dstX, area.dstY, &area.srcRect, 0,
                            0, 0, 0, 0, 0, 0);
}
