// triangle_setup.cpp: sorting, edges, gradients and row spans of a textured triangle. All edge
// and texture arithmetic is integer, so a span's texture positions can be stepped pixel by pixel
// and equal the plane evaluated at every pixel.
#include "software/triangle_setup.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int64_t ONE = int64_t{1} << TRIANGLE_FRACTION_BITS;

// A gradient in fixed point, truncated toward zero; beyond 64 bits it saturates (such a
// gradient leaves at most one texel per row inside any source anyway).
int64_t FixedGradient(double perPixel) {
    const double fixed = perPixel * static_cast<double>(ONE);
    if (fixed >= 9223372036854775807.0) return INT64_MAX;
    if (fixed <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(fixed);
}

__int128 FloorDiv(__int128 a, __int128 b) {  // b > 0
    __int128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}
__int128 CeilDiv(__int128 a, __int128 b) {  // b > 0
    __int128 q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}

// Narrows [lo, hi] to the steps k for which 0 <= start + step * k < limit.
void KeepInside(__int128 start, int64_t step, __int128 limit, __int128& lo, __int128& hi) {
    if (step == 0) {
        if (start < 0 || start >= limit) hi = lo - 1;
        return;
    }
    if (step > 0) {
        lo = std::max(lo, CeilDiv(-start, step));
        hi = std::min(hi, FloorDiv(limit - 1 - start, step));
    } else {
        const __int128 down = -static_cast<__int128>(step);
        lo = std::max(lo, CeilDiv(start - (limit - 1), down));
        hi = std::min(hi, FloorDiv(start, down));
    }
}

}  // namespace

int32_t SetUpTriangle(const TexturedVertex vertices[3], TriangleSetup* out) {
    TexturedVertex v[3] = {vertices[0], vertices[1], vertices[2]};
    std::sort(v, v + 3, [](const TexturedVertex& a, const TexturedVertex& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    const int64_t dx1 = int64_t{v[1].x} - v[0].x, dy1 = int64_t{v[1].y} - v[0].y;
    const int64_t dx2 = int64_t{v[2].x} - v[0].x, dy2 = int64_t{v[2].y} - v[0].y;

    // Compared exactly: the products need more than 64 bits for far-apart corners.
    const __int128 cross = static_cast<__int128>(dx1) * dy2 - static_cast<__int128>(dx2) * dy1;
    if (cross == 0 || dy2 == 0) return -1;

    auto fixedX = [](const TexturedVertex& p) { return int64_t{p.x} * ONE + ONE / 2; };
    TriangleSetup& t = *out;
    t.y0 = v[0].y;
    t.y1 = v[1].y;
    t.y2 = v[2].y;
    t.x0 = fixedX(v[0]);
    t.x1 = fixedX(v[1]);
    // Slopes truncate toward zero; an edge without rows is never walked.
    t.longSlope = (fixedX(v[2]) - t.x0) / dy2;
    t.topSlope = dy1 != 0 ? (t.x1 - t.x0) / dy1 : 0;
    t.bottomSlope = t.y2 != t.y1 ? (fixedX(v[2]) - t.x1) / (t.y2 - t.y1) : 0;
    t.longIsLeft = cross > 0;

    // Texture planes through the three corners, per pixel step in x and per row.
    const double c = static_cast<double>(cross);
    const double du1 = static_cast<double>(int64_t{v[1].u} - v[0].u);
    const double du2 = static_cast<double>(int64_t{v[2].u} - v[0].u);
    const double dv1 = static_cast<double>(int64_t{v[1].v} - v[0].v);
    const double dv2 = static_cast<double>(int64_t{v[2].v} - v[0].v);
    const double fx1 = static_cast<double>(dx1), fy1 = static_cast<double>(dy1);
    const double fx2 = static_cast<double>(dx2), fy2 = static_cast<double>(dy2);
    t.gux = FixedGradient((du1 * fy2 - du2 * fy1) / c);
    t.guy = FixedGradient((du2 * fx1 - du1 * fx2) / c);
    t.gvx = FixedGradient((dv1 * fy2 - dv2 * fy1) / c);
    t.gvy = FixedGradient((dv2 * fx1 - dv1 * fx2) / c);

    // Texture positions are measured from the leftmost corner (ties: the upper one).
    const TexturedVertex* ref = &v[0];
    for (const TexturedVertex& p : v) {
        if (p.x < ref->x || (p.x == ref->x && p.y < ref->y)) ref = &p;
    }
    t.refX = ref->x;
    t.refY = ref->y;
    t.refU = int64_t{ref->u} * ONE;
    t.refV = int64_t{ref->v} * ONE;
    return 0;
}

bool GetTriangleSpan(const TriangleSetup& t, int64_t row, int64_t clipLeft, int64_t clipRight,
                     int32_t srcWidth, int32_t srcHeight, TriangleSpan* span) {
    const int64_t longX = t.x0 + t.longSlope * (row - t.y0);
    const int64_t shortX =
        row < t.y1 ? t.x0 + t.topSlope * (row - t.y0) : t.x1 + t.bottomSlope * (row - t.y1);
    const int64_t leftX = t.longIsLeft ? longX : shortX;
    const int64_t rightX = t.longIsLeft ? shortX : longX;
    // Both ends inclusive, truncated toward zero.
    const int64_t first = std::max(leftX / ONE, clipLeft);
    const int64_t last = std::min(rightX / ONE, clipRight - 1);
    if (first > last) return false;

    // The texture position is linear along the row, so the pixels inside the source form one
    // run: find it instead of testing every pixel. 128 bits hold any start position.
    const __int128 u = static_cast<__int128>(t.refU) +
                       static_cast<__int128>(t.gux) * (first - t.refX) +
                       static_cast<__int128>(t.guy) * (row - t.refY);
    const __int128 v = static_cast<__int128>(t.refV) +
                       static_cast<__int128>(t.gvx) * (first - t.refX) +
                       static_cast<__int128>(t.gvy) * (row - t.refY);
    __int128 lo = 0, hi = last - first;
    KeepInside(u, t.gux, static_cast<__int128>(srcWidth) * ONE, lo, hi);
    KeepInside(v, t.gvx, static_cast<__int128>(srcHeight) * ONE, lo, hi);
    if (lo > hi) return false;

    span->x = first + static_cast<int64_t>(lo);
    span->count = static_cast<int64_t>(hi - lo + 1);
    span->u = static_cast<int64_t>(u + static_cast<__int128>(t.gux) * lo);
    span->v = static_cast<int64_t>(v + static_cast<__int128>(t.gvx) * lo);
    return true;
}
