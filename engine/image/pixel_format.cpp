// pixel_format.cpp: building a PixelFormatInfo from a depth and four channel masks.
#include "image/pixel_format.h"

#include <cstring>

void MaskToLocWidth(uint32_t mask, uint8_t* loc, uint8_t* width) {
    *loc = 0;
    *width = 0;
    // An empty mask must leave here, since the loop below ends only on finding a set bit.
    if (mask == 0) return;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++*loc;
    }
    // Stops at the first clear bit, so 0x7C00 gives position 10 and width 5, while 0x0F0F reports
    // only its lowest run, 0 and 4.
    while (mask & 1u) {
        mask >>= 1;
        ++*width;
    }
}

int32_t SetPixelFormatInfo(PixelFormatInfo* info, int32_t bitsPerPixel, int32_t redMask,
                           int32_t greenMask, int32_t blueMask, int32_t alphaMask) {
    if (info == nullptr) return -1;
    // Clears the palette as well, so callers fill it in after this call, as SetFormatGrey8 does.
    std::memset(info, 0, sizeof(*info));
    info->ColorBitDepth = static_cast<uint16_t>(bitsPerPixel);
    info->pixelBytes = static_cast<uint16_t>(bitsPerPixel / 8);
    info->redMask = static_cast<uint32_t>(redMask);
    info->greenMask = static_cast<uint32_t>(greenMask);
    info->blueMask = static_cast<uint32_t>(blueMask);
    info->alphaMask = static_cast<uint32_t>(alphaMask);
    // The bits a pixel of this depth has; 32 and more use the whole value.
    const uint32_t all = bitsPerPixel >= 32  ? 0xFFFFFFFFu
                         : bitsPerPixel <= 0 ? 0u
                                             : (1u << bitsPerPixel) - 1u;
    // For 16 bits with 0x7C00, 0x03E0 and 0x001F this leaves 0x8000. Masks wider than the depth
    // leave no filler, which is why SetFormatPalette8 sets its own afterwards.
    info->fillerMask = all & ~(info->redMask | info->greenMask | info->blueMask | info->alphaMask);
    MaskToLocWidth(info->redMask, &info->redLoc, &info->redWidth);
    MaskToLocWidth(info->greenMask, &info->greenLoc, &info->greenWidth);
    MaskToLocWidth(info->blueMask, &info->blueLoc, &info->blueWidth);
    MaskToLocWidth(info->alphaMask, &info->alphaLoc, &info->alphaWidth);
    MaskToLocWidth(info->fillerMask, &info->fillerLoc, &info->fillerWidth);
    return 0;
}
