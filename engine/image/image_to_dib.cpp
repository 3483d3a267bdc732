// image_to_dib.cpp: a decoded image described as a top-down device-independent bitmap, and a
// platform bitmap made from one, for the display code that draws through bitmaps.
#include "image/decoded_image.h"
#include "support/tracked_memory.h"

#include "platform/display/bitmap.h"

#include <cstring>

namespace {

// Presents a decoded image as a header and padded rows that bitmap drawing code can use, sharing
// the image's own memory when its layout already fits. ImageToDib takes a 24-bit branch, which
// converts or copies, or an 8-bit branch, which keeps the indices and passes the palette along.
// Both need rows padded to four bytes, so another pitch forces a copy. Shared bits stay valid only
// as long as the image's pixels do. CreateDibFromImage then draws such a description and its bits
// into a new platform bitmap.
bool IsPlainRgb24(const PixelFormatInfo& format) {
    return format.ColorBitDepth == 24 && format.pixelBytes == 3 && format.redMask == 0x00FF0000u &&
           format.greenMask == 0x0000FF00u && format.blueMask == 0x000000FFu;
}

// A new zeroed block of rowBytes * height bytes (padding stays 0), or null.
uint8_t* AllocRows(int32_t rowBytes, int32_t height) {
    const int64_t size = static_cast<int64_t>(rowBytes) * height;
    // The allocator takes an int32_t, and 98304-byte rows times 32768 would not fit.
    if (size > INT32_MAX) return nullptr;
    return static_cast<uint8_t*>(
        TrackedAllocZero(static_cast<int32_t>(size), "dib bits", __LINE__));
}

// The image's rows copied into a new block of rows rowBytes long.
uint8_t* CopyRows(const DecodedImage& image, int32_t rowBytes) {
    uint8_t* bits = AllocRows(rowBytes, image.height);
    if (bits == nullptr) return nullptr;
    // Only pixel bytes are copied, because source and target padding may differ; rowBytes must be
    // at least this long.
    const size_t used = static_cast<size_t>(image.width) * image.format.pixelBytes;
    for (int32_t y = 0; y < image.height; ++y) {
        std::memcpy(
            bits + static_cast<ptrdiff_t>(y) * rowBytes,
            static_cast<const uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch,
            used);
    }
    return bits;
}

}  // namespace

int32_t ImageToDib(const DecodedImage* image, BitmapInfo* bitmapInfo, void** bitsOut,
                   int32_t forceCopy, int32_t forceTrueColour) {
    // Failing here leaves bitmapInfo untouched, while later failures leave it partly filled. The
    // dimension limit also keeps the row size sums below within 32 bits.
    if (image == nullptr || bitmapInfo == nullptr || bitsOut == nullptr ||
        image->pixels == nullptr || image->width <= 0 || image->height <= 0 ||
        image->width > MAX_IMAGE_DIMENSION || image->height > MAX_IMAGE_DIMENSION ||
        image->format.pixelBytes < 1 || image->format.pixelBytes > 4) {
        return -1;
    }
    const DecodedImage& img = *image;
    const bool copy = forceCopy != 0;
    std::memset(bitmapInfo, 0, sizeof(*bitmapInfo));
    BitmapInfoHeader& header = bitmapInfo->header;
    header.size = 40;
    header.width = img.width;
    header.height = -img.height;  // top-down
    header.planes = 1;
    header.compression = 0;

    if (img.format.ColorBitDepth != 8 || forceTrueColour != 0) {
        header.bitCount = 24;
        const int32_t rowBytes = (img.width * 3 + 3) / 4 * 4;
        // A forced copy goes through the converter even when the format already matches.
        if (!IsPlainRgb24(img.format) || copy) {
            uint8_t* bits = AllocRows(rowBytes, img.height);
            if (bits == nullptr) return -1;
            PixelFormatInfo rgb24;
            SetFormatRGB24(&rgb24);
            const RECT all{0, 0, img.width, img.height};
            if (ConvertImageRect(bits, rowBytes, &rgb24, img.pixels, img.pitch, &img.format,
                                 nullptr, 0, nullptr, 0, 0, &all, FALSE, FALSE, 0, 0, FALSE, FALSE,
                                 FALSE) < 0) {
                // The block has not been handed out yet, so it is released here.
                TrackedFree(bits);
                return -1;
            }
            *bitsOut = bits;
            return 1;
        }
        // Only plain RGB24 gets this far, so a row copy is enough. A JPEG of width 5 has a pitch
        // of 15 where 16 is needed.
        if (img.pitch != rowBytes) {
            uint8_t* bits = CopyRows(img, rowBytes);
            if (bits == nullptr) return -1;
            *bitsOut = bits;
            return 1;
        }
        *bitsOut = img.pixels;
        return 0;
    }

    header.bitCount = 8;
    // The palette is taken byte for byte, so its entries must already be in the colour table's
    // order.
    std::memcpy(bitmapInfo->colors, img.format.palette, sizeof(bitmapInfo->colors));
    const int32_t rowBytes = (img.width + 3) / 4 * 4;
    if (copy || img.pitch != rowBytes) {
        uint8_t* bits = CopyRows(img, rowBytes);
        if (bits == nullptr) return -1;
        *bitsOut = bits;
        return 1;
    }
    *bitsOut = img.pixels;
    return 0;
}

PlatformBitmap* CreateDibFromImage(const BitmapInfo* bitmapInfo, const void* bits) {
    if (bitmapInfo == nullptr || bits == nullptr) return nullptr;
    const BitmapInfoHeader& header = bitmapInfo->header;
    // Widened before negating, as the lowest int32_t has no positive counterpart in 32 bits.
    const int64_t rows = header.height < 0 ? -static_cast<int64_t>(header.height) : header.height;
    if (rows > PLATFORM_BITMAP_MAX_DIMENSION) return nullptr;
    PlatformBitmap* bitmap = PlatformCreateBitmap(header.width, static_cast<int32_t>(rows));
    if (bitmap == nullptr) return nullptr;
    // The height keeps its sign here, unlike in the create call, so the row order is passed on.
    PlatformDrawDib(bitmap, header.width, header.height, header.bitCount, bitmapInfo->colors, bits);
    return bitmap;
}
