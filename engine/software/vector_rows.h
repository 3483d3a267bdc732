// vector_rows.h: the keys whose unscaled blit rows have vector forms, one line per fast path,
// and each instruction set's forms for them. The forms give exactly the bits of the scalar
// loops; FindVectorBlit (draw_row.h) picks one for a key and level.
#pragma once

#include "software/draw_key.h"
#include "software/draw_row.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) && defined(__SSE2__)
#define VASKEL_VECTOR_ROWS 1
#else
#define VASKEL_VECTOR_ROWS 0
#endif

namespace vector_rows {

constexpr DrawKey Blit(uint8_t kind, DrawSource source, DrawMode mode, DrawParam param, bool trans,
                       bool tint = false) {
    DrawKey k;
    k.member = DrawMember::Blit;
    k.kind = kind;
    k.source = source;
    k.mode = mode;
    k.param = param;
    k.trans = trans;
    k.tint = tint;
    return k;
}

// One line per fast path, in both kinds: direct and palette sources with and without the
// colour key, and alpha sources (trans = 1: alpha 0 skips, 255 is no weight); white bright
// unless the last argument says tint.
// clang-format off
inline constexpr DrawKey kKeys[] = {
    // XRGB8888
    Blit(1, DrawSource::Direct,  DrawMode::None,  DrawParam::Other, false), // copy / colour key
    Blit(1, DrawSource::Direct,  DrawMode::None,  DrawParam::Other, true),
    Blit(1, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Half,  false), // half blend
    Blit(1, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Half,  true),
    Blit(1, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Other, false), // blend by P
    Blit(1, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Other, true),
    Blit(1, DrawSource::Direct,  DrawMode::Add,   DrawParam::Full,  false), // bytes saturate
    Blit(1, DrawSource::Direct,  DrawMode::Add,   DrawParam::Full,  true),
    Blit(1, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Full,  false), // bytes saturate
    Blit(1, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Full,  true),
    Blit(1, DrawSource::Direct,  DrawMode::Add,   DrawParam::Other, false), // scaled add
    Blit(1, DrawSource::Direct,  DrawMode::Add,   DrawParam::Other, true),
    Blit(1, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Other, false), // scaled subtract
    Blit(1, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Other, true),
    Blit(1, DrawSource::Direct,  DrawMode::Mul,   DrawParam::Other, false), // multiply
    Blit(1, DrawSource::Direct,  DrawMode::Mul,   DrawParam::Other, true),
    Blit(1, DrawSource::Palette, DrawMode::None,  DrawParam::Other, false),
    Blit(1, DrawSource::Palette, DrawMode::None,  DrawParam::Other, true),
    Blit(1, DrawSource::Palette, DrawMode::Alpha, DrawParam::Half,  false),
    Blit(1, DrawSource::Palette, DrawMode::Alpha, DrawParam::Half,  true),
    Blit(1, DrawSource::Palette, DrawMode::Alpha, DrawParam::Other, false),
    Blit(1, DrawSource::Palette, DrawMode::Alpha, DrawParam::Other, true),
    Blit(1, DrawSource::Palette, DrawMode::Add,   DrawParam::Full,  false),
    Blit(1, DrawSource::Palette, DrawMode::Add,   DrawParam::Full,  true),
    Blit(1, DrawSource::Palette, DrawMode::Sub,   DrawParam::Full,  false),
    Blit(1, DrawSource::Palette, DrawMode::Sub,   DrawParam::Full,  true),
    Blit(1, DrawSource::Palette, DrawMode::Add,   DrawParam::Other, false),
    Blit(1, DrawSource::Palette, DrawMode::Add,   DrawParam::Other, true),
    Blit(1, DrawSource::Palette, DrawMode::Sub,   DrawParam::Other, false),
    Blit(1, DrawSource::Palette, DrawMode::Sub,   DrawParam::Other, true),
    Blit(1, DrawSource::Palette, DrawMode::Mul,   DrawParam::Other, false),
    Blit(1, DrawSource::Palette, DrawMode::Mul,   DrawParam::Other, true),
    Blit(1, DrawSource::Alpha,   DrawMode::None,  DrawParam::Other, false), // alpha ignored
    Blit(1, DrawSource::Alpha,   DrawMode::None,  DrawParam::Other, true),  // blend by alpha
    Blit(1, DrawSource::Alpha,   DrawMode::Alpha, DrawParam::Other, false), // blend by P x alpha
    Blit(1, DrawSource::Alpha,   DrawMode::Alpha, DrawParam::Other, true),  // blend by P x alpha
    // RGB565
    Blit(0, DrawSource::Direct,  DrawMode::None,  DrawParam::Other, false), // copy / colour key
    Blit(0, DrawSource::Direct,  DrawMode::None,  DrawParam::Other, true),
    Blit(0, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Half,  false), // half blend
    Blit(0, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Half,  true),
    Blit(0, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Other, false), // six-bit blend
    Blit(0, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Other, true),
    Blit(0, DrawSource::Direct,  DrawMode::Add,   DrawParam::Full,  false), // pairs of pixels
    Blit(0, DrawSource::Direct,  DrawMode::Add,   DrawParam::Full,  true),
    Blit(0, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Full,  false), // packed subtract
    Blit(0, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Full,  true),
    Blit(0, DrawSource::Direct,  DrawMode::Add,   DrawParam::Other, false), // scaled add
    Blit(0, DrawSource::Direct,  DrawMode::Add,   DrawParam::Other, true),
    Blit(0, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Other, false), // scaled subtract
    Blit(0, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Other, true),
    Blit(0, DrawSource::Direct,  DrawMode::Mul,   DrawParam::Other, false), // multiply
    Blit(0, DrawSource::Direct,  DrawMode::Mul,   DrawParam::Other, true),
    Blit(0, DrawSource::Palette, DrawMode::None,  DrawParam::Other, false),
    Blit(0, DrawSource::Palette, DrawMode::None,  DrawParam::Other, true),
    Blit(0, DrawSource::Palette, DrawMode::Alpha, DrawParam::Half,  false),
    Blit(0, DrawSource::Palette, DrawMode::Alpha, DrawParam::Half,  true),
    Blit(0, DrawSource::Palette, DrawMode::Alpha, DrawParam::Other, false),
    Blit(0, DrawSource::Palette, DrawMode::Alpha, DrawParam::Other, true),
    Blit(0, DrawSource::Palette, DrawMode::Add,   DrawParam::Full,  false),
    Blit(0, DrawSource::Palette, DrawMode::Add,   DrawParam::Full,  true),
    Blit(0, DrawSource::Palette, DrawMode::Sub,   DrawParam::Full,  false),
    Blit(0, DrawSource::Palette, DrawMode::Sub,   DrawParam::Full,  true),
    Blit(0, DrawSource::Palette, DrawMode::Add,   DrawParam::Other, false),
    Blit(0, DrawSource::Palette, DrawMode::Add,   DrawParam::Other, true),
    Blit(0, DrawSource::Palette, DrawMode::Sub,   DrawParam::Other, false),
    Blit(0, DrawSource::Palette, DrawMode::Sub,   DrawParam::Other, true),
    Blit(0, DrawSource::Palette, DrawMode::Mul,   DrawParam::Other, false),
    Blit(0, DrawSource::Palette, DrawMode::Mul,   DrawParam::Other, true),
    Blit(0, DrawSource::Alpha,   DrawMode::None,  DrawParam::Other, false), // alpha ignored
    Blit(0, DrawSource::Alpha,   DrawMode::None,  DrawParam::Other, true),  // blend by alpha
    Blit(0, DrawSource::Alpha,   DrawMode::Alpha, DrawParam::Other, false), // blend by P x alpha
    Blit(0, DrawSource::Alpha,   DrawMode::Alpha, DrawParam::Other, true),  // blend by P x alpha
    // Tinted sources: the source is tinted after the colour key test, then drawn as above
    // (a tinted XRGB8888 add or subtract by 255 is packed rather than byte-saturating, and a
    // tinted RGB565 blend by P is the /255 blend rather than the six-bit one). XRGB8888:
    Blit(1, DrawSource::Direct,  DrawMode::None,  DrawParam::Other, false, true), // copy, key
    Blit(1, DrawSource::Direct,  DrawMode::None,  DrawParam::Other, true,  true),
    Blit(1, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Other, false, true), // blend by P
    Blit(1, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Other, true,  true),
    Blit(1, DrawSource::Direct,  DrawMode::Add,   DrawParam::Full,  false, true), // packed add
    Blit(1, DrawSource::Direct,  DrawMode::Add,   DrawParam::Full,  true,  true),
    Blit(1, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Full,  false, true), // packed subtract
    Blit(1, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Full,  true,  true),
    Blit(1, DrawSource::Direct,  DrawMode::Add,   DrawParam::Other, false, true), // scaled add
    Blit(1, DrawSource::Direct,  DrawMode::Add,   DrawParam::Other, true,  true),
    Blit(1, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Other, false, true), // scaled subtract
    Blit(1, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Other, true,  true),
    Blit(1, DrawSource::Direct,  DrawMode::Mul,   DrawParam::Other, false, true), // multiply
    Blit(1, DrawSource::Direct,  DrawMode::Mul,   DrawParam::Other, true,  true),
    Blit(1, DrawSource::Palette, DrawMode::None,  DrawParam::Other, false, true),
    Blit(1, DrawSource::Palette, DrawMode::None,  DrawParam::Other, true,  true),
    Blit(1, DrawSource::Palette, DrawMode::Alpha, DrawParam::Other, false, true),
    Blit(1, DrawSource::Palette, DrawMode::Alpha, DrawParam::Other, true,  true),
    Blit(1, DrawSource::Palette, DrawMode::Add,   DrawParam::Full,  false, true),
    Blit(1, DrawSource::Palette, DrawMode::Add,   DrawParam::Full,  true,  true),
    Blit(1, DrawSource::Palette, DrawMode::Sub,   DrawParam::Full,  false, true),
    Blit(1, DrawSource::Palette, DrawMode::Sub,   DrawParam::Full,  true,  true),
    Blit(1, DrawSource::Palette, DrawMode::Add,   DrawParam::Other, false, true),
    Blit(1, DrawSource::Palette, DrawMode::Add,   DrawParam::Other, true,  true),
    Blit(1, DrawSource::Palette, DrawMode::Sub,   DrawParam::Other, false, true),
    Blit(1, DrawSource::Palette, DrawMode::Sub,   DrawParam::Other, true,  true),
    Blit(1, DrawSource::Palette, DrawMode::Mul,   DrawParam::Other, false, true),
    Blit(1, DrawSource::Palette, DrawMode::Mul,   DrawParam::Other, true,  true),
    // RGB565
    Blit(0, DrawSource::Direct,  DrawMode::None,  DrawParam::Other, false, true), // copy, key
    Blit(0, DrawSource::Direct,  DrawMode::None,  DrawParam::Other, true,  true),
    Blit(0, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Other, false, true), // blend by P
    Blit(0, DrawSource::Direct,  DrawMode::Alpha, DrawParam::Other, true,  true),
    Blit(0, DrawSource::Direct,  DrawMode::Add,   DrawParam::Full,  false, true), // added in pairs
    Blit(0, DrawSource::Direct,  DrawMode::Add,   DrawParam::Full,  true,  true),
    Blit(0, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Full,  false, true), // packed subtract
    Blit(0, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Full,  true,  true),
    Blit(0, DrawSource::Direct,  DrawMode::Add,   DrawParam::Other, false, true), // scaled add
    Blit(0, DrawSource::Direct,  DrawMode::Add,   DrawParam::Other, true,  true),
    Blit(0, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Other, false, true), // scaled subtract
    Blit(0, DrawSource::Direct,  DrawMode::Sub,   DrawParam::Other, true,  true),
    Blit(0, DrawSource::Direct,  DrawMode::Mul,   DrawParam::Other, false, true), // multiply
    Blit(0, DrawSource::Direct,  DrawMode::Mul,   DrawParam::Other, true,  true),
    Blit(0, DrawSource::Palette, DrawMode::None,  DrawParam::Other, false, true),
    Blit(0, DrawSource::Palette, DrawMode::None,  DrawParam::Other, true,  true),
    Blit(0, DrawSource::Palette, DrawMode::Alpha, DrawParam::Other, false, true),
    Blit(0, DrawSource::Palette, DrawMode::Alpha, DrawParam::Other, true,  true),
    Blit(0, DrawSource::Palette, DrawMode::Add,   DrawParam::Full,  false, true),
    Blit(0, DrawSource::Palette, DrawMode::Add,   DrawParam::Full,  true,  true),
    Blit(0, DrawSource::Palette, DrawMode::Sub,   DrawParam::Full,  false, true),
    Blit(0, DrawSource::Palette, DrawMode::Sub,   DrawParam::Full,  true,  true),
    Blit(0, DrawSource::Palette, DrawMode::Add,   DrawParam::Other, false, true),
    Blit(0, DrawSource::Palette, DrawMode::Add,   DrawParam::Other, true,  true),
    Blit(0, DrawSource::Palette, DrawMode::Sub,   DrawParam::Other, false, true),
    Blit(0, DrawSource::Palette, DrawMode::Sub,   DrawParam::Other, true,  true),
    Blit(0, DrawSource::Palette, DrawMode::Mul,   DrawParam::Other, false, true),
    Blit(0, DrawSource::Palette, DrawMode::Mul,   DrawParam::Other, true,  true),
};
// clang-format on

constexpr size_t kKeyCount = std::size(kKeys);

// Keys arrive normalised, so only normalised keys can ever be found.
constexpr bool AllNormalised() {
    for (const DrawKey& k : kKeys) {
        if (!(NormaliseDrawKey(k) == k)) return false;
    }
    return true;
}
static_assert(AllNormalised());

// Each instruction set's form for kKeys[i] (null: that set has none, the one below is used).
using RowSet = std::array<BlitRectFn, kKeyCount>;
#if VASKEL_VECTOR_ROWS
extern const RowSet kSse2Rows;
extern const RowSet kAvx2Rows;
#endif

}  // namespace vector_rows
