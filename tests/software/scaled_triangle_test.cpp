// Stretched blits and textured triangles: hand-worked geometry (which source pixel lands where),
// mirroring, clipping that keeps the source aligned, and the cases that draw nothing.
#include "vaskel.h"

#include "software/memimg.h"
#include "software/software_draw.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kPadding = 0xA5;  // bytes after every row, which no draw may touch

// A MEMIMG over a buffer the test owns, with padding after each row.
class Image {
public:
    Image(int32_t kind, int32_t width, int32_t height, int32_t hasPalette = 0,
          int32_t hasAlpha = 0) {
        bytes_ = hasPalette || kind == MEMIMG_KIND_MASK8    ? 1
                 : kind == MEMIMG_KIND_XRGB8888 || hasAlpha ? 4
                                                            : 2;
        const int32_t pitch = (width * bytes_ + 3) / 4 * 4 + 8;
        memory_.assign(static_cast<size_t>(pitch) * height, kPadding);
        std::memset(&img, 0, sizeof(img));
        img.pixels = memory_.data();
        EXPECT_EQ(InitMemImg(&img, width, height, pitch, 0, kind, hasPalette, hasAlpha), 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) Set(x, y, 0);
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    uint32_t Get(int32_t x, int32_t y) const {
        uint32_t v = 0;
        std::memcpy(&v, memory_.data() + Offset(x, y), static_cast<size_t>(bytes_));
        return v;
    }
    void Set(int32_t x, int32_t y, uint32_t v) {
        std::memcpy(memory_.data() + Offset(x, y), &v, static_cast<size_t>(bytes_));
    }
    // Every row's padding is still intact.
    bool PaddingIntact() const {
        for (int32_t y = 0; y < img.height; ++y)
            for (int32_t i = img.width * bytes_; i < img.pitch; ++i)
                if (memory_[static_cast<size_t>(y) * img.pitch + i] != kPadding) return false;
        return true;
    }

    MEMIMG img;

private:
    size_t Offset(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * img.pitch + static_cast<size_t>(x) * bytes_;
    }
    int32_t bytes_;
    std::vector<uint8_t> memory_;
};

// A source whose every pixel is distinct and non-zero: its value names its position.
uint32_t Texel(int32_t kind, int32_t x, int32_t y) {
    return kind == MEMIMG_KIND_XRGB8888 ? 0x00100000u * (x + 1) + 0x0100u * (y + 1) + 0x11u
                                        : static_cast<uint32_t>((x + 1) << 11 | (y + 1) << 5 | 3);
}
void FillTexels(Image& src) {
    for (int32_t y = 0; y < src.img.height; ++y)
        for (int32_t x = 0; x < src.img.width; ++x) src.Set(x, y, Texel(src.img.kind, x, y));
}

struct StateHolder {
    std::array<uint8_t, 256> threshold;
    SoftwareDrawState state;
    StateHolder(const MEMIMG& dst, int32_t mode = BLEND_NONE, int32_t param = 0) {
        for (int32_t i = 0; i < 256; ++i) threshold[i] = static_cast<uint8_t>(i);
        state = {RECT{0, 0, dst.width, dst.height}, mode, param, DRAW_BRIGHT_WHITE,
                 threshold.data()};
    }
};

// Every destination pixel: the texel drawn there, or 0 where nothing was drawn.
void ExpectPixels(const Image& dst, const std::vector<std::vector<uint32_t>>& expected) {
    ASSERT_EQ(static_cast<int32_t>(expected.size()), dst.img.height);
    for (int32_t y = 0; y < dst.img.height; ++y)
        for (int32_t x = 0; x < dst.img.width; ++x)
            EXPECT_EQ(dst.Get(x, y), expected[y][x]) << "at " << x << "," << y;
    EXPECT_TRUE(dst.PaddingIntact());
}

// The destination a stretch should give: source column cols[i] and row rows[j] at (left + i,
// top + j); -1 leaves the pixel empty.
std::vector<std::vector<uint32_t>> Stretched(const Image& dst, int32_t kind, int32_t left,
                                             int32_t top, const std::vector<int32_t>& cols,
                                             const std::vector<int32_t>& rows) {
    std::vector<std::vector<uint32_t>> out(dst.img.height, std::vector<uint32_t>(dst.img.width, 0));
    for (size_t j = 0; j < rows.size(); ++j)
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i] >= 0 && rows[j] >= 0)
                out[top + j][left + i] = Texel(kind, cols[i], rows[j]);
    return out;
}

// ------------------------------------------------------------------------------------------------
// BlitImageScaled

class ScaledKinds : public ::testing::TestWithParam<int32_t> {};

TEST_P(ScaledKinds, DoublingMakesTwoByTwoBlocks) {
    const int32_t kind = GetParam();
    Image src(kind, 2, 2), dst(kind, 6, 6);
    FillTexels(src);
    StateHolder s(dst.img);
    const RECT rect{1, 1, 5, 5};
    BlitImageScaledWith(s.state, &dst.img, &src.img, &rect, FALSE, nullptr);
    ExpectPixels(dst, Stretched(dst, kind, 1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}));
}

// 3 -> 7 columns: step 152917, column floor(o x 65536 / step); 3 -> 5 rows: step 109226.
TEST_P(ScaledKinds, UnevenStretchPicksColumnsByTheAccumulator) {
    const int32_t kind = GetParam();
    Image src(kind, 3, 3), dst(kind, 7, 5);
    FillTexels(src);
    StateHolder s(dst.img);
    const RECT rect{0, 0, 7, 5};
    BlitImageScaledWith(s.state, &dst.img, &src.img, &rect, FALSE, nullptr);
    ExpectPixels(dst, Stretched(dst, kind, 0, 0, {0, 0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 2}));
}

// 4 -> 3: step 49152, columns 0, 1, 2 (the last source column is never reached).
TEST_P(ScaledKinds, ShrinkSkipsSourcePixels) {
    const int32_t kind = GetParam();
    Image src(kind, 4, 4), dst(kind, 3, 3);
    FillTexels(src);
    StateHolder s(dst.img);
    const RECT rect{0, 0, 3, 3};
    BlitImageScaledWith(s.state, &dst.img, &src.img, &rect, FALSE, nullptr);
    ExpectPixels(dst, Stretched(dst, kind, 0, 0, {0, 1, 2}, {0, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScaledKinds,
                         ::testing::Values(MEMIMG_KIND_RGB565, MEMIMG_KIND_XRGB8888));

struct MirrorCase {
    RECT rect;
    std::vector<int32_t> cols, rows;
};

// Rectangles of exactly the source's size, inverted on one or both axes: mirrored, so they do
// not become a plain blit; and a stretched mirror.
TEST(BlitImageScaled, MirrorsInvertedAxes) {
    const std::vector<MirrorCase> cases = {
        {{3, 0, 0, 2}, {2, 1, 0}, {0, 1}},          {{0, 2, 3, 0}, {0, 1, 2}, {1, 0}},
        {{3, 2, 0, 0}, {2, 1, 0}, {1, 0}},          {{0, 0, 3, 2}, {0, 1, 2}, {0, 1}},
        {{6, 2, 0, 0}, {2, 2, 1, 1, 0, 0}, {1, 0}},  // 3 -> 6 wide, mirrored both ways
    };
    for (const MirrorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << " " << c.rect.right
                                        << "," << c.rect.bottom);
        Image src(MEMIMG_KIND_XRGB8888, 3, 2), dst(MEMIMG_KIND_XRGB8888, 6, 2);
        FillTexels(src);
        StateHolder s(dst.img);
        BlitImageScaledWith(s.state, &dst.img, &src.img, &c.rect, FALSE, nullptr);
        ExpectPixels(dst, Stretched(dst, MEMIMG_KIND_XRGB8888, 0, 0, c.cols, c.rows));
    }
}

// An alpha blend at 128 of 1 onto 1: the plain blit halves both (0), the stretch blends (1).
// Only the exact size without mirroring is a plain blit.
TEST(BlitImageScaled, OnlyExactUnmirroredSizeIsAPlainBlit) {
    struct Case {
        RECT rect;
        uint32_t expected;
    };
    const Case cases[] = {
        {{0, 0, 2, 2}, 0x000000},  // exact: half blend
        {{2, 0, 0, 2}, 0x010101},  // mirrored
        {{0, 2, 2, 0}, 0x010101},  // mirrored
        {{0, 0, 3, 3}, 0x010101},  // stretched
    };
    for (const Case& c : cases) {
        Image src(MEMIMG_KIND_XRGB8888, 2, 2), dst(MEMIMG_KIND_XRGB8888, 4, 4);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) src.Set(x, y, 0x010101);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) dst.Set(x, y, 0x010101);
        StateHolder s(dst.img, BLEND_ALPHA, 128);
        BlitImageScaledWith(s.state, &dst.img, &src.img, &c.rect, FALSE, nullptr);
        EXPECT_EQ(dst.Get(1, 1) & 0xFFFFFF, c.expected) << c.rect.right << "," << c.rect.bottom;
        EXPECT_EQ(dst.Get(3, 3) & 0xFFFFFF, 0x010101u);  // outside every rectangle
    }
}

// Clipping by the draw area or by the destination's edges keeps each pixel's source pixel: the
// clipped draw equals the unclipped one inside the clip and leaves the rest untouched.
TEST(BlitImageScaled, ClippingKeepsSourceAlignment) {
    const RECT rect{0, 0, 11, 9};  // 3 x 4 source, uneven in both directions
    Image src(MEMIMG_KIND_RGB565, 3, 4), full(MEMIMG_KIND_RGB565, 11, 9);
    FillTexels(src);
    StateHolder fullState(full.img);
    BlitImageScaledWith(fullState.state, &full.img, &src.img, &rect, FALSE, nullptr);

    const RECT clips[] = {{3, 0, 11, 9}, {0, 0, 7, 9}, {0, 2, 11, 9},
                          {0, 0, 11, 5}, {4, 3, 6, 4}, {-5, -5, 20, 20}};
    for (const RECT& clip : clips) {
        SCOPED_TRACE(testing::Message()
                     << clip.left << "," << clip.top << " " << clip.right << "," << clip.bottom);
        Image dst(MEMIMG_KIND_RGB565, 11, 9);
        StateHolder s(dst.img);
        s.state.drawArea = clip;
        BlitImageScaledWith(s.state, &dst.img, &src.img, &rect, FALSE, nullptr);
        std::vector<std::vector<uint32_t>> expected(9, std::vector<uint32_t>(11, 0));
        for (int32_t y = std::max(clip.top, 0); y < std::min(clip.bottom, 9); ++y)
            for (int32_t x = std::max(clip.left, 0); x < std::min(clip.right, 11); ++x)
                expected[y][x] = full.Get(x, y);
        ExpectPixels(dst, expected);
    }

    // The same rectangle hanging over the destination's top-left and bottom-right corners.
    const std::pair<int32_t, int32_t> shifts[] = {{-4, -3}, {5, 6}};
    for (const auto& [dx, dy] : shifts) {
        Image dst(MEMIMG_KIND_RGB565, 11, 9);
        StateHolder s(dst.img);
        s.state.drawArea = RECT{-100, -100, 100, 100};  // wider than the destination
        const RECT moved{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
        BlitImageScaledWith(s.state, &dst.img, &src.img, &moved, FALSE, nullptr);
        std::vector<std::vector<uint32_t>> expected(9, std::vector<uint32_t>(11, 0));
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 11; ++x)
                if (x - dx >= 0 && x - dx < 11 && y - dy >= 0 && y - dy < 9)
                    expected[y][x] = full.Get(x - dx, y - dy);
        ExpectPixels(dst, expected);
    }
}

// Rows wider than the column buffer take another path; 3 -> 5000 columns switch source column
// at 1667 and 3334, and three narrower clipped draws give the same row.
TEST(BlitImageScaled, WideRowsMatchNarrowPieces) {
    Image src(MEMIMG_KIND_XRGB8888, 3, 1), wide(MEMIMG_KIND_XRGB8888, 5000, 2);
    FillTexels(src);
    const RECT rect{5000, 0, 0, 2};  // mirrored as well
    StateHolder s(wide.img);
    BlitImageScaledWith(s.state, &wide.img, &src.img, &rect, FALSE, nullptr);
    for (int32_t y = 0; y < 2; ++y)
        for (const auto& [x, col] :
             {std::pair{0, 2}, {1666, 2}, {1667, 1}, {3333, 1}, {3334, 0}, {4999, 0}})
            EXPECT_EQ(wide.Get(x, y), Texel(MEMIMG_KIND_XRGB8888, col, 0)) << x;
    EXPECT_TRUE(wide.PaddingIntact());

    Image pieces(MEMIMG_KIND_XRGB8888, 5000, 2);
    for (int32_t from = 0; from < 5000; from += 2000) {
        StateHolder p(pieces.img);
        p.state.drawArea = RECT{from, 0, std::min(from + 2000, 5000), 2};
        BlitImageScaledWith(p.state, &pieces.img, &src.img, &rect, FALSE, nullptr);
    }
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 5000; ++x) ASSERT_EQ(pieces.Get(x, y), wide.Get(x, y)) << x;
}

// Steps of 0 (a source over 65536 times wider than the rectangle) or of 2^32 and more (a
// rectangle 65536 times wider than the source), and empty rectangles, draw nothing.
TEST(BlitImageScaled, DegenerateStepsAndEmptyRectanglesDrawNothing) {
    Image dst(MEMIMG_KIND_XRGB8888, 4, 2);
    StateHolder s(dst.img);
    const std::vector<std::vector<uint32_t>> untouched(2, std::vector<uint32_t>(4, 0));

    Image huge(MEMIMG_KIND_XRGB8888, 65537, 1);
    FillTexels(huge);
    const RECT one{0, 0, 1, 1};
    BlitImageScaledWith(s.state, &dst.img, &huge.img, &one, FALSE, nullptr);
    ExpectPixels(dst, untouched);

    Image tiny(MEMIMG_KIND_XRGB8888, 1, 1);
    FillTexels(tiny);
    const RECT rects[] = {{0, 0, 65536, 1}, {0, 0, 4, 65536}, {0, 0, 0, 2}, {1, 1, 3, 1}};
    for (const RECT& r : rects)
        BlitImageScaledWith(s.state, &dst.img, &tiny.img, &r, FALSE, nullptr);
    ExpectPixels(dst, untouched);

    // Just inside the limit: 65535 times wider is drawn.
    const RECT widest{0, 0, 65535, 1};
    BlitImageScaledWith(s.state, &dst.img, &tiny.img, &widest, FALSE, nullptr);
    EXPECT_EQ(dst.Get(3, 0), Texel(MEMIMG_KIND_XRGB8888, 0, 0));
}

// The blend graph weights each pixel with T of its byte at the source pixel drawn there,
// mirrored along with the source. T[i] = i: 0 keeps the destination, 255 gives 254 of 255.
TEST(BlitImageScaled, BlendGraphFollowsTheSourcePixel) {
    Image src(MEMIMG_KIND_XRGB8888, 2, 2), graph(MEMIMG_KIND_MASK8, 2, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) src.Set(x, y, 0xFFFFFF);
    graph.Set(0, 0, 0);
    graph.Set(1, 0, 255);
    graph.Set(0, 1, 128);
    graph.Set(1, 1, 0);
    Image dst(MEMIMG_KIND_XRGB8888, 4, 2);
    StateHolder s(dst.img);
    const RECT rect{4, 0, 0, 2};  // mirrored in x, doubled
    BlitImageScaledWith(s.state, &dst.img, &src.img, &rect, FALSE, &graph.img);
    // Row 0 reads source columns 1, 1, 0, 0; row 1 likewise.
    ExpectPixels(dst, {{0xFEFEFE, 0xFEFEFE, 0, 0}, {0, 0, 0x7F7F7F, 0x7F7F7F}});

    // A blend graph smaller than the source draws nothing.
    Image small(MEMIMG_KIND_MASK8, 2, 1), dst2(MEMIMG_KIND_XRGB8888, 4, 2);
    BlitImageScaledWith(s.state, &dst2.img, &src.img, &rect, FALSE, &small.img);
    ExpectPixels(dst2, std::vector<std::vector<uint32_t>>(2, std::vector<uint32_t>(4, 0)));
}

// A palette source with trans: the key index is skipped, an index past the used entries reads 0.
TEST(BlitImageScaled, PaletteSourceKeyAndUnusedEntries) {
    Image src(MEMIMG_KIND_XRGB8888, 3, 1, 1), dst(MEMIMG_KIND_XRGB8888, 6, 1);
    const uint32_t entries[3] = {0x123456, 0xABCDEF, 0x777777};
    std::memcpy(src.img.palette, entries, sizeof(entries));
    src.img.paletteUsed = 2;  // entry 2 is not in use
    src.img.colourKey = 0;
    src.Set(0, 0, 1);
    src.Set(1, 0, 0);
    src.Set(2, 0, 2);
    for (int32_t x = 0; x < 6; ++x) dst.Set(x, 0, 0x999999);
    StateHolder s(dst.img);
    const RECT rect{0, 0, 6, 1};
    BlitImageScaledWith(s.state, &dst.img, &src.img, &rect, TRUE, nullptr);
    ExpectPixels(dst, {{0xABCDEF, 0xABCDEF, 0x999999, 0x999999, 0, 0}});
}

// Images the family cannot combine draw nothing.
TEST(BlitImageScaled, UnusableImagesAndModesDrawNothing) {
    Image src565(MEMIMG_KIND_RGB565, 2, 2), src8888(MEMIMG_KIND_XRGB8888, 2, 2);
    FillTexels(src565);
    FillTexels(src8888);
    Image palDst(MEMIMG_KIND_XRGB8888, 4, 4, 1), alphaDst(MEMIMG_KIND_XRGB8888, 4, 4, 0, 1);
    Image dst(MEMIMG_KIND_XRGB8888, 4, 4);
    const RECT rect{0, 0, 4, 4};
    const std::vector<std::vector<uint32_t>> untouched(4, std::vector<uint32_t>(4, 0));

    StateHolder s(dst.img);
    BlitImageScaledWith(s.state, &dst.img, &src565.img, &rect, FALSE, nullptr);  // other kind
    BlitImageScaledWith(s.state, &palDst.img, &src8888.img, &rect, FALSE, nullptr);
    BlitImageScaledWith(s.state, &alphaDst.img, &src8888.img, &rect, FALSE, nullptr);
    BlitImageScaledWith(s.state, &dst.img, &src8888.img, nullptr, FALSE, nullptr);
    for (const auto& [mode, param] :
         {std::pair{5, 128}, {-1, 128}, {BLEND_ALPHA, 0}, {BLEND_ADD, 0}, {BLEND_SUB, 0}}) {
        StateHolder m(dst.img, mode, param);
        BlitImageScaledWith(m.state, &dst.img, &src8888.img, &rect, FALSE, nullptr);
    }
    ExpectPixels(dst, untouched);
    EXPECT_EQ(palDst.Get(0, 0), 0u);
    EXPECT_EQ(alphaDst.Get(0, 0), 0u);
}

// ------------------------------------------------------------------------------------------------
// DrawTexturedTriangle

// Rows of hand-worked spans [first, last] (inclusive); rows not listed stay empty.
struct Span {
    int32_t row, first, last;
};
struct TriangleCase {
    const char* name;
    std::array<TexturedVertex, 3> vertices;
    std::vector<Span> spans;
};

// Expected destination for spans where each pixel shows the texel (x + du, y + dv).
std::vector<std::vector<uint32_t>> Covered(const Image& dst, const std::vector<Span>& spans,
                                           int32_t kind, int32_t du = 0, int32_t dv = 0) {
    std::vector<std::vector<uint32_t>> out(dst.img.height, std::vector<uint32_t>(dst.img.width, 0));
    for (const Span& s : spans)
        for (int32_t x = s.first; x <= s.last; ++x) out[s.row][x] = Texel(kind, x + du, s.row + dv);
    return out;
}

// Right triangles with u = x and v = y, worked out by hand. Pixel centres are at +1/2; a row
// runs from the truncated left edge to the truncated right edge inclusive.
const TriangleCase kRightTriangles[] = {
    // Long edge (0,0)-(0,4) on the left at x 0.5; the right edge runs from x 4.5 down by 1.
    {"top-left corner",
     {{{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 4, 0, 4}}},
     {{0, 0, 4}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}}},
    // Long edge (4,0)-(4,4) on the right; the left edge runs from x 4.5 down by 1.
    {"bottom-right corner",
     {{{4, 0, 4, 0}, {0, 4, 0, 4}, {4, 4, 4, 4}}},
     {{0, 4, 4}, {1, 3, 4}, {2, 2, 4}, {3, 1, 4}}},
};

TEST(DrawTexturedTriangle, RightTrianglesCoverHandWorkedPixels) {
    for (const int32_t kind : {MEMIMG_KIND_RGB565, MEMIMG_KIND_XRGB8888}) {
        for (const TriangleCase& c : kRightTriangles) {
            SCOPED_TRACE(testing::Message() << c.name << " kind " << kind);
            Image src(kind, 8, 8), dst(kind, 7, 6);
            FillTexels(src);
            StateHolder s(dst.img);
            DrawTexturedTriangleWith(s.state, &dst.img, &src.img, c.vertices.data(), FALSE,
                                     nullptr);
            ExpectPixels(dst, Covered(dst, c.spans, kind));
        }
    }
}

// Every order of the corners, clockwise or not, draws the same pixels.
TEST(DrawTexturedTriangle, CornerOrderDoesNotMatter) {
    const std::array<TexturedVertex, 3> triangles[] = {
        kRightTriangles[0].vertices,
        {{{1, 0, 0, 0}, {6, 3, 5, 1}, {2, 7, 3, 6}}},
    };
    for (const auto& corners : triangles) {
        Image src(MEMIMG_KIND_XRGB8888, 8, 8), first(MEMIMG_KIND_XRGB8888, 8, 8);
        FillTexels(src);
        StateHolder s(first.img);
        DrawTexturedTriangleWith(s.state, &first.img, &src.img, corners.data(), FALSE, nullptr);
        int32_t covered = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) covered += first.Get(x, y) != 0;
        EXPECT_GT(covered, 6);

        std::array<int32_t, 3> order{0, 1, 2};
        while (std::next_permutation(order.begin(), order.end())) {
            const TexturedVertex v[3] = {corners[order[0]], corners[order[1]], corners[order[2]]};
            Image dst(MEMIMG_KIND_XRGB8888, 8, 8);
            DrawTexturedTriangleWith(s.state, &dst.img, &src.img, v, FALSE, nullptr);
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    EXPECT_EQ(dst.Get(x, y), first.Get(x, y))
                        << x << "," << y << " order " << order[0] << order[1] << order[2];
        }
    }
}

// Corners on one line or in one row draw nothing; a large real triangle whose doubled area is a
// multiple of 2^28 is drawn.
TEST(DrawTexturedTriangle, FlatTrianglesDrawNothing) {
    Image src(MEMIMG_KIND_XRGB8888, 4, 4), dst(MEMIMG_KIND_XRGB8888, 8, 8);
    FillTexels(src);
    StateHolder s(dst.img);
    const TexturedVertex flat[][3] = {
        {{0, 0, 0, 0}, {3, 3, 3, 3}, {6, 6, 0, 0}},  // collinear
        {{0, 2, 0, 0}, {5, 2, 3, 0}, {7, 2, 0, 3}},  // one row
        {{2, 2, 0, 0}, {2, 2, 3, 0}, {2, 2, 0, 3}},  // one point
    };
    for (const auto& v : flat)
        DrawTexturedTriangleWith(s.state, &dst.img, &src.img, v, FALSE, nullptr);
    ExpectPixels(dst, std::vector<std::vector<uint32_t>>(8, std::vector<uint32_t>(8, 0)));

    const TexturedVertex large[3] = {{0, 0, 0, 0}, {16384, 0, 0, 0}, {0, 16384, 0, 0}};
    DrawTexturedTriangleWith(s.state, &dst.img, &src.img, large, FALSE, nullptr);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(dst.Get(x, y), Texel(MEMIMG_KIND_XRGB8888, 0, 0));
    EXPECT_TRUE(dst.PaddingIntact());
}

// u = x - 2 over a 4 x 4 source: only pixels whose texel lies inside the source are drawn.
TEST(DrawTexturedTriangle, TexelsOutsideTheSourceAreNotDrawn) {
    Image src(MEMIMG_KIND_XRGB8888, 4, 4), dst(MEMIMG_KIND_XRGB8888, 10, 10);
    FillTexels(src);
    StateHolder s(dst.img);
    const TexturedVertex v[3] = {{0, 0, -2, 0}, {8, 0, 6, 0}, {0, 8, -2, 8}};
    DrawTexturedTriangleWith(s.state, &dst.img, &src.img, v, FALSE, nullptr);
    // Row y covers x 0 .. 8 - y; drawn where 2 <= x <= 5 and y <= 3.
    ExpectPixels(dst, Covered(dst, {{0, 2, 5}, {1, 2, 5}, {2, 2, 5}, {3, 2, 5}},
                              MEMIMG_KIND_XRGB8888, -2, 0));
}

// A gradient of 2/3 texel per pixel is 174762 in fixed point, truncated: three steps give
// 524286, still inside texel 1 (rounding the gradient up would reach texel 2). Likewise down.
TEST(DrawTexturedTriangle, GradientsAreTruncated) {
    Image src(MEMIMG_KIND_XRGB8888, 3, 3), dst(MEMIMG_KIND_XRGB8888, 5, 4);
    FillTexels(src);
    StateHolder s(dst.img);
    const TexturedVertex v[3] = {{0, 0, 0, 0}, {3, 0, 2, 0}, {0, 3, 0, 2}};
    DrawTexturedTriangleWith(s.state, &dst.img, &src.img, v, FALSE, nullptr);
    auto t = [](int32_t x, int32_t y) { return Texel(MEMIMG_KIND_XRGB8888, x, y); };
    ExpectPixels(dst, {{t(0, 0), t(0, 0), t(1, 0), t(1, 0), 0},
                       {t(0, 0), t(0, 0), t(1, 0), 0, 0},
                       {t(0, 1), t(0, 1), 0, 0, 0},
                       {0, 0, 0, 0, 0}});
}

// Clipped by the draw area or by the destination, a triangle keeps its texels where drawn.
TEST(DrawTexturedTriangle, ClippingKeepsTexels) {
    const TexturedVertex v[3] = {{-3, -2, 0, 0}, {12, 1, 15, 3}, {2, 11, 5, 13}};
    Image src(MEMIMG_KIND_RGB565, 16, 16), full(MEMIMG_KIND_RGB565, 10, 10);
    FillTexels(src);
    StateHolder fullState(full.img);
    fullState.state.drawArea = RECT{-50, -50, 50, 50};
    DrawTexturedTriangleWith(fullState.state, &full.img, &src.img, v, FALSE, nullptr);
    EXPECT_TRUE(full.PaddingIntact());
    int32_t covered = 0;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) covered += full.Get(x, y) != 0;
    EXPECT_GT(covered, 40);

    const RECT clips[] = {
        {2, 0, 10, 10}, {0, 3, 10, 10}, {0, 0, 6, 10}, {0, 0, 10, 4}, {3, 3, 5, 6}};
    for (const RECT& clip : clips) {
        Image dst(MEMIMG_KIND_RGB565, 10, 10);
        StateHolder s(dst.img);
        s.state.drawArea = clip;
        DrawTexturedTriangleWith(s.state, &dst.img, &src.img, v, FALSE, nullptr);
        std::vector<std::vector<uint32_t>> expected(10, std::vector<uint32_t>(10, 0));
        for (int32_t y = clip.top; y < clip.bottom; ++y)
            for (int32_t x = clip.left; x < clip.right; ++x) expected[y][x] = full.Get(x, y);
        ExpectPixels(dst, expected);
    }
}

}  // namespace
