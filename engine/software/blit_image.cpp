// blit_image.cpp: BlitImage on an explicit state. The call checks its images, clips, reduces
// the settings to one key and runs the loop of that key: a vector row form when the level in
// use has one, else the scalar rows below, one specialisation per normalised key.
#include "vaskel.h"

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

namespace {

template <DrawKey K>
struct BlitRows {
    using Traits = DrawTraits<K>;
    using Pixel = typename Traits::Pixel;
    static constexpr int32_t kSourceBytes = Traits::sourceBytes;

    // A plain copy: every source word lands unchanged (alpha ignored; a kind-0 alpha source
    // gives its low 16 bits, which the general loop does).
    static constexpr bool kWordCopy =
        K.mode == DrawMode::None && !K.trans && !K.graph && !K.tint &&
        (K.source == DrawSource::Direct || (K.source == DrawSource::Alpha && Traits::wide));

    static void Run(const BlitRect& r, const DrawRowParams& p) {
        if constexpr (kWordCopy) {
            CopyBlitRect(r, sizeof(Pixel));
            return;
        }
        for (int32_t y = 0; y < r.height; ++y) {
            BlitRow row{r.dst + y * r.dstPitch, r.src + y * r.srcPitch, nullptr, r.width};
            if constexpr (K.graph) row.graph = r.graph + y * r.graphPitch;
            Row(row, p);
        }
    }

    static void Row(const BlitRow& row, const DrawRowParams& p) {
        if constexpr (Traits::pairedAdd) {
            PairedAddRow(row, p);
        } else {
            Pixel* d = reinterpret_cast<Pixel*>(row.dst);
            for (int32_t i = 0; i < row.count; ++i) {
                uint32_t graphByte = 0;
                if constexpr (K.graph) graphByte = row.graph[i];
                DrawPixel<K>(d + i, LoadSource<K>(row.src + i * kSourceBytes), graphByte, p);
            }
        }
    }

    // The unscaled kind-0 add takes pixels in pairs from the first drawn column: a pair whose
    // two pixels are both drawn is added as one word, anything else pixel by pixel.
    static void PairedAddRow(const BlitRow& row, const DrawRowParams& p) {
        Pixel* d = reinterpret_cast<Pixel*>(row.dst);
        if constexpr (K.tint) {
            // The tint runs over a block of source pixels in a loop of its own, which the
            // compiler vectorises; the pairs then add the tinted words. Blocks hold an even
            // count, so no pair straddles two of them.
            constexpr int32_t kBlock = 256;
            uint16_t words[kBlock];
            for (int32_t start = 0; start < row.count; start += kBlock) {
                const int32_t n = std::min(kBlock, row.count - start);
                const uint8_t* src = row.src + start * kSourceBytes;
                for (int32_t i = 0; i < n; ++i)
                    words[i] =
                        static_cast<uint16_t>(SourceWord(LoadSource<K>(src + i * kSourceBytes), p));
                AddPairs(d + start, src, n, p, [&](int32_t i) -> uint32_t { return words[i]; });
            }
        } else {
            AddPairs(d, row.src, row.count, p, [&](int32_t i) {
                return SourceWord(LoadSource<K>(row.src + i * kSourceBytes), p);
            });
        }
    }

    // count pixels from d and src in pairs; word(i) is the source word to add at pixel i.
    template <class Word>
    static void AddPairs(Pixel* d, const uint8_t* src, int32_t count, const DrawRowParams& p,
                         Word word) {
        int32_t i = 0;
        for (; i + 1 < count; i += 2) {
            if constexpr (K.trans) {
                const uint32_t raw0 = LoadSource<K>(src + i * kSourceBytes);
                const uint32_t raw1 = LoadSource<K>(src + (i + 1) * kSourceBytes);
                if (raw0 == p.colourKey || raw1 == p.colourKey) {
                    DrawPixel<K>(d + i, raw0, 0, p);
                    DrawPixel<K>(d + i + 1, raw1, 0, p);
                    continue;
                }
            }
            const uint32_t pair = blend::PackedAdd16Pair(
                static_cast<uint32_t>(d[i]) | static_cast<uint32_t>(d[i + 1]) << 16,
                word(i) | word(i + 1) << 16);
            d[i] = static_cast<Pixel>(pair);
            d[i + 1] = static_cast<Pixel>(pair >> 16);
        }
        if (i < count) DrawPixel<K>(d + i, LoadSource<K>(src + i * kSourceBytes), 0, p);
    }

    // The pixel to add: the palette entry or the pixel itself, tinted first.
    static uint32_t SourceWord(uint32_t raw, const DrawRowParams& p) {
        uint32_t s = raw;
        if constexpr (K.source == DrawSource::Palette)
            s = static_cast<const Pixel*>(p.palette)[raw];
        if constexpr (K.tint) s = blend::Tint16(s, p.drawBright);
        return s;
    }
};

// Every key index has its entry: the loop of its normalised key, or a no-op.
constexpr auto kBlitTable = MakeDrawDispatchTable<BlitRectFn, BlitRows, DrawMember::Blit>();

}  // namespace

void BlitImageWith(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src, int32_t x,
                   int32_t y, int32_t trans, const MEMIMG* blendGraphImage) {
    if (!IsDrawTarget(dst) || !IsDrawableImage(src) || src->kind != dst->kind) return;
    if (blendGraphImage != nullptr && !IsBlendGraphFor(blendGraphImage, src, state.thresholdTable))
        return;

    const uint32_t bright = state.drawBright & DRAW_BRIGHT_WHITE;
    const int32_t param = ClampBlendParam(state.blendParam);
    const DrawKey key =
        MakeDrawKey(DrawMember::Blit, dst->kind, src->hasPalette, src->hasAlpha, state.blendMode,
                    param, blendGraphImage != nullptr, bright != DRAW_BRIGHT_WHITE, trans != 0);
    if (key.mode == DrawMode::Skip) return;

    RECT clip;
    if (!ClipToDrawTarget(x, y, static_cast<int64_t>(x) + src->width,
                          static_cast<int64_t>(y) + src->height, state.drawArea, dst, &clip))
        return;
    const int32_t srcX = clip.left - x;
    const int32_t srcY = clip.top - y;
    const int32_t dstBytes = DrawPixelBytes(dst);
    const int32_t srcBytes = DrawPixelBytes(src);

    BlitRect rect{};
    rect.dst = dst->pixels + static_cast<ptrdiff_t>(clip.top) * dst->pitch +
               static_cast<ptrdiff_t>(clip.left) * dstBytes;
    rect.dstPitch = dst->pitch;
    rect.src = src->pixels + static_cast<ptrdiff_t>(srcY) * src->pitch +
               static_cast<ptrdiff_t>(srcX) * srcBytes;
    rect.srcPitch = src->pitch;
    if (blendGraphImage != nullptr) {
        rect.graph =
            blendGraphImage->pixels + static_cast<ptrdiff_t>(srcY) * blendGraphImage->pitch + srcX;
        rect.graphPitch = blendGraphImage->pitch;
    }
    rect.width = clip.right - clip.left;
    rect.height = clip.bottom - clip.top;

    alignas(4) uint8_t workPalette[1024];
    const DrawRowParams params =
        MakeDrawRowParams(state, src, param, bright, dstBytes, workPalette);

    if (BlitRectFn vector = FindVectorBlit(GetDrawSimdLevel(), key)) {
        vector(rect, params);
        return;
    }
    kBlitTable[DrawKeyIndex(key)](rect, params);
}
