// dds_format_codes.h: the numbered pixel formats a DDS file may name in its four-character
// code field instead of giving masks.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct DdsFormatCode {
    int32_t code;  // -1 ends the table
    int32_t bits;
    uint32_t redMask, greenMask, blueMask, alphaMask;
};

// The table, ended by a row whose code is -1.
const DdsFormatCode* GetDdsFormatCodes();

// Sets format from the row of code. 0, or -1 (format untouched) for an unknown code.
int32_t FindDdsFormatCode(uint32_t code, PixelFormatInfo* format);
