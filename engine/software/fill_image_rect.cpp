// fill_image_rect.cpp: FillImageRect on an explicit state. The colour is tinted once, then one
// loop per normalised key fills the clipped rectangle: plain fills as span stores, the blend
// modes through the per-pixel rule with the colour as the source.
#include "vaskel.h"

#include "software/blend_math.h"
#include "software/draw_checks.h"
#include "software/draw_dispatch.h"
#include "software/draw_key.h"
#include "software/draw_row.h"
#include "software/memimg.h"
#include "software/pixel_rule.h"
#include "software/software_draw.h"

#include "platform/system/span_fill.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// One clipped rectangle as the fill loops take it. AreaOf builds it from a rectangle that
// ClipToDrawTarget accepted, so width and height are at least 1 and the loops test no bounds of
// their own.
struct FillArea {
    uint8_t* dst;  // first pixel
    ptrdiff_t pitch;
    int32_t width;
    int32_t height;
    uint32_t colour;  // already tinted, in the destination's encoding
};
using FillAreaFn = void (*)(const FillArea& area, const DrawRowParams& params);

// K is a compile-time key, so the mode is chosen once per instantiation and not per pixel. Skip
// keys never get here: the dispatch table gives them a no-op.
template <DrawKey K>
struct FillRows {
    using Pixel = typename DrawTraits<K>::Pixel;

    static void Run(const FillArea& a, const DrawRowParams& p) {
        if constexpr (K.mode == DrawMode::None) {
            FillPlainRows(a);
            return;
        }
        // The blend loops take blendParam, drawBright and the tables from p. SetUpFill leaves
        // palette, thresholdTable and colourKey zero, since a fill key has neither graph nor
        // trans.
        for (int32_t y = 0; y < a.height; ++y) {
            Pixel* d = reinterpret_cast<Pixel*>(a.dst + y * a.pitch);
            for (int32_t i = 0; i < a.width; ++i) DrawPixel<K>(d + i, a.colour, 0, p);
        }
    }

    // Plain fills are stores only: rows without padding between them are one span.
    static void FillPlainRows(const FillArea& a) {
        const auto width = static_cast<size_t>(a.width);
        // The test uses the clipped width: filling all 640 columns of a 16-bit image with pitch
        // 1280 is one span, but 600 columns give 1200 bytes and go row by row.
        if (a.pitch == static_cast<ptrdiff_t>(width * sizeof(Pixel))) {
            FillSpan(a.dst, width * static_cast<size_t>(a.height), a.colour);
            return;
        }
        // The bytes from the clip's right edge to the next row's start may be pixels outside the
        // rectangle, so they must stay untouched.
        for (int32_t y = 0; y < a.height; ++y) FillSpan(a.dst + y * a.pitch, width, a.colour);
    }

    // count is in pixels, not bytes. Within this template the name hides the global FillSpan
    // struct that FillImageSpansWith takes.
    static void FillSpan(uint8_t* d, size_t count, uint32_t colour) {
        if constexpr (sizeof(Pixel) == 2) {
            FillSpan16(d, count, static_cast<uint16_t>(colour));
        } else {
            FillSpan32(d, count, colour);
        }
    }
};

// Holds DRAW_KEY_COUNT (4608) entries, none of them null, so only a key built by MakeDrawKey and
// turned into an index may select from it.
constexpr auto kFillTable = MakeDrawDispatchTable<FillAreaFn, FillRows, DrawMember::Fill>();

// The tint on each colour channel; kind 1 keeps the colour's fourth byte.
uint32_t TintFillColour(int32_t kind, uint32_t colour, uint32_t bright) {
    if (kind == MEMIMG_KIND_XRGB8888)
        return blend::Join32(blend::TintFill(blend::Split32(colour), bright), colour);
    return blend::Join16(blend::TintFill(blend::Split16(colour), bright));
}

}  // namespace

namespace {

// What a fill resolves once before touching pixels; null fn when nothing is drawn.
struct FillSetup {
    FillAreaFn fn;
    uint32_t colour;
    DrawRowParams params;
};

// dst must have passed IsDrawTarget, because its kind goes into the table index unchecked.
FillSetup SetUpFill(const SoftwareDrawState& state, const MEMIMG* dst, uint32_t colour) {
    FillSetup setup{};
    const uint32_t bright = state.drawBright & DRAW_BRIGHT_WHITE;
    // Clamping comes before the key is built, so out-of-range settings fall into the end classes:
    // with blend mode 1, 300 becomes 255 and fills plainly, while -5 becomes 0 and draws nothing.
    const int32_t param = ClampBlendParam(state.blendParam);
    const DrawKey key =
        MakeDrawKey(DrawMember::Fill, dst->kind, 0, 0, state.blendMode, param, false, false, false);
    // Leaves fn null so that callers can stop before clipping; the table's own entry for this key
    // is a no-op, not null.
    if (key.mode == DrawMode::Skip) return setup;
    if (dst->kind == MEMIMG_KIND_RGB565) colour &= 0xFFFF;
    if (bright != DRAW_BRIGHT_WHITE) colour = TintFillColour(dst->kind, colour, bright);
    setup.fn = kFillTable[DrawKeyIndex(key)];
    setup.colour = colour;
    setup.params.blendParam = param;
    setup.params.drawBright = bright;
    setup.params.tables = &GetBlendTables();
    return setup;
}

FillArea AreaOf(const MEMIMG* dst, const RECT& clip, uint32_t colour) {
    const int32_t bytes = DrawPixelBytes(dst);
    FillArea area{};
    // With 2 bytes per pixel and a pitch of 1280, a clip at left 10, top 2 starts at 2 * 1280 + 10
    // * 2 = 2580 bytes.
    area.dst = dst->pixels + static_cast<ptrdiff_t>(clip.top) * dst->pitch +
               static_cast<ptrdiff_t>(clip.left) * bytes;
    area.pitch = dst->pitch;
    area.width = clip.right - clip.left;
    area.height = clip.bottom - clip.top;
    area.colour = colour;
    return area;
}

}  // namespace

// A null rect means the whole image, still limited by the state's draw area.
void FillImageRectWith(const SoftwareDrawState& state, MEMIMG* dst, const RECT* rect,
                       uint32_t colour) {
    if (!IsDrawTarget(dst)) return;
    const FillSetup setup = SetUpFill(state, dst, colour);
    if (setup.fn == nullptr) return;

    RECT r = rect != nullptr ? *rect : RECT{0, 0, dst->width, dst->height};
    // Corners may come in either order. ClipToDrawTarget would take a reversed rectangle for an
    // empty one, so the edges are sorted first.
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    RECT clip;
    if (!ClipToDrawTarget(r.left, r.top, r.right, r.bottom, state.drawArea, dst, &clip)) return;
    setup.fn(AreaOf(dst, clip, setup.colour), setup.params);
}

// All spans share one setup. They are drawn in order and not merged, so a pixel covered by two
// spans is blended twice in the blend modes.
void FillImageSpansWith(const SoftwareDrawState& state, MEMIMG* dst, const FillSpan* spans,
                        int32_t count, uint32_t colour) {
    if (spans == nullptr || count <= 0 || !IsDrawTarget(dst)) return;
    const FillSetup setup = SetUpFill(state, dst, colour);
    if (setup.fn == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        const FillSpan& s = spans[i];
        RECT clip;
        // A span is one row high and excludes its larger x, so x0 == x1 draws nothing. The 64-bit
        // y + 1 keeps a span at INT32_MAX from overflowing.
        if (ClipToDrawTarget(std::min(s.x0, s.x1), s.y, std::max(s.x0, s.x1), int64_t{s.y} + 1,
                             state.drawArea, dst, &clip))
            setup.fn(AreaOf(dst, clip, setup.colour), setup.params);
    }
}
