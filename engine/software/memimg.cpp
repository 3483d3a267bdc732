// memimg.cpp: MEMIMG records: the shared per-kind formats, setting a record up over new or
// borrowed pixels, releasing it, views onto part of another record, and filling.
#include "software/memimg.h"

#include "support/tracked_memory.h"

#include "platform/system/span_fill.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Byte multiple that InitMemImg rounds a row up to when the caller leaves the pitch to it; a pitch
// given by the caller is not rounded.
constexpr int32_t kRowAlign = 16;

// Slot of a (kind, alpha, palette) combination in the format table: four per direct kind,
// one each for the mask and depth kinds.
int32_t FormatSlot(int32_t kind, int32_t hasAlpha, int32_t hasPalette) {
    // The mask and depth kinds ignore both flags. For the direct kinds alpha adds 2 and palette
    // adds 1, so XRGB8888 with alpha is 1 * 4 + 2 = slot 6.
    if (kind == MEMIMG_KIND_MASK8) return 8;
    if (kind == MEMIMG_KIND_DEPTH16) return 9;
    return kind * 4 + (hasAlpha != 0 ? 2 : 0) + (hasPalette != 0 ? 1 : 0);
}

// Every channel aliases the same value: the drawing family reads any channel and gets it.
PixelFormatInfo SingleChannelFormat(int32_t bits) {
    PixelFormatInfo f;
    std::memset(&f, 0, sizeof(f));
    // 8 bits give 0xFF and 16 bits give 0xFFFF.
    const uint32_t mask = (1u << bits) - 1u;
    const auto width = static_cast<uint8_t>(bits);
    f.ColorBitDepth = static_cast<uint16_t>(bits);
    f.pixelBytes = static_cast<uint16_t>(bits / 8);
    f.redWidth = f.greenWidth = f.blueWidth = f.alphaWidth = width;
    f.redMask = f.greenMask = f.blueMask = f.alphaMask = mask;
    return f;
}

// RGB565 with alpha keeps its colour in the low 16 bits and its alpha in bits 16 to 23, which is
// why its depth is 32 and not 16. The loops fill slots 0 to 7, the last two calls slots 8 and 9.
std::array<PixelFormatInfo, 10> BuildFormats() {
    std::array<PixelFormatInfo, 10> formats{};
    for (int32_t alpha = 0; alpha <= 1; ++alpha) {
        for (int32_t palette = 0; palette <= 1; ++palette) {
            // A palette format describes its entries, so only its depth differs.
            SetPixelFormatInfo(&formats[FormatSlot(MEMIMG_KIND_RGB565, alpha, palette)],
                               palette ? 8 : (alpha ? 32 : 16), 0xF800, 0x07E0, 0x001F,
                               alpha ? 0xFF0000 : 0);
            SetPixelFormatInfo(&formats[FormatSlot(MEMIMG_KIND_XRGB8888, alpha, palette)],
                               palette ? 8 : 32, 0xFF0000, 0xFF00, 0xFF,
                               alpha ? static_cast<int32_t>(0xFF000000u) : 0);
        }
    }
    formats[FormatSlot(MEMIMG_KIND_MASK8, 0, 0)] = SingleChannelFormat(8);
    formats[FormatSlot(MEMIMG_KIND_DEPTH16, 0, 0)] = SingleChannelFormat(16);
    return formats;
}

// log2 of pitch when pitch is the smallest power of two not below reference, else -1.
int32_t PitchShift(int64_t reference, int64_t pitch) {
    // For a reference of 120, n stops at 128: a pitch of 128 returns 7, a pitch of 112 returns -1.
    int64_t n = 1;
    int32_t shift = 0;
    while (n < reference) {
        n <<= 1;
        ++shift;
    }
    return pitch == n ? shift : -1;
}

// Rows without padding between them form one span.
void FillRows(uint8_t* first, int32_t pitch, int32_t width, int32_t height, int32_t bytes,
              uint32_t value) {
    const auto count = static_cast<size_t>(width);
    // width is that of the filled rectangle, so a part of a wider image, or a view, is filled row
    // by row and its neighbours are kept.
    const bool oneSpan = static_cast<size_t>(pitch) == count * static_cast<size_t>(bytes);
    const int32_t rows = oneSpan ? 1 : height;
    const size_t span = oneSpan ? count * static_cast<size_t>(height) : count;
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = first + static_cast<ptrdiff_t>(y) * pitch;
        // Any size other than 2 is written as 32-bit words, so callers may pass only 2 or 4.
        if (bytes == 2) {
            FillSpan16(row, span, static_cast<uint16_t>(value));
        } else {
            FillSpan32(row, span, value);
        }
    }
}

}  // namespace

int32_t MemImgKindPixelBytes(int32_t kind, int32_t hasPalette, int32_t hasAlpha) {
    // A palette image stores one index byte per pixel whatever its kind, so this test must come
    // before the switch.
    if (hasPalette != 0) return 1;
    switch (kind) {
        case MEMIMG_KIND_RGB565:
            return hasAlpha != 0 ? 4 : 2;
        case MEMIMG_KIND_XRGB8888:
            return 4;
        case MEMIMG_KIND_MASK8:
            return 1;
        case MEMIMG_KIND_DEPTH16:
            return 2;
        default:
            return 0;
    }
}

const PixelFormatInfo* GetMemImgFormat(int32_t kind, int32_t hasAlpha, int32_t hasPalette) {
    if (kind < MEMIMG_KIND_RGB565 || kind > MEMIMG_KIND_DEPTH16) return nullptr;
    // Built on the first call and kept until the program ends, so records can hold pointers into
    // it without owning or freeing them.
    static const std::array<PixelFormatInfo, 10> formats = BuildFormats();
    return &formats[FormatSlot(kind, hasAlpha, hasPalette)];
}

int32_t MemImgPixelBytes(const MEMIMG* img) {
    // The shared format wins when set; the flags serve records whose format pointer is null.
    if (img->format != nullptr) return img->format->pixelBytes;
    return MemImgKindPixelBytes(img->kind, img->hasPalette, img->hasAlpha);
}

// Returns 0, or -1 when the record is refused. The caller must have set pixels beforehand: null
// asks for an allocation, anything else is taken as a borrowed buffer, so an uncleared record must
// not be passed.
int32_t InitMemImg(MEMIMG* img, int32_t width, int32_t height, int32_t pitch, uint32_t colourKey,
                   int32_t kind, int32_t hasPalette, int32_t hasAlpha) {
    // A record that is already set up is refused, which keeps its pixels from being lost;
    // ReleaseMemImg clears the marker first.
    if (img == nullptr || img->marker == MEMIMG_MARKER) return -1;
    if (kind < MEMIMG_KIND_RGB565 || kind > MEMIMG_KIND_DEPTH16) return -1;
    hasPalette = hasPalette != 0 ? 1 : 0;
    // Palette wins over alpha when both are asked for.
    hasAlpha = hasAlpha != 0 && hasPalette == 0 ? 1 : 0;
    if (kind == MEMIMG_KIND_MASK8 || kind == MEMIMG_KIND_DEPTH16) hasPalette = hasAlpha = 0;

    // Sizes are checked before anything is stored, so a refused record stays as it was.
    if (width <= 0 || height <= 0) return -1;
    const int32_t bytes = MemImgKindPixelBytes(kind, hasPalette, hasAlpha);
    const int64_t rowBytes = static_cast<int64_t>(bytes) * width;
    // Five 16-bit pixels take 10 bytes and get (10 + 15) / 16 * 16 = 16; a 400-byte row is already
    // a multiple and stays 400.
    const int64_t finalPitch =
        pitch == -1 ? (rowBytes + kRowAlign - 1) / kRowAlign * kRowAlign : pitch;
    // Also refuses negative pitches other than -1, as they are below rowBytes. The total has to
    // fit the int32 size passed to TrackedAlloc.
    if (finalPitch < rowBytes || finalPitch * height > INT32_MAX) return -1;

    img->width = width;
    img->height = height;
    img->colourKey = colourKey;
    img->kind = kind;
    img->hasPalette = hasPalette;
    img->hasAlpha = hasAlpha;
    img->palette = img->paletteStore;
    img->basePalette = img->basePaletteStore;
    img->pitch = static_cast<int32_t>(finalPitch);
    // A derived pitch is compared with the unrounded row, so a 4-byte row with pitch 16 gets -1
    // although 16 is a power of two. A given pitch is its own reference and gets a shift whenever
    // it is a power of two.
    img->pitchShift = PitchShift(pitch == -1 ? rowBytes : pitch, finalPitch);
    img->format = GetMemImgFormat(kind, hasAlpha, hasPalette);
    if (img->pixels == nullptr) {
        img->pixels = static_cast<uint8_t*>(
            TrackedAlloc(static_cast<int32_t>(finalPitch * height), "", __LINE__));
        // The fields above are already stored here, but without the marker the other functions
        // still treat the record as not set up.
        if (img->pixels == nullptr) return -1;
        img->pixelsExternal = 0;
    } else {
        img->pixelsExternal = 1;
    }
    // Set last, so only a record with pixels carries it.
    img->marker = MEMIMG_MARKER;
    return 0;
}

namespace {

int32_t (*screenKind)() = nullptr;  // set by the screen layer

}  // namespace

void SetMemImgScreenKind(int32_t (*kindOfScreen)()) { screenKind = kindOfScreen; }

// Clearing the record makes InitMemImg allocate. It also drops any pixels pointer the record held,
// so an image in use must be released first.
int32_t CreateMemImg(MEMIMG* img, int32_t width, int32_t height, int32_t kind) {
    if (img == nullptr) return -1;
    std::memset(img, 0, sizeof(*img));
    // Without a registered callback, kind -1 means RGB565. What the callback returns is still
    // range-checked by InitMemImg.
    if (kind == -1) kind = screenKind != nullptr ? screenKind() : MEMIMG_KIND_RGB565;
    return InitMemImg(img, width, height, -1, 0, kind, 0, 0);
}

int32_t CreateDepthMemImg(MEMIMG* img, int32_t width, int32_t height) {
    if (img == nullptr) return -1;
    std::memset(img, 0, sizeof(*img));
    return InitMemImg(img, width, height, -1, 0, MEMIMG_KIND_DEPTH16, 0, 0);
}

void ReleaseMemImg(MEMIMG* img) {
    if (img == nullptr || img->marker != MEMIMG_MARKER) return;
    // Borrowed pixels are only forgotten, not freed; they stay with their owner.
    if (img->pixelsExternal == 0) TrackedFree(img->pixels);
    img->pixels = nullptr;
    // Makes a second release do nothing and lets InitMemImg accept the record again.
    img->marker = 0;
}

// The view shares the parent's pixels and palette pointers, so it must not be used after the
// parent is released. Whatever view held before is overwritten without being freed.
MEMIMG* MakeMemImgView(MEMIMG* view, MEMIMG* parent, int32_t x, int32_t y, int32_t width,
                       int32_t height) {
    if (view == nullptr || parent == nullptr || parent->marker != MEMIMG_MARKER) return nullptr;
    // The rectangle is kept inside the parent so the view never addresses foreign memory.
    auto clamp = [](int64_t v, int64_t low, int64_t high) {
        return static_cast<int32_t>(v < low ? low : (v > high ? high : v));
    };
    const int32_t left = clamp(x, 0, parent->width);
    const int32_t top = clamp(y, 0, parent->height);
    // Using left as the lower limit turns a negative width into 0. With x = -10, width 50 and a
    // parent 100 wide, left is 0 and right is 40, so the part outside is cut off and not shifted
    // in. The sum is 64-bit so that it cannot overflow.
    const int32_t right = clamp(static_cast<int64_t>(x) + width, left, parent->width);
    const int32_t bottom = clamp(static_cast<int64_t>(y) + height, top, parent->height);

    view->marker = MEMIMG_MARKER;
    // May be 0 when the rectangle misses the parent; the view is still returned, and
    // IsAddressableImage rejects it for drawing.
    view->width = right - left;
    view->height = bottom - top;
    // Rows keep the parent's spacing, so stepping down one row in the view lands on the parent's
    // next row.
    view->pitch = parent->pitch;
    view->pitchShift = parent->pitchShift;
    view->format = parent->format;
    view->colourKey = parent->colourKey;
    view->kind = parent->kind;
    view->hasPalette = parent->hasPalette;
    view->paletteUsed = parent->paletteUsed;
    view->hasAlpha = parent->hasAlpha;
    // The view owns nothing: marking its pixels as borrowed makes a stray release harmless.
    view->pixelsExternal = 1;
    view->palette = parent->palette;
    view->basePalette = parent->basePalette;
    view->pixels = parent->pixels + static_cast<ptrdiff_t>(left) * MemImgPixelBytes(parent) +
                   static_cast<ptrdiff_t>(top) * parent->pitch;
    return view;
}

// Stores value as it is, with no blending, tint or draw area; a null rect fills the whole image.
void FillMemImg(MEMIMG* img, const RECT* rect, uint32_t value) {
    if (img == nullptr || img->marker != MEMIMG_MARKER || img->pixels == nullptr) return;
    const RECT bounds{0, 0, img->width, img->height};
    RECT r = rect != nullptr ? *rect : bounds;
    ClipRect(&r, &bounds);
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return;
    const int32_t bytes = MemImgPixelBytes(img);
    uint8_t* first = img->pixels + static_cast<ptrdiff_t>(r.top) * img->pitch +
                     static_cast<ptrdiff_t>(r.left) * bytes;
    switch (bytes) {
        // Palette indices and masks take only the low byte of value: 0x1FF writes 0xFF.
        case 1:
            for (int32_t y = 0; y < height; ++y) {
                std::memset(first + static_cast<ptrdiff_t>(y) * img->pitch,
                            static_cast<uint8_t>(value), static_cast<size_t>(width));
            }
            break;
        case 2:
        case 4:
            FillRows(first, img->pitch, width, height, bytes, value);
            break;
        default:
            break;
    }
}
