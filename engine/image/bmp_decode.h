// bmp_decode.h: the pieces of LoadBmp that turn a BMP's pixel data into rows: run-length
// decoding (bmp_rle.cpp) and the conversion of 1-, 16- and 32-bit and bit-field pictures to
// 24 bits (bmp_convert.cpp).
#pragma once

#include <cstdint>

constexpr uint32_t BMP_RGB = 0;
constexpr uint32_t BMP_RLE8 = 1;
constexpr uint32_t BMP_RLE4 = 2;
constexpr uint32_t BMP_BITFIELDS = 3;

// What the loader learned from the headers.
struct BmpLayout {
    int32_t width;
    int32_t height;  // rows, always positive
    bool topDown;    // rows stored top first (negative header height)
    int32_t bitCount;
    uint32_t compression;
    int32_t rowLength;                      // bytes per stored row, a multiple of 4
    uint32_t redMask, greenMask, blueMask;  // channels of 16- and 32-bit pixels
    uint8_t colours[256][4];                // colour table as stored: blue, green, red, reserved
};

// Decodes RLE8 or RLE4 data (size bytes) into one byte per pixel; out holds height rows of
// pitch bytes, already zero. Runs and moves that leave the picture are cut; undecoded pixels
// stay 0.
void DecodeBmpRle(const uint8_t* data, int64_t size, const BmpLayout* layout, uint8_t* out,
                  int32_t pitch);

// Converts a 1-bit, or a 16- or 32-bit (plain or bit-field) picture: height stored rows of
// rowLength bytes become B, G, R rows of pitch bytes, top row first. Channels narrower than 8 bits
// are widened by repeating their bits (so full scale stays full scale); wider ones keep their top 8
// bits.
void ConvertBmpTo24(const uint8_t* bits, const BmpLayout* layout, uint8_t* out, int32_t pitch);
