// texture_format.h: the nine texture formats of the 3D device and how they are chosen from
// the formats the device offers. The choice is a pure function of the offered list, so that
// its rules can be checked without a device.
#pragma once

#include "vaskel.h"

#include <cstdint>

constexpr int32_t TEXTURE_FORMAT_COUNT = 9;

// One offered format: its layout and the device's own name for it (a GL internal format).
struct TextureFormatOffer {
    DDPIXELFORMAT format;
    uint32_t deviceFormat;
};

struct TextureFormat {
    int32_t found;          // chosen from an offer (0: copied from another number, or none)
    DDPIXELFORMAT format;
    PixelFormatInfo info;
    uint32_t deviceFormat;  // 0 when the number has no format
};

// Fills table (TEXTURE_FORMAT_COUNT entries) from the offers, in their order, then fills the
// numbers nothing was found for from their fall-backs. display is the display's pixel format.
// 0, or -1 when no offer was usable or a format that has no fall-back (16-bit plain, 16-bit
// with alpha) is missing.
int32_t ChooseTextureFormats(const TextureFormatOffer* offers, int32_t count,
                             const DDPIXELFORMAT& display, TextureFormat* table);

// The layouts of the formats a GL device can offer, in the order they are offered.
DDPIXELFORMAT TextureLayoutRgb565();
DDPIXELFORMAT TextureLayoutXrgb8888();
DDPIXELFORMAT TextureLayoutArgb1555();
DDPIXELFORMAT TextureLayoutArgb4444();
DDPIXELFORMAT TextureLayoutArgb8888();
