// convert_fast_paths.cpp: ConvertImageRect's fast paths. Each row of the table names a source
// format, a destination format and the functions that convert between them; a path is taken
// only for jobs whose flags leave the general path's per-pixel rule a plain repacking, and
// gives exactly the general path's values. SSE2 forms run where the CPU has them; the scalar
// forms are the fallback and the reference the SIMD forms are tested against.
#include "image/convert_internal.h"
#include "image/decoded_image.h"
#include "image/pixel_math.h"

#include "platform/system/widen_565.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Formats

enum SourceKind { SOURCE_RGB24, SOURCE_PALETTE8, SOURCE_R5G6B5 };
enum TargetKind { TARGET_X8R8G8B8, TARGET_R5G6B5, TARGET_X1R5G5B5 };

PixelFormatInfo MakeFormat(int32_t depth, uint32_t r, uint32_t g, uint32_t b) {
    PixelFormatInfo format;
    SetPixelFormatInfo(&format, depth, static_cast<int32_t>(r), static_cast<int32_t>(g),
                       static_cast<int32_t>(b), 0);
    return format;
}

// Every field the general path reads for colour channels matches; filler too when asked.
bool SameChannels(const PixelFormatInfo& a, const PixelFormatInfo& b, bool filler) {
    return a.ColorBitDepth == b.ColorBitDepth && a.pixelBytes == b.pixelBytes &&
           a.redMask == b.redMask && a.greenMask == b.greenMask && a.blueMask == b.blueMask &&
           a.alphaMask == b.alphaMask && a.redLoc == b.redLoc && a.greenLoc == b.greenLoc &&
           a.blueLoc == b.blueLoc && a.alphaLoc == b.alphaLoc && a.redWidth == b.redWidth &&
           a.greenWidth == b.greenWidth && a.blueWidth == b.blueWidth &&
           a.alphaWidth == b.alphaWidth && (!filler || a.fillerMask == b.fillerMask);
}

bool IsSource(const PixelFormatInfo& format, SourceKind kind) {
    static const PixelFormatInfo rgb24 = MakeFormat(24, 0x00FF0000, 0x0000FF00, 0x000000FF);
    static const PixelFormatInfo palette8 = MakeFormat(8, 0x00FF0000, 0x0000FF00, 0x000000FF);
    static const PixelFormatInfo r5g6b5 = MakeFormat(16, 0xF800, 0x07E0, 0x001F);
    const PixelFormatInfo& source = kind == SOURCE_RGB24      ? rgb24
                                    : kind == SOURCE_PALETTE8 ? palette8
                                                              : r5g6b5;
    return SameChannels(format, source, false);
}

bool IsTarget(const PixelFormatInfo& format, TargetKind kind) {
    static const PixelFormatInfo x8r8g8b8 = MakeFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF);
    static const PixelFormatInfo r5g6b5 = MakeFormat(16, 0xF800, 0x07E0, 0x001F);
    static const PixelFormatInfo x1r5g5b5 = MakeFormat(16, 0x7C00, 0x03E0, 0x001F);
    const PixelFormatInfo& target = kind == TARGET_X8R8G8B8 ? x8r8g8b8
                                    : kind == TARGET_R5G6B5 ? r5g6b5
                                                            : x1r5g5b5;
    return SameChannels(format, target, true);
}

// ---------------------------------------------------------------------------------------------
// Packing a colour 0x00RRGGBB (higher bits ignored) as the general path does: equal widths
// unchanged, narrower ones truncated, filler bits set.

constexpr uint32_t PackX8R8G8B8(uint32_t c) { return (c & 0x00FFFFFFu) | 0xFF000000u; }
constexpr uint32_t PackR5G6B5(uint32_t c) {
    return ((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu);
}
constexpr uint32_t PackX1R5G5B5(uint32_t c) {
    return ((c >> 9) & 0x7C00u) | ((c >> 6) & 0x03E0u) | ((c >> 3) & 0x001Fu) | 0x8000u;
}

static_assert(PackR5G6B5(0x00FFFFFF) == 0xFFFF && PackR5G6B5(0x00F8FCF8) == 0xFFFF &&
              PackR5G6B5(0x00F7FBF7) == 0xF7DE);
static_assert(PackX1R5G5B5(0) == 0x8000 && PackX1R5G5B5(0x00FFFFFF) == 0xFFFF);

// ---------------------------------------------------------------------------------------------
// Rows. A row function converts width pixels from s to d; lut is the palette's packed colours.

using RowFunction = void (*)(const uint8_t* s, uint8_t* d, int32_t width, const uint32_t* lut);

template <uint32_t (*Pack)(uint32_t), uint32_t kBytes>
void Rgb24RowScalar(const uint8_t* s, uint8_t* d, int32_t width, const uint32_t*) {
    int32_t x = 0;
    // Four pixels from three 32-bit words; Pack ignores the bits above each pixel's 24.
    for (; x + 4 <= width; x += 4) {
        const uint32_t w0 = LoadPixel(s + 3 * x, 4);
        const uint32_t w1 = LoadPixel(s + 3 * x + 4, 4);
        const uint32_t w2 = LoadPixel(s + 3 * x + 8, 4);
        uint8_t* out = d + static_cast<ptrdiff_t>(x) * kBytes;
        StorePixel(out, kBytes, Pack(w0));
        StorePixel(out + kBytes, kBytes, Pack(w0 >> 24 | w1 << 8));
        StorePixel(out + 2 * kBytes, kBytes, Pack(w1 >> 16 | w2 << 16));
        StorePixel(out + 3 * kBytes, kBytes, Pack(w2 >> 8));
    }
    for (; x < width; ++x) {
        StorePixel(d + static_cast<ptrdiff_t>(x) * kBytes, kBytes, Pack(LoadPixel(s + 3 * x, 3)));
    }
}

// A 5-6-5 pixel widened to 8-8-8 the way the general path widens channels, filler bits set.
constexpr uint32_t Widen565(uint32_t p) {
    return 0xFF000000u | ScaleChannel(p >> 11, 5, 8) << 16 |
           ScaleChannel((p >> 5) & 0x3F, 6, 8) << 8 | ScaleChannel(p & 0x1F, 5, 8);
}

void R5G6B5ToX8R8G8B8RowScalar(const uint8_t* s, uint8_t* d, int32_t width, const uint32_t*) {
    for (int32_t x = 0; x < width; ++x) {
        StorePixel(d + static_cast<ptrdiff_t>(x) * 4, 4, Widen565(LoadPixel(s + 2 * x, 2)));
    }
}

template <uint32_t kBytes>
void PaletteRow(const uint8_t* s, uint8_t* d, int32_t width, const uint32_t* lut) {
    for (int32_t x = 0; x < width; ++x) {
        StorePixel(d + static_cast<ptrdiff_t>(x) * kBytes, kBytes, lut[s[x]]);
    }
}

#if defined(__SSE2__)

// Spreads the first twelve bytes of v (four 3-byte pixels) into four 32-bit lanes 0x00RRGGBB:
// shifting the register left by k bytes moves pixel k's bytes 3k..3k+2 to 4k..4k+2.
inline __m128i SpreadPixels(__m128i v) {
    const __m128i lane0 = _mm_setr_epi32(0x00FFFFFF, 0, 0, 0);
    const __m128i lane1 = _mm_setr_epi32(0, 0x00FFFFFF, 0, 0);
    const __m128i lane2 = _mm_setr_epi32(0, 0, 0x00FFFFFF, 0);
    const __m128i lane3 = _mm_setr_epi32(0, 0, 0, 0x00FFFFFF);
    const __m128i p01 =
        _mm_or_si128(_mm_and_si128(v, lane0), _mm_and_si128(_mm_slli_si128(v, 1), lane1));
    const __m128i p23 = _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), lane2),
                                     _mm_and_si128(_mm_slli_si128(v, 3), lane3));
    return _mm_or_si128(p01, p23);
}

// Four pixels at s (reads 16 bytes: the caller keeps 4 readable bytes after the twelfth).
inline __m128i LoadFour(const uint8_t* s) {
    return SpreadPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}

void Rgb24ToX8R8G8B8RowSse2(const uint8_t* s, uint8_t* d, int32_t width, const uint32_t* lut) {
    const __m128i filler = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t x = 0;
    // A 16-byte load for four pixels must not pass the row's last pixel: x + 6 <= width keeps
    // 3x + 16 <= 3 * width.
    for (; x + 10 <= width; x += 8) {
        const __m128i a = _mm_or_si128(LoadFour(s + 3 * x), filler);
        const __m128i b = _mm_or_si128(LoadFour(s + 3 * x + 12), filler);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x + 16), b);
    }
    for (; x + 6 <= width; x += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x),
                         _mm_or_si128(LoadFour(s + 3 * x), filler));
    }
    Rgb24RowScalar<PackX8R8G8B8, 4>(s + 3 * x, d + 4 * x, width - x, lut);
}

// 16-bit packing of four 0x00RRGGBB lanes; kGreenBits is 6 for R5G6B5, 5 for X1R5G5B5.
template <int kGreenBits>
inline __m128i Pack16(__m128i c) {
    const __m128i redMask = _mm_set1_epi32(kGreenBits == 6 ? 0xF800 : 0x7C00);
    const __m128i greenMask = _mm_set1_epi32(kGreenBits == 6 ? 0x07E0 : 0x03E0);
    const __m128i blueMask = _mm_set1_epi32(0x001F);
    const __m128i filler = _mm_set1_epi32(kGreenBits == 6 ? 0 : 0x8000);
    const __m128i r = _mm_and_si128(_mm_srli_epi32(c, kGreenBits == 6 ? 8 : 9), redMask);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(c, kGreenBits == 6 ? 5 : 6), greenMask);
    const __m128i b = _mm_and_si128(_mm_srli_epi32(c, 3), blueMask);
    const __m128i p = _mm_or_si128(_mm_or_si128(r, g), _mm_or_si128(b, filler));
    // Sign-extend the low halves so the signed saturating pack keeps them bit for bit.
    return _mm_srai_epi32(_mm_slli_epi32(p, 16), 16);
}

template <int kGreenBits, uint32_t (*Pack)(uint32_t)>
void Rgb24To16RowSse2(const uint8_t* s, uint8_t* d, int32_t width, const uint32_t* lut) {
    int32_t x = 0;
    for (; x + 10 <= width; x += 8) {
        const __m128i a = Pack16<kGreenBits>(LoadFour(s + 3 * x));
        const __m128i b = Pack16<kGreenBits>(LoadFour(s + 3 * x + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), _mm_packs_epi32(a, b));
    }
    Rgb24RowScalar<Pack, 2>(s + 3 * x, d + 2 * x, width - x, lut);
}

// The display layer widens frames the same way; its rows do it for both.
void R5G6B5ToX8R8G8B8RowVector(const uint8_t* s, uint8_t* d, int32_t width, const uint32_t*) {
    Widen565To8888Row(s, d, width, false);
}
void R5G6B5ToX8R8G8B8RowStream(const uint8_t* s, uint8_t* d, int32_t width, const uint32_t*) {
    Widen565To8888Row(s, d, width, true);
}

#define SSE2_ROW(function) function
#else
#define SSE2_ROW(function) nullptr
#endif

// ---------------------------------------------------------------------------------------------
// The table: source, target, scalar row, SIMD row, SIMD row for large destinations (null: none).

struct FastPath {
    SourceKind source;
    TargetKind target;
    RowFunction scalar;
    RowFunction simd;
    RowFunction stream = nullptr;
};

// From this many destination bytes on, a job outgrows the caches whatever the stores do, and
// stores that bypass them save fetching every line first (for a frame in a window's memory,
// taking it back from the display server that read it last).
constexpr int64_t kStreamBytes = 512 * 1024;

const FastPath kFastPaths[] = {
    {SOURCE_RGB24, TARGET_X8R8G8B8, Rgb24RowScalar<PackX8R8G8B8, 4>,
     SSE2_ROW(Rgb24ToX8R8G8B8RowSse2)},
    {SOURCE_RGB24, TARGET_R5G6B5, Rgb24RowScalar<PackR5G6B5, 2>,
     SSE2_ROW((Rgb24To16RowSse2<6, PackR5G6B5>))},
    {SOURCE_RGB24, TARGET_X1R5G5B5, Rgb24RowScalar<PackX1R5G5B5, 2>,
     SSE2_ROW((Rgb24To16RowSse2<5, PackX1R5G5B5>))},
    {SOURCE_PALETTE8, TARGET_X8R8G8B8, PaletteRow<4>, nullptr},
    {SOURCE_PALETTE8, TARGET_R5G6B5, PaletteRow<2>, nullptr},
    {SOURCE_PALETTE8, TARGET_X1R5G5B5, PaletteRow<2>, nullptr},
    {SOURCE_R5G6B5, TARGET_X8R8G8B8, R5G6B5ToX8R8G8B8RowScalar, SSE2_ROW(R5G6B5ToX8R8G8B8RowVector),
     SSE2_ROW(R5G6B5ToX8R8G8B8RowStream)},
};

uint32_t PackFor(TargetKind target, uint32_t colour) {
    switch (target) {
        case TARGET_X8R8G8B8:
            return PackX8R8G8B8(colour);
        case TARGET_R5G6B5:
            return PackR5G6B5(colour);
        default:
            return PackX1R5G5B5(colour);
    }
}

}  // namespace

bool RunFastPath(const ConvertJob& job, bool simd) {
    // Only plain repacking: no per-pixel decisions, no alpha (none of the targets has any).
    if (job.mirror || job.skipKey || job.alphaFromKey || job.alphaOnly || job.redToAlpha) {
        return false;
    }
    const bool dithers = job.dither == 1 || job.dither == 2;
    for (const FastPath& path : kFastPaths) {
        if (!IsSource(*job.srcFormat, path.source) || !IsTarget(*job.dstFormat, path.target)) {
            continue;
        }
        // Dithering applies when widths change, which they do for the 16-bit targets and for
        // the 16-bit source.
        if (dithers && (path.target != TARGET_X8R8G8B8 || path.source == SOURCE_R5G6B5)) {
            return false;
        }
        RowFunction row = (simd && path.simd != nullptr) ? path.simd : path.scalar;
        const int64_t bytes =
            static_cast<int64_t>(job.width) * job.height * job.dstFormat->pixelBytes;
        if (simd && path.stream != nullptr && bytes >= kStreamBytes) row = path.stream;
        uint32_t lut[256];
        if (path.source == SOURCE_PALETTE8) {
            for (uint32_t i = 0; i < 256; ++i) {
                lut[i] = PackFor(path.target, PaletteEntry(job.srcFormat->palette, i));
            }
        }
        for (int32_t y = 0; y < job.height; ++y) {
            row(job.src + y * job.srcPitch, job.dst + y * job.dstPitch, job.width, lut);
        }
        // Streamed rows are ordered before anything that follows, such as showing them.
        if (row == path.stream) Widen565StreamFence();
        return true;
    }
    return false;
}
