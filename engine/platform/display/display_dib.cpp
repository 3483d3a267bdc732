// display_dib.cpp: device-independent bitmaps drawn onto DCs (SetDIBitsToDevice, StretchDIBits)
// and read back from bitmaps (GetDIBits). Rows are padded to 4 bytes; a negative height means
// rows top to bottom. StretchDIBits measures its source rectangle from the image's lower-left
// corner whatever the row order; SetDIBitsToDevice and GetDIBits count rows from the first row
// in memory (the bottom row of a bottom-up image, the top row of a top-down one).
#include "platform/display/display_internal.h"

#include <cstdlib>

namespace {

// Checks a caller's bitmap description, reduces it to a Dib and wraps the caller's bits in a
// PixelView, so that one TransferPixels call can do the clipping, flipping and format conversion.
// The two drawing calls use that view as the source, and PlatformGetDIBits uses it as the
// destination. ReadDib has to succeed first, and where a band of rows is given, ClipRows must trim
// it before DibRows derives the view's bounds from it. An indexed view points into the Dib's
// colours, so the Dib must outlive the view. Refused input gives a return value of 0.
struct Dib {
    int32_t width = 0, height = 0;  // height > 0
    bool topDown = false;
    int64_t rowBytes = 0;
    PixelLayout layout;
    PaletteEntries colours{};
};

bool MasksFit(const uint32_t (&masks)[3], int32_t bits) {
    // A 32-bit value cannot be shifted by 32, so that depth has its own constant; for 16 bits the
    // result is 0xFFFF, and a mask reaching above it is refused.
    const uint32_t full = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    for (uint32_t m : masks) {
        if (m == 0 || (m & ~full) != 0) return false;
    }
    return true;
}

bool ReadDib(const DibDescription* d, Dib* out) {
    // The lower bound on height also keeps INT32_MIN away from std::abs below, where negating it
    // would overflow.
    if (d == nullptr || d->width < 1 || d->width > kMaxSurfaceSide || d->height == 0 ||
        d->height < -kMaxSurfaceSide || d->height > kMaxSurfaceSide) {
        return false;
    }
    Dib dib;
    dib.width = d->width;
    dib.height = std::abs(d->height);
    dib.topDown = d->height < 0;
    // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4, so
    // a row takes 16 bytes.
    dib.rowBytes = (static_cast<int64_t>(d->width) * d->bitCount + 31) / 32 * 4;
    const bool fields = d->compression == BI_BITFIELDS;
    if (d->compression != BI_RGB && !fields) return false;
    switch (d->bitCount) {
        case 8:
            if (fields || d->colors == nullptr) return false;
            dib.layout = MakeLayout(1, 0, 0, 0, 0, true);
            // Reads all 256 entries, so the caller's table must be that long even if the image
            // uses fewer colours.
            for (int i = 0; i < 256; ++i) {  // stored blue, green, red
                dib.colours[i][0] = d->colors[i][2];
                dib.colours[i][1] = d->colors[i][1];
                dib.colours[i][2] = d->colors[i][0];
            }
            break;
        case 16:
            if (fields && !MasksFit(d->masks, 16)) return false;
            // Without masks a 16-bit pixel has five bits per channel, and its top bit belongs to
            // none of them.
            dib.layout = fields ? MakeLayout(2, d->masks[0], d->masks[1], d->masks[2], 0, false)
                                : MakeLayout(2, 0x7C00, 0x03E0, 0x001F, 0, false);
            break;
        case 24:
            if (fields) return false;
            dib.layout = MakeLayout(3, 0xFF0000, 0xFF00, 0xFF, 0, false);
            break;
        case 32:
            if (fields && !MasksFit(d->masks, 32)) return false;
            dib.layout = fields ? MakeLayout(4, d->masks[0], d->masks[1], d->masks[2], 0, false)
                                : MakeLayout(4, 0xFF0000, 0xFF00, 0xFF, 0, false);
            break;
        default:
            return false;
    }
    *out = dib;
    return true;
}

// A view of `lines` rows held in bits, starting at row `first` counted in memory order, in
// coordinates where y = 0 is the image's top row.
PixelView DibRows(const Dib& dib, const void* bits, int32_t first, int32_t lines) {
    PixelView v;
    // The view type serves sources and destinations alike, so const is cast away here; the drawing
    // calls use the view only as a source.
    v.base = static_cast<uint8_t*>(const_cast<void*>(bits));
    v.layout = dib.layout;
    v.palette = dib.layout.indexed ? dib.colours : nullptr;
    if (dib.topDown) {
        v.pitch = dib.rowBytes;
        v.originY = first;
        v.bounds = RECT{0, first, dib.width, first + lines};
    } else {
        v.pitch = -dib.rowBytes;
        v.originY = dib.height - 1 - first;
        v.bounds = RECT{0, dib.height - first - lines, dib.width, dib.height - first};
    }
    return v;
}

// Rows first .. first + lines of a dib, clipped to the image; false when none remain.
bool ClipRows(const Dib& dib, int32_t* first, int32_t* lines) {
    if (*first < 0 || *lines <= 0 || *first >= dib.height) return false;
    // Written as a subtraction so a huge count cannot overflow; with height 10 and first 8, a
    // request for 5 rows becomes 2.
    if (*lines > dib.height - *first) *lines = dib.height - *first;
    return true;
}

// Adds in 64 bits, so the test itself cannot overflow; callers use it before computing rectangle
// edges in 32 bits.
bool Fits(int64_t a, int64_t b) { return a + b <= INT32_MAX && a + b >= INT32_MIN; }

}  // namespace

int32_t PlatformStretchDIBits(DeviceContext* dc, int32_t dstX, int32_t dstY, int32_t dstWidth,
                              int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                              int32_t srcHeight, const void* bits, const DibDescription* desc) {
    Dib dib;
    if (dc == nullptr || bits == nullptr || !ReadDib(desc, &dib)) return 0;
    // Negative extents are refused along with zero ones, so mirrored drawing is not available
    // through this call.
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
    if (!Fits(dstX, dstWidth) || !Fits(dstY, dstHeight) || !Fits(srcX, srcWidth) ||
        !Fits(srcY, srcHeight) || !Fits(dib.height, -static_cast<int64_t>(srcY) - srcHeight)) {
        return 0;
    }
    PixelView dv;
    if (!DcView(dc, &dv)) return 0;
    const PixelView sv = DibRows(dib, bits, 0, dib.height);
    const RECT to{dstX, dstY, dstX + dstWidth, dstY + dstHeight};
    // Turns the distance from the bottom into rows from the top: in an image 100 high, srcY 10 and
    // srcHeight 20 select rows 70 up to 90.
    const RECT from{srcX, dib.height - srcY - srcHeight, srcX + srcWidth, dib.height - srcY};
    DcShow(dc, TransferPixels(dv, to, dv.bounds, sv, from, KeyRange{}));
    // Reports the requested source height even when clipping left little or nothing to draw.
    return srcHeight;
}

int32_t PlatformSetDIBitsToDevice(DeviceContext* dc, int32_t dstX, int32_t dstY, int32_t width,
                                  int32_t height, int32_t srcX, int32_t srcY, int32_t startScan,
                                  int32_t scanLines, const void* bits, const DibDescription* desc) {
    Dib dib;
    if (dc == nullptr || bits == nullptr || !ReadDib(desc, &dib)) return 0;
    // ClipRows changes startScan and scanLines in place, so the view and the return value both use
    // the trimmed band.
    if (width <= 0 || height <= 0 || !ClipRows(dib, &startScan, &scanLines)) return 0;
    if (!Fits(dstX, width) || !Fits(dstY, height) || !Fits(srcX, width) || !Fits(srcY, height) ||
        !Fits(dib.height, -static_cast<int64_t>(srcY) - height)) {
        return 0;
    }
    PixelView dv;
    if (!DcView(dc, &dv)) return 0;
    // bits holds row startScan first, not the image's first row; the view's bounds keep the
    // transfer inside the band even where from reaches beyond it.
    const PixelView sv = DibRows(dib, bits, startScan, scanLines);
    const RECT to{dstX, dstY, dstX + width, dstY + height};
    // Both rectangles have the same size, so nothing is stretched. For an image 100 high, srcY 0
    // and height 10 select rows 0 up to 10 when top-down and 90 up to 100 when bottom-up.
    const RECT from = dib.topDown
                          ? RECT{srcX, srcY, srcX + width, srcY + height}
                          : RECT{srcX, dib.height - srcY - height, srcX + width, dib.height - srcY};
    DcShow(dc, TransferPixels(dv, to, dv.bounds, sv, from, KeyRange{}));
    return scanLines;
}

int32_t PlatformGetDIBits(DeviceContext*, GdiBitmap* bitmap, int32_t startScan, int32_t scanLines,
                          void* bits, const DibDescription* desc) {
    Dib dib;
    if (bitmap == nullptr || bits == nullptr || !ReadDib(desc, &dib)) return 0;
    // The sizes must match exactly, which lets one rectangle serve both sides of the copy below.
    if (dib.width != bitmap->width || dib.height != bitmap->height) return 0;
    if (!ClipRows(dib, &startScan, &scanLines)) return 0;
    PixelView dv = DibRows(dib, bits, startScan, scanLines);
    PixelView sv;
    sv.base = bitmap->memory;
    sv.pitch = bitmap->pitch;
    sv.bounds = RECT{0, 0, bitmap->width, bitmap->height};
    sv.layout = bitmap->layout;
    // Gives an indexed bitmap its colours; the table in desc describes the output and is only
    // read, never filled in.
    sv.palette = DefaultPalette();
    const RECT rows = dv.bounds;
    // Both views count y from the top row, so any change of row order comes from the pitch alone.
    const RECT written = TransferPixels(dv, rows, rows, sv, rows, KeyRange{});
    return IsEmpty(written) ? 0 : scanLines;
}
