// blit_image_scaled.cpp: BlitImageScaled, a source stretched onto a destination rectangle and
// optionally mirrored. Source columns and rows follow 16.16 error accumulators. The sequence of
// source columns is the same for every row, so it is worked out once per call and each row is a
// gather through it; the loop is specialised on the call's key like every loop of the family.
#include "vaskel.h"

#include "software/blend_tables.h"
#include "software/draw_checks.h"
#include "software/draw_dispatch.h"
#include "software/draw_key.h"
#include "software/draw_row.h"
#include "software/memimg.h"
#include "software/pixel_rule.h"
#include "software/software_draw.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Source columns kept on the stack; wider clipped rows rebuild their columns chunk by chunk on
// every row, which keeps the row-by-row order of reads and writes without allocating.
constexpr int32_t kColumnChunk = 2048;

// One axis of the stretch: where the clipped range starts in the source and how it advances.
struct ScaledAxis {
    uint64_t step;    // destination pixels per source pixel, 16.16
    int64_t offset;   // clipped start minus the rectangle's start, in destination pixels
    int32_t srcSize;  // source width or height
    bool mirror;
};

// The source index (mirrored, clamped) for destination positions offset + 0 .. count - 1.
// Starting at destination offset o: index = (o << 16) / step, accumulator = step - (o << 16) %
// step; each pixel subtracts 65536 and every time the accumulator drops below 1 it gains a step
// and the index moves on by one.
void BuildSourceIndices(const ScaledAxis& axis, int64_t from, int32_t count, int32_t* out) {
    const uint64_t offset = static_cast<uint64_t>(axis.offset + from) << 16;
    uint64_t index = offset / axis.step;
    int64_t acc = static_cast<int64_t>(axis.step - offset % axis.step);
    const int32_t last = axis.srcSize - 1;
    for (int32_t i = 0; i < count; ++i) {
        // The arithmetic keeps the index below the source size; the clamp only guards memory.
        const int32_t used =
            index > static_cast<uint64_t>(last) ? last : static_cast<int32_t>(index);
        out[i] = axis.mirror ? last - used : used;
        acc -= 65536;
        while (acc < 1) {
            acc += static_cast<int64_t>(axis.step);
            ++index;
        }
    }
}

// Everything a specialised loop needs, resolved before the first pixel.
struct ScaledCall {
    uint8_t* dst;  // first pixel of the clipped destination rectangle
    int32_t dstPitch;
    int32_t width, height;  // clipped size
    ScaledAxis x, y;
    const uint8_t* src;
    int32_t srcPitch;
    const uint8_t* graph;  // blend graph pixels, or null
    int32_t graphPitch;
    int32_t* columns;      // kColumnChunk entries: the source column of each destination column
    bool columnsPerRow;    // the row is wider than the buffer: rebuild it chunk by chunk
    bool rowsIndependent;  // source and destination memory do not overlap
    int32_t doubling;      // -1, or 0/1: every source column is used twice, starting with the
                           // first (0) or second (1) copy of columns[0]
    bool vectorDoubling;   // the doubled rows may use vector stores
    DrawRowParams params;
};

// Whether columns[0..count) walk the source forwards with each column used twice (a 2x
// stretch, the common pixel-art scale): -1 when not, else the phase of the first column.
int32_t DoublingPhase(const int32_t* columns, int32_t count) {
    if (count < 2) return -1;
    const int32_t phase = columns[0] == columns[1] ? 0 : 1;
    for (int32_t i = 0; i < count; ++i) {
        if (columns[i] != columns[0] + (i + phase) / 2) return -1;
    }
    return phase;
}

// A doubled row: each source pixel from `src` on written twice, the first one once when the
// row starts on its second copy. The vector form only reorders the same copies.
template <typename Pixel>
void DoubleRow(Pixel* dst, const uint8_t* src, int32_t count, int32_t phase, bool vector) {
    // The source rows need not be aligned to their pixel size: read them bytewise.
    auto next = [&src] {
        Pixel v;
        std::memcpy(&v, src, sizeof(Pixel));
        src += sizeof(Pixel);
        return v;
    };
    int32_t i = 0;
    if (phase == 1) dst[i++] = next();
#if defined(__SSE2__)
    if (vector) {
        constexpr int32_t perLoad = 16 / sizeof(Pixel);
        for (; i + 2 * perLoad <= count; i += 2 * perLoad, src += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            __m128i low, high;
            if constexpr (sizeof(Pixel) == 4) {
                low = _mm_unpacklo_epi32(v, v);
                high = _mm_unpackhi_epi32(v, v);
            } else {
                low = _mm_unpacklo_epi16(v, v);
                high = _mm_unpackhi_epi16(v, v);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + perLoad), high);
        }
    }
#else
    (void)vector;
#endif
    for (; i + 1 < count; i += 2) dst[i] = dst[i + 1] = next();
    if (i < count) dst[i] = next();
}

// A plain stretch: every destination pixel is its source pixel's colour word (an alpha source's
// alpha is ignored), so a row is a gather and a repeated source row a copy of the row above.
template <DrawKey K>
constexpr bool IsPlainStretch = K.mode == DrawMode::None && !K.trans && !K.graph && !K.tint &&
                                (K.source == DrawSource::Direct || K.source == DrawSource::Alpha);

template <DrawKey K>
inline void ScaledRow(typename DrawTraits<K>::Pixel* dst, const uint8_t* srcRow,
                      const uint8_t* graphRow, const int32_t* columns, int32_t count,
                      const DrawRowParams& params) {
    constexpr int32_t bytes = DrawTraits<K>::sourceBytes;
    if constexpr (IsPlainStretch<K>) {
        using Pixel = typename DrawTraits<K>::Pixel;
        for (int32_t i = 0; i < count; ++i)
            dst[i] = static_cast<Pixel>(LoadSource<K>(srcRow + columns[i] * bytes));
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t c = columns[i];
            DrawPixel<K>(dst + i, LoadSource<K>(srcRow + c * bytes), K.graph ? graphRow[c] : 0,
                         params);
        }
    }
}

template <DrawKey K>
struct ScaledOp {
    static void Run(const ScaledCall& call) {
        using Pixel = typename DrawTraits<K>::Pixel;

        // Rows advance by the same accumulator rule as columns.
        const uint64_t offset = static_cast<uint64_t>(call.y.offset) << 16;
        uint64_t row = offset / call.y.step;
        int64_t acc = static_cast<int64_t>(call.y.step - offset % call.y.step);
        const int32_t lastRow = call.y.srcSize - 1;

        int32_t previousY = -1;
        uint8_t* dstRow = call.dst;
        for (int32_t y = 0; y < call.height; ++y, dstRow += call.dstPitch) {
            const int32_t clamped =
                row > static_cast<uint64_t>(lastRow) ? lastRow : static_cast<int32_t>(row);
            const int32_t srcY = call.y.mirror ? lastRow - clamped : clamped;
            acc -= 65536;
            while (acc < 1) {
                acc += static_cast<int64_t>(call.y.step);
                ++row;
            }

            if constexpr (IsPlainStretch<K>) {
                if (srcY == previousY && call.rowsIndependent) {
                    std::memcpy(dstRow, dstRow - call.dstPitch,
                                static_cast<size_t>(call.width) * sizeof(Pixel));
                    continue;
                }
                previousY = srcY;
            }
            const uint8_t* srcRow = call.src + static_cast<ptrdiff_t>(srcY) * call.srcPitch;
            const uint8_t* graphRow =
                K.graph ? call.graph + static_cast<ptrdiff_t>(srcY) * call.graphPitch : nullptr;
            Pixel* out = reinterpret_cast<Pixel*>(dstRow);

            if constexpr (IsPlainStretch<K> && DrawTraits<K>::sourceBytes == sizeof(Pixel)) {
                if (call.doubling >= 0) {
                    DoubleRow(out, srcRow + static_cast<ptrdiff_t>(call.columns[0]) * sizeof(Pixel),
                              call.width, call.doubling, call.vectorDoubling);
                    continue;
                }
            }
            if (!call.columnsPerRow) {
                ScaledRow<K>(out, srcRow, graphRow, call.columns, call.width, call.params);
            } else {
                for (int32_t from = 0; from < call.width; from += kColumnChunk) {
                    const int32_t count = std::min(kColumnChunk, call.width - from);
                    BuildSourceIndices(call.x, from, count, call.columns);
                    ScaledRow<K>(out + from, srcRow, graphRow, call.columns, count, call.params);
                }
            }
        }
    }
};

using ScaledFn = void (*)(const ScaledCall&);
constexpr auto kScaledTable = MakeDrawDispatchTable<ScaledFn, ScaledOp, DrawMember::Scaled>();

}  // namespace

void BlitImageScaledWith(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src,
                         const RECT* rect, int32_t trans, const MEMIMG* blendGraphImage) {
    if (rect == nullptr || !IsDrawTarget(dst) || !IsDrawableImage(src) || src->kind != dst->kind)
        return;
    if (blendGraphImage != nullptr && !IsBlendGraphFor(blendGraphImage, src, state.thresholdTable))
        return;

    const uint32_t bright = state.drawBright & DRAW_BRIGHT_WHITE;
    const int32_t param = ClampBlendParam(state.blendParam);
    const DrawKey key =
        MakeDrawKey(DrawMember::Scaled, dst->kind, src->hasPalette, src->hasAlpha, state.blendMode,
                    param, blendGraphImage != nullptr, bright != DRAW_BRIGHT_WHITE, trans != 0);
    if (key.mode == DrawMode::Skip) return;

    // Normalise: an inverted side mirrors the source along that axis.
    const bool mirrorX = rect->right < rect->left;
    const bool mirrorY = rect->bottom < rect->top;
    const int64_t left = std::min<int64_t>(rect->left, rect->right);
    const int64_t top = std::min<int64_t>(rect->top, rect->bottom);
    const int64_t right = std::max<int64_t>(rect->left, rect->right);
    const int64_t bottom = std::max<int64_t>(rect->top, rect->bottom);
    const int64_t rectW = right - left;
    const int64_t rectH = bottom - top;
    if (rectW == 0 || rectH == 0) return;
    if (!mirrorX && !mirrorY && rectW == src->width && rectH == src->height) {
        BlitImageWith(state, dst, src, static_cast<int32_t>(left), static_cast<int32_t>(top), trans,
                      blendGraphImage);
        return;
    }

    // Destination pixels per source pixel, 16.16; 0 or a step beyond 32 bits draws nothing.
    const uint64_t stepX = (static_cast<uint64_t>(rectW) << 16) / static_cast<uint64_t>(src->width);
    const uint64_t stepY =
        (static_cast<uint64_t>(rectH) << 16) / static_cast<uint64_t>(src->height);
    if (stepX == 0 || stepY == 0 || stepX > 0xFFFFFFFFull || stepY > 0xFFFFFFFFull) return;

    RECT clip;
    if (!ClipToDrawTarget(left, top, right, bottom, state.drawArea, dst, &clip)) return;

    // The palette entries in use, over a cleared remainder: indices past them read 0.
    alignas(4) uint8_t workPalette[1024];

    ScaledCall call;
    call.dst = dst->pixels + static_cast<ptrdiff_t>(clip.top) * dst->pitch +
               static_cast<ptrdiff_t>(clip.left) * DrawPixelBytes(dst);
    call.dstPitch = dst->pitch;
    call.width = clip.right - clip.left;
    call.height = clip.bottom - clip.top;
    call.x = {stepX, clip.left - left, src->width, mirrorX};
    call.y = {stepY, clip.top - top, src->height, mirrorY};
    call.src = src->pixels;
    call.srcPitch = src->pitch;
    call.graph = blendGraphImage != nullptr ? blendGraphImage->pixels : nullptr;
    call.graphPitch = blendGraphImage != nullptr ? blendGraphImage->pitch : 0;
    call.params = MakeDrawRowParams(state, src, param, bright, DrawPixelBytes(dst), workPalette);

    int32_t columns[kColumnChunk];
    call.columns = columns;
    const uintptr_t dstBegin = reinterpret_cast<uintptr_t>(dst->pixels);
    const uintptr_t srcBegin = reinterpret_cast<uintptr_t>(src->pixels);
    call.rowsIndependent =
        dstBegin + static_cast<uintptr_t>(dst->pitch) * static_cast<uintptr_t>(dst->height) <=
            srcBegin ||
        srcBegin + static_cast<uintptr_t>(src->pitch) * static_cast<uintptr_t>(src->height) <=
            dstBegin;
    call.columnsPerRow = call.width > kColumnChunk;
    call.doubling = -1;
    if (!call.columnsPerRow) {
        BuildSourceIndices(call.x, 0, call.width, columns);
        call.doubling = DoublingPhase(columns, call.width);
    }
    call.vectorDoubling = GetDrawSimdLevel() != DrawSimdLevel::Scalar;
    kScaledTable[DrawKeyIndex(key)](call);
}
