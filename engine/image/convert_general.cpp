// convert_general.cpp: ConvertImageRect's general path, pixel by pixel along each row, rows
// top to bottom. It covers every format pair and flag, and every other path is checked
// against it.
#include "image/convert_internal.h"
#include "image/decoded_image.h"
#include "image/pixel_math.h"

#include <algorithm>

namespace {

// Rows are handled in chunks: source values are read for a chunk with the pixel size chosen
// once per chunk, then converted.
constexpr int32_t kChunk = 256;

// Ordered dithering thresholds, by row (y AND 3) and column (x AND 3).
constexpr uint8_t kDitherMatrix[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

// Reads count pixels as 32-bit values; 1-byte pixels are palette indices and read as their
// palette entries.
void ReadValues(const uint8_t* p, const PixelFormatInfo& format, int32_t count, uint32_t* out) {
    switch (format.pixelBytes) {
        case 1:
            for (int32_t i = 0; i < count; ++i) out[i] = PaletteEntry(format.palette, p[i]);
            break;
        case 2:
            for (int32_t i = 0; i < count; ++i) out[i] = LoadPixel(p + 2 * i, 2);
            break;
        case 3:
            for (int32_t i = 0; i < count; ++i) out[i] = LoadPixel(p + 3 * i, 3);
            break;
        default:
            for (int32_t i = 0; i < count; ++i) out[i] = LoadPixel(p + 4 * i, 4);
            break;
    }
}

// One colour channel's route from source to destination.
struct Channel {
    uint32_t srcMask, srcLoc, srcWidth;
    uint32_t dstWidth;
    uint32_t narrowBits;  // d: low bits dropped when narrowing (0 otherwise)
    uint32_t carry;       // error-carrying dither accumulator
};

Channel MakeChannel(uint32_t srcMask, uint32_t srcLoc, uint32_t srcWidth, uint32_t dstWidth,
                    bool scale) {
    Channel c{srcMask, srcLoc, srcWidth, dstWidth, 0, 0};
    if (scale && srcWidth > dstWidth) c.narrowBits = srcWidth - dstWidth;
    return c;
}

// Applies the dither to a narrowed channel: raw is the source channel value, v its narrowed
// value; threshold is the ordered-dither threshold (unused for error carrying).
uint32_t Dither(Channel* c, uint32_t raw, uint32_t v, int32_t mode, uint32_t matrixValue) {
    if (c->narrowBits == 0) return v;
    const uint32_t low = raw & ChannelMax(c->narrowBits);
    if (mode == 1) {
        const uint64_t threshold = (static_cast<uint64_t>(matrixValue) << c->narrowBits) / 16;
        if (low > threshold) ++v;
    } else {
        c->carry += low;
        if (c->carry > ChannelMax(c->narrowBits)) {
            ++v;
            c->carry &= ChannelMax(c->narrowBits);
        }
    }
    return std::min(v, ChannelMax(c->dstWidth));
}

}  // namespace

int32_t ConvertGeneral(const ConvertJob& job) {
    const PixelFormatInfo& d = *job.dstFormat;
    const PixelFormatInfo& s = *job.srcFormat;
    const PixelFormatInfo* a = job.alpha != nullptr ? job.alphaFormat : nullptr;

    // Widths change only when red or green (or the alpha image's red against the destination
    // alpha) differ; otherwise every channel value is taken as it is.
    const bool scale = s.redWidth != d.redWidth || s.greenWidth != d.greenWidth ||
                       (a != nullptr && a->redWidth != d.alphaWidth);
    const bool dither = scale && (job.dither == 1 || job.dither == 2) && !job.alphaOnly;
    Channel red = MakeChannel(s.redMask, s.redLoc, s.redWidth, d.redWidth, scale);
    Channel green = MakeChannel(s.greenMask, s.greenLoc, s.greenWidth, d.greenWidth, scale);
    Channel blue = MakeChannel(s.blueMask, s.blueLoc, s.blueWidth, d.blueWidth, scale);

    const uint32_t fullAlpha = ChannelMax(d.alphaWidth);
    const uint32_t redMax = ChannelMax(d.redWidth);
    const uint32_t greenMax = ChannelMax(d.greenWidth);
    const uint32_t blueMax = ChannelMax(d.blueWidth);
    const uint32_t skipValue =
        s.pixelBytes == 1 ? job.key : job.key & ChannelMax(8u * s.pixelBytes);
    const uint32_t filler = (d.pixelBytes == 2 || d.pixelBytes == 4) ? d.fillerMask : 0;

    // The key as the destination sees it, for alphaFromKey.
    const uint32_t keyPixel =
        PixelFromRgba(&d, (job.key >> 16) & 0xFF, (job.key >> 8) & 0xFF, job.key & 0xFF, 255);
    const uint32_t keyRed = ExtractChannel(keyPixel, d.redMask, d.redLoc);
    const uint32_t keyGreen = ExtractChannel(keyPixel, d.greenMask, d.greenLoc);
    const uint32_t keyBlue = ExtractChannel(keyPixel, d.blueMask, d.blueLoc);

    uint32_t values[kChunk];
    uint32_t alphaValues[kChunk];
    const uint32_t dstBytes = d.pixelBytes;
    for (int32_t y = 0; y < job.height; ++y) {
        const uint8_t* srcRow = job.src + y * job.srcPitch;
        const uint8_t* alphaRow = a != nullptr ? job.alpha + y * job.alphaPitch : nullptr;
        uint8_t* dstRow = job.dst + y * job.dstPitch;
        const uint8_t* matrixRow = kDitherMatrix[y & 3];
        for (int32_t x0 = 0; x0 < job.width; x0 += kChunk) {
            const int32_t count = std::min(kChunk, job.width - x0);
            ReadValues(srcRow + static_cast<ptrdiff_t>(x0) * s.pixelBytes, s, count, values);
            if (a != nullptr) {
                ReadValues(alphaRow + static_cast<ptrdiff_t>(x0) * a->pixelBytes, *a, count,
                           alphaValues);
            }
            for (int32_t i = 0; i < count; ++i) {
                const uint32_t v = values[i];
                if (job.skipKey && v == skipValue) continue;
                const int32_t x = x0 + i;
                const int32_t dx = job.mirror ? job.width - 1 - x : x;

                const uint32_t rawR = ExtractChannel(v, red.srcMask, red.srcLoc);
                const uint32_t rawG = ExtractChannel(v, green.srcMask, green.srcLoc);
                const uint32_t rawB = ExtractChannel(v, blue.srcMask, blue.srcLoc);
                uint32_t r = scale ? ScaleChannel(rawR, red.srcWidth, red.dstWidth) : rawR;
                uint32_t g = scale ? ScaleChannel(rawG, green.srcWidth, green.dstWidth) : rawG;
                uint32_t b = scale ? ScaleChannel(rawB, blue.srcWidth, blue.dstWidth) : rawB;

                uint32_t alpha;
                if (a != nullptr) {
                    const uint32_t raw = ExtractChannel(alphaValues[i], a->redMask, a->redLoc);
                    alpha = scale ? ScaleChannel(raw, a->redWidth, d.alphaWidth) : raw;
                } else if (s.alphaWidth == 0) {
                    alpha = fullAlpha;
                } else {
                    const uint32_t raw = ExtractChannel(v, s.alphaMask, s.alphaLoc);
                    alpha = scale ? ScaleChannel(raw, s.alphaWidth, d.alphaWidth) : raw;
                }
                if (job.redToAlpha) alpha = r;
                if (job.alphaOnly) r = g = b = 0;

                if (dither) {
                    const uint32_t m = matrixRow[dx & 3];
                    r = Dither(&red, rawR, r, job.dither, m);
                    g = Dither(&green, rawG, g, job.dither, m);
                    b = Dither(&blue, rawB, b, job.dither, m);
                }
                r &= redMax;
                g &= greenMax;
                b &= blueMax;

                if (job.alphaFromKey) {
                    alpha = (r == keyRed && g == keyGreen && b == keyBlue) ? 0 : fullAlpha;
                }
                const uint32_t out = PlaceChannel(r, d.redMask, d.redLoc) |
                                     PlaceChannel(g, d.greenMask, d.greenLoc) |
                                     PlaceChannel(b, d.blueMask, d.blueLoc) |
                                     PlaceChannel(alpha, d.alphaMask, d.alphaLoc) | filler;
                StorePixel(dstRow + static_cast<ptrdiff_t>(dx) * dstBytes, dstBytes, out);
            }
        }
    }
    return 0;
}
