// bmp_convert.cpp: BMPs that are neither palette nor plain 24-bit pictures become 24-bit
// B, G, R rows, top row first: 1-bit pictures through their two colour-table entries, 16- and
// 32-bit ones through their channel masks (the default 5:5:5 and 8:8:8 masks for
// uncompressed files). A channel of w < 8 bits is widened by repeating its bits, which keeps
// 0 at 0 and full scale at 255 (5-bit 16 becomes 132); a wider one keeps its top 8 bits.
// Alpha channels are dropped, as the 24-bit result has none.
#include "image/bmp_decode.h"
#include "image/pixel_format.h"

#include <algorithm>

namespace {

// One channel: where its top (at most) 8 bits sit, and what each of their values becomes.
struct Channel {
    uint8_t shift;
    uint32_t mask;
    uint8_t scaled[256];
};

void MakeChannel(uint32_t channelMask, Channel* channel) {
    uint8_t loc = 0;
    uint8_t width = 0;
    MaskToLocWidth(channelMask, &loc, &width);
    const int32_t used = std::min<int32_t>(width, 8);
    channel->shift = static_cast<uint8_t>(loc + width - used);
    channel->mask = used == 0 ? 0 : (1u << used) - 1;
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t result = 0;
        if (used > 0 && v <= channel->mask) {
            for (int32_t s = 8 - used; s > -used; s -= used) result |= s >= 0 ? v << s : v >> -s;
        }
        channel->scaled[v] = static_cast<uint8_t>(result);
    }
}

void ConvertMasked(const uint8_t* bits, const BmpLayout* layout, uint8_t* out, int32_t pitch) {
    uint32_t redMask = layout->redMask;
    uint32_t greenMask = layout->greenMask;
    uint32_t blueMask = layout->blueMask;
    if (layout->compression == BMP_RGB) {
        redMask = layout->bitCount == 16 ? 0x7C00 : 0x00FF0000;
        greenMask = layout->bitCount == 16 ? 0x03E0 : 0x0000FF00;
        blueMask = layout->bitCount == 16 ? 0x001F : 0x000000FF;
    }
    Channel red;
    Channel green;
    Channel blue;
    MakeChannel(redMask, &red);
    MakeChannel(greenMask, &green);
    MakeChannel(blueMask, &blue);
    const bool wide = layout->bitCount == 32;
    for (int32_t y = 0; y < layout->height; ++y) {
        const int32_t stored = layout->topDown ? y : layout->height - 1 - y;
        const uint8_t* src = bits + static_cast<int64_t>(stored) * layout->rowLength;
        uint8_t* dst = out + static_cast<int64_t>(y) * pitch;
        for (int32_t x = 0; x < layout->width; ++x) {
            const uint32_t v = wide ? static_cast<uint32_t>(src[0]) | (src[1] << 8) |
                                          (src[2] << 16) | (static_cast<uint32_t>(src[3]) << 24)
                                    : static_cast<uint32_t>(src[0]) | (src[1] << 8);
            src += wide ? 4 : 2;
            dst[0] = blue.scaled[(v >> blue.shift) & blue.mask];
            dst[1] = green.scaled[(v >> green.shift) & green.mask];
            dst[2] = red.scaled[(v >> red.shift) & red.mask];
            dst += 3;
        }
    }
}

void ConvertOneBit(const uint8_t* bits, const BmpLayout* layout, uint8_t* out, int32_t pitch) {
    for (int32_t y = 0; y < layout->height; ++y) {
        const int32_t stored = layout->topDown ? y : layout->height - 1 - y;
        const uint8_t* src = bits + static_cast<int64_t>(stored) * layout->rowLength;
        uint8_t* dst = out + static_cast<int64_t>(y) * pitch;
        for (int32_t x = 0; x < layout->width; ++x) {
            const uint8_t* entry = layout->colours[(src[x >> 3] >> (7 - (x & 7))) & 1];
            dst[0] = entry[0];
            dst[1] = entry[1];
            dst[2] = entry[2];
            dst += 3;
        }
    }
}

}  // namespace

void ConvertBmpTo24(const uint8_t* bits, const BmpLayout* layout, uint8_t* out, int32_t pitch) {
    if (layout->bitCount == 1) {
        ConvertOneBit(bits, layout, out, pitch);
    } else {
        ConvertMasked(bits, layout, out, pitch);
    }
}
