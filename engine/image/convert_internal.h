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
