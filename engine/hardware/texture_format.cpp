// texture_format.cpp: choosing the nine texture formats from what the device offers.
#include "hardware/texture_format.h"

#include "hardware/direct_draw.h"

#include "platform/display/display.h"

namespace {

// Flags of formats the table never takes: luminance, bump maps, alpha alone.
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDPF_BUMPDUDV = 0x80000;

// The number each missing format is copied from; -1 where the format is required.
constexpr int32_t FALL_BACK[TEXTURE_FORMAT_COUNT] = {-1, 0, -1, 2, 2, 3, 0, 1, 3};

// A zero alpha mask also leaves DDPF_ALPHAPIXELS off, which is what sends a layout to the plain
// branch of ChooseTextureFormats.
DDPIXELFORMAT Layout(uint32_t bits, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_RGB | (a != 0 ? DDPF_ALPHAPIXELS : 0u);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

// The alpha mask and the flags are not compared; it is called for plain offers, which are told
// apart by depth and colour masks.
bool SameLayout(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
    return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask &&
           a.dwGBitMask == b.dwGBitMask && a.dwBBitMask == b.dwBBitMask;
}

// Overwrites whatever the entry held, so the caller decides whether the first or the last offer
// stays. info is left for the end, once all entries are settled.
void Take(TextureFormat* entry, const TextureFormatOffer& offer) {
    entry->found = 1;
    entry->format = offer.format;
    entry->deviceFormat = offer.deviceFormat;
}

}  // namespace

DDPIXELFORMAT TextureLayoutRgb565() { return Layout(16, 0, 0xF800, 0x07E0, 0x001F); }
DDPIXELFORMAT TextureLayoutXrgb8888() { return Layout(32, 0, 0xFF0000, 0xFF00, 0xFF); }
DDPIXELFORMAT TextureLayoutArgb1555() { return Layout(16, 0x8000, 0x7C00, 0x03E0, 0x001F); }
DDPIXELFORMAT TextureLayoutArgb4444() { return Layout(16, 0xF000, 0x0F00, 0x00F0, 0x000F); }
DDPIXELFORMAT TextureLayoutArgb8888() {
    return Layout(32, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF);
}

int32_t ChooseTextureFormats(const TextureFormatOffer* offers, int32_t count,
                             const DDPIXELFORMAT& display, TextureFormat* table) {
    for (int32_t i = 0; i < TEXTURE_FORMAT_COUNT; ++i) table[i] = TextureFormat{};
    int32_t usable = 0;
    for (int32_t i = 0; i < count; ++i) {
        const TextureFormatOffer& offer = offers[i];
        const uint32_t flags = offer.format.dwFlags;
        if (flags & (DDPF_LUMINANCE | DDPF_BUMPDUDV | DDPF_FOURCC | DDPF_ALPHA)) continue;
        if ((flags & DDPF_RGB) == 0) continue;
        // Counted even when no number takes the offer, such as a 24-bit plain format.
        ++usable;
        if ((flags & DDPF_ALPHAPIXELS) == 0) {
            // The first plain format of a depth, replaced only by one equal to the display's.
            const int32_t number = offer.format.dwRGBBitCount == 16   ? 0
                                   : offer.format.dwRGBBitCount == 32 ? 1
                                                                      : -1;
            if (number < 0) continue;
            // With RGB555 offered before RGB565 on an RGB565 display, number 0 first holds 555 and
            // is then replaced; on an RGB555 display 555 stays.
            if (!table[number].found || SameLayout(offer.format, display)) Take(&table[number], offer);
            continue;
        }
        // With alpha, the last offer with each alpha mask wins.
        switch (offer.format.dwRGBAlphaBitMask) {
            case 0xF000:
                Take(&table[2], offer);
                break;
            case 0xFF000000u:
                Take(&table[3], offer);
                // Numbers 3 and 5 share this format; without such an offer 3 copies 2, and 5 then
                // copies 3.
                Take(&table[5], offer);
                break;
            case 0x8000:
                Take(&table[4], offer);
                break;
            default:
                break;
        }
    }
    if (usable == 0) return -1;
    // Ascending order matters: each fall-back number is lower than the entry it serves, so chains
    // are resolved in one pass. Numbers 6 to 8 take no offer above and are filled only here, from
    // 0, 1 and 3. found stays 0 on a copy.
    for (int32_t i = 0; i < TEXTURE_FORMAT_COUNT; ++i) {
        if (table[i].found) continue;
        if (FALL_BACK[i] < 0) return -1;
        const TextureFormat& from = table[FALL_BACK[i]];
        if (from.deviceFormat == 0) return -1;
        table[i].format = from.format;
        table[i].deviceFormat = from.deviceFormat;
    }
    // Runs last so that copied entries get their info too; after a -1 return no info has been
    // converted.
    for (int32_t i = 0; i < TEXTURE_FORMAT_COUNT; ++i)
        ConvertDDPixelFormat(&table[i].format, &table[i].info);
    return 0;
}
