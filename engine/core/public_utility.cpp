// public_utility.cpp: the public functions that need no engine state and take no lock.
#include "vaskel.h"

#include <cstring>

int32_t FillDDPixelFormat(DDPIXELFORMAT* format, int32_t bitsPerPixel, int32_t redMask,
                          int32_t greenMask, int32_t blueMask, int32_t alphaMask) {
    std::memset(format, 0, sizeof(*format));
    format->dwSize = sizeof(DDPIXELFORMAT);
    format->dwFlags = 0x40;  // RGB only, also when an alpha mask is given
    format->dwRGBBitCount = static_cast<uint32_t>(bitsPerPixel);
    format->dwRBitMask = static_cast<uint32_t>(redMask);
    format->dwGBitMask = static_cast<uint32_t>(greenMask);
    format->dwBBitMask = static_cast<uint32_t>(blueMask);
    format->dwRGBAlphaBitMask = static_cast<uint32_t>(alphaMask);
    return 0;
}

// Clamps each edge into bounds, bottom and top first, after collapsing an inverted rectangle,
// so the result may be empty but is never inverted while bounds is not.
int32_t ClipRect(RECT* rect, const RECT* bounds) {
    if (rect->right < rect->left) rect->right = rect->left;
    if (rect->bottom < rect->top) rect->bottom = rect->top;
    auto clamp = [](int32_t& v, int32_t low, int32_t high) {
        if (v > high) {
            v = high;
        } else if (v < low) {
            v = low;
        }
    };
    clamp(rect->bottom, bounds->top, bounds->bottom);
    clamp(rect->top, bounds->top, bounds->bottom);
    clamp(rect->right, bounds->left, bounds->right);
    clamp(rect->left, bounds->left, bounds->right);
    return 0;
}
