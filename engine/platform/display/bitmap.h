// bitmap.h: the platform's bitmap object, the stand-in for a GDI DIB section: a block of
// 24-bit pixels (blue, green, red), rows top to bottom, each row padded to 4 bytes. Pictures
// are drawn into it the way SetDIBitsToDevice draws a device-independent bitmap.
#pragma once

#include <cstdint>

struct PlatformBitmap {
    int32_t width;     // pixels
    int32_t height;    // rows
    int32_t rowBytes;  // bytes from one row to the next: (width * 3 + 3) / 4 * 4
    uint8_t* bits;     // top row first
};

// Largest width or height of a bitmap.
constexpr int32_t PLATFORM_BITMAP_MAX_DIMENSION = 32768;

// A bitmap of the given size, all black; null when the size is not 1 to
// PLATFORM_BITMAP_MAX_DIMENSION each way or the memory is not there.
PlatformBitmap* PlatformCreateBitmap(int32_t width, int32_t height);
void PlatformDeleteBitmap(PlatformBitmap* bitmap);  // null is ignored

// Draws a device-independent bitmap into the bitmap's top-left corner, clipped to it. dibHeight
// < 0 means the DIB's rows run top to bottom, > 0 bottom to top; rows are padded to 4 bytes.
// bitCount 8 takes colours from colors (blue, green, red, unused); 24 is blue, green, red;
// 32 is blue, green, red, unused. Returns the number of rows drawn, or -1 for a bitCount it
// does not know or a missing argument.
int32_t PlatformDrawDib(PlatformBitmap* bitmap, int32_t dibWidth, int32_t dibHeight,
                        int32_t bitCount, const uint8_t (*colors)[4], const void* bits);
