// decoded_image.h: pictures in memory in any pixel format, the standard formats the loaders
// produce, and the conversions between formats. Every format change in the engine goes
// through ConvertImageRect.
#pragma once

#include "vaskel.h"

#include <cstddef>
#include <cstdint>

struct DecodedImage {
    PixelFormatInfo format;
    int32_t width;   // pixels
    int32_t height;  // rows
    int32_t pitch;   // bytes from one row to the next
    void* pixels;    // top row first; tracked memory owned by the image
};

// Largest width or height any loader accepts; larger headers are refused as hostile.
constexpr int32_t MAX_IMAGE_DIMENSION = 32768;
// Largest pixel block a decoder may allocate when the input cannot bound it (a cut-short JPEG
// decodes to its full declared size): 256 MiB, an 8192 x 8192 picture of 4-byte pixels.
constexpr int32_t MAX_DECODED_IMAGE_BYTES = 1 << 28;

// The standard formats.
void SetFormatPalette8(PixelFormatInfo* format);
void SetFormatGrey8(PixelFormatInfo* format);  // palette entry i is grey level i
void SetFormatRGB24(PixelFormatInfo* format);
void SetFormatARGB32(PixelFormatInfo* format);

uint32_t PixelFromRgba(const PixelFormatInfo* format, int32_t r, int32_t g, int32_t b, int32_t a);
uint32_t ConvertPixel(const PixelFormatInfo* dstFormat, const PixelFormatInfo* srcFormat,
                      uint32_t value);

int32_t AllocImageRGB24(int32_t width, int32_t height, DecodedImage* image);  // 0 or -1
void FillImage(DecodedImage* image, int32_t r, int32_t g, int32_t b, int32_t a);
int32_t MirrorImage(DecodedImage* image);  // 0, or -1 for an empty image
void ReleaseImage(DecodedImage* image);    // frees the pixels and zeroes the record

// Copies srcRect (right and bottom exclusive) of src to (dstX, dstY) of dst. The caller clips.
// Returns 0; -1 for an empty rectangle or an impossible combination; for an 8-bit destination
// the highest byte value copied.
int32_t ConvertImageRect(void* dst, int32_t dstPitch, const PixelFormatInfo* dstFormat,
                         const void* src, int32_t srcPitch, const PixelFormatInfo* srcFormat,
                         const void* alphaSrc, int32_t alphaPitch,
                         const PixelFormatInfo* alphaFormat, int32_t dstX, int32_t dstY,
                         const RECT* srcRect, int32_t mirror, int32_t alphaFromKey, uint32_t key,
                         int32_t dither, int32_t alphaOnly, int32_t redToAlpha, int32_t skipKey);

// A device-independent bitmap description: the 40-byte header and a 256-entry colour table
// (blue, green, red, 0).
struct BitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;  // negative: rows top to bottom
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
struct BitmapInfo {
    BitmapInfoHeader header;
    uint8_t colors[256][4];
};

// Describes image as a top-down bitmap. 1: *bitsOut is a new tracked block the caller frees;
// 0: *bitsOut is the image's own pixels; -1: out of memory.
int32_t ImageToDib(const DecodedImage* image, BitmapInfo* bitmapInfo, void** bitsOut,
                   int32_t forceCopy, int32_t forceTrueColour);

// A platform bitmap (24-bit, top-down) holding the bitmap's pixels, drawn as SetDIBitsToDevice
// would draw them; null when it cannot be made. PlatformDeleteBitmap releases it.
struct PlatformBitmap;
PlatformBitmap* CreateDibFromImage(const BitmapInfo* bitmapInfo, const void* bits);
