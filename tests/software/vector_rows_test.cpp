// The blit rows' vector forms against a per-pixel rule written here from blend_math.h, at every
// vector level the processor has: seeded random rows of every short length and a long one,
// misaligned by a pixel, with colour keys that occur, alpha values 0, 255 and between; and the
// whole arithmetic domain of the forms that replace divisions by multiplications.
#include "software/blend_math.h"
#include "software/draw_key.h"
#include "software/draw_row.h"
#include "software/software_draw.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// The rule, one pixel at a time

int32_t DstBytes(const DrawKey& k) { return k.kind == 1 ? 4 : 2; }
int32_t SrcBytes(const DrawKey& k) {
    if (k.source == DrawSource::Palette) return 1;
    if (k.source == DrawSource::Alpha) return 4;
    return DstBytes(k);
}

uint32_t Read(const uint8_t* p, int32_t bytes) {
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));  // little-endian
    return v;
}
void Write(uint8_t* p, int32_t bytes, uint32_t v) {
    std::memcpy(p, &v, static_cast<size_t>(bytes));
}

struct RowInput {
    int32_t blendParam = 0;
    uint32_t colourKey = 0;
    uint32_t bright = DRAW_BRIGHT_WHITE;  // read by tinted keys only
    std::vector<uint8_t> palette;         // 256 entries of the destination's pixel size
};

// What one pixel's source contributes, before the mode's rule.
struct Source {
    bool drawn;     // false: left alone
    uint32_t s;     // colour word in the destination's encoding
    bool weighted;  // the alpha is a weight
    int32_t a;      // alpha, 255 for sources without it
};

Source ReadSource(const DrawKey& k, const RowInput& in, const uint8_t* src) {
    const uint32_t raw = Read(src, SrcBytes(k));
    Source out{true, raw, false, 255};
    if (k.source == DrawSource::Alpha) {
        out.a = static_cast<int32_t>(k.kind == 1 ? raw >> 24 : (raw >> 16) & 0xFF);
        if (k.kind == 0) out.s = raw & 0xFFFF;
        if (k.trans) {
            if (out.a == 0 && k.mode != DrawMode::Mul) out.drawn = false;
            out.weighted = out.a != 255;
        } else {
            out.weighted = k.mode == DrawMode::Alpha || k.mode == DrawMode::Add ||
                           k.mode == DrawMode::Sub || (k.mode == DrawMode::Mul && out.a != 255);
        }
        return out;
    }
    if (k.trans && raw == in.colourKey) out.drawn = false;
    if (k.source == DrawSource::Palette)
        out.s = Read(in.palette.data() + raw * DstBytes(k), DstBytes(k));
    // The tint comes after the key test and before any rule.
    if (k.tint) {
        const blend::Channels c = k.kind == 1 ? blend::Split32(out.s) : blend::Split16(out.s);
        const blend::Channels t = blend::Tint(c, in.bright);
        out.s = k.kind == 1 ? blend::Join32(t, 0) : blend::Join16(t);
    }
    return out;
}

blend::Channels Split(const DrawKey& k, uint32_t v) {
    return k.kind == 1 ? blend::Split32(v) : blend::Split16(v);
}
uint32_t Join(const DrawKey& k, blend::Channels c, uint32_t d) {
    return k.kind == 1 ? blend::Join32(c, d) : blend::Join16(c);
}

template <class F>
uint32_t EachChannel(const DrawKey& k, uint32_t d, uint32_t s, F f) {
    const blend::Channels dc = Split(k, d), sc = Split(k, s);
    const bool wide = k.kind == 1;
    return Join(
        k, {f(dc.r, sc.r, wide ? 8 : 5), f(dc.g, sc.g, wide ? 8 : 6), f(dc.b, sc.b, wide ? 8 : 5)},
        d);
}

// The new value of destination pixel d (blit member, no blend graph; src.s already tinted).
uint32_t Rule(const DrawKey& k, const RowInput& in, uint32_t d, const Source& src) {
    const uint32_t s = src.s;
    const int64_t a = src.a;
    const int32_t P = in.blendParam;
    const bool wide = k.kind == 1;
    const bool plain = k.source != DrawSource::Alpha;
    switch (k.mode) {
        case DrawMode::None:
            // A tinted colour goes over the destination's fourth byte.
            if (!src.weighted) return wide && k.tint ? (s & 0xFFFFFFu) | (d & 0xFF000000u) : s;
            return EachChannel(k, d, s, [&](int32_t dc, int32_t sc, int32_t) {
                return blend::WeightedBlend(dc, sc, a, 1);
            });
        case DrawMode::Alpha:
            if (k.param == DrawParam::Half)
                return wide ? blend::HalfBlend32(s, d) : blend::HalfBlend16(s, d);
            if (!wide && !src.weighted) {
                if (plain && !k.tint) {
                    return EachChannel(k, d, s, [&](int32_t dc, int32_t sc, int32_t) {
                        return blend::Blend6(P >> 2, sc, dc);
                    });
                }
                return EachChannel(k, d, s, [&](int32_t dc, int32_t sc, int32_t) {
                    return dc + blend::BlendDiff(P, sc - dc);
                });
            }
            return EachChannel(k, d, s, [&](int32_t dc, int32_t sc, int32_t) {
                return src.weighted ? blend::WeightedBlend(dc, sc, P * a, 2)
                                    : blend::WeightedBlend(dc, sc, P, 1);
            });
        case DrawMode::Add:
        case DrawMode::Sub: {
            const bool add = k.mode == DrawMode::Add;
            if (wide && plain && !k.tint && k.param == DrawParam::Full)
                return add ? blend::SaturatingAddBytes(d, s) : blend::SaturatingSubBytes(d, s);
            const blend::Channels sc = Split(k, s);
            blend::Channels t;
            if (src.weighted) {
                t = {blend::WeightedScale(sc.r, P * a, 2), blend::WeightedScale(sc.g, P * a, 2),
                     blend::WeightedScale(sc.b, P * a, 2)};
            } else {
                t = {blend::Scale(P, sc.r), blend::Scale(P, sc.g), blend::Scale(P, sc.b)};
            }
            const bool scaled = P < 255 || src.weighted;
            const uint32_t tw = wide ? blend::Join32(t, 0) : blend::Join16(t);
            if (wide) return add ? blend::PackedAdd32(d, tw, scaled) : blend::PackedSub32(d, tw);
            return add ? blend::PackedAdd16(d, tw, scaled) : blend::PackedSub16(d, tw);
        }
        case DrawMode::Mul:
            return EachChannel(k, d, s, [&](int32_t dc, int32_t sc, int32_t width) {
                return src.weighted ? blend::WeightedMultiply(dc, sc, a, 1, width)
                                    : blend::WeightedMultiply(dc, sc, 1, 0, width);
            });
        default:
            return d;
    }
}

// The row as the rules draw it, into dst.
void ExpectedRow(const DrawKey& k, const RowInput& in, uint8_t* dst, const uint8_t* src,
                 int32_t count) {
    const int32_t db = DstBytes(k), sb = SrcBytes(k);
    std::vector<Source> sources;
    for (int32_t i = 0; i < count; ++i) sources.push_back(ReadSource(k, in, src + i * sb));
    // RGB565 unscaled add of direct or palette sources: pairs from the row's start.
    if (k.kind == 0 && k.mode == DrawMode::Add && k.param == DrawParam::Full &&
        k.source != DrawSource::Alpha) {
        for (int32_t i = 0; i < count; i += 2) {
            if (i + 1 < count && sources[i].drawn && sources[i + 1].drawn) {
                const uint32_t dd = Read(dst + i * db, 4);
                const uint32_t tt = sources[i].s | sources[i + 1].s << 16;
                Write(dst + i * db, 4, blend::PackedAdd16Pair(dd, tt));
                continue;
            }
            for (int32_t j = i; j < i + 2 && j < count; ++j) {
                if (!sources[j].drawn) continue;
                Write(dst + j * db, 2,
                      blend::PackedAdd16(Read(dst + j * db, 2), sources[j].s, false));
            }
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!sources[i].drawn) continue;
        Write(dst + i * db, db, Rule(k, in, Read(dst + i * db, db), sources[i]));
    }
}

// ---------------------------------------------------------------------------------------------
// Comparing a form with the rule

const char* LevelName(DrawSimdLevel level) {
    switch (level) {
        case DrawSimdLevel::Scalar:
            return "scalar";
        case DrawSimdLevel::Sse2:
            return "sse2";
        case DrawSimdLevel::Avx2:
            return "avx2";
    }
    return "?";
}

std::string KeyName(const DrawKey& k) {
    static const char* const kSources[] = {"direct", "palette", "alpha", "solid"};
    static const char* const kModes[] = {"skip", "none", "alpha", "add", "sub", "mul"};
    static const char* const kParams[] = {"other", "half", "full"};
    char text[160];
    std::snprintf(text, sizeof(text),
                  "kind %d, %s source, mode %s, param %s, graph %d, tint %d, trans %d", k.kind,
                  kSources[static_cast<int>(k.source)], kModes[static_cast<int>(k.mode)],
                  kParams[static_cast<int>(k.param)], k.graph, k.tint, k.trans);
    return text;
}

std::vector<DrawSimdLevel> VectorLevels() {
    std::vector<DrawSimdLevel> levels;
    for (DrawSimdLevel level : {DrawSimdLevel::Sse2, DrawSimdLevel::Avx2}) {
        if (static_cast<int32_t>(level) <= static_cast<int32_t>(GetBestDrawSimdLevel()))
            levels.push_back(level);
    }
    return levels;
}

// A row to draw: the destination before, the source, and where each starts inside its buffer
// (0 or 1 pixel in, so that rows start misaligned too). The buffers end exactly with the row.
struct RowCase {
    RowInput in;
    std::vector<uint8_t> dst, src;
    int32_t dstOffset = 0, srcOffset = 0, count = 0;
};

// Runs fn on the case and compares the whole destination buffer with the rule's result.
// Returns false (after one failure naming key, level, length and pixel) on a difference.
bool Matches(const DrawKey& k, DrawSimdLevel level, BlitRectFn fn, const RowCase& c,
             const char* what) {
    const int32_t db = DstBytes(k), sb = SrcBytes(k);
    std::vector<uint8_t> expected = c.dst, got = c.dst;
    std::vector<uint8_t> src = c.src;
    ExpectedRow(k, c.in, expected.data() + c.dstOffset * db, src.data() + c.srcOffset * sb,
                c.count);

    DrawRowParams params{};
    params.blendParam = c.in.blendParam;
    params.colourKey = c.in.colourKey;
    params.drawBright = c.in.bright;
    params.palette = c.in.palette.empty() ? nullptr : c.in.palette.data();
    const BlitRect rect{
        got.data() + c.dstOffset * db, 0, src.data() + c.srcOffset * sb, 0, nullptr, 0, c.count, 1};
    fn(rect, params);

    EXPECT_EQ(src, c.src) << "the source changed";
    if (got == expected) return true;
    size_t byte = 0;
    while (got[byte] == expected[byte]) ++byte;
    const int32_t pixel = static_cast<int32_t>(byte) / db - c.dstOffset;
    const uint32_t before = Read(c.dst.data() + (byte / db) * db, db);
    const uint32_t source =
        pixel >= 0 && pixel < c.count ? Read(c.src.data() + (c.srcOffset + pixel) * sb, sb) : 0;
    ADD_FAILURE() << what << ": " << KeyName(k) << ", level " << LevelName(level) << ", length "
                  << c.count << ", dst/src offset " << c.dstOffset << "/" << c.srcOffset << ", P "
                  << c.in.blendParam << ", key 0x" << std::hex << c.in.colourKey << ", bright 0x"
                  << c.in.bright << ": first difference at pixel " << std::dec << pixel << std::hex
                  << ": expected 0x" << Read(expected.data() + (byte / db) * db, db) << ", got 0x"
                  << Read(got.data() + (byte / db) * db, db) << " (dst was 0x" << before
                  << ", src 0x" << source << ")";
    return false;
}

// ---------------------------------------------------------------------------------------------
// Random rows

int32_t RandomParam(const DrawKey& k, std::mt19937& rng) {
    if (k.param == DrawParam::Half) return 128;
    if (k.param == DrawParam::Full) return 255;
    switch (rng() % 4) {
        case 0:
            return 1;
        case 1:
            return 254;
        default:
            return static_cast<int32_t>(1 + rng() % 254);
    }
}

uint32_t RandomAlpha(std::mt19937& rng) {
    switch (rng() % 5) {
        case 0:
            return 0;
        case 1:
            return 255;
        case 2:
            return 254;
        default:
            return rng() % 256;
    }
}

// A bright colour other than white: random channels, with 0 and 255 among them.
uint32_t RandomBright(std::mt19937& rng) {
    uint32_t bright = DRAW_BRIGHT_WHITE;
    while (bright == DRAW_BRIGHT_WHITE) {
        bright = 0;
        for (int32_t shift : {0, 8, 16}) {
            const uint32_t pick = rng() % 4;
            const uint32_t v = pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256;
            bright |= v << shift;
        }
    }
    return bright;
}

RowCase RandomRow(const DrawKey& k, int32_t count, std::mt19937& rng) {
    const int32_t db = DstBytes(k), sb = SrcBytes(k);
    RowCase c;
    c.count = count;
    c.dstOffset = static_cast<int32_t>(rng() % 2);
    c.srcOffset = static_cast<int32_t>(rng() % 2);
    c.in.blendParam = RandomParam(k, rng);
    if (k.tint) c.in.bright = RandomBright(rng);
    c.dst.resize(static_cast<size_t>((count + c.dstOffset) * db));
    for (uint8_t& b : c.dst) b = static_cast<uint8_t>(rng());
    c.src.resize(static_cast<size_t>((count + c.srcOffset) * sb));
    for (uint8_t& b : c.src) b = static_cast<uint8_t>(rng());
    if (k.source == DrawSource::Palette) {
        c.in.palette.resize(static_cast<size_t>(256 * db));
        for (uint8_t& b : c.in.palette) b = static_cast<uint8_t>(rng());
    }
    uint8_t* row = c.src.data() + c.srcOffset * sb;
    if (k.source == DrawSource::Alpha) {
        // Half the rows have runs of one alpha, like sprites, so whole steps are clear or
        // opaque.
        const int32_t shift = k.kind == 1 ? 24 : 16;
        const bool runs = rng() % 2 == 0;
        uint32_t a = 0;
        int32_t run = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (run-- <= 0) {
                a = RandomAlpha(rng);
                run = runs ? static_cast<int32_t>(rng() % 40) : 0;
            }
            const uint32_t v = Read(row + i * sb, sb) & ~(0xFFu << shift);
            Write(row + i * sb, sb, v | a << shift);
        }
        c.in.colourKey = static_cast<uint32_t>(rng());  // ignored by alpha sources
    } else if (count > 0 && rng() % 8 != 0) {
        // A key that occurs often, in runs.
        c.in.colourKey = Read(row + static_cast<int32_t>(rng() % count) * sb, sb);
        for (int32_t i = 0; i < count; ++i) {
            if (rng() % 4 == 0) {
                const int32_t run = 1 + static_cast<int32_t>(rng() % 4);
                for (int32_t j = i; j < i + run && j < count; ++j)
                    Write(row + j * sb, sb, c.in.colourKey);
                i += run - 1;
            }
        }
    } else {
        // A key wider than any raw value, whose low bits equal a pixel's (it never matches), or
        // a random one.
        const uint32_t rawMask = sb == 4 ? ~0u : (1u << (8 * sb)) - 1;
        const uint32_t present =
            count > 0 ? Read(row + static_cast<int32_t>(rng() % count) * sb, sb) : 0;
        c.in.colourKey = sb < 4 && rng() % 2 == 0 ? present + (rawMask + 1) * (1 + rng() % 3)
                                                  : static_cast<uint32_t>(rng()) & rawMask;
    }
    return c;
}

// Every form at every level against the rule on random rows of length 0 to 70 and 1000.
TEST(VectorRows, EveryFormMatchesTheRuleOnRandomRows) {
    int32_t forms = 0;
    for (DrawSimdLevel level : VectorLevels()) {
        for (uint32_t index = 0; index < DRAW_KEY_COUNT; ++index) {
            const DrawKey key = DrawKeyFromIndex(index);
            if (!(NormaliseDrawKey(key) == key)) continue;
            const BlitRectFn fn = FindVectorBlit(level, key);
            if (fn == nullptr) continue;
            ++forms;
            std::mt19937 rng(index * 7919u + static_cast<uint32_t>(level));
            bool ok = true;
            for (int32_t count = 0; count <= 71 && ok; ++count) {
                const int32_t length = count == 71 ? 1000 : count;
                for (int32_t repeat = 0; repeat < 4 && ok; ++repeat)
                    ok = Matches(key, level, fn, RandomRow(key, length, rng), "random row");
            }
        }
    }
#if defined(__x86_64__)
    EXPECT_GT(forms, 0) << "no vector form was found on x86-64";
#endif
}

// ---------------------------------------------------------------------------------------------
// Whole domains

DrawKey BlitKey(int32_t kind, int32_t hasPalette, int32_t hasAlpha, int32_t mode, int32_t param,
                bool trans, bool tint = false) {
    return MakeDrawKey(DrawMember::Blit, kind, hasPalette, hasAlpha, mode, param, false, tint,
                       trans);
}

// Whole rectangles: rows stepped by their pitches, with the rows back to back (copies move
// them as one block) or apart; the bytes between the rows stay as they were.
TEST(VectorRows, RectanglesFollowThePitches) {
    const DrawKey keys[] = {
        BlitKey(0, 0, 0, BLEND_NONE, 0, false),  BlitKey(1, 0, 0, BLEND_NONE, 0, false),
        BlitKey(1, 0, 1, BLEND_NONE, 0, false),  BlitKey(0, 0, 1, BLEND_NONE, 0, true),
        BlitKey(1, 0, 1, BLEND_NONE, 0, true),   BlitKey(0, 0, 0, BLEND_ADD, 255, true),
        BlitKey(1, 1, 0, BLEND_ALPHA, 77, true),
    };
    std::mt19937 rng(3);
    for (DrawSimdLevel level : VectorLevels()) {
        for (const DrawKey& key : keys) {
            const BlitRectFn fn = FindVectorBlit(level, key);
            ASSERT_NE(fn, nullptr) << KeyName(key) << " at " << LevelName(level);
            const int32_t db = DstBytes(key), sb = SrcBytes(key);
            for (int32_t width : {1, 7, 16, 33}) {
                for (int32_t gap : {0, 12}) {
                    const int32_t height = 5;
                    const int32_t dstPitch = width * db + gap, srcPitch = width * sb + gap;
                    RowCase rows = RandomRow(key, width * height, rng);
                    std::vector<uint8_t> dst(static_cast<size_t>(dstPitch * height));
                    std::vector<uint8_t> src(static_cast<size_t>(srcPitch * height));
                    for (uint8_t& b : dst) b = static_cast<uint8_t>(rng());
                    for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
                    for (int32_t y = 0; y < height; ++y) {
                        std::memcpy(src.data() + y * srcPitch,
                                    rows.src.data() + (rows.srcOffset + y * width) * sb,
                                    static_cast<size_t>(width * sb));
                    }
                    std::vector<uint8_t> expected = dst, got = dst;
                    for (int32_t y = 0; y < height; ++y) {
                        ExpectedRow(key, rows.in, expected.data() + y * dstPitch,
                                    src.data() + y * srcPitch, width);
                    }
                    DrawRowParams params{};
                    params.blendParam = rows.in.blendParam;
                    params.colourKey = rows.in.colourKey;
                    params.drawBright = DRAW_BRIGHT_WHITE;
                    params.palette = rows.in.palette.empty() ? nullptr : rows.in.palette.data();
                    const BlitRect rect{got.data(), dstPitch, src.data(), srcPitch,
                                        nullptr,    0,        width,      height};
                    fn(rect, params);
                    EXPECT_EQ(got, expected) << KeyName(key) << " at " << LevelName(level)
                                             << ", width " << width << ", gap " << gap;
                }
            }
        }
    }
}

// Channel pairs (s, d), the same in each channel. RGB565: every pair (green takes all 64 x 64,
// red and blue all 32 x 32). XRGB8888: every s with 32 values of d that move with P, so that
// the rows of all parameters together hold every pair. Fourth bytes are random.
RowCase ChannelPairs(const DrawKey& k, int32_t P, std::mt19937& rng) {
    const int32_t sValues = k.kind == 1 ? 256 : 64;
    const int32_t dValues = k.kind == 1 ? 32 : 64;
    RowCase c;
    c.count = sValues * dValues;
    c.in.blendParam = P;
    const int32_t db = DstBytes(k);
    c.dst.resize(static_cast<size_t>(c.count * db));
    c.src.resize(static_cast<size_t>(c.count * db));
    for (int32_t i = 0; i < c.count; ++i) {
        const uint32_t s = static_cast<uint32_t>(i / dValues);
        if (k.kind == 1) {
            const uint32_t d = static_cast<uint32_t>((i % dValues) * 8 + P) & 0xFF;
            Write(c.src.data() + i * 4, 4, s * 0x010101u | (rng() & 0xFF000000u));
            Write(c.dst.data() + i * 4, 4, d * 0x010101u | (rng() & 0xFF000000u));
        } else {
            const uint32_t d = static_cast<uint32_t>(i % dValues);
            Write(c.src.data() + i * 2, 2, (s & 31) << 11 | s << 5 | (s & 31));
            Write(c.dst.data() + i * 2, 2, (d & 31) << 11 | d << 5 | (d & 31));
        }
    }
    return c;
}

// The forms that divide by 63 or 255 with a multiplication, over their whole domain: the
// six-bit blend of RGB565 for every q and channel pair, the scaled adds and subtracts of both
// kinds for every P and source channel; the /255 blend of tinted RGB565 sources for every P and
// channel pair; and the constant blend of XRGB8888 for every P and source channel (every
// destination channel over all P together).
TEST(VectorRows, DivisionFreeFormsHoldOverTheirWholeDomain) {
    const DrawKey keys[] = {
        BlitKey(0, 0, 0, BLEND_ALPHA, 100, false),
        BlitKey(0, 0, 0, BLEND_ADD, 100, false),
        BlitKey(0, 0, 0, BLEND_SUB, 100, false),
        BlitKey(1, 0, 0, BLEND_ADD, 100, false),
        BlitKey(1, 0, 0, BLEND_SUB, 100, false),
        BlitKey(1, 0, 0, BLEND_ALPHA, 100, false),
        // The /255 blend of tinted RGB565 sources (here under a white bright, which tints
        // nothing, so that every channel pair is reached).
        BlitKey(0, 0, 0, BLEND_ALPHA, 100, false, true),
    };
    std::mt19937 rng(42);
    for (DrawSimdLevel level : VectorLevels()) {
        for (const DrawKey& key : keys) {
            const BlitRectFn fn = FindVectorBlit(level, key);
            ASSERT_NE(fn, nullptr) << KeyName(key) << " at " << LevelName(level);
            for (int32_t P = 1; P <= 254; ++P) {
                if (!Matches(key, level, fn, ChannelPairs(key, P, rng), "whole domain")) break;
            }
        }
        // The tint in front of the RGB565 paired add and the XRGB8888 copy, for every bright
        // value of each channel and every channel pair (the channels' bright values differ, so
        // the bright colour is never white).
        for (int32_t kind : {0, 1}) {
            const DrawKey tinted =
                BlitKey(kind, 0, 0, kind == 0 ? BLEND_ADD : BLEND_NONE, 255, false, true);
            const BlitRectFn fn = FindVectorBlit(level, tinted);
            ASSERT_NE(fn, nullptr) << KeyName(tinted) << " at " << LevelName(level);
            for (uint32_t b = 0; b <= 255; ++b) {
                RowCase c = ChannelPairs(tinted, 255, rng);
                c.in.bright = b | ((b + 85) & 0xFF) << 8 | ((b + 170) & 0xFF) << 16;
                if (!Matches(tinted, level, fn, c, "whole tint domain")) break;
            }
        }
    }
}

// The packed adds and subtracts of RGB565 (pairs, single pixels with and without the scaled
// flag) for every destination value, each against sources that hit every carry and borrow:
// random values, the maximum and zero of each channel, and white.
TEST(VectorRows, PackedRgb565FormsHoldForEveryDestination) {
    const DrawKey keys[] = {
        BlitKey(0, 0, 0, BLEND_ADD, 255, false),  // pairs
        BlitKey(0, 0, 0, BLEND_ADD, 255, true),   // pairs, and single pixels beside the key
        BlitKey(0, 0, 0, BLEND_SUB, 255, false),
        BlitKey(0, 0, 0, BLEND_ADD, 200, false),
        BlitKey(0, 0, 0, BLEND_SUB, 200, false),
        BlitKey(0, 0, 0, BLEND_ADD, 255, false, true),  // tinted pairs
        BlitKey(0, 0, 0, BLEND_ADD, 255, true, true),   // and single pixels beside the key
    };
    const uint32_t fixed[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821, 0x0000, 0x7BEF, 0x8410};
    std::mt19937 rng(99);
    for (DrawSimdLevel level : VectorLevels()) {
        for (const DrawKey& key : keys) {
            const BlitRectFn fn = FindVectorBlit(level, key);
            ASSERT_NE(fn, nullptr) << KeyName(key) << " at " << LevelName(level);
            for (int32_t pass = 0; pass < 12; ++pass) {
                RowCase c;
                c.count = 65536;
                c.in.blendParam = key.param == DrawParam::Full ? 255 : 200;
                c.in.colourKey = key.trans ? 0x1234u : 0x10000u;
                if (key.tint) c.in.bright = RandomBright(rng);
                c.dst.resize(65536 * 2);
                c.src.resize(65536 * 2);
                for (uint32_t i = 0; i < 65536; ++i) {
                    // Odd passes shift the destination by one pixel against the pairs.
                    Write(c.dst.data() + i * 2, 2, (i + static_cast<uint32_t>(pass % 2)) & 0xFFFF);
                    const uint32_t s = pass < 4 ? rng() & 0xFFFF : fixed[(pass - 4 + i) % 8];
                    Write(c.src.data() + i * 2, 2, key.trans && i % 5 == 0 ? 0x1234u : s);
                }
                if (!Matches(key, level, fn, c, "every destination")) break;
            }
        }
    }
}

// The alpha-source forms over every alpha value and channel pair at a few parameters.
TEST(VectorRows, AlphaSourceFormsHoldForEveryAlpha) {
    std::mt19937 rng(7);
    for (DrawSimdLevel level : VectorLevels()) {
        for (int32_t kind : {0, 1}) {
            for (bool trans : {false, true}) {
                for (int32_t mode : {BLEND_NONE, BLEND_ALPHA}) {
                    const DrawKey key = BlitKey(kind, 0, 1, mode, 100, trans);
                    const BlitRectFn fn = FindVectorBlit(level, key);
                    ASSERT_NE(fn, nullptr) << KeyName(key) << " at " << LevelName(level);
                    for (int32_t P : {1, 77, 128, 254}) {
                        // Source words carry the colour of ChannelPairs and every alpha in turn.
                        const RowCase pairs = ChannelPairs(key, P, rng);
                        RowCase c = pairs;
                        c.src.assign(static_cast<size_t>(c.count) * 4, 0);
                        for (int32_t i = 0; i < c.count; ++i) {
                            const uint32_t colour =
                                Read(pairs.src.data() + i * DstBytes(key), DstBytes(key));
                            const uint32_t a = static_cast<uint32_t>(i * 7 % 256);
                            Write(c.src.data() + i * 4, 4,
                                  kind == 1 ? (colour & 0xFFFFFFu) | a << 24 : colour | a << 16);
                        }
                        if (!Matches(key, level, fn, c, "every alpha")) break;
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Which keys have forms, and the level switch

// The combinations that matter for speed all have a form on x86-64 at the widest level (the
// SSE2 level leaves a few plain loops to the compiler's own vectorisation).
TEST(VectorRows, FastPathsHaveForms) {
#if defined(__x86_64__)
    struct Setting {
        int32_t mode, param;
    };
    const Setting plain[] = {{BLEND_NONE, 0},  {BLEND_ALPHA, 128}, {BLEND_ALPHA, 100},
                             {BLEND_ADD, 255}, {BLEND_SUB, 255},   {BLEND_ADD, 100},
                             {BLEND_SUB, 100}, {BLEND_MUL, 0}};
    for (int32_t kind : {0, 1}) {
        for (bool trans : {false, true}) {
            for (int32_t palette : {0, 1}) {
                for (const Setting& s : plain) {
                    const DrawKey key = BlitKey(kind, palette, 0, s.mode, s.param, trans);
                    EXPECT_NE(FindVectorBlit(DrawSimdLevel::Avx2, key), nullptr) << KeyName(key);
                }
            }
            for (int32_t mode : {BLEND_NONE, BLEND_ALPHA}) {
                const DrawKey key = BlitKey(kind, 0, 1, mode, 100, trans);
                EXPECT_NE(FindVectorBlit(DrawSimdLevel::Avx2, key), nullptr) << KeyName(key);
            }
            // Nor does a tint on direct and palette sources stop them.
            for (int32_t palette : {0, 1}) {
                for (const Setting& s : plain) {
                    const DrawKey key = BlitKey(kind, palette, 0, s.mode, s.param, trans, true);
                    EXPECT_NE(FindVectorBlit(DrawSimdLevel::Avx2, key), nullptr) << KeyName(key);
                }
            }
        }
    }
#else
    GTEST_SKIP() << "vector forms exist on x86-64 only";
#endif
}

// The scalar level never gets a vector form, and neither do keys that are not normalised or
// that belong to the other members.
TEST(VectorRows, ScalarLevelAndOtherMembersHaveNone) {
    for (uint32_t index = 0; index < DRAW_KEY_COUNT; ++index) {
        const DrawKey key = DrawKeyFromIndex(index);
        EXPECT_EQ(FindVectorBlit(DrawSimdLevel::Scalar, key), nullptr) << KeyName(key);
        if (key.member != DrawMember::Blit || !(NormaliseDrawKey(key) == key)) {
            EXPECT_EQ(FindVectorBlit(DrawSimdLevel::Avx2, key), nullptr) << KeyName(key);
        }
    }
}

TEST(VectorRows, SimdLevelFollowsTheProcessor) {
#if defined(__x86_64__)
    const DrawSimdLevel expected =
        __builtin_cpu_supports("avx2") ? DrawSimdLevel::Avx2 : DrawSimdLevel::Sse2;
    EXPECT_EQ(GetBestDrawSimdLevel(), expected);
#else
    EXPECT_EQ(GetBestDrawSimdLevel(), DrawSimdLevel::Scalar);
#endif
}

TEST(VectorRows, SetDrawSimdLevelRefusesLevelsAboveTheBest) {
    const DrawSimdLevel before = GetDrawSimdLevel();
    const int32_t best = static_cast<int32_t>(GetBestDrawSimdLevel());
    for (int32_t value = -1; value <= 3; ++value) {
        const auto level = static_cast<DrawSimdLevel>(value);
        ASSERT_EQ(SetDrawSimdLevel(DrawSimdLevel::Scalar), 0);
        if (value >= 0 && value <= best) {
            EXPECT_EQ(SetDrawSimdLevel(level), 0) << value;
            EXPECT_EQ(GetDrawSimdLevel(), level);
        } else {
            EXPECT_EQ(SetDrawSimdLevel(level), -1) << value;
            EXPECT_EQ(GetDrawSimdLevel(), DrawSimdLevel::Scalar);
        }
    }
    EXPECT_EQ(SetDrawSimdLevel(before), 0);
}

}  // namespace
