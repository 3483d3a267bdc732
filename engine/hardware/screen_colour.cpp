// screen_colour.cpp: display pixel formats as PixelFormatInfo, the display formats of the
// MEMIMG kinds, and colours to and from screen pixel values.
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "image/pixel_format.h"
#include "software/memimg.h"

#include "platform/display/display.h"

#include <cstring>

namespace {

// Turns 8-bit RGB into screen pixel values and back, and describes pixel formats in the forms the
// display and the image code use. A colour takes one of two routes: an 8-bit display outside
// software mode searches or reads the palette, anything else shifts channels into the fields of a
// PixelFormatInfo. ScreenSurfaceColour differs from GetScreenColourInternal in looking only at the
// display's format, even while software mode is active. The palette route follows the device
// palette, so the same colour can map to another index once that palette changes.
int32_t ClampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// An 8-bit channel reduced (or widened) to width bits, at loc.
uint32_t PackChannel(int32_t value, uint8_t width, uint8_t loc) {
    if (width == 0) return 0;
    uint32_t v = static_cast<uint32_t>(ClampByte(value));
    // Narrow fields drop the low bits: 200 in 5 bits is 200 >> 3 = 25, which at position 11
    // becomes 0xC800. Wider fields shift up instead, so 200 in 10 bits is 800.
    v = width <= 8 ? v >> (8 - width) : v << (width - 8);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such a position yields 0.
    return loc < 32 ? v << loc : 0;
}

// Scales by the field's maximum so that a full field returns 255. The trip is lossy: 200 packs to
// 25 in 5 bits and comes back as 25 * 255 / 31 = 205.
int32_t UnpackChannel(uint32_t value, uint32_t mask, uint8_t loc, uint8_t width) {
    if (width == 0 || mask == 0 || loc >= 32) return 0;
    // The 64-bit shift keeps a width of 32 defined.
    const uint64_t max = (uint64_t{1} << width) - 1;
    return static_cast<int32_t>(((value & mask) >> loc) * 255 / max);
}

// The palette the 8-bit screen shows: the one set on the device, or the built-in one before.
void PaletteEntry(int32_t index, int32_t* r, int32_t* g, int32_t* b) {
    const DirectDrawState& d = DirectDraw();
    if (d.palette != nullptr) {
        *r = d.paletteEntries[index][0];
        *g = d.paletteEntries[index][1];
        *b = d.paletteEntries[index][2];
        return;
    }
    const uint8_t(*builtIn)[3] = BuiltInPalette();
    *r = builtIn[index][0];
    *g = builtIn[index][1];
    *b = builtIn[index][2];
}

// Compares squared RGB distances over all 256 entries on each call, so converting many pixels this
// way is costly.
uint32_t NearestPaletteIndex(int32_t r, int32_t g, int32_t b) {
    r = ClampByte(r);
    g = ClampByte(g);
    b = ClampByte(b);
    uint32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int32_t i = 0; i < 256; ++i) {
        int32_t pr, pg, pb;
        PaletteEntry(i, &pr, &pg, &pb);
        const int64_t distance =
            int64_t{pr - r} * (pr - r) + int64_t{pg - g} * (pg - g) + int64_t{pb - b} * (pb - b);
        // Strictly smaller: the lowest index wins a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint32_t>(i);
        }
    }
    return best;
}

// Adding works like OR as long as the channel fields do not overlap. In 5:6:5, pure green 255
// contributes 63 << 5 = 0x07E0.
uint32_t ColourInFormat(const PixelFormatInfo* f, int32_t r, int32_t g, int32_t b) {
    return PackChannel(r, f->redWidth, f->redLoc) + PackChannel(g, f->greenWidth, f->greenLoc) +
           PackChannel(b, f->blueWidth, f->blueLoc) + f->fillerMask;
}

// The format colours are given in: the software images' in software mode (when they differ
// from the display's), else the display's.
const PixelFormatInfo* ColourFormat() {
    if (SoftwareModeActive()) return GetMemImgFormat(SoftwareImageKind(), 0, 0);
    return &ScreenState().screenFormat;
}

}  // namespace

int32_t ConvertDDPixelFormat(const DDPIXELFORMAT* ddpf, PixelFormatInfo* info) {
    if (ddpf == nullptr || info == nullptr) return -1;
    // Bit counts above 32 are cut to 32 before they reach SetPixelFormatInfo, whose result is
    // returned unchanged.
    const uint32_t depth = ddpf->dwRGBBitCount > 32 ? 32 : ddpf->dwRGBBitCount;
    return SetPixelFormatInfo(
        info, static_cast<int32_t>(depth), static_cast<int32_t>(ddpf->dwRBitMask),
        static_cast<int32_t>(ddpf->dwGBitMask), static_cast<int32_t>(ddpf->dwBBitMask),
        static_cast<int32_t>(ddpf->dwRGBAlphaBitMask));
}

// Builds each description on first request and keeps it in static storage, so the returned pointer
// stays valid and must not be freed. The range check and the folding of both flags to 0 or 1 come
// before they are used as table indices.
const DDPIXELFORMAT* GetMemImgDDPixelFormat(int32_t kind, int32_t hasAlpha, int32_t hasPalette) {
    if (kind < MEMIMG_KIND_RGB565 || kind > MEMIMG_KIND_DEPTH16) return nullptr;
    hasAlpha = hasAlpha != 0 ? 1 : 0;
    hasPalette = hasPalette != 0 ? 1 : 0;
    static DDPIXELFORMAT formats[4][2][2];
    static bool filled[4][2][2];
    DDPIXELFORMAT& f = formats[kind][hasAlpha][hasPalette];
    if (!filled[kind][hasAlpha][hasPalette]) {
        f = DDPIXELFORMAT{};
        f.dwSize = sizeof(DDPIXELFORMAT);
        f.dwFlags = DDPF_RGB;
        if (kind == MEMIMG_KIND_MASK8) {
            f.dwRGBBitCount = 8;
            f.dwRBitMask = f.dwGBitMask = f.dwBBitMask = f.dwRGBAlphaBitMask = 0xFF;
        } else if (kind == MEMIMG_KIND_DEPTH16) {
            f.dwRGBBitCount = 16;
            f.dwRBitMask = f.dwGBitMask = f.dwBBitMask = f.dwRGBAlphaBitMask = 0xFFFF;
        } else {
            const PixelFormatInfo* info = GetMemImgFormat(kind, hasAlpha, hasPalette);
            // Returns before the entry is marked filled, so a later request tries again instead of
            // getting a half-built one.
            if (info == nullptr) return nullptr;
            f.dwRGBBitCount = info->ColorBitDepth;
            f.dwRBitMask = info->redMask;
            f.dwGBitMask = info->greenMask;
            f.dwBBitMask = info->blueMask;
            f.dwRGBAlphaBitMask = info->alphaMask;
        }
        filled[kind][hasAlpha][hasPalette] = true;
    }
    return &f;
}

uint32_t GetScreenColourInternal(int32_t r, int32_t g, int32_t b) {
    if (ScreenState().screenDepth == 8 && !SoftwareModeActive())
        return NearestPaletteIndex(r, g, b);
    return ColourInFormat(ColourFormat(), r, g, b);
}

uint32_t ScreenSurfaceColour(int32_t r, int32_t g, int32_t b) {
    if (ScreenState().screenDepth == 8) return NearestPaletteIndex(r, g, b);
    return ColourInFormat(&ScreenState().screenFormat, r, g, b);
}

int32_t GetScreenColourRgb(uint32_t value, int32_t* r, int32_t* g, int32_t* b) {
    int32_t red = 0, green = 0, blue = 0;
    if (ScreenState().screenDepth == 8 && !SoftwareModeActive()) {
        // A larger value would read past the 256 palette entries. The outputs are left untouched
        // on this failure.
        if (value > 255) return -1;
        PaletteEntry(static_cast<int32_t>(value), &red, &green, &blue);
    } else {
        const PixelFormatInfo* f = ColourFormat();
        red = UnpackChannel(value, f->redMask, f->redLoc, f->redWidth);
        green = UnpackChannel(value, f->greenMask, f->greenLoc, f->greenWidth);
        blue = UnpackChannel(value, f->blueMask, f->blueLoc, f->blueWidth);
    }
    // Each output is optional; a caller may pass null for channels it does not need.
    if (r != nullptr) *r = red;
    if (g != nullptr) *g = green;
    if (b != nullptr) *b = blue;
    return 0;
}
