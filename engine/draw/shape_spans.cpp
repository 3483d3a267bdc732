// shape_spans.cpp: the pixel rules of the shapes, walked row by row inside the clip rectangle.
// Lines step an error term (the closed form fixes only the first pixel inside the clip);
// ellipses take each row's half-width from an exact integer test.
#include "draw/shape_spans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

int32_t Sat(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

__int128 FloorDiv(__int128 a, __int128 b) {  // b > 0
    __int128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

// Emits [x0, x1) of row y clipped to clip's columns.
void Emit(int64_t y, int64_t x0, int64_t x1, const RECT& clip, ShapeSpanSink sink, void* context) {
    x0 = std::max<int64_t>(x0, clip.left);
    x1 = std::min<int64_t>(x1, clip.right);
    if (x0 < x1)
        sink(context, static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1));
}

}  // namespace

void LineSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RECT& clip, ShapeSpanSink sink,
               void* context) {
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    const int64_t dx = int64_t{x2} - x1;
    const int64_t dy = int64_t{y2} - y1;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (n == 0) return;
    const int64_t majorStart = xMajor ? x1 : y1;
    const int64_t minorStart = xMajor ? y1 : x1;
    const int64_t majorDir = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const int64_t d = xMajor ? dy : dx;
    const int64_t clipMajorLo = xMajor ? clip.left : clip.top;
    const int64_t clipMajorHi = xMajor ? clip.right : clip.bottom;  // exclusive
    const int64_t clipMinorLo = xMajor ? clip.top : clip.left;
    const int64_t clipMinorHi = xMajor ? clip.bottom : clip.right;

    // Steps whose major coordinate lies inside the clip.
    int64_t first, last;
    if (majorDir > 0) {
        first = std::max<int64_t>(0, clipMajorLo - majorStart);
        last = std::min<int64_t>(n - 1, clipMajorHi - 1 - majorStart);
    } else {
        first = std::max<int64_t>(0, majorStart - (clipMajorHi - 1));
        last = std::min<int64_t>(n - 1, majorStart - clipMajorLo);
    }
    if (first > last) return;

    // minor offset k = floor(num / 2n) with num = 2 i d + n; e = num - 2n k stays in [0, 2n).
    const __int128 twoN = static_cast<__int128>(2) * n;
    const __int128 num = static_cast<__int128>(2) * first * d + n;
    int64_t k = static_cast<int64_t>(FloorDiv(num, twoN));
    int64_t e = static_cast<int64_t>(num - twoN * k);
    const int64_t step = 2 * d;  // |2d| <= 2n
    const int64_t twoN64 = 2 * n;

    // x-major lines gather the pixels of one row into a run.
    int64_t runY = 0, runX0 = 0, runX1 = 0;
    bool run = false;
    for (int64_t i = first; i <= last; ++i) {
        const int64_t major = majorStart + majorDir * i;
        const int64_t minor = minorStart + k;
        if (minor >= clipMinorLo && minor < clipMinorHi) {
            if (xMajor) {
                // A row's pixels are consecutive along the walk, in either direction.
                if (run && runY == minor && (major == runX1 || major == runX0 - 1)) {
                    runX0 = std::min(runX0, major);
                    runX1 = std::max(runX1, major + 1);
                } else {
                    if (run) Emit(runY, runX0, runX1, clip, sink, context);
                    run = true;
                    runY = minor;
                    runX0 = major;
                    runX1 = major + 1;
                }
            } else {
                Emit(major, minor, minor + 1, clip, sink, context);
            }
        }
        e += step;
        if (e >= twoN64) {
            e -= twoN64;
            ++k;
        } else if (e < 0) {
            e += twoN64;
            --k;
        }
    }
    if (run) Emit(runY, runX0, runX1, clip, sink, context);
}

void BoxOutlineSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RECT& clip,
                     ShapeSpanSink sink, void* context) {
    const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (left >= right || top >= bottom) return;
    const int64_t rowLo = std::max<int64_t>(top, clip.top);
    const int64_t rowHi = std::min<int64_t>(bottom, clip.bottom);
    for (int64_t y = rowLo; y < rowHi; ++y) {
        if (y == top || y == bottom - 1 || right - left <= 2) {
            Emit(y, left, right, clip, sink, context);
        } else {
            Emit(y, left, left + 1, clip, sink, context);
            Emit(y, right - 1, right, clip, sink, context);
        }
    }
}

int64_t EllipseHalfWidth(int64_t rx, int64_t ry, int64_t dy) {
    // Inside: 4 dx^2 (2ry+1)^2 + 4 dy^2 (2rx+1)^2 < (2rx+1)^2 (2ry+1)^2.
    const __int128 a = static_cast<__int128>(2 * ry + 1) * (2 * ry + 1);
    const __int128 c = static_cast<__int128>(2 * rx + 1) * (2 * rx + 1);
    const __int128 limit = a * c - 4 * static_cast<__int128>(dy) * dy * c;
    auto inside = [&](int64_t dx) { return 4 * static_cast<__int128>(dx) * dx * a < limit; };
    if (!inside(0)) return -1;
    // A floating-point guess, then the exact test decides.
    const long double guess =
        (rx + 0.5L) * std::sqrt(std::max(0.0L, 1.0L - ((dy * dy) / ((ry + 0.5L) * (ry + 0.5L)))));
    int64_t w = std::clamp<int64_t>(static_cast<int64_t>(guess), 0, rx);
    while (w > 0 && !inside(w)) --w;
    while (w < rx && inside(w + 1)) ++w;
    return w;
}

void EllipseSpans(int32_t cx, int32_t cy, int32_t rx, int32_t ry, bool filled, const RECT& clip,
                  ShapeSpanSink sink, void* context) {
    if (rx < 0 || ry < 0 || rx > SHAPE_RADIUS_MAX || ry > SHAPE_RADIUS_MAX) return;
    const int64_t rowLo = std::max<int64_t>(int64_t{cy} - ry, clip.top);
    const int64_t rowHi = std::min<int64_t>(int64_t{cy} + ry + 1, clip.bottom);
    if (rowLo >= rowHi) return;
    auto half = [&](int64_t dy) { return dy < -ry || dy > ry ? -1 : EllipseHalfWidth(rx, ry, dy); };
    int64_t above = half(rowLo - 1 - cy);
    int64_t here = half(rowLo - cy);
    for (int64_t y = rowLo; y < rowHi; ++y) {
        const int64_t below = half(y + 1 - cy);
        if (filled) {
            Emit(y, cx - here, int64_t{cx} + here + 1, clip, sink, context);
        } else {
            // Outside-touching pixels: |dx| == here, or beyond the row above or below.
            const int64_t m = std::min({above, below, here - 1});
            if (m < 0) {
                Emit(y, cx - here, int64_t{cx} + here + 1, clip, sink, context);
            } else {
                Emit(y, cx - here, cx - m, clip, sink, context);
                Emit(y, int64_t{cx} + m + 1, int64_t{cx} + here + 1, clip, sink, context);
            }
        }
        above = here;
        here = below;
    }
}

RECT LineBounds(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return RECT{std::min(x1, x2), std::min(y1, y2), Sat(int64_t{std::max(x1, x2)} + 1),
                Sat(int64_t{std::max(y1, y2)} + 1)};
}

RECT EllipseBounds(int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    return RECT{Sat(int64_t{cx} - rx), Sat(int64_t{cy} - ry), Sat(int64_t{cx} + rx + 1),
                Sat(int64_t{cy} + ry + 1)};
}
