// draw_key.h: the key that names one combination of drawing settings. Every drawing call
// reduces its settings to a key once; the key selects a loop specialised for exactly that
// combination. Normalisation collapses the fields that do not change the result, so equal
// behaviour shares one loop.
#pragma once

#include <cstdint>

enum class DrawMember : uint8_t { Blit, Scaled, Triangle, Fill };
enum class DrawSource : uint8_t { Direct, Palette, Alpha, Solid };   // Solid: rectangle fills
enum class DrawMode : uint8_t { Skip, None, Alpha, Add, Sub, Mul };  // Skip draws nothing
// Parameter classes: Half is 128 in an alpha blend that may use the half-blend form; Full is
// 255 in the additive modes; every other value is Other and is read at run time.
enum class DrawParam : uint8_t { Other, Half, Full };

struct DrawKey {
    DrawMember member = DrawMember::Blit;
    uint8_t kind = 0;  // MEMIMG_KIND_RGB565 or MEMIMG_KIND_XRGB8888
    DrawSource source = DrawSource::Direct;
    DrawMode mode = DrawMode::Skip;
    DrawParam param = DrawParam::Other;
    bool graph = false;  // a blend graph weights each pixel
    bool tint = false;   // the bright colour is not white
    bool trans = false;  // colour key, or alpha 0 / 255 rules for alpha sources
    constexpr bool operator==(const DrawKey&) const = default;
};

// The settings as a drawing call sees them, reduced to a normalised key.
constexpr DrawKey NormaliseDrawKey(DrawKey k) {
    if (k.mode == DrawMode::Skip) return DrawKey{k.member, k.kind};
    if (k.member == DrawMember::Fill) {
        // A fill has one colour, tinted before the loop, and no key or blend graph.
        k.source = DrawSource::Solid;
        k.graph = k.tint = k.trans = false;
    }
    switch (k.mode) {
        case DrawMode::Alpha:
            // Only the unscaled blit has the half blend, and only without weights or tint.
            if (k.param != DrawParam::Half || k.member != DrawMember::Blit || k.graph || k.tint ||
                k.source == DrawSource::Alpha)
                k.param = DrawParam::Other;
            break;
        case DrawMode::Add:
        case DrawMode::Sub:
            if (k.param != DrawParam::Full) k.param = DrawParam::Other;
            break;
        default:
            k.param = DrawParam::Other;
            break;
    }
    return k;
}

// Builds the normalised key of a call. blendMode and blendParam are the raw settings.
constexpr DrawKey MakeDrawKey(DrawMember member, int32_t kind, int32_t hasPalette, int32_t hasAlpha,
                              int32_t blendMode, int32_t blendParam, bool graph, bool tint,
                              bool trans) {
    DrawKey k;
    k.member = member;
    k.kind = static_cast<uint8_t>(kind);
    k.source = member == DrawMember::Fill ? DrawSource::Solid
               : hasPalette               ? DrawSource::Palette
               : hasAlpha                 ? DrawSource::Alpha
                                          : DrawSource::Direct;
    k.graph = graph;
    k.tint = tint;
    k.trans = trans;
    switch (blendMode) {
        case 0:
            k.mode = DrawMode::None;
            break;
        case 1:
            k.mode = blendParam == 0     ? DrawMode::Skip
                     : blendParam == 255 ? DrawMode::None  // an opaque alpha blend is a plain draw
                                         : DrawMode::Alpha;
            k.param = blendParam == 128 ? DrawParam::Half : DrawParam::Other;
            break;
        case 2:
        case 3:
            k.mode = blendParam == 0  ? DrawMode::Skip
                     : blendMode == 2 ? DrawMode::Add
                                      : DrawMode::Sub;
            k.param = blendParam == 255 ? DrawParam::Full : DrawParam::Other;
            break;
        case 4:
            k.mode = DrawMode::Mul;
            break;
        default:
            k.mode = DrawMode::Skip;
            break;
    }
    return NormaliseDrawKey(k);
}

// Keys as dense indices, so that dispatch tables can be built at compile time.
constexpr uint32_t DRAW_KEY_COUNT = 4 * 2 * 4 * 6 * 3 * 2 * 2 * 2;
constexpr uint32_t DrawKeyIndex(DrawKey k) {
    uint32_t i = static_cast<uint32_t>(k.member);
    i = i * 2 + k.kind;
    i = i * 4 + static_cast<uint32_t>(k.source);
    i = i * 6 + static_cast<uint32_t>(k.mode);
    i = i * 3 + static_cast<uint32_t>(k.param);
    i = i * 2 + k.graph;
    i = i * 2 + k.tint;
    i = i * 2 + k.trans;
    return i;
}
constexpr DrawKey DrawKeyFromIndex(uint32_t i) {
    DrawKey k;
    k.trans = i % 2;
    i /= 2;
    k.tint = i % 2;
    i /= 2;
    k.graph = i % 2;
    i /= 2;
    k.param = static_cast<DrawParam>(i % 3);
    i /= 3;
    k.mode = static_cast<DrawMode>(i % 6);
    i /= 6;
    k.source = static_cast<DrawSource>(i % 4);
    i /= 4;
    k.kind = static_cast<uint8_t>(i % 2);
    i /= 2;
    k.member = static_cast<DrawMember>(i);
    return k;
}
