// image_ops.cpp: allocating, filling, mirroring and releasing decoded images.
#include "image/decoded_image.h"
#include "image/pixel_math.h"
#include "support/tracked_memory.h"

#include <cstring>
#include <utility>

namespace {

// Row r of the image (pitch may be any sign).
uint8_t* ImageRow(const DecodedImage* image, int32_t row) {
    // Both factors are widened first, since row times pitch can pass 32 bits: row 32767 at a pitch
    // of 131072 lies almost 4 GiB in.
    return static_cast<uint8_t*>(image->pixels) +
           static_cast<ptrdiff_t>(row) * static_cast<ptrdiff_t>(image->pitch);
}

// ImageRow checks nothing itself, so callers test this first.
bool HasPixels(const DecodedImage* image) {
    return image != nullptr && image->pixels != nullptr && image->width > 0 && image->height > 0;
}

}  // namespace

int32_t AllocImageRGB24(int32_t width, int32_t height, DecodedImage* image) {
    if (image == nullptr) return -1;
    // Cleared before the size checks, so a refused size or failed allocation leaves an all-zero
    // record. Pixels still held by the record must be released before the call, or their pointer
    // is lost.
    std::memset(image, 0, sizeof(*image));
    if (width <= 0 || height <= 0 || width > MAX_IMAGE_DIMENSION || height > MAX_IMAGE_DIMENSION) {
        return -1;
    }
    // Rows are padded to a multiple of four bytes: width 5 needs 15 and gets 16.
    const int64_t pitch = (static_cast<int64_t>(width) * 3 + 3) / 4 * 4;
    const int64_t size = pitch * height;
    // The dimension limits alone do not keep the size within the allocator's int32_t: 32768 x
    // 32768 would need 98304 * 32768 bytes, over 3 GB.
    if (size > INT32_MAX) return -1;
    void* pixels = TrackedAlloc(static_cast<int32_t>(size), "decoded image", __LINE__);
    if (pixels == nullptr) return -1;
    SetFormatRGB24(&image->format);
    image->width = width;
    image->height = height;
    image->pitch = static_cast<int32_t>(pitch);
    image->pixels = pixels;
    return 0;
}

void FillImage(DecodedImage* image, int32_t r, int32_t g, int32_t b, int32_t a) {
    if (!HasPixels(image)) return;
    const uint32_t bytes = image->format.pixelBytes;
    // One-byte formats are left unchanged, with no error reported.
    if (bytes < 2 || bytes > 4) return;
    const uint32_t value = PixelFromRgba(&image->format, r, g, b, a);
    // Build the row once, then copy it; bytes after the row's last pixel stay as they are.
    const size_t rowBytes = static_cast<size_t>(image->width) * bytes;
    uint8_t* first = ImageRow(image, 0);
    if (bytes == 2) {
        // Two 16-bit pixels go out per store. Width 3 is 6 bytes: one four-byte store at 0, then
        // the odd pixel at 4.
        const uint32_t pair = (value & 0xFFFFu) | (value & 0xFFFFu) << 16;
        size_t x = 0;
        for (; x + 4 <= rowBytes; x += 4) StorePixel(first + x, 4, pair);
        if (x < rowBytes) StorePixel(first + x, 2, value);
    } else {
        for (size_t x = 0; x < rowBytes; x += bytes) StorePixel(first + x, bytes, value);
    }
    for (int32_t y = 1; y < image->height; ++y) std::memmove(ImageRow(image, y), first, rowBytes);
}

int32_t MirrorImage(DecodedImage* image) {
    if (!HasPixels(image)) return -1;
    const uint32_t bytes = image->format.pixelBytes;
    if (bytes < 1 || bytes > 4) return -1;
    const int32_t width = image->width;
    for (int32_t y = 0; y < image->height; ++y) {
        uint8_t* row = ImageRow(image, y);
        // Stopping at half the width keeps pairs from being swapped back; width 5 swaps 0 with 4
        // and 1 with 3, and pixel 2 stays.
        for (int32_t x = 0; x < width / 2; ++x) {
            uint8_t* left = row + static_cast<size_t>(x) * bytes;
            uint8_t* right = row + static_cast<size_t>(width - 1 - x) * bytes;
            for (uint32_t i = 0; i < bytes; ++i) std::swap(left[i], right[i]);
        }
    }
    return 0;
}

void ReleaseImage(DecodedImage* image) {
    if (image == nullptr) return;
    // Must come before the clear, which wipes the pointer.
    TrackedFree(image->pixels);
    std::memset(image, 0, sizeof(*image));
}
