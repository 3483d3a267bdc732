// standard_formats.cpp: the few pixel formats every loader produces.
#include "image/decoded_image.h"

#include <cstring>

void SetFormatPalette8(PixelFormatInfo* format) {
    SetPixelFormatInfo(format, 8, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    // The channels describe the 32-bit palette entries, so the filler is their fourth byte.
    // The standard formats set the mask alone; fillerLoc and fillerWidth stay 0.
    format->fillerMask = 0xFF000000u;
    format->fillerLoc = 0;
    format->fillerWidth = 0;
}

void SetFormatGrey8(PixelFormatInfo* format) {
    SetFormatPalette8(format);
    for (int i = 0; i < 256; ++i) {
        format->palette[i][0] = format->palette[i][1] = format->palette[i][2] =
            static_cast<uint8_t>(i);
        format->palette[i][3] = 0;
    }
}

void SetFormatRGB24(PixelFormatInfo* format) {
    SetPixelFormatInfo(format, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
}

void SetFormatARGB32(PixelFormatInfo* format) {
    SetPixelFormatInfo(format, 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                       static_cast<int32_t>(0xFF000000u));
}
