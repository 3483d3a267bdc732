// draw_reference.cpp: the drawing family written the slow way. Each call checks its settings,
// then visits every destination pixel and applies the rule of its combination with plain runtime
// ifs: split the channels, apply the rule, join. The rounding and packed formulas come from
// blend_math.h, evaluated by formula (never through the lookup tables).
#include "draw_reference.h"

#include "software/blend_math.h"

#include <algorithm>
#include <cstring>

namespace {

// The member matters after clipping too: the alpha, add and subtract rules choose different
// formulas for an unscaled blit, a scaled one and a triangle. Fills have their own function and
// need no entry.
enum class Member { Blit, Scaled, Triangle };
enum class Source { Direct, Palette, Alpha };

// Everything a call settles before its first pixel.
struct Call {
    // Filled by PrepareCall. The image and table pointers are borrowed from the caller and must
    // stay valid for the whole call.
    Member member;
    int32_t kind;
    Source source;
    int32_t mode;   // BLEND_NONE..BLEND_MUL; an opaque alpha blend has become BLEND_NONE
    int32_t param;  // P
    // False under white, in which case the tint formula is skipped altogether and not applied with
    // full channels.
    bool tint;
    uint32_t bright;
    // Turns on the colour key for direct and palette sources; for alpha sources it changes how
    // alpha is used instead.
    bool trans;
    const MEMIMG* src;
    const MEMIMG* graph;  // null without a blend graph
    // May be null when graph is null; PrepareCall insists on it otherwise.
    const uint8_t* thresholdTable;
    uint32_t workPalette[256];  // entries past paletteUsed stay 0
};

// The clip rectangle of a call: the draw area inside the destination, as 64-bit edges.
struct Clip {
    // Right and bottom are exclusive. When the draw area misses the destination the edges can
    // cross, and the loops over them then run zero times.
    int64_t left, top, right, bottom;
};

Clip DrawClip(const SoftwareDrawState& state, const MEMIMG* dst) {
    return {std::max<int64_t>(state.drawArea.left, 0), std::max<int64_t>(state.drawArea.top, 0),
            std::min<int64_t>(state.drawArea.right, dst->width),
            std::min<int64_t>(state.drawArea.bottom, dst->height)};
}

// Reads 1, 2 or otherwise 4 bytes in the processor's byte order. memcpy is used so that the
// address need not be aligned.
uint32_t Load(const uint8_t* p, int32_t bytes) {
    if (bytes == 1) return p[0];
    if (bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Destinations have 2 or 4 byte pixels only, so there is no one-byte form. For 2 bytes the upper
// half of the value is dropped.
void Store(uint8_t* p, int32_t bytes, uint32_t value) {
    if (bytes == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    } else {
        std::memcpy(p, &value, 4);
    }
}

// The palette test must come first, since a palette image stores one index byte whatever its kind.
// An RGB565 image with alpha takes 4 bytes: colour in the low 16 bits and alpha in the next 8.
int32_t PixelBytes(const MEMIMG* img) {
    if (img->hasPalette) return 1;
    if (img->kind == MEMIMG_KIND_RGB565) return img->hasAlpha ? 4 : 2;
    if (img->kind == MEMIMG_KIND_XRGB8888) return 4;
    return img->kind == MEMIMG_KIND_MASK8 ? 1 : 2;
}

// The mode actually drawn, or -1 when the settings draw nothing.
int32_t EffectiveMode(int32_t mode, int32_t param) {
    if (mode < BLEND_NONE || mode > BLEND_MUL) return -1;
    // Only the three modes that use the parameter are stopped by 0. A plain copy and a multiply
    // ignore it and still draw.
    if ((mode == BLEND_ALPHA || mode == BLEND_ADD || mode == BLEND_SUB) && param == 0) return -1;
    if (mode == BLEND_ALPHA && param == 255) return BLEND_NONE;
    return mode;
}

// Destinations are limited to the two colour kinds without palette or alpha, which lets the later
// code derive the pixel size from the kind alone.
bool DestinationDrawable(const MEMIMG* dst) {
    return dst != nullptr && dst->pixels != nullptr &&
           (dst->kind == MEMIMG_KIND_RGB565 || dst->kind == MEMIMG_KIND_XRGB8888) &&
           !dst->hasPalette && !dst->hasAlpha;
}

// Checks the arguments and collects the settings for the image members. False means that the call
// draws nothing, and the structure may then be only partly filled and must not be used.
bool PrepareCall(const SoftwareDrawState& state, const MEMIMG* dst, const MEMIMG* src,
                 int32_t trans, const MEMIMG* graph, Member member, Call* c) {
    if (!DestinationDrawable(dst) || src == nullptr || src->pixels == nullptr) return false;
    if (src->kind != dst->kind || src->width <= 0 || src->height <= 0) return false;
    // The graph is read at source coordinates, so it has to be at least as large as the source.
    // Its bytes are only indices into the threshold table, which makes the table mandatory too.
    if (graph != nullptr) {
        if (graph->kind != MEMIMG_KIND_MASK8 || graph->pixels == nullptr ||
            graph->width < src->width || graph->height < src->height ||
            state.thresholdTable == nullptr)
            return false;
    }
    c->mode = EffectiveMode(state.blendMode, state.blendParam);
    if (c->mode < 0) return false;
    c->member = member;
    c->kind = dst->kind;
    // A palette takes precedence over the alpha flag, in agreement with PixelBytes.
    c->source = src->hasPalette ? Source::Palette : src->hasAlpha ? Source::Alpha : Source::Direct;
    c->param = state.blendParam;
    c->bright = state.drawBright & 0xFFFFFF;
    c->tint = c->bright != DRAW_BRIGHT_WHITE;
    c->trans = trans != 0;
    c->src = src;
    c->graph = graph;
    c->thresholdTable = state.thresholdTable;
    // The caller's structure is uninitialised. Pixels may hold any index from 0 to 255, so entries
    // beyond the used count need a defined value.
    for (uint32_t& e : c->workPalette) e = 0;
    if (c->source == Source::Palette) {
        // A count of -5 becomes 0 and 300 becomes 256, which keeps the copy inside the 256
        // entries.
        const int32_t used = std::clamp(src->paletteUsed, 0, 256);
        const int32_t entryBytes = c->kind == MEMIMG_KIND_RGB565 ? 2 : 4;
        for (int32_t i = 0; i < used; ++i)
            c->workPalette[i] = Load(src->palette + i * entryBytes, entryBytes);
    }
    return true;
}

// One source pixel: its word (palette entry, 16- or 32-bit value) and alpha. False when the
// colour key hides it.
struct SourcePixel {
    uint32_t word;
    int32_t alpha;
    // An index into the threshold table, not a weight itself. It is 0 and unused without a graph.
    int32_t graphByte;
};

// Does no bounds check: callers must pass coordinates inside the source. When it returns false the
// word is not set, so the pixel must not be drawn.
bool ReadSource(const Call& c, int64_t sx, int64_t sy, SourcePixel* out) {
    const int32_t bytes = PixelBytes(c.src);
    const uint32_t raw = Load(c.src->pixels + sy * c.src->pitch + sx * bytes, bytes);
    out->alpha = 255;
    if (c.source == Source::Palette) {
        // The key is compared with the palette index, not with the colour behind it; two indices
        // of equal colour are told apart.
        if (c.trans && raw == c.src->colourKey) return false;
        out->word = c.workPalette[raw];
    } else if (c.source == Source::Direct) {
        // The whole raw value is compared, so for XRGB8888 the fourth byte has to match as well.
        if (c.trans && raw == c.src->colourKey) return false;
        out->word = raw;
    } else if (c.kind == MEMIMG_KIND_RGB565) {
        // Alpha sources have no colour key test. Their hiding rule depends on the mode and is left
        // to DrawPixel.
        out->word = raw & 0xFFFF;
        out->alpha = static_cast<int32_t>((raw >> 16) & 0xFF);
    } else {
        out->word = raw;
        out->alpha = static_cast<int32_t>(raw >> 24);
    }
    out->graphByte = c.graph != nullptr ? c.graph->pixels[sy * c.graph->pitch + sx] : 0;
    return true;
}

// An array form of the channels, so that the rules can loop over them; channel 1 is green.
struct Ch {
    int32_t v[3];  // red, green, blue
};

Ch Split(int32_t kind, uint32_t p) {
    const blend::Channels c = kind == MEMIMG_KIND_RGB565 ? blend::Split16(p) : blend::Split32(p);
    return {{c.r, c.g, c.b}};
}

blend::Channels ToChannels(const Ch& c) { return {c.v[0], c.v[1], c.v[2]}; }

// Colour bytes of c; kind 1 keeps the fourth byte of `keep`.
uint32_t Join(int32_t kind, const Ch& c, uint32_t keep) {
    return kind == MEMIMG_KIND_RGB565 ? blend::Join16(ToChannels(c))
                                      : blend::Join32(ToChannels(c), keep);
}

// Bright: each source channel scaled by its bright channel, before anything else.
Ch Tinted(const Call& c, const Ch& s) {
    if (!c.tint) return s;
    const blend::Channels t = blend::Tint(ToChannels(s), c.bright);
    return {{t.r, t.g, t.b}};
}

// Bits per channel, needed by the multiply rule: 5, 6 and 5 for RGB565, otherwise 8.
int32_t ChannelWidth(int32_t kind, int32_t channel) {
    if (kind == MEMIMG_KIND_XRGB8888) return 8;
    return channel == 1 ? 6 : 5;
}

// A source word after the bright tint (unchanged under white).
uint32_t TintedWord(const Call& c, uint32_t word) {
    if (!c.tint) return word;
    return Join(c.kind, Tinted(c, Split(c.kind, word)), 0);
}

// The per-pixel rules of the image members.
void DrawPixel(const Call& c, uint8_t* dp, const SourcePixel& sp) {
    const bool k1 = c.kind == MEMIMG_KIND_XRGB8888;
    const int32_t bytes = k1 ? 4 : 2;
    const uint32_t d = Load(dp, bytes);
    const Ch dc = Split(c.kind, d);
    // s is tinted, while sp.word stays as read. The branches that work on the raw word are
    // therefore limited to calls without a tint.
    const Ch s = Tinted(c, Split(c.kind, sp.word));
    const int32_t a = sp.alpha;
    const int32_t P = c.param;

    // Optional weights: the blend graph's T and the source alpha.
    bool alphaWeight = false;
    // Decides whether source alpha takes part as a weight. With trans, a pixel of alpha 0 is
    // skipped except under multiply, and alpha 255 adds no weight. Without trans, a plain copy
    // ignores alpha, while alpha, add and subtract count it even at 255, which selects the
    // weighted formula and its rounding.
    if (c.source == Source::Alpha) {
        if (c.trans) {
            if (a == 0 && c.mode != BLEND_MUL) return;
            alphaWeight = a != 255;
        } else if (c.mode == BLEND_NONE) {
            alphaWeight = false;
        } else if (c.mode == BLEND_MUL) {
            alphaWeight = a != 255;
        } else {
            alphaWeight = true;
        }
    }
    // optional counts the extra weights and optionalProduct multiplies them, so a formula can
    // divide once at the end. With T = 200 and a = 50 that gives a product of 10000 from 2
    // weights; without weights it is 1 and 0.
    int32_t optional = 0;
    int64_t optionalProduct = 1;
    if (c.graph != nullptr) {
        optional += 1;
        optionalProduct *= c.thresholdTable[sp.graphByte];
    }
    if (alphaWeight) {
        optional += 1;
        optionalProduct *= a;
    }

    Ch r{};
    if (c.mode == BLEND_NONE) {
        if (optional == 0) {
            // An untinted copy stores the whole source word, its fourth byte included. A tinted
            // copy goes through Join and keeps the destination's fourth byte.
            if (k1 && !c.tint) {
                Store(dp, 4, sp.word);
            } else {
                Store(dp, bytes, Join(c.kind, s, d));
            }
            return;
        }
        for (int32_t i = 0; i < 3; ++i)
            r.v[i] = blend::WeightedBlend(dc.v[i], s.v[i], optionalProduct, optional);
        Store(dp, bytes, Join(c.kind, r, d));
        return;
    }

    if (c.mode == BLEND_ALPHA) {
        // This special case applies only to an unscaled blit at exactly 128 without graph, tint or
        // alpha source. It works on the packed words, so its rounding belongs to the half blend
        // formula and not to the general one.
        const bool halfBlend = c.member == Member::Blit && P == 128 && c.graph == nullptr &&
                               !c.tint && c.source != Source::Alpha;
        if (halfBlend) {
            Store(dp, bytes, k1 ? blend::HalfBlend32(sp.word, d) : blend::HalfBlend16(sp.word, d));
            return;
        }
        for (int32_t i = 0; i < 3; ++i) {
            // The parameter counts as one more weight. With P = 100 and the product 10000 from
            // above, the blend gets 1000000 and a count of 3.
            if (k1 || optional > 0) {
                r.v[i] = blend::WeightedBlend(dc.v[i], s.v[i], P * optionalProduct, 1 + optional);
            } else if (c.member == Member::Blit && c.source != Source::Alpha && !c.tint) {
                // The plain RGB565 blit uses only the upper 6 bits of the parameter, so P = 100
                // and P = 103 both give 25 and draw the same result.
                r.v[i] = blend::Blend6(P >> 2, s.v[i], dc.v[i]);
            } else {
                // Reached by RGB565 pixels without extra weights when the call is scaled, a
                // triangle or tinted, and also by an opaque alpha source pixel drawn with trans.
                r.v[i] = dc.v[i] + blend::BlendDiff(P, s.v[i] - dc.v[i]);
            }
        }
        Store(dp, bytes, Join(c.kind, r, d));
        return;
    }

    if (c.mode == BLEND_ADD || c.mode == BLEND_SUB) {
        const bool add = c.mode == BLEND_ADD;
        Ch t{};
        // Scales the source first and adds or subtracts afterwards. As in the alpha blend, the
        // extra weights switch to a formula with a single final division.
        for (int32_t i = 0; i < 3; ++i) {
            t.v[i] = optional == 0
                         ? blend::Scale(P, s.v[i])
                         : blend::WeightedScale(s.v[i], P * optionalProduct, 1 + optional);
        }
        // Tells the packed add whether the source was scaled down. Only P = 255 without extra
        // weights counts as unscaled.
        const bool scaled = P < 255 || optional > 0;
        if (k1) {
            const bool plainFull =
                P == 255 && c.graph == nullptr && !c.tint && c.source != Source::Alpha;
            // Full-strength XRGB8888 pixels take the byte saturating formulas in an unscaled blit,
            // and in a scaled one only for subtract. Triangles and scaled adds stay with the
            // packed formulas even at full strength.
            const bool saturating =
                plainFull && (c.member == Member::Blit || (c.member == Member::Scaled && !add));
            if (saturating) {
                // Uses the raw source word, fourth byte included, where the packed path below
                // builds its word with a zero there.
                Store(dp, 4,
                      add ? blend::SaturatingAddBytes(d, sp.word)
                          : blend::SaturatingSubBytes(d, sp.word));
                return;
            }
            const uint32_t tw = Join(c.kind, t, 0);
            Store(dp, 4, add ? blend::PackedAdd32(d, tw, scaled) : blend::PackedSub32(d, tw));
            return;
        }
        const uint32_t tw = Join(c.kind, t, 0);
        Store(dp, 2, add ? blend::PackedAdd16(d, tw, scaled) : blend::PackedSub16(d, tw));
        return;
    }

    // BLEND_MUL
    for (int32_t i = 0; i < 3; ++i)
        r.v[i] = blend::WeightedMultiply(dc.v[i], s.v[i], optionalProduct, optional,
                                         ChannelWidth(c.kind, i));
    // The blend parameter has no part in multiply; only the graph and alpha weights do.
    Store(dp, bytes, Join(c.kind, r, d));
}

// Computes an address without any check, so callers must have clipped x and y to the destination.
uint8_t* DestPixel(MEMIMG* dst, int64_t x, int64_t y) {
    return dst->pixels + y * dst->pitch + x * (dst->kind == MEMIMG_KIND_RGB565 ? 2 : 4);
}

}  // namespace

// Clips the source rectangle against the draw area, then walks it row by row. Apart from paired
// RGB565 adds, each visible pixel is drawn independently by DrawPixel.
void ReferenceBlitImage(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src, int32_t x,
                        int32_t y, int32_t trans, const MEMIMG* blendGraphImage) {
    Call c;
    if (!PrepareCall(state, dst, src, trans, blendGraphImage, Member::Blit, &c)) return;
    const Clip clip = DrawClip(state, dst);
    // The edges are 64-bit so that x + width cannot overflow, for example with x = INT_MAX - 1.
    const int64_t left = std::max<int64_t>(x, clip.left);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + src->width, clip.right);
    const int64_t top = std::max<int64_t>(y, clip.top);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + src->height, clip.bottom);
    // RGB565 unscaled add takes the pixels in pairs from the start of each clipped row. The
    // unscaled form is P = 255 without alpha source or blend graph; a tint is applied to each
    // source pixel before the add.
    const bool pairs = c.kind == MEMIMG_KIND_RGB565 && c.mode == BLEND_ADD && c.param == 255 &&
                       c.graph == nullptr && c.source != Source::Alpha;
    for (int64_t py = top; py < bottom; ++py) {
        const int64_t sy = py - y;
        if (!pairs) {
            for (int64_t px = left; px < right; ++px) {
                SourcePixel sp;
                if (ReadSource(c, px - x, sy, &sp)) DrawPixel(c, DestPixel(dst, px, py), sp);
            }
            continue;
        }
        // Pairs start at the clipped left edge, so clipping by one pixel changes which pixels are
        // partners: with left = 3 they are 3 and 4, 5 and 6, and so on.
        for (int64_t px = left; px < right; px += 2) {
            SourcePixel first, second;
            const bool drawFirst = ReadSource(c, px - x, sy, &first);
            // The test against right comes first, so a row of odd width never reads a partner for
            // its last pixel. second is then unset and must not be used.
            const bool drawSecond = px + 1 < right && ReadSource(c, px + 1 - x, sy, &second);
            if (drawFirst && drawSecond) {
                uint8_t* p0 = DestPixel(dst, px, py);
                uint8_t* p1 = DestPixel(dst, px + 1, py);
                // The left pixel goes into the low half of the word, for destination and source
                // alike, and the result is taken apart the same way.
                const uint32_t dd = Load(p0, 2) | (Load(p1, 2) << 16);
                const uint32_t tt = TintedWord(c, first.word) | (TintedWord(c, second.word) << 16);
                const uint32_t result = blend::PackedAdd16Pair(dd, tt);
                Store(p0, 2, result & 0xFFFF);
                Store(p1, 2, result >> 16);
                continue;
            }
            // When the colour key hides one pixel of a pair, or the row ends, the other falls back
            // to the single pixel rule.
            if (drawFirst) DrawPixel(c, DestPixel(dst, px, py), first);
            if (drawSecond) DrawPixel(c, DestPixel(dst, px + 1, py), second);
        }
    }
}

void ReferenceBlitImageScaled(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src,
                              const RECT* rect, int32_t trans, const MEMIMG* blendGraphImage) {
    Call c;
    if (rect == nullptr) return;
    if (!PrepareCall(state, dst, src, trans, blendGraphImage, Member::Scaled, &c)) return;
    int64_t left = rect->left, right = rect->right, top = rect->top, bottom = rect->bottom;
    // A rectangle with swapped edges asks for mirroring. Edges 30 and 8 become 8 and 30, so
    // columns 8..29 are drawn with the source reversed.
    const bool mirrorX = right < left;
    const bool mirrorY = bottom < top;
    if (mirrorX) std::swap(left, right);
    if (mirrorY) std::swap(top, bottom);
    const int64_t rectW = right - left;
    const int64_t rectH = bottom - top;
    if (rectW == 0 || rectH == 0) return;
    // An exact fit without mirroring is handed to the unscaled blit and so follows its formulas,
    // including the pairs and the 6-bit alpha blend. The casts lose nothing, since the edges still
    // hold their original 32-bit values.
    if (rectW == src->width && rectH == src->height && !mirrorX && !mirrorY) {
        ReferenceBlitImage(state, dst, src, static_cast<int32_t>(left), static_cast<int32_t>(top),
                           trans, blendGraphImage);
        return;
    }
    // The step is the number of destination pixels per source pixel, with 16 fraction bits and
    // rounded down. Drawing 7 columns over 23 gives 1507328 / 7 = 215332.
    const uint64_t stepX = (static_cast<uint64_t>(rectW) << 16) / static_cast<uint64_t>(src->width);
    const uint64_t stepY =
        (static_cast<uint64_t>(rectH) << 16) / static_cast<uint64_t>(src->height);
    // A zero step would divide by zero below. The upper limit rejects huge enlargements: 5 columns
    // over 200000 give 2621440000 and pass, while 5 over the full integer range do not.
    if (stepX == 0 || stepY == 0 || stepX > 0xFFFFFFFFu || stepY > 0xFFFFFFFFu) return;
    const int64_t sx64 = static_cast<int64_t>(stepX), sy64 = static_cast<int64_t>(stepY);

    const Clip clip = DrawClip(state, dst);
    const int64_t clippedLeft = std::max(left, clip.left);
    const int64_t clippedRight = std::min(right, clip.right);
    const int64_t clippedTop = std::max(top, clip.top);
    const int64_t clippedBottom = std::min(bottom, clip.bottom);
    if (clippedLeft >= clippedRight || clippedTop >= clippedBottom) return;

    // Starts the walk at the clipped edge as if the hidden rows had been stepped through, so
    // clipping never shifts the picture. accY is what remains of the current source row.
    const int64_t offsetY = (clippedTop - top) << 16;
    int64_t row = offsetY / sy64;
    int64_t accY = sy64 - offsetY % sy64;
    for (int64_t py = clippedTop; py < clippedBottom; ++py) {
        const int64_t offsetX = (clippedLeft - left) << 16;
        int64_t column = offsetX / sx64;
        int64_t accX = sx64 - offsetX % sx64;
        int64_t sy = std::min<int64_t>(row, src->height - 1);
        if (mirrorY) sy = src->height - 1 - sy;
        for (int64_t px = clippedLeft; px < clippedRight; ++px) {
            // Because the step is rounded down, the walk can only run ahead of the exact position;
            // the limit keeps it inside the source. Mirroring must follow the limit, or the index
            // could become negative.
            int64_t sx = std::min<int64_t>(column, src->width - 1);
            if (mirrorX) sx = src->width - 1 - sx;
            SourcePixel sp;
            if (ReadSource(c, sx, sy, &sp)) DrawPixel(c, DestPixel(dst, px, py), sp);
            // One destination pixel uses up 65536. With a step of 215332 the remainder goes
            // 215332, 149796, 84260, 18724, so source column 0 fills four pixels before the next
            // begins.
            accX -= 65536;
            // A loop and not a single test, because shrinking skips columns: 33 columns over 10
            // give a step of 19859, and the first pixel moves on from column 0 to column 3.
            while (accX < 1) {
                accX += sx64;
                column += 1;
            }
        }
        accY -= 65536;
        while (accY < 1) {
            accY += sy64;
            row += 1;
        }
    }
}

void ReferenceDrawTexturedTriangle(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src,
                                   const TexturedVertex* vertices, int32_t trans,
                                   const MEMIMG* blendGraphImage) {
    Call c;
    if (vertices == nullptr) return;
    if (!PrepareCall(state, dst, src, trans, blendGraphImage, Member::Triangle, &c)) return;

    // Widening to 64 bits lets the differences of any two 32-bit coordinates be taken without
    // overflow.
    struct Corner {
        int64_t x, y, u, v;
    };
    Corner p[3];
    for (int32_t i = 0; i < 3; ++i)
        p[i] = {vertices[i].x, vertices[i].y, vertices[i].u, vertices[i].v};
    // Top to bottom, ties left to right.
    auto above = [](const Corner& a, const Corner& b) {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    };
    // An insertion sort of three corners. Afterwards p[0] is the top, p[2] the bottom, and the
    // edge between them spans the full height; the texture coordinates move along with their
    // corners.
    for (int32_t i = 1; i < 3; ++i)
        for (int32_t j = i; j > 0 && above(p[j], p[j - 1]); --j) std::swap(p[j], p[j - 1]);

    // 128-bit products: with 32-bit coordinates the exact values need up to 66 bits, and the
    // reference must stay free of overflow whatever the input.
    using Wide = __int128;
    // Twice the signed area. Zero means the corners lie on one line; the sign tells on which side
    // of the long edge the middle corner lies.
    const Wide cross = static_cast<Wide>(p[1].x - p[0].x) * (p[2].y - p[0].y) -
                       static_cast<Wide>(p[2].x - p[0].x) * (p[1].y - p[0].y);
    if (cross == 0 || p[2].y == p[0].y) return;

    const double dx1 = static_cast<double>(p[1].x - p[0].x),
                 dy1 = static_cast<double>(p[1].y - p[0].y);
    const double dx2 = static_cast<double>(p[2].x - p[0].x),
                 dy2 = static_cast<double>(p[2].y - p[0].y);
    const double du1 = static_cast<double>(p[1].u - p[0].u),
                 du2 = static_cast<double>(p[2].u - p[0].u);
    const double dv1 = static_cast<double>(p[1].v - p[0].v),
                 dv2 = static_cast<double>(p[2].v - p[0].v);
    const double crossD = static_cast<double>(cross);
    const double unit = 262144.0;  // 2^18
    // Truncation toward zero; values beyond 2^62 (absurd gradients) are held there.
    auto fixed = [](double g) {
        // Converting a double outside the 64-bit range to an integer is undefined, so the value is
        // limited before the cast.
        const double limit = 4611686018427387904.0;  // 2^62
        return static_cast<int64_t>(g > limit ? limit : g < -limit ? -limit : g);
    };
    // Solves du1 = GUX * dx1 + GUY * dy1 and the same equation for the second corner. The results
    // are the changes of u and v per pixel to the right and per row down, with 18 fraction bits.
    const int64_t GUX = fixed((du1 * dy2 - du2 * dy1) / crossD * unit);
    const int64_t GUY = fixed((du2 * dx1 - du1 * dx2) / crossD * unit);
    const int64_t GVX = fixed((dv1 * dy2 - dv2 * dy1) / crossD * unit);
    const int64_t GVY = fixed((dv2 * dx1 - dv1 * dx2) / crossD * unit);

    // The reference vertex: smallest x, ties smallest y.
    Corner ref = p[0];
    for (int32_t i = 1; i < 3; ++i)
        if (p[i].x < ref.x || (p[i].x == ref.x && p[i].y < ref.y)) ref = p[i];
    const int64_t Ur = ref.u * 262144, Vr = ref.v * 262144;

    int64_t X[3];
    // Adding half a unit, 131072, starts each edge at the middle of its corner's pixel.
    for (int32_t i = 0; i < 3; ++i) X[i] = p[i].x * 262144 + 131072;
    // For (3, 2), (30, 14), (10, 29) the cross product is 27 * 27 - 7 * 12 = 645, so the middle
    // corner is on the right and the long edge on the left.
    const bool longIsLeft = cross > 0;
    const int64_t srcWFixed = static_cast<int64_t>(src->width) * 262144;
    const int64_t srcHFixed = static_cast<int64_t>(src->height) * 262144;

    const Clip clip = DrawClip(state, dst);
    // The top row is drawn and the bottom corner's row is not, so triangles stacked on a shared
    // horizontal edge do not draw it twice.
    const int64_t firstRow = std::max(p[0].y, clip.top);
    const int64_t endRow = std::min(p[2].y, clip.bottom);
    for (int64_t row = firstRow; row < endRow; ++row) {
        // The slope is truncated before it is multiplied, and the order matters. From (10, 2) to
        // (11, 8) it is 262144 / 6 = 43690; three rows down the edge has moved 131070, two short
        // of the next pixel, and stays in column 10.
        const int64_t longX = X[0] + (X[2] - X[0]) / (p[2].y - p[0].y) * (row - p[0].y);
        int64_t shortX;
        // Neither division can meet zero: with a flat top no row is above p[1].y, and with a flat
        // bottom the loop ends before reaching it.
        if (row < p[1].y) {
            shortX = X[0] + (X[1] - X[0]) / (p[1].y - p[0].y) * (row - p[0].y);
        } else {
            shortX = X[1] + (X[2] - X[1]) / (p[2].y - p[1].y) * (row - p[1].y);
        }
        const int64_t xLeft = longIsLeft ? longX : shortX;
        const int64_t xRight = longIsLeft ? shortX : longX;
        const int64_t first = std::max<int64_t>(xLeft / 262144, clip.left);
        // The last column is inclusive, unlike the clip edge, hence the minus one.
        const int64_t last = std::min<int64_t>(xRight / 262144, clip.right - 1);
        for (int64_t px = first; px <= last; ++px) {
            // Computed afresh for each pixel from the reference corner, not accumulated, so the
            // result does not depend on where clipping starts. The wide type is needed because a
            // gradient may reach 2^62.
            const Wide U =
                Ur + static_cast<Wide>(GUX) * (px - ref.x) + static_cast<Wide>(GUY) * (row - ref.y);
            const Wide V =
                Vr + static_cast<Wide>(GVX) * (px - ref.x) + static_cast<Wide>(GVY) * (row - ref.y);
            // Texels outside the source leave the pixel untouched; they are neither clamped nor
            // wrapped. This test is also what makes the coordinates valid for ReadSource, and the
            // shifts below then see no negative values.
            if (U < 0 || U >= srcWFixed || V < 0 || V >= srcHFixed) continue;
            SourcePixel sp;
            if (ReadSource(c, static_cast<int64_t>(U >> 18), static_cast<int64_t>(V >> 18), &sp))
                DrawPixel(c, DestPixel(dst, px, row), sp);
        }
    }
}

// Shares the mode rules with the image members but knows no source image, graph or trans. A null
// rectangle means the whole destination, still limited by the draw area.
void ReferenceFillImageRect(const SoftwareDrawState& state, MEMIMG* dst, const RECT* rect,
                            uint32_t colour) {
    if (!DestinationDrawable(dst)) return;
    const int32_t mode = EffectiveMode(state.blendMode, state.blendParam);
    if (mode < 0) return;
    const int32_t kind = dst->kind;
    const bool k1 = kind == MEMIMG_KIND_XRGB8888;
    const int32_t bytes = k1 ? 4 : 2;
    const int32_t P = state.blendParam;

    int64_t left = 0, top = 0, right = dst->width, bottom = dst->height;
    if (rect != nullptr) {
        left = rect->left;
        top = rect->top;
        right = rect->right;
        bottom = rect->bottom;
        // Swapped edges only describe the same rectangle here, as a single colour has nothing to
        // mirror.
        if (right < left) std::swap(left, right);
        if (bottom < top) std::swap(top, bottom);
    }
    const Clip clip = DrawClip(state, dst);
    left = std::max(left, clip.left);
    top = std::max(top, clip.top);
    right = std::min(right, clip.right);
    bottom = std::min(bottom, clip.bottom);

    // The colour is tinted once, by /256.
    const uint32_t value = k1 ? colour : (colour & 0xFFFF);
    Ch s = Split(kind, value);
    uint32_t word = value;
    const uint32_t bright = state.drawBright & 0xFFFFFF;
    if (bright != DRAW_BRIGHT_WHITE) {
        const int32_t b[3] = {static_cast<int32_t>((bright >> 16) & 0xFF),
                              static_cast<int32_t>((bright >> 8) & 0xFF),
                              static_cast<int32_t>(bright & 0xFF)};
        // This differs from the tint of the image members in using a plain division by 256: a full
        // channel under a full bright channel gives 255 * 255 / 256 = 254, not 255.
        for (int32_t i = 0; i < 3; ++i) s.v[i] = s.v[i] * b[i] / 256;
        // Passing value keeps the colour's own fourth byte, so a tinted copy still writes it.
        word = Join(kind, s, value);
    }

    for (int64_t py = top; py < bottom; ++py) {
        for (int64_t px = left; px < right; ++px) {
            uint8_t* dp = DestPixel(dst, px, py);
            const uint32_t d = Load(dp, bytes);
            const Ch dc = Split(kind, d);
            Ch r{};
            if (mode == BLEND_NONE) {
                Store(dp, bytes, word);
            } else if (mode == BLEND_ALPHA) {
                // RGB565 uses the same difference formula as scaled blits and triangles, not the
                // 6-bit one of the plain blit.
                for (int32_t i = 0; i < 3; ++i)
                    r.v[i] = k1 ? blend::WeightedBlend(dc.v[i], s.v[i], P, 1)
                                : dc.v[i] + blend::BlendDiff(P, s.v[i] - dc.v[i]);
                Store(dp, bytes, Join(kind, r, d));
            } else if (mode == BLEND_ADD || mode == BLEND_SUB) {
                Ch t{};
                // Depends only on the colour and the parameter, so it gives the same word for each
                // pixel; it is kept inside the loop for plainness, not speed.
                for (int32_t i = 0; i < 3; ++i) t.v[i] = blend::Scale(P, s.v[i]);
                const uint32_t tw = Join(kind, t, 0);
                const bool scaled = P < 255;
                if (mode == BLEND_ADD) {
                    Store(
                        dp, bytes,
                        k1 ? blend::PackedAdd32(d, tw, scaled) : blend::PackedAdd16(d, tw, scaled));
                } else {
                    // RGB565 fills subtract with a formula of their own, where the image members
                    // use PackedSub16; the two must not be exchanged.
                    Store(dp, bytes, k1 ? blend::PackedSub32(d, tw) : blend::FillSub16(d, tw));
                }
            } else {
                // Without graph or alpha there are no weights, hence the product 1 and the count
                // 0.
                for (int32_t i = 0; i < 3; ++i)
                    r.v[i] = blend::WeightedMultiply(dc.v[i], s.v[i], 1, 0, ChannelWidth(kind, i));
                Store(dp, bytes, Join(kind, r, d));
            }
        }
    }
}
