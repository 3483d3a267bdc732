// pixel_convert.cpp: single pixel values: a colour made into a pixel of a format, and one pixel
// moved from one format to another.
#include "image/decoded_image.h"
#include "image/pixel_math.h"

namespace {

// An 8-bit colour value brought to a channel of the given width by truncation.
uint32_t ColourToChannel(int32_t value, uint32_t width) {
    // Only the low 8 bits count, so 256 becomes 0 and -1 becomes 255. A value of 200 for a 5-bit
    // channel gives 200 >> 3 = 25, and a width of 0 shifts everything out.
    return ShiftChannel(static_cast<uint32_t>(value) & 0xFFu, 8, width);
}

}  // namespace

// Starts from the filler bits, so bits no channel claims come out set, then adds each channel at
// its position. Pure red in a 16-bit 5:5:5 format gives 0x8000 + (31 << 10) = 0xFC00.
uint32_t PixelFromRgba(const PixelFormatInfo* format, int32_t r, int32_t g, int32_t b, int32_t a) {
    if (format == nullptr) return 0;
    uint32_t value = format->fillerMask;
    value += ShiftLeft(ColourToChannel(r, format->redWidth), format->redLoc);
    value += ShiftLeft(ColourToChannel(g, format->greenWidth), format->greenLoc);
    value += ShiftLeft(ColourToChannel(b, format->blueWidth), format->blueLoc);
    if (format->alphaWidth > 0) {
        value += ShiftLeft(ColourToChannel(a, format->alphaWidth), format->alphaLoc);
    }
    return value;
}

uint32_t ConvertPixel(const PixelFormatInfo* dstFormat, const PixelFormatInfo* srcFormat,
                      uint32_t value) {
    if (dstFormat == nullptr || srcFormat == nullptr) return 0;
    const PixelFormatInfo& d = *dstFormat;
    const PixelFormatInfo& s = *srcFormat;
    // Widening only shifts, so a full 5-bit 31 becomes 248 in 8 bits, not 255.
    const uint32_t r =
        ShiftChannel(ExtractChannel(value, s.redMask, s.redLoc), s.redWidth, d.redWidth);
    const uint32_t g =
        ShiftChannel(ExtractChannel(value, s.greenMask, s.greenLoc), s.greenWidth, d.greenWidth);
    const uint32_t b =
        ShiftChannel(ExtractChannel(value, s.blueMask, s.blueLoc), s.blueWidth, d.blueWidth);
    // A source without alpha counts as opaque: the target's own mask moved down is its largest
    // alpha, 255 for 0xFF000000, or 0 when the target has no alpha either.
    const uint32_t a = s.alphaWidth == 0
                           ? ShiftRight(d.alphaMask, d.alphaLoc)
                           : ShiftChannel(ExtractChannel(value, s.alphaMask, s.alphaLoc),
                                          s.alphaWidth, d.alphaWidth);
    return PlaceChannel(r, d.redMask, d.redLoc) | PlaceChannel(g, d.greenMask, d.greenLoc) |
           PlaceChannel(b, d.blueMask, d.blueLoc) | PlaceChannel(a, d.alphaMask, d.alphaLoc) |
           d.fillerMask;
}
