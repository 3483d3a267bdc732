// Tests of BlitImage and FillImageRect: the dispatch tables and key normalisation, pixels worked
// out by hand for each rule family (at every vector level the processor has), clipping, palette
// sources and the combinations that draw nothing.
#include "vaskel.h"

#include "draw/draw_state.h"
#include "graphics/draw_settings.h"
#include "software/draw_dispatch.h"
#include "software/draw_key.h"
#include "software/memimg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Helpers

// A MEMIMG over a buffer the test owns. Each row has one spare pixel after it, filled like the
// rest with the fill value, so a write past a row's end is visible.
class Canvas {
public:
    Canvas(int32_t kind, int32_t width, int32_t height, int32_t hasPalette = 0,
           int32_t hasAlpha = 0, uint32_t colourKey = 0)
        : width_(width), height_(height) {
        bytes_ = hasPalette ? 1 : (kind == MEMIMG_KIND_RGB565 && !hasAlpha ? 2 : 4);
        if (kind == MEMIMG_KIND_MASK8) bytes_ = 1;
        pitch_ = (width + 1) * bytes_;
        memory_.assign(static_cast<size_t>(pitch_) * height / 4 + 1, 0);
        std::memset(&img_, 0, sizeof(img_));
        img_.pixels = reinterpret_cast<uint8_t*>(memory_.data());
        EXPECT_EQ(InitMemImg(&img_, width, height, pitch_, colourKey, kind, hasPalette, hasAlpha),
                  0);
    }
    MEMIMG* img() { return &img_; }
    // Every pixel including the spare one of each row.
    void Fill(uint32_t v) {
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x <= width_; ++x) Set(x, y, v);
    }
    void Set(int32_t x, int32_t y, uint32_t v) {
        std::memcpy(Address(x, y), &v, static_cast<size_t>(bytes_));
    }
    uint32_t Get(int32_t x, int32_t y) const {
        uint32_t v = 0;
        std::memcpy(&v, Address(x, y), static_cast<size_t>(bytes_));
        return v;
    }
    void SetPalette(int32_t index, uint32_t entry, int32_t entryBytes) {
        std::memcpy(img_.paletteStore + index * entryBytes, &entry,
                    static_cast<size_t>(entryBytes));
    }

private:
    uint8_t* Address(int32_t x, int32_t y) const {
        return const_cast<uint8_t*>(img_.pixels) + static_cast<ptrdiff_t>(y) * pitch_ + x * bytes_;
    }
    int32_t width_, height_, bytes_, pitch_;
    std::vector<uint32_t> memory_;
    MEMIMG img_;
};

// T[i] = i, so a blend graph byte is its own weight.
struct IdentityThreshold {
    uint8_t table[256];
    IdentityThreshold() {
        for (int32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    }
};
const IdentityThreshold kIdentity;

SoftwareDrawState State(int32_t mode, int32_t param, uint32_t bright = DRAW_BRIGHT_WHITE,
                        RECT area = RECT{0, 0, 1000, 1000}) {
    return SoftwareDrawState{area, mode, param, bright, kIdentity.table};
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", v);
    return text;
}

// Runs a test body at every vector level the processor has.
class EachLevel : public ::testing::TestWithParam<DrawSimdLevel> {
protected:
    void SetUp() override {
        if (SetDrawSimdLevel(GetParam()) != 0) GTEST_SKIP() << "level not available";
    }
    void TearDown() override { SetDrawSimdLevel(GetBestDrawSimdLevel()); }
};
std::string LevelName(const ::testing::TestParamInfo<DrawSimdLevel>& info) {
    switch (info.param) {
        case DrawSimdLevel::Scalar:
            return "Scalar";
        case DrawSimdLevel::Sse2:
            return "Sse2";
        case DrawSimdLevel::Avx2:
            return "Avx2";
    }
    return "Unknown";
}

// ---------------------------------------------------------------------------------------------
// Dispatch tables and normalisation

// A loop stand-in that reports the key it was instantiated for.
template <DrawKey K>
struct ProbeOp {
    static uint32_t Run() { return DrawKeyIndex(K) + 1; }
};
using ProbeFn = uint32_t (*)();

template <DrawMember Member>
void ExpectTableMapsEveryIndex() {
    constexpr auto table = MakeDrawDispatchTable<ProbeFn, ProbeOp, Member>();
    std::set<ProbeFn> loops;
    std::set<uint32_t> normalisedKeys;
    for (uint32_t i = 0; i < DRAW_KEY_COUNT; ++i) {
        ASSERT_NE(table[i], nullptr) << "index " << i;
        const DrawKey key = NormaliseDrawKey(DrawKeyFromIndex(i));
        if (IsDrawnKey(key, Member)) {
            // The entry is the loop of the normalised key, shared with that key's own index.
            EXPECT_EQ(table[i](), DrawKeyIndex(key) + 1) << "index " << i;
            EXPECT_EQ(table[i], table[DrawKeyIndex(key)]) << "index " << i;
            loops.insert(table[i]);
            normalisedKeys.insert(DrawKeyIndex(key));
        } else {
            EXPECT_EQ(table[i](), 0u) << "index " << i;
        }
    }
    EXPECT_EQ(loops.size(), normalisedKeys.size());
    EXPECT_GT(loops.size(), 0u);
}

TEST(DrawDispatch, EveryIndexHasTheLoopOfItsNormalisedKeyOrANoOp) {
    ExpectTableMapsEveryIndex<DrawMember::Blit>();
    ExpectTableMapsEveryIndex<DrawMember::Fill>();
}

// Every key a call can produce from valid settings has a loop.
TEST(DrawDispatch, EveryReachableKeyIsDrawn) {
    for (DrawMember member : {DrawMember::Blit, DrawMember::Fill}) {
        for (int32_t kind : {0, 1})
            for (int32_t source = 0; source < 3; ++source)
                for (int32_t mode = 0; mode <= 4; ++mode)
                    for (int32_t param : {1, 77, 128, 254, 255})
                        for (int32_t flags = 0; flags < 8; ++flags) {
                            const DrawKey key =
                                MakeDrawKey(member, kind, source == 1, source == 2, mode, param,
                                            flags & 1, (flags & 2) != 0, (flags & 4) != 0);
                            EXPECT_TRUE(IsDrawnKey(key, member))
                                << "member " << int(member) << " kind " << kind << " source "
                                << source << " mode " << mode << " param " << param << " flags "
                                << flags;
                        }
    }
}

struct SameKey {
    const char* what;
    DrawKey a, b;
    bool equal;
};

TEST(DrawDispatch, NormalisationCollapsesWhatDoesNotChangeTheResult) {
    auto blit = [](int32_t mode, int32_t param, bool graph = false, bool tint = false,
                   bool trans = false, int32_t kind = 1, int32_t palette = 0, int32_t alpha = 0) {
        return MakeDrawKey(DrawMember::Blit, kind, palette, alpha, mode, param, graph, tint, trans);
    };
    auto fill = [](int32_t mode, int32_t param, bool graph, bool tint, bool trans) {
        return MakeDrawKey(DrawMember::Fill, 1, 0, 0, mode, param, graph, tint, trans);
    };
    const DrawKey skip{DrawMember::Blit, 1};
    const SameKey cases[] = {
        {"NONE ignores the parameter", blit(BLEND_NONE, 0), blit(BLEND_NONE, 200), true},
        {"NONE ignores the parameter at 128", blit(BLEND_NONE, 1), blit(BLEND_NONE, 128), true},
        {"ALPHA 255 is NONE", blit(BLEND_ALPHA, 255), blit(BLEND_NONE, 17), true},
        {"ALPHA 255 is NONE with a graph", blit(BLEND_ALPHA, 255, true), blit(BLEND_NONE, 0, true),
         true},
        {"ALPHA 0 draws nothing", blit(BLEND_ALPHA, 0), skip, true},
        {"ADD 0 draws nothing", blit(BLEND_ADD, 0, true, true), skip, true},
        {"SUB 0 draws nothing", blit(BLEND_SUB, 0), skip, true},
        {"unknown mode draws nothing", blit(5, 100), skip, true},
        {"negative mode draws nothing", blit(-1, 100), skip, true},
        {"ALPHA values other than 128 share a loop", blit(BLEND_ALPHA, 3), blit(BLEND_ALPHA, 254),
         true},
        {"ALPHA 128 has the half blend", blit(BLEND_ALPHA, 128), blit(BLEND_ALPHA, 127), false},
        {"tinted ALPHA 128 has no half blend", blit(BLEND_ALPHA, 128, false, true),
         blit(BLEND_ALPHA, 127, false, true), true},
        {"ALPHA 128 with a graph has no half blend", blit(BLEND_ALPHA, 128, true),
         blit(BLEND_ALPHA, 60, true), true},
        {"ALPHA 128 of an alpha source has no half blend",
         blit(BLEND_ALPHA, 128, false, false, false, 1, 0, 1),
         blit(BLEND_ALPHA, 90, false, false, false, 1, 0, 1), true},
        {"ADD 255 is its own class", blit(BLEND_ADD, 255), blit(BLEND_ADD, 254), false},
        {"ADD below 255 shares a loop", blit(BLEND_ADD, 128), blit(BLEND_ADD, 1), true},
        {"SUB 255 is its own class", blit(BLEND_SUB, 255), blit(BLEND_SUB, 9), false},
        {"MUL ignores the parameter", blit(BLEND_MUL, 255), blit(BLEND_MUL, 1), true},
        {"a palette over alpha is a palette source",
         blit(BLEND_NONE, 0, false, false, false, 0, 1, 1),
         blit(BLEND_NONE, 0, false, false, false, 0, 1, 0), true},
        {"fills ignore key, graph and tint", fill(BLEND_ADD, 9, true, true, true),
         fill(BLEND_ADD, 200, false, false, false), true},
        {"fills have no half blend", fill(BLEND_ALPHA, 128, false, false, false),
         fill(BLEND_ALPHA, 64, false, false, false), true},
        {"fills keep the full add", fill(BLEND_ADD, 255, false, false, false),
         fill(BLEND_ADD, 64, false, false, false), false},
        {"fills: ALPHA 255 is NONE", fill(BLEND_ALPHA, 255, false, false, false),
         fill(BLEND_NONE, 3, false, true, false), true},
        {"kinds differ", blit(BLEND_NONE, 0, false, false, false, 0),
         blit(BLEND_NONE, 0, false, false, false, 1), false},
        {"the key matters for NONE", blit(BLEND_NONE, 0, false, false, true), blit(BLEND_NONE, 0),
         false},
    };
    for (const SameKey& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(DrawKeyIndex(c.a) == DrawKeyIndex(c.b), c.equal) << c.what;
        EXPECT_EQ(DrawKeyFromIndex(DrawKeyIndex(c.a)), c.a) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// BlitImage: one pixel per rule family, worked out by hand

enum Source { kDirect, kPalette, kAlpha };

struct PixelCase {
    const char* what;
    int32_t kind;
    Source source;
    int32_t mode;
    int32_t param;
    uint32_t bright;
    int32_t trans;
    int32_t graphByte;  // -1: no blend graph
    uint32_t dst;
    uint32_t src;  // the palette entry for palette sources (drawn from index 5)
    uint32_t expected;
};

constexpr uint32_t W = DRAW_BRIGHT_WHITE;
constexpr uint32_t KEY32 = 0x00FF00FF;
constexpr uint32_t KEY16 = 0xF81F;

const PixelCase kBlitCases[] = {
    // NONE
    {"copy keeps the whole word", 1, kDirect, BLEND_NONE, 0, W, 0, -1, 0x11223344, 0xAA556677,
     0xAA556677},
    {"copy 565", 0, kDirect, BLEND_NONE, 0, W, 0, -1, 0x1234, 0xF81F, 0xF81F},
    {"key skips", 1, kDirect, BLEND_NONE, 0, W, 1, -1, 0x11223344, KEY32, 0x11223344},
    {"key skips 565", 0, kDirect, BLEND_NONE, 0, W, 1, -1, 0x1234, KEY16, 0x1234},
    {"the key without trans is drawn", 1, kDirect, BLEND_NONE, 0, W, 0, -1, 0x11223344, KEY32,
     KEY32},
    {"other values pass the key", 1, kDirect, BLEND_NONE, 0, W, 1, -1, 0x11223344, 0x00FF00FE,
     0x00FF00FE},
    {"tint scales by /255 and keeps the fourth byte", 1, kDirect, BLEND_NONE, 0, 0x804020, 0, -1,
     0x5C000000, 0xABFFFFFF, 0x5C804020},
    // 565 tint: 31 -> 31*128/255 = 15, 63 -> 31, 31 -> 15.
    {"tint 565", 0, kDirect, BLEND_NONE, 0, 0x808080, 0, -1, 0x0000, 0xFFFF, 0x7BEF},
    // T = 0x40: 0 + floor(255 * 64 / 256) = 63.
    {"blend graph weight", 1, kDirect, BLEND_NONE, 0, W, 0, 0x40, 0x12000000, 0x00FFFFFF,
     0x123F3F3F},
    {"alpha 0 skips with trans", 1, kAlpha, BLEND_NONE, 0, W, 1, -1, 0x11223344, 0x00FFFFFF,
     0x11223344},
    {"alpha 255 copies the whole word", 1, kAlpha, BLEND_NONE, 0, W, 1, -1, 0x11223344, 0xFF102030,
     0xFF102030},
    // 0x10 + floor(0x80 * 0x80 / 256) = 0x50.
    {"alpha weight keeps the fourth byte", 1, kAlpha, BLEND_NONE, 0, W, 1, -1, 0x11101010,
     0x80909090, 0x11505050},
    {"alpha ignored without trans", 1, kAlpha, BLEND_NONE, 0, W, 0, -1, 0x11223344, 0x00405060,
     0x00405060},
    {"alpha ignored without trans 565", 0, kAlpha, BLEND_NONE, 0, W, 0, -1, 0x1234, 0x00ABCDEF,
     0xCDEF},
    // 565, a = 0x80: red 0 + floor(31*128/256) = 15, green 63 -> 31, blue 31 -> 15.
    {"alpha weight 565", 0, kAlpha, BLEND_NONE, 0, W, 1, -1, 0x0000, 0x0080FFFF, 0x7BEF},
    // ALPHA
    {"half blend: 1 and 1 give 0", 1, kDirect, BLEND_ALPHA, 128, W, 0, -1, 0xFF010101, 0xFF010101,
     0x00000000},
    {"half blend", 1, kDirect, BLEND_ALPHA, 128, W, 0, -1, 0xFF030201, 0x00010203, 0x00010201},
    {"half blend 565", 0, kDirect, BLEND_ALPHA, 128, W, 0, -1, 0x0000, 0xFFFF, 0x7BEF},
    {"half blend tests the key", 1, kDirect, BLEND_ALPHA, 128, W, 1, -1, 0x11223344, KEY32,
     0x11223344},
    // r 0x10 + floor(0xE0*100/256) = 0x67; g 0x80 + floor(-0x80*100/256) = 0x4E;
    // b 0xFF + floor(-0xFF*100/256) = 0x9B.
    {"alpha blend", 1, kDirect, BLEND_ALPHA, 100, W, 0, -1, 0xAA1080FF, 0x00F00000, 0xAA674E9B},
    // Blend6(25, s, d): r (25*31)/63 = 12; g (38*63)/63 = 38; b (25*10 + 38*20)/63 = 16.
    {"alpha blend 565 by sixty-thirds", 0, kDirect, BLEND_ALPHA, 100, W, 0, -1, 0x07F4, 0xF80A,
     0x64D0},
    // Tinted 565: s = (15, 31, 15); 0 + trunc(200*15/255) = 11, trunc(200*31/255) = 24.
    {"tinted alpha blend 565", 0, kDirect, BLEND_ALPHA, 200, 0x808080, 0, -1, 0x0000, 0xFFFF,
     0x5B0B},
    // P = 128, T = 128: floor(255 * 16384 / 65536) = 63.
    {"alpha blend with graph", 1, kDirect, BLEND_ALPHA, 128, W, 0, 128, 0x77000000, 0x00FFFFFF,
     0x773F3F3F},
    // Weights P = 128 and a = 0x40: floor(255 * 8192 / 65536) = 31.
    {"alpha source always weighs without trans", 1, kAlpha, BLEND_ALPHA, 128, W, 0, -1, 0x77000000,
     0x40FFFFFF, 0x771F1F1F},
    {"alpha 0 without trans weighs zero", 1, kAlpha, BLEND_ALPHA, 128, W, 0, -1, 0x77123456,
     0x00FFFFFF, 0x77123456},
    // ADD
    {"full add saturates all four bytes", 1, kDirect, BLEND_ADD, 255, W, 0, -1, 0x806410F0,
     0x90C82020, 0xFFFF30FF},
    // t = (0x80, 0x40, 0x01); red and blue saturate, green keeps its low bit, carry in byte 3.
    {"scaled add", 1, kDirect, BLEND_ADD, 128, W, 0, -1, 0x339001FF, 0x00FF8102, 0x01FF41FF},
    // t = (15, 31, 0): red saturates, green 10 + 31 = 41, blue 31.
    {"scaled add 565", 0, kDirect, BLEND_ADD, 128, W, 0, -1, 0xA15F, 0xFFE1, 0xFD3F},
    // SUB
    {"full subtract on all four bytes", 1, kDirect, BLEND_SUB, 255, W, 0, -1, 0x10505050,
     0x20603050, 0x00002000},
    // t = (0x80, 0x01, 0x20): red borrows to 0, green loses t's low bit, blue 1, byte 3 = 0.
    {"scaled subtract", 1, kDirect, BLEND_SUB, 128, W, 0, -1, 0x99700521, 0x00FF0240, 0x00000501},
    // d (10, 40, 3) - t (4, 50, 3): green borrows from the guard bit of red.
    {"full subtract 565", 0, kDirect, BLEND_SUB, 255, W, 0, -1, 0x5503, 0x2643, 0x3000},
    // MUL
    {"multiply keeps the fourth byte", 1, kDirect, BLEND_MUL, 0, W, 0, -1, 0x5A80FF10, 0x008040FF,
     0x5A403F0F},
    // r 31*16/32 = 15, g 63*32/64 = 31, b 16*31/32 = 15.
    {"multiply 565", 0, kDirect, BLEND_MUL, 0, W, 0, -1, 0xFFF0, 0x841F, 0x7BEF},
    {"multiply by alpha 0 gives black", 1, kAlpha, BLEND_MUL, 0, W, 1, -1, 0x7F123456, 0x00FFFFFF,
     0x7F000000},
    // Palette sources: the entry is the source word.
    {"palette entry copied whole", 1, kPalette, BLEND_NONE, 0, W, 0, -1, 0x11223344, 0xCC112233,
     0xCC112233},
    {"palette 565", 0, kPalette, BLEND_NONE, 0, W, 0, -1, 0x1234, 0xABCD, 0xABCD},
    {"palette entry through a blend", 1, kPalette, BLEND_ALPHA, 100, W, 0, -1, 0xAA1080FF,
     0x00F00000, 0xAA674E9B},
    {"palette full add", 1, kPalette, BLEND_ADD, 255, W, 0, -1, 0x806410F0, 0x90C82020, 0xFFFF30FF},
};

class BlitPixel : public EachLevel {};

TEST_P(BlitPixel, RuleFamilies) {
    for (const PixelCase& c : kBlitCases) {
        SCOPED_TRACE(c.what);
        const int32_t entryBytes = c.kind == 1 ? 4 : 2;
        const uint32_t key = c.source == kPalette ? 5 : (c.kind == 1 ? KEY32 : KEY16);
        Canvas dst(c.kind, 1, 1);
        Canvas src(c.kind, 1, 1, c.source == kPalette, c.source == kAlpha, key);
        Canvas graph(MEMIMG_KIND_MASK8, 1, 1);
        dst.Fill(c.dst);
        if (c.source == kPalette) {
            src.SetPalette(5, c.src, entryBytes);
            src.img()->paletteUsed = 6;
            src.Set(0, 0, 5);
        } else {
            src.Set(0, 0, c.src);
        }
        graph.Set(0, 0, static_cast<uint32_t>(c.graphByte));
        BlitImageWith(State(c.mode, c.param, c.bright), dst.img(), src.img(), 0, 0, c.trans,
                      c.graphByte >= 0 ? graph.img() : nullptr);
        EXPECT_EQ(Hex(dst.Get(0, 0)), Hex(c.expected));
        EXPECT_EQ(Hex(dst.Get(1, 0)), Hex(c.dst)) << "past the row";
    }
}

// The same pixel in every position of a long row, so vector forms meet it in the middle of a
// block and in the tail.
TEST_P(BlitPixel, RuleFamiliesAcrossARow) {
    constexpr int32_t kWidth = 37;
    for (const PixelCase& c : kBlitCases) {
        SCOPED_TRACE(c.what);
        if (c.source == kPalette) continue;  // covered above; the entry is the only difference
        const uint32_t key = c.kind == 1 ? KEY32 : KEY16;
        Canvas dst(c.kind, kWidth, 2);
        Canvas src(c.kind, kWidth, 2, 0, c.source == kAlpha, key);
        Canvas graph(MEMIMG_KIND_MASK8, kWidth, 2);
        dst.Fill(c.dst);
        src.Fill(c.src);
        graph.Fill(static_cast<uint32_t>(c.graphByte));
        BlitImageWith(State(c.mode, c.param, c.bright), dst.img(), src.img(), 0, 0, c.trans,
                      c.graphByte >= 0 ? graph.img() : nullptr);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                // The unscaled 565 add pairs pixels; no case above is a 565 full add.
                ASSERT_EQ(Hex(dst.Get(x, y)), Hex(c.expected)) << "x " << x << " y " << y;
            }
            ASSERT_EQ(Hex(dst.Get(kWidth, y)), Hex(c.dst)) << "past row " << y;
        }
    }
}

// Indices at and past paletteUsed read 0 from the cleared work palette; the key is an index.
TEST_P(BlitPixel, PaletteSourceWithKey) {
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        const int32_t entryBytes = kind == 1 ? 4 : 2;
        Canvas dst(kind, 4, 1);
        Canvas src(kind, 4, 1, 1, 0, 7);
        src.SetPalette(2, kind == 1 ? 0x01020304 : 0x1234, entryBytes);
        src.SetPalette(7, kind == 1 ? 0x0A0B0C0D : 0x5678, entryBytes);
        src.SetPalette(9, kind == 1 ? 0xDEADBEEF : 0xBEEF, entryBytes);  // beyond paletteUsed
        src.img()->paletteUsed = 8;
        const uint32_t indices[4] = {2, 7, 9, 200};
        for (int32_t x = 0; x < 4; ++x) src.Set(x, 0, indices[x]);
        const uint32_t before = kind == 1 ? 0x99999999 : 0x9999;
        dst.Fill(before);
        BlitImageWith(State(BLEND_NONE, 0), dst.img(), src.img(), 0, 0, 1, nullptr);
        EXPECT_EQ(Hex(dst.Get(0, 0)), Hex(kind == 1 ? 0x01020304 : 0x1234));
        EXPECT_EQ(Hex(dst.Get(1, 0)), Hex(before)) << "index 7 is the key";
        EXPECT_EQ(Hex(dst.Get(2, 0)), Hex(0)) << "index 9 is past the entries in use";
        EXPECT_EQ(Hex(dst.Get(3, 0)), Hex(0));
        // Without trans the key index is drawn too.
        BlitImageWith(State(BLEND_NONE, 0), dst.img(), src.img(), 0, 0, 0, nullptr);
        EXPECT_EQ(Hex(dst.Get(1, 0)), Hex(kind == 1 ? 0x0A0B0C0D : 0x5678));
    }
}

// The unscaled 565 add works on pairs counted from the first drawn column: a pair of drawn
// pixels drops the upper pixel's lowest blue bit, a single pixel keeps it.
TEST_P(BlitPixel, PairedAdd565FollowsTheClippedRowStart) {
    struct PairCase {
        const char* what;
        int32_t dstWidth, srcWidth, x;
        std::vector<uint32_t> srcRow;  // 0xF81F is the key
        std::vector<uint32_t> expected;
    };
    const PairCase cases[] = {
        {"pair then odd pixel", 3, 3, 0, {0, 0, 0}, {1, 0, 1}},
        {"clipped at the left", 3, 4, -1, {0, 0, 0, 0}, {1, 0, 1}},
        {"starting on an odd column", 4, 3, 1, {0, 0, 0}, {1, 1, 0, 1}},
        {"a keyed pixel breaks its pair", 3, 3, 0, {KEY16, 0, 0}, {1, 1, 1}},
        {"even row", 4, 4, 0, {0, 0, 0, 0}, {1, 0, 1, 0}},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas dst(0, c.dstWidth, 1);
        Canvas src(0, c.srcWidth, 1, 0, 0, KEY16);
        dst.Fill(1);
        for (int32_t i = 0; i < c.srcWidth; ++i) src.Set(i, 0, c.srcRow[i]);
        BlitImageWith(State(BLEND_ADD, 255), dst.img(), src.img(), c.x, 0, 1, nullptr);
        for (int32_t i = 0; i < c.dstWidth; ++i) EXPECT_EQ(dst.Get(i, 0), c.expected[i]) << i;
    }
    // A real sum on both pixels of a pair: red 10 + 12, green 20 + 40, blue 30 + 4 saturates
    // and its carry sets green's lowest bit.
    Canvas dst(0, 2, 1);
    Canvas src(0, 2, 1);
    const uint32_t d = 10u << 11 | 20u << 5 | 30u, s = 12u << 11 | 40u << 5 | 4u;
    dst.Fill(d);
    src.Fill(s);
    BlitImageWith(State(BLEND_ADD, 255), dst.img(), src.img(), 0, 0, 0, nullptr);
    EXPECT_EQ(dst.Get(0, 0), 22u << 11 | 61u << 5 | 31u);
    EXPECT_EQ(dst.Get(1, 0), 22u << 11 | 61u << 5 | 31u);
}

// A tint does not stop the unscaled 565 add from pairing: the tint is applied to each source
// pixel first, then drawn pairs are added as one word. Red 31 tinted by 0xFE becomes 30, and
// 30 + 31 carries out of the lower pixel's red into the upper pixel's lowest blue bit, so each
// pair {0xF800, 0x0000} onto {0xF800, 0x0000} gives {0xF800, 0x0001}; the single-pixel form
// would leave the upper pixel 0. Every source form and level, over a row long enough for the
// vector forms' blocks and tail; with trans, a keyed pixel breaks its pair.
TEST_P(BlitPixel, PairedAdd565PairsTintedPixelsToo) {
    constexpr int32_t kWidth = 37;
    constexpr int32_t kKeyed = 10;
    for (int32_t palette : {0, 1}) {
        for (int32_t trans : {0, 1}) {
            SCOPED_TRACE(std::string(palette ? "palette" : "direct") + ", trans " +
                         std::to_string(trans));
            const uint32_t key = palette ? 2 : KEY16;
            Canvas dst(0, kWidth, 1);
            Canvas src(0, kWidth, 1, palette, 0, key);
            if (palette) {
                src.SetPalette(0, 0xF800, 2);
                src.SetPalette(1, 0x0000, 2);
                src.img()->paletteUsed = 3;
            }
            for (int32_t x = 0; x <= kWidth; ++x) {
                dst.Set(x, 0, x % 2 == 0 ? 0xF800 : 0x0000);
                src.Set(x, 0, palette ? static_cast<uint32_t>(x % 2) : (x % 2 == 0 ? 0xF800 : 0));
            }
            if (trans) src.Set(kKeyed, 0, key);
            BlitImageWith(State(BLEND_ADD, 255, 0xFEFFFF), dst.img(), src.img(), 0, 0, trans,
                          nullptr);
            std::vector<uint32_t> got, want;
            for (int32_t x = 0; x <= kWidth; ++x) {
                got.push_back(dst.Get(x, 0));
                uint32_t w = x % 2 == 0 ? 0xF800 : 0x0001;
                if (x >= kWidth - 1) w = x % 2 == 0 ? 0xF800 : 0x0000;  // alone, and past the row
                if (trans && x == kKeyed + 1) w = 0x0000;               // its partner is keyed
                want.push_back(w);
            }
            EXPECT_EQ(got, want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BlitPixel,
                         ::testing::Values(DrawSimdLevel::Scalar, DrawSimdLevel::Sse2,
                                           DrawSimdLevel::Avx2),
                         LevelName);

// ---------------------------------------------------------------------------------------------
// BlitImage: clipping

struct ClipCase {
    const char* what;
    int32_t x, y;
    RECT area;
};

TEST(BlitImageClip, OnlyTheClippedRectangleChanges) {
    constexpr int32_t kDstW = 6, kDstH = 5, kSrcW = 4, kSrcH = 3;
    const ClipCase cases[] = {
        {"inside", 1, 1, {0, 0, 1000, 1000}},
        {"negative position", -2, -1, {0, 0, 1000, 1000}},
        {"past the right and bottom", 4, 3, {0, 0, 1000, 1000}},
        {"draw area smaller than the destination", 0, 0, {1, 1, 3, 3}},
        {"draw area beyond the destination", -1, 3, {-50, -50, 50, 50}},
        {"inverted draw area", 0, 0, {4, 4, 1, 1}},
        {"fully outside to the right", 6, 0, {0, 0, 1000, 1000}},
        {"fully outside to the left", -4, 0, {0, 0, 1000, 1000}},
        {"fully outside the draw area", 0, 0, {5, 0, 6, 5}},
        {"near the int32 limits", INT32_MAX - 1, INT32_MIN, {0, 0, 1000, 1000}},
    };
    for (int32_t kind : {0, 1}) {
        for (const ClipCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kind ? " (kind 1)" : " (kind 0)"));
            Canvas dst(kind, kDstW, kDstH);
            Canvas src(kind, kSrcW, kSrcH);
            const uint32_t sentinel = kind ? 0xEEEEEEEE : 0xEEEE;
            dst.Fill(sentinel);
            for (int32_t y = 0; y < kSrcH; ++y)
                for (int32_t x = 0; x < kSrcW; ++x) src.Set(x, y, 0x100 + y * 16 + x);
            BlitImageWith(State(BLEND_NONE, 0, W, c.area), dst.img(), src.img(), c.x, c.y, 0,
                          nullptr);
            for (int32_t y = 0; y < kDstH; ++y) {
                for (int32_t x = 0; x <= kDstW; ++x) {
                    const int64_t sx = int64_t{x} - c.x, sy = int64_t{y} - c.y;
                    const bool inside = x < kDstW && x >= c.area.left && x < c.area.right &&
                                        y >= c.area.top && y < c.area.bottom && sx >= 0 &&
                                        sx < kSrcW && sy >= 0 && sy < kSrcH;
                    const uint32_t expected =
                        inside ? 0x100 + static_cast<uint32_t>(sy * 16 + sx) : sentinel;
                    ASSERT_EQ(dst.Get(x, y), expected) << "x " << x << " y " << y;
                }
            }
        }
    }
}

// The blend graph starts at the clipped source position and advances with it.
TEST(BlitImageClip, BlendGraphFollowsTheSourceOffset) {
    Canvas dst(1, 3, 2);
    Canvas src(1, 4, 3);
    Canvas graph(MEMIMG_KIND_MASK8, 5, 4);  // larger than the source is allowed
    dst.Fill(0);
    src.Fill(0x00FFFFFF);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) graph.Set(x, y, static_cast<uint32_t>(y * 64 + x * 16));
    // Source (1, 1) lands on dst (0, 0).
    BlitImageWith(State(BLEND_NONE, 0), dst.img(), src.img(), -1, -1, 0, graph.img());
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            const uint32_t t = static_cast<uint32_t>((y + 1) * 64 + (x + 1) * 16);
            const uint32_t channel = 255 * t / 256;
            EXPECT_EQ(dst.Get(x, y), channel << 16 | channel << 8 | channel)
                << "x " << x << " y " << y;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// BlitImage: combinations that draw nothing

TEST(BlitImageRefused, InvalidCombinationsDrawNothing) {
    Canvas dst1(1, 2, 2), src1(1, 2, 2), src0(0, 2, 2);
    Canvas dstPalette(1, 2, 2, 1), dstAlpha(1, 2, 2, 0, 1);
    Canvas mask(MEMIMG_KIND_MASK8, 2, 2), smallMask(MEMIMG_KIND_MASK8, 1, 2);
    Canvas notMask(1, 2, 2), mask8src(MEMIMG_KIND_MASK8, 2, 2), mask8dst(MEMIMG_KIND_MASK8, 2, 2);
    MEMIMG uninitialised;
    std::memset(&uninitialised, 0, sizeof(uninitialised));
    src1.Fill(0x00123456);
    src0.Fill(0x1234);
    mask.Fill(200);
    smallMask.Fill(200);
    const SoftwareDrawState none = State(BLEND_NONE, 0);
    struct Refused {
        const char* what;
        SoftwareDrawState state;
        MEMIMG* dst;
        const MEMIMG* src;
        const MEMIMG* graph;
    };
    SoftwareDrawState noTable = none;
    noTable.thresholdTable = nullptr;
    const Refused cases[] = {
        {"kinds differ", none, dst1.img(), src0.img(), nullptr},
        {"palette destination", none, dstPalette.img(), src1.img(), nullptr},
        {"alpha destination", none, dstAlpha.img(), src1.img(), nullptr},
        {"mask images are not drawn", none, mask8dst.img(), mask8src.img(), nullptr},
        {"graph smaller than the source", none, dst1.img(), src1.img(), smallMask.img()},
        {"graph not a mask", none, dst1.img(), src1.img(), notMask.img()},
        {"graph without a threshold table", noTable, dst1.img(), src1.img(), mask.img()},
        {"uninitialised source", none, dst1.img(), &uninitialised, nullptr},
        {"null source", none, dst1.img(), nullptr, nullptr},
        {"mode 5", State(5, 100), dst1.img(), src1.img(), nullptr},
        {"mode -1", State(-1, 100), dst1.img(), src1.img(), nullptr},
        {"ALPHA 0", State(BLEND_ALPHA, 0), dst1.img(), src1.img(), nullptr},
        {"ADD 0", State(BLEND_ADD, 0), dst1.img(), src1.img(), nullptr},
        {"SUB 0", State(BLEND_SUB, 0), dst1.img(), src1.img(), nullptr},
        {"SUB below 0", State(BLEND_SUB, -20), dst1.img(), src1.img(), nullptr},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        dst1.Fill(0x77777777);
        dstPalette.Fill(0x77);
        dstAlpha.Fill(0x77777777);
        mask8dst.Fill(0x77);
        BlitImageWith(c.state, c.dst, c.src, 0, 0, 0, c.graph);
        for (Canvas* canvas : {&dst1, &dstAlpha})
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 2; ++x) ASSERT_EQ(canvas->Get(x, y), 0x77777777u);
        for (Canvas* canvas : {&dstPalette, &mask8dst})
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 2; ++x) ASSERT_EQ(canvas->Get(x, y), 0x77u);
    }
    BlitImageWith(none, nullptr, src1.img(), 0, 0, 0, nullptr);  // must simply return
    // The same images do draw when the combination is valid.
    BlitImageWith(State(BLEND_NONE, 0), dst1.img(), src1.img(), 0, 0, 0, mask.img());
    EXPECT_NE(dst1.Get(0, 0), 0x77777777u);
}

// A parameter above 255 is read as 255: ADD then takes the full form, not a table overrun.
TEST(BlitImageRefused, ParameterAbove255ActsAs255) {
    Canvas dst(1, 1, 1), src(1, 1, 1);
    dst.Fill(0x806410F0);
    src.Fill(0x90C82020);
    BlitImageWith(State(BLEND_ADD, 1000), dst.img(), src.img(), 0, 0, 0, nullptr);
    EXPECT_EQ(Hex(dst.Get(0, 0)), Hex(0xFFFF30FF));
}

// ---------------------------------------------------------------------------------------------
// FillImageRect

struct FillCase {
    const char* what;
    int32_t kind;
    int32_t mode;
    int32_t param;
    uint32_t bright;
    uint32_t dst;
    uint32_t colour;
    uint32_t expected;
};

const FillCase kFillCases[] = {
    {"plain fill writes the whole word", 1, BLEND_NONE, 0, W, 0x11223344, 0xAB010203, 0xAB010203},
    {"plain fill 565 uses the low 16 bits", 0, BLEND_NONE, 0, W, 0x1111, 0x1234ABCD, 0xABCD},
    {"ALPHA 255 is a plain fill", 1, BLEND_ALPHA, 255, W, 0x11223344, 0xAB010203, 0xAB010203},
    // Tint /256: 0xFF*0x80/256 = 0x7F, 0x80*0xFF/256 = 0x7F, 0x40*1/256 = 0; byte 3 kept.
    {"tint divides by 256", 1, BLEND_NONE, 0, 0x80FF01, 0, 0xEEFF8040, 0xEE7F7F00},
    {"tint 255 of 254 is 253", 1, BLEND_NONE, 0, 0xFEFEFE, 0, 0x00FFFFFF, 0x00FDFDFD},
    // 31*128/256 = 15, 63*128/256 = 31.
    {"tint 565", 0, BLEND_NONE, 0, 0x808080, 0, 0xFFFF, 0x7BEF},
    {"alpha blend", 1, BLEND_ALPHA, 100, W, 0xAA1080FF, 0x00F00000, 0xAA674E9B},
    {"no half blend in fills", 1, BLEND_ALPHA, 128, W, 0x00010101, 0x00010101, 0x00010101},
    // d (1, 63, 20) + trunc(200 (s - d) / 255) for s (31, 0, 10): (24, 14, 13).
    {"alpha blend 565 by /255", 0, BLEND_ALPHA, 200, W, 0x0FF4, 0xF80A, 0xC1CD},
    // Unscaled packed add: red loses both low bits, green gets blue's carry.
    {"full add is the packed form", 1, BLEND_ADD, 255, W, 0x00010164, 0x000100C8, 0x000001FF},
    // t = (0x80, 0x40, 0x01) as in the blit.
    {"scaled add", 1, BLEND_ADD, 128, W, 0x339001FF, 0x00FF8102, 0x01FF41FF},
    // Not the byte-saturating form (0x00002000): green is (0x50 | 1) - 0x30.
    {"full subtract is the packed form", 1, BLEND_SUB, 255, W, 0x10505050, 0x20603050, 0x00002100},
    // The fill's 565 subtract does not mask the colour's low red and green bits.
    {"full subtract 565", 0, BLEND_SUB, 255, W, 0x5683, 0x2663, 0x3840},
    {"multiply", 1, BLEND_MUL, 0, W, 0x5A80FF10, 0x008040FF, 0x5A403F0F},
    {"multiply 565", 0, BLEND_MUL, 0, W, 0xFFF0, 0x841F, 0x7BEF},
};

TEST(FillImageRectPixel, RuleFamilies) {
    for (const FillCase& c : kFillCases) {
        SCOPED_TRACE(c.what);
        Canvas dst(c.kind, 19, 3);
        dst.Fill(c.dst);
        FillImageRectWith(State(c.mode, c.param, c.bright), dst.img(), nullptr, c.colour);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 19; ++x)
                ASSERT_EQ(Hex(dst.Get(x, y)), Hex(c.expected)) << "x " << x << " y " << y;
            ASSERT_EQ(Hex(dst.Get(19, y)), Hex(c.dst)) << "past row " << y;
        }
    }
}

struct FillClipCase {
    const char* what;
    RECT rect;
    RECT area;
    RECT expected;  // the pixels that change
};

TEST(FillImageRectClip, NormalisedAndClipped) {
    const FillClipCase cases[] = {
        {"inside", {1, 1, 3, 4}, {0, 0, 100, 100}, {1, 1, 3, 4}},
        {"inverted is swapped", {3, 4, 1, 1}, {0, 0, 100, 100}, {1, 1, 3, 4}},
        {"inverted horizontally only", {4, 0, 2, 2}, {0, 0, 100, 100}, {2, 0, 4, 2}},
        {"beyond the image", {-5, -5, 50, 50}, {-9, -9, 100, 100}, {0, 0, 5, 5}},
        {"draw area", {0, 0, 5, 5}, {2, 1, 4, 3}, {2, 1, 4, 3}},
        {"outside", {6, 0, 9, 5}, {0, 0, 100, 100}, {0, 0, 0, 0}},
        {"empty", {2, 2, 2, 4}, {0, 0, 100, 100}, {0, 0, 0, 0}},
    };
    for (int32_t kind : {0, 1}) {
        for (const FillClipCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kind ? " (kind 1)" : " (kind 0)"));
            Canvas dst(kind, 5, 5);
            dst.Fill(0x5555);
            FillImageRectWith(State(BLEND_NONE, 0, W, c.area), dst.img(), &c.rect, 0x2222);
            for (int32_t y = 0; y < 5; ++y) {
                for (int32_t x = 0; x <= 5; ++x) {
                    const bool inside = x >= c.expected.left && x < c.expected.right &&
                                        y >= c.expected.top && y < c.expected.bottom;
                    ASSERT_EQ(dst.Get(x, y), inside ? 0x2222u : 0x5555u) << "x " << x << " y " << y;
                }
            }
        }
    }
}

TEST(FillImageRectRefused, InvalidCombinationsDrawNothing) {
    Canvas dst(1, 2, 2), dstPalette(1, 2, 2, 1), dstAlpha(0, 2, 2, 0, 1);
    Canvas mask(MEMIMG_KIND_MASK8, 2, 2);
    const SoftwareDrawState cases[] = {State(BLEND_ALPHA, 0), State(BLEND_ADD, 0),
                                       State(BLEND_SUB, 0), State(5, 9), State(-3, 9)};
    for (const SoftwareDrawState& state : cases) {
        SCOPED_TRACE(state.blendMode);
        dst.Fill(0x77777777);
        FillImageRectWith(state, dst.img(), nullptr, 0x00FFFFFF);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) ASSERT_EQ(dst.Get(x, y), 0x77777777u);
    }
    for (Canvas* canvas : {&dstPalette, &dstAlpha, &mask}) {
        canvas->Fill(0x77777777);
        const uint32_t before = canvas->Get(0, 0);
        FillImageRectWith(State(BLEND_NONE, 0), canvas->img(), nullptr, 0);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) ASSERT_EQ(canvas->Get(x, y), before);
    }
    FillImageRectWith(State(BLEND_NONE, 0), nullptr, nullptr, 0);  // must simply return
}

// ---------------------------------------------------------------------------------------------
// The plain forms read the engine's state: the draw area (the whole 640 x 480 screen before a
// mode is chosen) and the blend settings.

TEST(DrawFamilyEngineState, PlainFormsUseDrawAreaAndBlendSettings) {
    ResetDrawSettings();
    Canvas big(1, 700, 490);
    big.Fill(0x11111111);
    FillImageRect(big.img(), nullptr, 0x00ABCDEF);
    EXPECT_EQ(big.Get(639, 479), 0x00ABCDEFu);
    EXPECT_EQ(big.Get(640, 0), 0x11111111u);
    EXPECT_EQ(big.Get(0, 480), 0x11111111u);

    // ALPHA 100 with a tint (/256): white becomes (0x7F, 0xFE, 0), then d + floor(s * 100 / 256).
    ASSERT_EQ(SetDrawBlendModeInternal(BLEND_ALPHA, 100), 0);
    ASSERT_EQ(SetDrawBrightInternal(128, 255, 0), 0);
    Canvas dst(1, 2, 2);
    dst.Fill(0x42000000);
    FillImageRect(dst.img(), nullptr, 0x00FFFFFF);
    EXPECT_EQ(Hex(dst.Get(0, 0)), Hex(0x42316300));

    // Border 128 over range 255 makes T[i] = i: a graph byte of 0x40 weighs 64/256.
    ASSERT_EQ(SetDrawBlendModeInternal(BLEND_NONE, 0), 0);
    ASSERT_EQ(SetDrawBrightInternal(255, 255, 255), 0);
    ASSERT_EQ(SetBlendGraphSettings(1, 128, 255), 0);
    Canvas src(1, 1, 1), graph(MEMIMG_KIND_MASK8, 1, 1);
    src.Fill(0x00FFFFFF);
    graph.Fill(0x40);
    dst.Fill(0x12000000);
    BlitImage(dst.img(), src.img(), 1, 1, 0, graph.img());
    EXPECT_EQ(Hex(dst.Get(1, 1)), Hex(0x123F3F3F));
    EXPECT_EQ(Hex(dst.Get(0, 0)), Hex(0x12000000));

    // The scaled blit under ADD 255: the unscaled packed add (the byte-saturating form is only
    // the subtract's here), which drops the source's lowest red bit.
    ASSERT_EQ(SetDrawBlendModeInternal(BLEND_ADD, 255), 0);
    dst.Fill(0x00102030);
    src.Fill(0x00010203);
    const RECT rect{0, 0, 2, 2};
    BlitImageScaled(dst.img(), src.img(), &rect, 0, nullptr);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(Hex(dst.Get(x, y)), Hex(0x00102233));
}

}  // namespace
