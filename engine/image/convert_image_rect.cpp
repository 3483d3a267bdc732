// convert_image_rect.cpp: the one routine that changes pixel formats. It settles how the flags
// interact, then takes the first path that covers the job: the 8-bit index copy, the plain
// copy between identical formats, colour key to alpha between formats that differ only in
// alpha, a fast path, or the general path.
#include "image/convert_internal.h"
#include "image/decoded_image.h"
#include "image/pixel_math.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<int32_t> g_convertPaths{CONVERT_PATHS_ALL};

bool ValidPixelBytes(const PixelFormatInfo* format) {
    return format->pixelBytes >= 1 && format->pixelBytes <= 4;
}

bool SameMasks(const PixelFormatInfo& a, const PixelFormatInfo& b) {
    return a.redMask == b.redMask && a.greenMask == b.greenMask && a.blueMask == b.blueMask;
}

// 8-bit destinations take indices unchanged; the result is the highest index copied, which
// callers use as the number of palette entries in use minus one.
int32_t CopyIndices(const ConvertJob& job) {
    uint8_t highest = 0;
    for (int32_t y = 0; y < job.height; ++y) {
        const uint8_t* s = job.src + y * job.srcPitch;
        uint8_t* d = job.dst + y * job.dstPitch;
        for (int32_t x = 0; x < job.width; ++x) {
            if (s[x] > highest) highest = s[x];
        }
        std::memmove(d, s, static_cast<size_t>(job.width));
    }
    return highest;
}

// The value a source pixel is compared with for skipKey. A palette source compares the
// colour of its entry with the whole key, so the key names a colour whatever the depth.
uint32_t SkipKeyValue(const PixelFormatInfo& src, uint32_t key) {
    return src.pixelBytes == 1 ? key : key & ChannelMax(8u * src.pixelBytes);
}

uint32_t SourceValue(const PixelFormatInfo& src, const uint8_t* p) {
    return src.pixelBytes == 1 ? PaletteEntry(src.palette, *p) : LoadPixel(p, src.pixelBytes);
}

// Identical formats: pixels are copied as they are, right to left with mirror, and pixels
// equal to the key left out with skipKey.
void CopySameFormat(const ConvertJob& job) {
    const PixelFormatInfo& src = *job.srcFormat;
    const uint32_t bytes = src.pixelBytes;
    const size_t rowBytes = static_cast<size_t>(job.width) * bytes;
    const uint32_t key = SkipKeyValue(src, job.key);
    for (int32_t y = 0; y < job.height; ++y) {
        const uint8_t* s = job.src + y * job.srcPitch;
        uint8_t* d = job.dst + y * job.dstPitch;
        if (!job.mirror && !job.skipKey) {
            std::memmove(d, s, rowBytes);
            continue;
        }
        for (int32_t x = 0; x < job.width; ++x) {
            const uint8_t* sp = s + static_cast<size_t>(x) * bytes;
            if (job.skipKey && SourceValue(src, sp) == key) continue;
            const int32_t dx = job.mirror ? job.width - 1 - x : x;
            std::memmove(d + static_cast<size_t>(dx) * bytes, sp, bytes);
        }
    }
}

// Formats that differ only in alpha: each pixel equal to the key (made with PixelFromRgba, so
// with filler bits set, as pixels of a format without alpha are) becomes transparent, every
// other pixel opaque.
void KeyToAlpha(const ConvertJob& job) {
    const PixelFormatInfo& dst = *job.dstFormat;
    const uint32_t bytes = dst.pixelBytes;
    const uint32_t keyPixel =
        PixelFromRgba(&dst, (job.key >> 16) & 0xFF, (job.key >> 8) & 0xFF, job.key & 0xFF, 255) &
        ChannelMax(8u * bytes);
    for (int32_t y = 0; y < job.height; ++y) {
        const uint8_t* s = job.src + y * job.srcPitch;
        uint8_t* d = job.dst + y * job.dstPitch;
        for (int32_t x = 0; x < job.width; ++x) {
            const uint32_t v = LoadPixel(s + static_cast<size_t>(x) * bytes, bytes);
            const uint32_t out = v == keyPixel ? v & ~dst.alphaMask : v | dst.alphaMask;
            const int32_t dx = job.mirror ? job.width - 1 - x : x;
            StorePixel(d + static_cast<size_t>(dx) * bytes, bytes, out);
        }
    }
}

}  // namespace

void SetConvertPaths(ConvertPaths paths) { g_convertPaths.store(paths); }
ConvertPaths GetConvertPaths() { return static_cast<ConvertPaths>(g_convertPaths.load()); }

int32_t ConvertImageRect(void* dst, int32_t dstPitch, const PixelFormatInfo* dstFormat,
                         const void* src, int32_t srcPitch, const PixelFormatInfo* srcFormat,
                         const void* alphaSrc, int32_t alphaPitch,
                         const PixelFormatInfo* alphaFormat, int32_t dstX, int32_t dstY,
                         const RECT* srcRect, int32_t mirror, int32_t alphaFromKey, uint32_t key,
                         int32_t dither, int32_t alphaOnly, int32_t redToAlpha, int32_t skipKey) {
    if (dst == nullptr || dstFormat == nullptr || src == nullptr || srcFormat == nullptr ||
        srcRect == nullptr) {
        return -1;
    }
    const int64_t width = static_cast<int64_t>(srcRect->right) - srcRect->left;
    const int64_t height = static_cast<int64_t>(srcRect->bottom) - srcRect->top;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return -1;
    if (!ValidPixelBytes(dstFormat) || !ValidPixelBytes(srcFormat)) return -1;
    if (alphaSrc != nullptr && (alphaFormat == nullptr || !ValidPixelBytes(alphaFormat))) {
        return -1;
    }
    const PixelFormatInfo& d = *dstFormat;
    const PixelFormatInfo& s = *srcFormat;

    // How the flags interact.
    const bool dstAlpha = d.alphaWidth > 0;
    const bool srcAlpha = s.alphaWidth > 0;
    const bool alphaTransfer = dstAlpha && (alphaSrc != nullptr || srcAlpha);
    const bool useAlphaImage = dstAlpha && alphaSrc != nullptr && !srcAlpha;
    bool fromKey = alphaFromKey != 0;
    bool skip = skipKey != 0;
    if (alphaTransfer) fromKey = skip = false;
    if (!dstAlpha || redToAlpha != 0) fromKey = false;
    if (mirror != 0) skip = false;

    ConvertJob job{};
    job.dst = static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(dstY) * dstPitch +
              static_cast<ptrdiff_t>(dstX) * d.pixelBytes;
    job.dstPitch = dstPitch;
    job.dstFormat = dstFormat;
    job.src = static_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(srcRect->top) * srcPitch +
              static_cast<ptrdiff_t>(srcRect->left) * s.pixelBytes;
    job.srcPitch = srcPitch;
    job.srcFormat = srcFormat;
    if (useAlphaImage) {
        job.alpha = static_cast<const uint8_t*>(alphaSrc) +
                    static_cast<ptrdiff_t>(srcRect->top) * alphaPitch +
                    static_cast<ptrdiff_t>(srcRect->left) * alphaFormat->pixelBytes;
        job.alphaPitch = alphaPitch;
        job.alphaFormat = alphaFormat;
    }
    job.width = static_cast<int32_t>(width);
    job.height = static_cast<int32_t>(height);
    job.key = key;
    job.dither = dither;
    job.mirror = mirror != 0;
    job.alphaFromKey = fromKey;
    job.skipKey = skip;
    job.alphaOnly = alphaOnly != 0;
    job.redToAlpha = redToAlpha != 0;

    if (d.ColorBitDepth == 8 && !job.alphaOnly && !job.skipKey) {
        if (s.ColorBitDepth != 8 || s.pixelBytes != 1 || d.pixelBytes != 1) return -1;
        return CopyIndices(job);
    }

    const ConvertPaths paths = GetConvertPaths();
    const bool sameLayout = d.ColorBitDepth == s.ColorBitDepth && d.pixelBytes == s.pixelBytes;
    if (sameLayout && SameMasks(d, s) && d.alphaMask == s.alphaMask && !job.alphaFromKey &&
        !useAlphaImage && !job.alphaOnly && !job.redToAlpha &&
        (paths != CONVERT_PATHS_GENERAL || s.pixelBytes == 1)) {
        // Palette indices are copied here in every mode: the general path would write colours.
        CopySameFormat(job);
        return 0;
    }
    if (paths == CONVERT_PATHS_GENERAL) return ConvertGeneral(job);
    if (job.alphaFromKey && sameLayout && s.pixelBytes >= 2 && SameMasks(d, s) && !job.alphaOnly &&
        !job.redToAlpha && !job.skipKey) {
        KeyToAlpha(job);
        return 0;
    }
    if (RunFastPath(job, paths == CONVERT_PATHS_ALL)) return 0;
    return ConvertGeneral(job);
}
