// convert_picture.h: small pictures in any pixel format for the ConvertImageRect tests, and a
// call with every argument named.
#pragma once

#include "image/decoded_image.h"

#include <cstdint>
#include <vector>

namespace convert_test {

// Takes the masks unsigned so that 0xFF000000 can be written plainly, then casts them to the
// signed parameters of SetPixelFormatInfo. An alpha mask of 0 means the format has no alpha.
inline PixelFormatInfo Format(int32_t depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    PixelFormatInfo format;
    SetPixelFormatInfo(&format, depth, static_cast<int32_t>(r), static_cast<int32_t>(g),
                       static_cast<int32_t>(b), static_cast<int32_t>(a));
    return format;
}
inline PixelFormatInfo Rgb24() { return Format(24, 0xFF0000, 0xFF00, 0xFF, 0); }
inline PixelFormatInfo Argb32() { return Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000); }
// Differs from Argb32 only in the alpha mask: the top 8 bits are filler here.
inline PixelFormatInfo X8R8G8B8() { return Format(32, 0xFF0000, 0xFF00, 0xFF, 0); }
inline PixelFormatInfo R5G6B5() { return Format(16, 0xF800, 0x07E0, 0x001F, 0); }
inline PixelFormatInfo X1R5G5B5() { return Format(16, 0x7C00, 0x03E0, 0x001F, 0); }
inline PixelFormatInfo A1R5G5B5() { return Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000); }
inline PixelFormatInfo A4R4G4B4() { return Format(16, 0x0F00, 0x00F0, 0x000F, 0xF000); }
inline PixelFormatInfo Palette8() {
    PixelFormatInfo format;
    SetFormatPalette8(&format);
    return format;
}
inline PixelFormatInfo Grey8() {
    PixelFormatInfo format;
    SetFormatGrey8(&format);
    return format;
}

// A picture over its own bytes; pitch may exceed the row, and every byte starts as fill.
struct Picture {
    PixelFormatInfo format;
    int32_t width;
    int32_t height;
    int32_t pitch;
    std::vector<uint8_t> bytes;

    // The initialisers run in the order the members are declared, and bytes is sized from pitch,
    // so pitch must stay declared before bytes.
    Picture(const PixelFormatInfo& f, int32_t w, int32_t h, int32_t padding = 0,
            uint8_t fill = 0xCD)
        : format(f),
          width(w),
          height(h),
          pitch(w * f.pixelBytes + padding),
          bytes(static_cast<size_t>(pitch) * h, fill) {}

    // Does no range check; x and y must lie inside the picture.
    uint8_t* At(int32_t x, int32_t y) { return bytes.data() + y * pitch + x * format.pixelBytes; }
    // Stores the low byte first and drops what exceeds the pixel: 0x123456 in 3 bytes becomes 56
    // 34 12. Get reverses this and leaves the upper bits zero.
    void Set(int32_t x, int32_t y, uint32_t value) {
        for (int i = 0; i < format.pixelBytes; ++i) At(x, y)[i] = uint8_t(value >> (8 * i));
    }
    uint32_t Get(int32_t x, int32_t y) {
        uint32_t value = 0;
        for (int i = 0; i < format.pixelBytes; ++i) value |= uint32_t(At(x, y)[i]) << (8 * i);
        return value;
    }
    // Must not be given more values than the width, or they run into the padding or the next row.
    // With fewer, the remaining pixels keep their old bytes.
    void SetRow(int32_t y, const std::vector<uint32_t>& values) {
        for (size_t x = 0; x < values.size(); ++x) Set(int32_t(x), y, values[x]);
    }
    std::vector<uint32_t> Row(int32_t y) {
        std::vector<uint32_t> values;
        for (int32_t x = 0; x < width; ++x) values.push_back(Get(x, y));
        return values;
    }
};

struct Options {
    const Picture* alpha = nullptr;
    int32_t dstX = 0, dstY = 0;
    RECT rect{-1, -1, -1, -1};  // default: the whole source
    int32_t mirror = 0, alphaFromKey = 0;
    uint32_t key = 0;
    int32_t dither = 0, alphaOnly = 0, redToAlpha = 0, skipKey = 0;
};

// Only left is tested for the default, so a rectangle with left -1 is replaced by the whole source
// whatever its other sides are. Without an alpha picture its pixels, pitch and format are passed
// as null, 0 and null together. The result is ConvertImageRect's own.
inline int32_t Convert(Picture& dst, const Picture& src, const Options& o = {}) {
    const RECT rect = o.rect.left == -1 ? RECT{0, 0, src.width, src.height} : o.rect;
    return ConvertImageRect(dst.bytes.data(), dst.pitch, &dst.format, src.bytes.data(), src.pitch,
                            &src.format, o.alpha ? o.alpha->bytes.data() : nullptr,
                            o.alpha ? o.alpha->pitch : 0, o.alpha ? &o.alpha->format : nullptr,
                            o.dstX, o.dstY, &rect, o.mirror, o.alphaFromKey, o.key, o.dither,
                            o.alphaOnly, o.redToAlpha, o.skipKey);
}

}  // namespace convert_test
