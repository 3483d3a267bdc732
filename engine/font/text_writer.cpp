// text_writer.cpp: the per-value decisions of each font type and the specialised loops.
#include "font/text_writer.h"

#include "font/font_record.h"

#include <array>
#include <cstring>

namespace {

// Turns cached glyph cells into target pixels through a lookup table, so the inner loops know
// nothing of font types or colours. BuildTextPixelTable asks Decide what each possible cell value
// means and stores the result both encoded for the target and as A-8-8-8. ChooseGlyphWriter then
// picks one of the WriteGlyph loops compiled for each pixel size and set of flags. The table and
// the loop must be made for the same target and font type, because the loop looks values up
// without checking.
struct Decision {
    bool empty;
    int32_t r, g, b, a;  // a 255 = opaque
    int32_t edgeIndex;   // palette targets: 1 = edge index, 0 = colour index
};

Decision Decide(int32_t fontType, int32_t v, const TextColours& c) {
    const Decision none{true, 0, 0, 0, 0, 0};
    const Decision colour{false, c.r, c.g, c.b, 255, 0};
    const Decision edge{false, c.er, c.eg, c.eb, 255, 1};
    switch (fontType) {
        case FONT_TYPE_NORMAL:
            return v != 0 ? colour : none;
        case FONT_TYPE_EDGE:
            return v == 1 ? colour : v == 2 ? edge : none;
        case FONT_TYPE_ANTIALIASING: {
            // Alpha rises in steps of 16: level 8 gives 128 and level 15 gives 240.
            const int32_t level = v & 15;
            if (level == 0) return none;
            Decision d = colour;
            d.a = level * 16;
            return d;
        }
        default: {
            const int32_t g = v & 15;
            const int32_t e = v >> 4;
            // Full ink hides its edge and is opaque; the formula below would give it only 240.
            if (g == 15) return colour;
            if (g > 0) {
                // Lays ink over edge: a is the joint coverage and f the ink's share of it in
                // 256ths. For g 8 and e 15, a = 7 * 15 + 128 = 233 and f = 32768 / 233 = 140, a
                // little over half way from edge to text colour. With e 0, f is 256, the pure text
                // colour. Since g is above 0, a is at least 16 and the division is defined.
                const int32_t a = (15 - g) * e + 16 * g;
                const int32_t f = g * 4096 / a;
                Decision d{false,
                           c.er + (c.r - c.er) * f / 256,
                           c.eg + (c.g - c.eg) * f / 256,
                           c.eb + (c.b - c.eb) * f / 256,
                           a,
                           g >= 8 ? 0 : 1};
                return d;
            }
            // Only edge reaches this pixel, so it takes the edge colour at the strength of the
            // high nibble.
            if (e > 0) {
                Decision d = edge;
                d.a = e * 16;
                return d;
            }
            return none;
        }
    }
}

uint32_t Encode(int32_t target, const Decision& d, const TextColours& c) {
    const uint32_t r = static_cast<uint32_t>(d.r), g = static_cast<uint32_t>(d.g),
                   b = static_cast<uint32_t>(d.b), a = static_cast<uint32_t>(d.a);
    const uint32_t rgb565 = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    switch (target) {
        case TEXT_TARGET_8:
            // A palette has no levels: the stronger half of a level counts as ink.
            if (d.a < 128) return 0;
            return d.edgeIndex != 0 ? c.edgeIndex8 : c.index8;
        case TEXT_TARGET_16:
            // Alpha is dropped here; loops that blend take it from the argb column instead. Red
            // 255, green 128, blue 0 becomes 0xFC00.
            return rgb565;
        // Alpha sits above the 16 colour bits, which is why TextTargetPixelBytes gives this target
        // 4 bytes.
        case TEXT_TARGET_16A:
            return rgb565 | a << 16;
        case TEXT_TARGET_32:
            return r << 16 | g << 8 | b;
        default:
            return a << 24 | r << 16 | g << 8 | b;
    }
}

template <int Bytes>
inline void Store(uint8_t* p, uint32_t v) {
    if constexpr (Bytes == 1) {
        *p = static_cast<uint8_t>(v);
    } else if constexpr (Bytes == 2) {
        const uint16_t w = static_cast<uint16_t>(v);
        // memcpy lets p have any alignment.
        std::memcpy(p, &w, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// Mixes an A-8-8-8 value into a pixel without alpha.
template <int Bytes>
inline void Mix(uint8_t* p, uint32_t argb) {
    // Each channel moves by a / 256 of its distance to the new colour: from 0 towards 255 at alpha
    // 128 it reaches 127. The values are signed because the target may be the brighter one.
    const uint32_t a = argb >> 24;
    const int32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    if constexpr (Bytes == 2) {
        uint16_t w;
        std::memcpy(&w, p, 2);
        int32_t dr = (w >> 11) & 31, dg = (w >> 5) & 63, db = w & 31;
        // Repeating the top bits stretches a channel to the full range, so 31 becomes 255, where a
        // plain shift would stop at 248.
        dr = dr << 3 | dr >> 2;
        dg = dg << 2 | dg >> 4;
        db = db << 3 | db >> 2;
        dr += (r - dr) * static_cast<int32_t>(a) / 256;
        dg += (g - dg) * static_cast<int32_t>(a) / 256;
        db += (b - db) * static_cast<int32_t>(a) / 256;
        w = static_cast<uint16_t>((dr >> 3) << 11 | (dg >> 2) << 5 | db >> 3);
        std::memcpy(p, &w, 2);
    } else if constexpr (Bytes == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        int32_t dr = (v >> 16) & 0xFF, dg = (v >> 8) & 0xFF, db = v & 0xFF;
        dr += (r - dr) * static_cast<int32_t>(a) / 256;
        dg += (g - dg) * static_cast<int32_t>(a) / 256;
        db += (b - db) * static_cast<int32_t>(a) / 256;
        // The top byte of the target pixel is kept as it was.
        v = (v & 0xFF000000u) | static_cast<uint32_t>(dr << 16 | dg << 8 | db);
        std::memcpy(p, &v, 4);
    }
}

template <int Bytes, bool OneBit, bool Blend, bool Keep, bool Vertical>
void WriteGlyph(const GlyphCopy& c) {
    // In the turned form, source x runs down the target and each source row lies one pixel further
    // left, so dst must start at the top right pixel. With pitch 640 and 4 bytes per pixel the
    // steps are 640 and -4. Nothing is clipped here; width and height count along the source and
    // must already fit.
    const ptrdiff_t colStep = Vertical ? c.dstPitch : Bytes;
    const ptrdiff_t rowStep = Vertical ? -static_cast<ptrdiff_t>(Bytes) : c.dstPitch;
    const TextPixelTable& t = *c.table;
    for (int32_t j = 0; j < c.height; ++j) {
        const uint8_t* src = c.cache + static_cast<ptrdiff_t>(c.srcY + j) * c.cachePitch;
        uint8_t* dst = c.dst + j * rowStep;
        for (int32_t i = 0; i < c.width; ++i, dst += colStep) {
            const int32_t x = c.srcX + i;
            uint32_t v;
            if constexpr (OneBit) {
                // For x = 10 this shifts byte 1 right by 5.
                v = (src[x >> 3] >> (7 - (x & 7))) & 1;
            } else {
                v = src[x];
            }
            if constexpr (Keep) {
                // The loop header still moves dst on, so a skipped pixel keeps its place in the
                // row.
                if (t.empty[v] != 0) continue;
            }
            if constexpr (Blend) {
                // Reached only without Keep: empty pixels are cleared to 0, while inked ones mix
                // with what the target held before.
                if (t.empty[v] != 0) {
                    Store<Bytes>(dst, 0);
                } else {
                    Mix<Bytes>(dst, t.argb[v]);
                }
            } else {
                Store<Bytes>(dst, t.pixel[v]);
            }
        }
    }
}

// The order must match the form number in ChooseGlyphWriter.
constexpr int kByteForms[] = {1, 2, 4};

// Mix has no branch for one byte and would leave the target untouched, so palette entries use the
// storing loop even when blending is asked for.
template <int B, bool O, bool Bl, bool K, bool V>
constexpr GlyphWriter Entry() {
    if constexpr (Bl && B == 1) {
        return &WriteGlyph<B, O, false, K, V>;  // palettes never blend
    } else {
        return &WriteGlyph<B, O, Bl, K, V>;
    }
}

// [bytes form][oneBit][blend][keep][vertical], every combination made at compile time.
template <size_t... I>
constexpr std::array<GlyphWriter, sizeof...(I)> BuildTable(std::index_sequence<I...>) {
    // The bits of the index are the template arguments: 26 is form 1 (2 bytes), one-bit cells, no
    // blending, keep, not turned.
    return {Entry<kByteForms[I >> 4], ((I >> 3) & 1) != 0, ((I >> 2) & 1) != 0, ((I >> 1) & 1) != 0,
                  (I & 1) != 0>()...};
}

// Three pixel sizes times 16 flag combinations make 48.
constexpr auto kWriters = BuildTable(std::make_index_sequence<48>());

}  // namespace

int32_t TextTargetPixelBytes(int32_t target) {
    switch (target) {
        case TEXT_TARGET_8:
            return 1;
        case TEXT_TARGET_16:
            return 2;
        default:
            return 4;
    }
}

void BuildTextPixelTable(int32_t target, int32_t fontType, const TextColours& c,
                         TextPixelTable* out) {
    // Only the values a type's cells can hold are worked out; the rest stay empty.
    const int32_t values = fontType == FONT_TYPE_NORMAL         ? 2
                           : fontType == FONT_TYPE_EDGE         ? 3
                           : fontType == FONT_TYPE_ANTIALIASING ? 16
                                                                : 256;
    // Starts with every value empty, so a value outside the type's range draws nothing.
    std::memset(out->empty, 1, sizeof(out->empty));
    std::memset(out->pixel, 0, sizeof(out->pixel));
    std::memset(out->argb, 0, sizeof(out->argb));
    for (int32_t v = 0; v < values; ++v) {
        const Decision d = Decide(fontType, v, c);
        out->empty[v] = d.empty ? 1 : 0;
        // On a palette a weak level counts as empty, so with keep it leaves the target alone
        // instead of writing index 0. Antialiased level 7 has alpha 112 and is dropped; level 8
        // has 128 and stays.
        if (target == TEXT_TARGET_8 && !d.empty && d.a < 128) out->empty[v] = 1;
        out->pixel[v] = d.empty ? 0 : Encode(target, d, c);
        out->argb[v] = d.empty ? 0
                               : static_cast<uint32_t>(d.a) << 24 |
                                     static_cast<uint32_t>(d.r << 16 | d.g << 8 | d.b);
    }
}

GlyphWriter ChooseGlyphWriter(int32_t target, int32_t oneBit, int32_t blend, int32_t keep,
                              int32_t vertical) {
    const int32_t bytes = TextTargetPixelBytes(target);
    const size_t form = bytes == 1 ? 0 : bytes == 2 ? 1 : 2;
    // Must pack the bits just as BuildTable unpacks them. Any nonzero flag counts as 1, so the
    // highest index is 2 * 16 + 15 = 47, the last entry.
    const size_t index = form << 4 | static_cast<size_t>(oneBit != 0) << 3 |
                         static_cast<size_t>(blend != 0) << 2 |
                         static_cast<size_t>(keep != 0) << 1 | static_cast<size_t>(vertical != 0);
    return kWriters[index];
}
