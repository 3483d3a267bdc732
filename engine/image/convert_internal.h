// convert_internal.h: what ConvertImageRect's paths share. ConvertImageRect checks its
// arguments, settles how the flags interact and hands one ConvertJob to the first path that
// covers it; the general path covers everything and is the reference the others must match.
#pragma once

#include "vaskel.h"

#include <cstddef>
#include <cstdint>

struct ConvertJob {
    uint8_t* dst;  // destination pixel (dstX, dstY)
    ptrdiff_t dstPitch;
    const PixelFormatInfo* dstFormat;
    const uint8_t* src;  // source pixel (left, top)
    ptrdiff_t srcPitch;
    const PixelFormatInfo* srcFormat;
    const uint8_t* alpha;  // alpha image pixel (left, top); null unless it is used
    ptrdiff_t alphaPitch;
    const PixelFormatInfo* alphaFormat;
    int32_t width;  // rectangle size, both > 0
    int32_t height;
    uint32_t key;
    int32_t dither;     // 1 ordered, 2 error carrying, anything else none
    bool mirror;        // write each row right to left
    bool alphaFromKey;  // already off wherever alpha is transferred
    bool skipKey;       // already off with mirror or alpha transfer
    bool alphaOnly;
    bool redToAlpha;
};

// The general path: pixel by pixel, every flag. Always returns 0.
int32_t ConvertGeneral(const ConvertJob& job);

// Converts the job with a fast path when one covers it exactly (true), else does nothing
// (false). simd = false limits the choice to the scalar forms.
bool RunFastPath(const ConvertJob& job, bool simd);

// 5-6-5 to 8-8-8 widening as multiply-highs: v * 7 / 31 = (v * CONVERT_WIDEN5) >> 16 for 5-bit
// v, v * 3 / 63 = (v * CONVERT_WIDEN6) >> 16 for 6-bit v, both truncated.
constexpr uint32_t CONVERT_WIDEN5 = 14805;
constexpr uint32_t CONVERT_WIDEN6 = 3121;
#if defined(__x86_64__)
// The AVX2 row (convert_rows_avx2.cpp): pixels converted, a multiple of 16. stream: stores that
// bypass the caches, d on a 32-byte boundary.
int32_t R5G6B5ToX8R8G8B8RowAvx2(const uint8_t* s, uint8_t* d, int32_t width, bool stream);
#endif

// Which paths ConvertImageRect may take. Tests force the general path to compare the others
// with it; the default takes every path.
enum ConvertPaths : int32_t {
    CONVERT_PATHS_ALL = 0,      // special paths, fast paths with SIMD, general path
    CONVERT_PATHS_SCALAR = 1,   // as ALL, but fast paths without SIMD
    CONVERT_PATHS_GENERAL = 2,  // the general path for all but copies of palette indices,
                                // which keep their own rule
};
void SetConvertPaths(ConvertPaths paths);
ConvertPaths GetConvertPaths();
