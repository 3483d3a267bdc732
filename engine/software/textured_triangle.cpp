// textured_triangle.cpp: DrawTexturedTriangle, a source mapped onto a triangle. The geometry
// (triangle_setup.h) gives each row the run of pixels that are inside the triangle, the clip
// rectangle and the source; the loop specialised on the call's key draws that run, stepping the
// fixed-point texture position by the x gradients.
#include "vaskel.h"

#include "software/blend_tables.h"
#include "software/draw_checks.h"
#include "software/draw_dispatch.h"
#include "software/draw_key.h"
#include "software/draw_row.h"
#include "software/memimg.h"
#include "software/pixel_rule.h"
#include "software/software_draw.h"
#include "software/triangle_setup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct TriangleCall {
    TriangleSetup setup;
    int64_t rowFirst, rowEnd;     // rows drawn after clipping
    int64_t clipLeft, clipRight;  // columns allowed
    uint8_t* dst;
    int32_t dstPitch;
    const uint8_t* src;
    int32_t srcPitch;
    int32_t srcWidth, srcHeight;
    const uint8_t* graph;  // blend graph pixels, or null
    int32_t graphPitch;
    DrawRowParams params;
};

template <DrawKey K>
struct TriangleOp {
    static void Run(const TriangleCall& call) {
        using Pixel = typename DrawTraits<K>::Pixel;
        constexpr int32_t bytes = DrawTraits<K>::sourceBytes;
        const TriangleSetup& t = call.setup;
        // Inside a span every position is within the source; unsigned steps cannot overflow
        // past its end.
        const uint64_t stepU = static_cast<uint64_t>(t.gux);
        const uint64_t stepV = static_cast<uint64_t>(t.gvx);
        for (int64_t row = call.rowFirst; row < call.rowEnd; ++row) {
            TriangleSpan span;
            if (!GetTriangleSpan(t, row, call.clipLeft, call.clipRight, call.srcWidth,
                                 call.srcHeight, &span))
                continue;
            Pixel* out = reinterpret_cast<Pixel*>(call.dst + row * call.dstPitch) + span.x;
            uint64_t u = static_cast<uint64_t>(span.u);
            uint64_t v = static_cast<uint64_t>(span.v);
            for (int64_t i = 0; i < span.count; ++i, u += stepU, v += stepV) {
                const ptrdiff_t sx = static_cast<ptrdiff_t>(u >> TRIANGLE_FRACTION_BITS);
                const ptrdiff_t sy = static_cast<ptrdiff_t>(v >> TRIANGLE_FRACTION_BITS);
                uint32_t graphByte = 0;
                if constexpr (K.graph) graphByte = call.graph[sy * call.graphPitch + sx];
                DrawPixel<K>(out + i, LoadSource<K>(call.src + sy * call.srcPitch + sx * bytes),
                             graphByte, call.params);
            }
        }
    }
};

using TriangleFn = void (*)(const TriangleCall&);
constexpr auto kTriangleTable =
    MakeDrawDispatchTable<TriangleFn, TriangleOp, DrawMember::Triangle>();

}  // namespace

void DrawTexturedTriangleWith(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src,
                              const TexturedVertex* vertices, int32_t trans,
                              const MEMIMG* blendGraphImage) {
    if (vertices == nullptr || !IsDrawTarget(dst) || !IsDrawableImage(src) ||
        src->kind != dst->kind)
        return;
    if (blendGraphImage != nullptr && !IsBlendGraphFor(blendGraphImage, src, state.thresholdTable))
        return;

    const uint32_t bright = state.drawBright & DRAW_BRIGHT_WHITE;
    const int32_t param = ClampBlendParam(state.blendParam);
    const DrawKey key = MakeDrawKey(DrawMember::Triangle, dst->kind, src->hasPalette, src->hasAlpha,
                                    state.blendMode, param, blendGraphImage != nullptr,
                                    bright != DRAW_BRIGHT_WHITE, trans != 0);
    if (key.mode == DrawMode::Skip) return;

    TriangleCall call;
    if (SetUpTriangle(vertices, &call.setup) != 0) return;

    // The rows and columns the triangle may touch: its rows clipped to the draw area and dst.
    RECT clip;
    if (!ClipToDrawTarget(INT32_MIN, call.setup.y0, INT32_MAX, call.setup.y2, state.drawArea, dst,
                          &clip))
        return;
    call.rowFirst = clip.top;
    call.rowEnd = clip.bottom;
    call.clipLeft = clip.left;
    call.clipRight = clip.right;

    alignas(4) uint8_t workPalette[1024];

    call.dst = dst->pixels;
    call.dstPitch = dst->pitch;
    call.src = src->pixels;
    call.srcPitch = src->pitch;
    call.srcWidth = src->width;
    call.srcHeight = src->height;
    call.graph = blendGraphImage != nullptr ? blendGraphImage->pixels : nullptr;
    call.graphPitch = blendGraphImage != nullptr ? blendGraphImage->pitch : 0;
    call.params = MakeDrawRowParams(state, src, param, bright, DrawPixelBytes(dst), workPalette);
    kTriangleTable[DrawKeyIndex(key)](call);
}
