// pixel_rule.h: the per-pixel rule of every drawing combination, specialised on its key. Every
// test of blend state is an `if constexpr` on the key; what remains at run time depends only on
// the pixel's own data (its colour key match, its alpha).
#pragma once

#include "software/blend_math.h"
#include "software/blend_tables.h"
#include "software/draw_key.h"
#include "software/draw_row.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <DrawKey K>
struct DrawTraits {
    static constexpr bool wide = K.kind == 1;  // XRGB8888
    using Pixel = std::conditional_t<wide, uint32_t, uint16_t>;
    static constexpr int32_t sourceBytes = K.source == DrawSource::Palette           ? 1
                                           : (K.source == DrawSource::Alpha || wide) ? 4
                                                                                     : 2;
    // The forms that exist only in the unscaled blit.
    static constexpr bool plainSource =
        K.source == DrawSource::Direct || K.source == DrawSource::Palette;
    static constexpr bool untouchedSource = plainSource && !K.graph && !K.tint;
    // Byte-saturating add and subtract on whole words.
    static constexpr bool saturating =
        wide && untouchedSource && K.param == DrawParam::Full &&
        ((K.member == DrawMember::Blit && (K.mode == DrawMode::Add || K.mode == DrawMode::Sub)) ||
         (K.member == DrawMember::Scaled && K.mode == DrawMode::Sub));
    // The kind-0 unscaled add that the blit does on pairs of pixels. A tint does not make the
    // add scaled: it changes the source before the add, which still pairs.
    static constexpr bool pairedAdd = !wide && plainSource && !K.graph &&
                                      K.member == DrawMember::Blit && K.mode == DrawMode::Add &&
                                      K.param == DrawParam::Full;
};

// Reads the raw source value at p: an index byte, a 16-bit or a 32-bit pixel.
template <DrawKey K>
inline uint32_t LoadSource(const uint8_t* p) {
    if constexpr (DrawTraits<K>::sourceBytes == 1) {
        return *p;
    } else if constexpr (DrawTraits<K>::sourceBytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

// Applies the rule of key K to the destination pixel for the raw source value (or the fill
// colour) and the blend graph byte at the same source position.
template <DrawKey K>
inline void DrawPixel(typename DrawTraits<K>::Pixel* dst, uint32_t raw, uint32_t graphByte,
                      const DrawRowParams& p) {
    using Traits = DrawTraits<K>;
    using Pixel = typename Traits::Pixel;
    constexpr bool wide = Traits::wide;
    static_assert(K.mode != DrawMode::Skip, "skipped combinations have no pixel rule");

    if constexpr (K.trans && Traits::plainSource) {
        if (raw == p.colourKey) return;
    }

    // The source word in the destination's encoding.
    uint32_t s;
    if constexpr (K.source == DrawSource::Palette) {
        s = static_cast<const Pixel*>(p.palette)[raw];
    } else if constexpr (K.source == DrawSource::Alpha && !wide) {
        s = raw & 0xFFFF;
    } else {
        s = raw;
    }

    // Alpha: a weight, no weight (exactly opaque or ignored), or a skipped pixel.
    uint32_t alpha = 255;
    bool alphaWeight = false;
    if constexpr (K.source == DrawSource::Alpha) {
        alpha = wide ? raw >> 24 : (raw >> 16) & 0xFF;
        if constexpr (K.mode == DrawMode::Mul) {
            alphaWeight = alpha != 255;
        } else if constexpr (K.trans) {
            if (alpha == 0) return;
            alphaWeight = alpha != 255;
        } else {
            alphaWeight = K.mode != DrawMode::None;
        }
    }
    const int64_t threshold = K.graph ? p.thresholdTable[graphByte] : 1;
    const int64_t weights = threshold * (alphaWeight ? alpha : 1);
    const int32_t weightCount = (K.graph ? 1 : 0) + (alphaWeight ? 1 : 0);

    const Pixel d = *dst;
    auto split = [](uint32_t v) { return wide ? blend::Split32(v) : blend::Split16(v); };
    auto join = [&](blend::Channels c) -> Pixel {
        if constexpr (wide) {
            return blend::Join32(c, d);
        } else {
            return blend::Join16(c);
        }
    };
    blend::Channels sc = split(s);
    if constexpr (K.tint) sc = blend::Tint(sc, p.drawBright);
    const blend::Channels dc = split(d);
    const int32_t P = p.blendParam;

    if constexpr (K.mode == DrawMode::None) {
        if (weightCount == 0) {
            *dst = K.tint ? join(sc) : static_cast<Pixel>(s);
            return;
        }
        *dst = join({blend::WeightedBlend(dc.r, sc.r, weights, weightCount),
                     blend::WeightedBlend(dc.g, sc.g, weights, weightCount),
                     blend::WeightedBlend(dc.b, sc.b, weights, weightCount)});
    } else if constexpr (K.mode == DrawMode::Alpha) {
        if constexpr (K.param == DrawParam::Half) {
            *dst = wide ? blend::HalfBlend32(s, d) : blend::HalfBlend16(s, d);
            return;
        }
        if constexpr (!wide) {
            if (weightCount == 0) {
                if constexpr (K.member == DrawMember::Blit && Traits::plainSource && !K.tint) {
                    const auto& b6 = p.tables->blend6[P >> 2];
                    *dst = join({b6[sc.r][dc.r], b6[sc.g][dc.g], b6[sc.b][dc.b]});
                } else {
                    const int32_t* diff = p.tables->blendDiff[P] + 255;
                    *dst = join({dc.r + diff[sc.r - dc.r], dc.g + diff[sc.g - dc.g],
                                 dc.b + diff[sc.b - dc.b]});
                }
                return;
            }
        }
        const int64_t w = weights * P;
        const int32_t n = weightCount + 1;
        *dst = join({blend::WeightedBlend(dc.r, sc.r, w, n), blend::WeightedBlend(dc.g, sc.g, w, n),
                     blend::WeightedBlend(dc.b, sc.b, w, n)});
    } else if constexpr (K.mode == DrawMode::Add || K.mode == DrawMode::Sub) {
        if constexpr (Traits::saturating) {
            *dst = K.mode == DrawMode::Add ? blend::SaturatingAddBytes(d, s)
                                           : blend::SaturatingSubBytes(d, s);
            return;
        }
        blend::Channels t;
        bool scaled;
        if (weightCount != 0) {
            const int64_t w = weights * P;
            const int32_t n = weightCount + 1;
            t = {blend::WeightedScale(sc.r, w, n), blend::WeightedScale(sc.g, w, n),
                 blend::WeightedScale(sc.b, w, n)};
            scaled = true;
        } else if constexpr (K.param == DrawParam::Full) {
            t = sc;
            scaled = false;
        } else {
            const int32_t* scale = p.tables->scale[P];
            t = {scale[sc.r], scale[sc.g], scale[sc.b]};
            scaled = true;
        }
        if constexpr (wide) {
            const uint32_t tw = blend::Join32(t, 0);
            *dst = K.mode == DrawMode::Add ? blend::PackedAdd32(d, tw, scaled)
                                           : blend::PackedSub32(d, tw);
        } else {
            const uint32_t tw = blend::Join16(t);
            if constexpr (K.mode == DrawMode::Add) {
                *dst = blend::PackedAdd16(d, tw, scaled);
            } else if constexpr (K.member == DrawMember::Fill) {
                *dst = blend::FillSub16(d, tw);
            } else {
                *dst = blend::PackedSub16(d, tw);
            }
        }
    } else if constexpr (K.mode == DrawMode::Mul) {
        constexpr int32_t rw = wide ? 8 : 5, gw = wide ? 8 : 6, bw = wide ? 8 : 5;
        *dst = join({blend::WeightedMultiply(dc.r, sc.r, weights, weightCount, rw),
                     blend::WeightedMultiply(dc.g, sc.g, weights, weightCount, gw),
                     blend::WeightedMultiply(dc.b, sc.b, weights, weightCount, bw)});
    }
}
