// bitmap.cpp: the platform bitmap object and drawing device-independent bitmaps into it.
#include "platform/display/bitmap.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// Allocates zeroed 24-bit pixel blocks, frees them, and copies 8-, 24- or 32-bit DIBs into them.
// Creation fixes rowBytes and drawing steps through the destination by it, so both must keep the
// same row layout. The caller owns a created bitmap until it is deleted.
PlatformBitmap* PlatformCreateBitmap(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > PLATFORM_BITMAP_MAX_DIMENSION ||
        height > PLATFORM_BITMAP_MAX_DIMENSION) {
        return nullptr;
    }
    // Width 5 needs 15 bytes and gets 16; the dimension limit keeps width * 3 well inside 32 bits.
    const int32_t rowBytes = (width * 3 + 3) / 4 * 4;
    auto* bitmap = new (std::nothrow) PlatformBitmap{width, height, rowBytes, nullptr};
    if (bitmap == nullptr) return nullptr;
    // The product is taken in size_t because the largest bitmap, 98304 bytes by 32768 rows,
    // exceeds int32_t.
    bitmap->bits = static_cast<uint8_t*>(
        std::calloc(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 1));
    if (bitmap->bits == nullptr) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

void PlatformDeleteBitmap(PlatformBitmap* bitmap) {
    if (bitmap == nullptr) return;
    std::free(bitmap->bits);
    delete bitmap;
}

int32_t PlatformDrawDib(PlatformBitmap* bitmap, int32_t dibWidth, int32_t dibHeight,
                        int32_t bitCount, const uint8_t (*colors)[4], const void* bits) {
    if (bitmap == nullptr || bits == nullptr || dibWidth < 0) return -1;
    if (bitCount != 8 && bitCount != 24 && bitCount != 32) return -1;
    if (bitCount == 8 && colors == nullptr) return -1;
    const bool topDown = dibHeight < 0;
    // Widened before negating, since the negated INT32_MIN does not fit in 32 bits.
    const int64_t dibRows = topDown ? -static_cast<int64_t>(dibHeight) : dibHeight;
    const int64_t dibRowBytes = (static_cast<int64_t>(dibWidth) * bitCount + 31) / 32 * 4;
    const int32_t width = static_cast<int32_t>(std::min<int64_t>(dibWidth, bitmap->width));
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(dibRows, bitmap->height));
    const int32_t bytes = bitCount / 8;
    for (int32_t y = 0; y < rows; ++y) {
        // Row y from the top of the picture.
        const int64_t stored = topDown ? y : dibRows - 1 - y;
        // Clipping keeps the picture's top: a bottom-up DIB of 10 rows in a bitmap 4 high reads
        // stored rows 9 down to 6.
        const uint8_t* s = static_cast<const uint8_t*>(bits) + stored * dibRowBytes;
        uint8_t* d = bitmap->bits + static_cast<ptrdiff_t>(y) * bitmap->rowBytes;
        if (bitCount == 24) {
            std::memcpy(d, s, static_cast<size_t>(width) * 3);
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            // Palette entries and 32-bit pixels both hold four bytes, of which the fourth is
            // dropped.
            const uint8_t* colour =
                bitCount == 8 ? colors[s[x]] : s + static_cast<ptrdiff_t>(x) * bytes;
            d[3 * x] = colour[0];
            d[3 * x + 1] = colour[1];
            d[3 * x + 2] = colour[2];
        }
    }
    return rows;
}
