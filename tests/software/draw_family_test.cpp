// draw_family_test.cpp: every member of the drawing family, on every pixel kind and every vector
// level the processor has, against the slow reference, byte for byte over the whole destination
// buffer (row padding included). Each test walks every combination of source form, blend mode,
// parameter, blend graph, bright colour and transparency over a set of geometries on seeded
// random images.
#include "vaskel.h"

#include "draw_reference.h"
#include "draw_test_images.h"
#include "software/memimg.h"
#include "software/software_draw.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The numeric value is used twice: times 16 in the random seed of a test run, and as an index into
// the name list of ParamName. Reordering the members changes the random images and mislabels the
// test names.
enum class Member { Blit, Scaled, Triangle, Fill };

// Gives the engine-side name for failure messages. The switch covers the four members, so the
// final return is reached only by a value outside the enumeration.
const char* MemberName(Member m) {
    switch (m) {
        case Member::Blit:
            return "BlitImage";
        case Member::Scaled:
            return "BlitImageScaled";
        case Member::Triangle:
            return "DrawTexturedTriangle";
        case Member::Fill:
            return "FillImageRect";
    }
    return "?";
}

const char* LevelName(DrawSimdLevel level) {
    switch (level) {
        case DrawSimdLevel::Scalar:
            return "Scalar";
        case DrawSimdLevel::Sse2:
            return "Sse2";
        case DrawSimdLevel::Avx2:
            return "Avx2";
    }
    return "?";
}

// A sentinel: the test compares the four edges with zero and then substitutes the real destination
// rectangle. A geometry therefore cannot ask for a truly empty draw area at the origin.
constexpr RECT kNoArea = {0, 0, 0, 0};  // "the whole destination"

struct Position {
    int32_t x, y;
};

// One geometry: destination and source sizes, the draw area and the member's placement.
struct Geometry {
    // Only the pointer is kept, so the text must outlive the geometry; string literals do.
    const char* name;
    int32_t dstW, dstH;
    int32_t srcW, srcH;
    RECT drawArea;  // kNoArea: the whole destination
    int32_t x, y;   // BlitImage
    RECT rect;      // BlitImageScaled, FillImageRect
    // When set, the test passes a null pointer in place of the address of rect.
    bool nullRect;  // FillImageRect with a null rectangle
    TexturedVertex v[3];
};

// Value initialisation zeroes what a blit does not use: the rectangle, the vertices and nullRect.
Geometry BlitCase(const char* name, int32_t dstW, int32_t dstH, int32_t srcW, int32_t srcH,
                  int32_t x, int32_t y, RECT area = kNoArea) {
    Geometry g{};
    g.name = name;
    g.dstW = dstW, g.dstH = dstH, g.srcW = srcW, g.srcH = srcH;
    g.drawArea = area;
    g.x = x, g.y = y;
    return g;
}

// Serves both scaled blits and fills. Fill cases pass a source size of 0 by 0, which is harmless
// because the test creates no source images for fills.
Geometry RectCase(const char* name, int32_t dstW, int32_t dstH, int32_t srcW, int32_t srcH,
                  RECT rect, RECT area = kNoArea, bool nullRect = false) {
    Geometry g{};
    g.name = name;
    g.dstW = dstW, g.dstH = dstH, g.srcW = srcW, g.srcH = srcH;
    g.drawArea = area;
    g.rect = rect;
    g.nullRect = nullRect;
    return g;
}

Geometry TriangleCase(const char* name, TexturedVertex a, TexturedVertex b, TexturedVertex c,
                      RECT area = kNoArea) {
    Geometry g{};
    g.name = name;
    // The sizes are fixed for all triangle cases. With a 13 by 11 source the valid texels are u
    // 0..12 and v 0..10, which is why those numbers recur in the vertices.
    g.dstW = 40, g.dstH = 32, g.srcW = 13, g.srcH = 11;
    g.drawArea = area;
    g.v[0] = a, g.v[1] = b, g.v[2] = c;
    return g;
}

// Hand-picked cases per member, each aimed at one clipping, mirroring or rounding situation. The
// name ends up in the failure message, so it should say what the case is for.
std::vector<Geometry> Geometries(Member member) {
    switch (member) {
        case Member::Blit:
            // Several cases cut the source itself: at x = -5 a 17 wide source shows only its
            // columns 5..16. In the odd x case the draw area starts at 3 while the image starts at
            // 2, so pixel pairs are counted from column 3, not from the image edge. The case at x
            // = 40 lies right of a 37 wide destination and must draw nothing.
            return {
                BlitCase("inside", 37, 29, 17, 11, 3, 4),
                BlitCase("negative position", 37, 29, 17, 11, -5, -3),
                BlitCase("past right and bottom", 37, 29, 33, 13, 20, 22),
                BlitCase("draw area inside", 37, 29, 33, 21, 1, 2, {4, 3, 30, 19}),
                BlitCase("clipped row starts at odd x", 36, 20, 17, 9, 2, 5, {3, 0, 36, 20}),
                BlitCase("one wide source", 37, 29, 1, 9, 7, 2),
                BlitCase("three wide at the right edge", 37, 29, 3, 5, 35, 1),
                BlitCase("source larger, area beyond destination", 31, 23, 41, 33, -2, -2,
                         {-10, -10, 100, 100}),
                BlitCase("outside", 37, 29, 5, 5, 40, 2),
                BlitCase("long rows", 131, 6, 121, 5, 5, 1),
                BlitCase("one wide destination", 1, 5, 3, 3, -1, 1),
            };
        case Member::Scaled:
            // Swapped edges ask for mirroring. The doubled cases turn 17 by 9 into 34 by 18, a
            // ratio of exactly 2; clipping one pixel off the left and top then starts on the
            // second copy of source pixel 0. The unmirrored exact size case takes the plain blit
            // path in the reference, while its mirrored neighbours stay on the scaling path.
            return {
                RectCase("up", 40, 30, 7, 5, {3, 2, 26, 19}),
                RectCase("down", 40, 30, 33, 17, {5, 4, 15, 10}),
                RectCase("doubled", 40, 30, 17, 9, {3, 2, 37, 20}),
                RectCase("doubled, clipped to the second copy", 40, 30, 17, 9, {2, 1, 36, 19},
                         {3, 2, 40, 30}),
                RectCase("doubled, mirrored", 40, 30, 17, 9, {37, 2, 3, 20}),
                RectCase("down, uneven ratio", 33, 21, 31, 19, {2, 1, 19, 18}),
                RectCase("mirrored x", 40, 30, 9, 7, {30, 3, 8, 20}),
                RectCase("mirrored y", 40, 30, 9, 7, {2, 25, 20, 4}),
                RectCase("mirrored both", 40, 30, 17, 3, {35, 28, 1, 2}),
                RectCase("exact size mirrored x", 40, 30, 11, 9, {20, 5, 9, 14}),
                RectCase("exact size mirrored y", 40, 30, 11, 9, {4, 14, 15, 5}),
                RectCase("exact size", 40, 30, 11, 9, {4, 5, 15, 14}),
                RectCase("negative position", 40, 30, 7, 7, {-9, -5, 20, 17}),
                RectCase("draw area inside", 40, 30, 13, 9, {0, 0, 40, 30}, {5, 3, 31, 22}),
                RectCase("one wide source", 40, 30, 1, 3, {4, 4, 19, 12}),
                RectCase("mirrored past the edges", 40, 30, 5, 4, {45, 33, 28, 18}),
                RectCase("empty", 40, 30, 5, 5, {5, 5, 5, 20}),
                RectCase("area beyond destination", 40, 30, 9, 9, {-3, -3, 50, 40},
                         {-5, -5, 60, 60}),
            };
        case Member::Triangle:
            // The flat top and flat bottom cases leave one half of the triangle without rows,
            // where an edge slope would divide by zero if it were computed. The collinear and zero
            // height cases have no area and must draw nothing. Vertices beyond the source check
            // that pixels whose texel falls outside it are left alone.
            return {
                TriangleCase("middle vertex right", {3, 2, 0, 0}, {30, 14, 12, 0}, {10, 29, 0, 10}),
                TriangleCase("middle vertex right, reversed order", {10, 29, 0, 10},
                             {30, 14, 12, 0}, {3, 2, 0, 0}),
                TriangleCase("middle vertex left", {20, 1, 0, 0}, {2, 15, 0, 10}, {33, 30, 12, 10}),
                TriangleCase("flat top", {35, 3, 12, 0}, {2, 3, 0, 0}, {18, 27, 6, 10}),
                TriangleCase("flat bottom", {3, 25, 0, 10}, {18, 2, 6, 0}, {36, 25, 12, 10}),
                // Edges of slope 1/6 pass exactly through pixel corners at their middle row, where
                // the truncated slope decides the pixel.
                TriangleCase("edges through pixel corners", {10, 2, 0, 0}, {30, 5, 12, 4},
                             {11, 8, 3, 10}),
                TriangleCase("edges through pixel corners, mirrored", {29, 2, 0, 0}, {9, 5, 12, 4},
                             {28, 8, 3, 10}),
                // Edges that land exactly on pixel boundaries (X a multiple of 2^18) on some rows.
                TriangleCase("edges on pixel boundaries", {20, 0, 0, 0}, {5, 4, 0, 10},
                             {24, 8, 12, 10}),
                TriangleCase("thin", {2, 10, 0, 0}, {38, 14, 12, 10}, {3, 11, 0, 1}),
                TriangleCase("tall and narrow", {20, 0, 0, 0}, {22, 31, 12, 10}, {19, 16, 6, 5}),
                TriangleCase("partly outside", {-10, -6, -3, -2}, {45, 12, 15, 4}, {8, 40, 5, 14}),
                TriangleCase("collinear", {0, 0, 0, 0}, {10, 10, 5, 5}, {20, 20, 10, 10}),
                TriangleCase("zero height", {1, 5, 0, 0}, {20, 5, 6, 0}, {30, 5, 12, 0}),
                TriangleCase("u, v beyond the source", {4, 4, -5, -4}, {36, 6, 20, -3},
                             {12, 30, -2, 17}),
                TriangleCase("u, v mirrored", {5, 3, 12, 10}, {34, 9, 0, 10}, {15, 28, 12, 0}),
                TriangleCase("draw area inside", {0, 0, 0, 0}, {39, 3, 12, 2}, {6, 31, 3, 10},
                             {5, 4, 33, 25}),
            };
        case Member::Fill:
            // Inverted edges are put in order before filling, so {30, 20, 5, 2} covers columns
            // 5..29 and rows 2..19. The sources are 0 by 0 throughout.
            return {
                RectCase("null rectangle", 37, 29, 0, 0, {}, kNoArea, true),
                RectCase("inside", 37, 29, 0, 0, {3, 4, 20, 17}),
                RectCase("inverted", 37, 29, 0, 0, {30, 20, 5, 2}),
                RectCase("partly outside", 37, 29, 0, 0, {-5, -5, 10, 40}),
                RectCase("draw area inside", 37, 29, 0, 0, {0, 0, 37, 29}, {2, 3, 31, 25}),
                RectCase("empty", 37, 29, 0, 0, {5, 5, 5, 9}),
                RectCase("one wide", 37, 29, 0, 0, {7, 0, 8, 29}),
                RectCase("area beyond destination", 37, 29, 0, 0, {-4, -4, 50, 50},
                         {-10, -10, 100, 100}),
                RectCase("tiny destination", 3, 2, 0, 0, {}, kNoArea, true),
            };
    }
    return {};
}

// A few seeded random triangles on top of the hand-picked ones.
void AddRandomTriangles(std::vector<Geometry>* cases, TestRandom& rng) {
    static const char* const kNames[] = {"random 1", "random 2", "random 3", "random 4"};
    // These calls advance the shared generator, so changing the number of triangles also changes
    // the random images made after them.
    for (const char* name : kNames) {
        TexturedVertex v[3];
        // Values inside the braces are evaluated left to right, which keeps the random sequence
        // the same on different compilers. The ranges reach past both the 40 by 32 destination and
        // the 13 by 11 source.
        for (TexturedVertex& p : v)
            p = {rng.Range(-8, 48), rng.Range(-8, 40), rng.Range(-6, 18), rng.Range(-6, 16)};
        cases->push_back(TriangleCase(name, v[0], v[1], v[2]));
    }
}

const char* SourceName(int32_t source) {
    // Entries 0 to 2 follow the order of the source images in the test; entry 3 is used for fills.
    // There is no range check.
    static const char* const kNames[] = {"direct", "palette", "alpha", "solid"};
    return kNames[source];
}

std::string Hex(uint32_t v) {
    // The longest result is "0x" plus eight digits and the terminator, 11 bytes.
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%X", v);
    return buf;
}

// Where the two buffers first differ, or "" when they are equal.
std::string FirstDifference(const TestImage& expected, const TestImage& got) {
    // Both images must have the same size and pitch: the expected image supplies the bounds for
    // reading the other one.
    const size_t size = expected.memory.size();
    const int32_t pitch = expected.img.pitch;
    const int32_t bpp = expected.PixelBytes();
    size_t differing = 0;
    std::string first;
    for (int32_t y = 0; y < expected.img.height; ++y) {
        for (int32_t x = 0; x < expected.img.width; ++x) {
            if (expected.Pixel(x, y) == got.Pixel(x, y)) continue;
            // Only the first difference is spelled out; the rest are counted and the total is
            // appended at the end.
            if (differing++ == 0)
                first = "first differing pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                        "): expected " + Hex(expected.Pixel(x, y)) + ", got " +
                        Hex(got.Pixel(x, y));
        }
    }
    // Second pass for the bytes that the pixel loop cannot see. The column is the offset within a
    // row, and columns below width times pixel size were already compared: a row of 37 two-byte
    // pixels has its padding from byte 74 on.
    for (size_t i = 0; i < size; ++i) {
        const size_t column = i % static_cast<size_t>(pitch);
        if (column < static_cast<size_t>(expected.img.width * bpp)) continue;
        if (expected.memory[i] != got.memory[i]) {
            first += "; row padding changed: row " + std::to_string(i / pitch) + ", byte " +
                     std::to_string(column);
            // One padding byte is enough to show that a row was overrun.
            break;
        }
    }
    if (differing > 0) first += " (" + std::to_string(differing) + " pixels differ)";
    return first;
}

// One set of drawing settings; fills have one source form, no graph and no trans, but two
// colours (variant).
struct Combination {
    // source is an index into the test's source images, mode and param go into the draw state
    // unchanged.
    int32_t source, mode, param;
    bool graph;
    uint32_t bright;
    // variant selects one of the two fill colours and stays 0 for the image members.
    int32_t trans, variant;
};

// Builds the full cross product. With 7 parameters and 3 bright colours an image member gets 3 * 6
// * 7 * 2 * 3 * 2 = 1512 combinations, and a fill gets 6 * 7 * 3 * 2 = 252. Adding one value to
// any list multiplies the run time of the whole suite accordingly.
std::vector<Combination> Combinations(bool fill, const std::vector<int32_t>& params,
                                      const std::vector<uint32_t>& brights) {
    const int32_t kModes[] = {BLEND_NONE, BLEND_ALPHA, BLEND_ADD, BLEND_SUB, BLEND_MUL, 5};
    std::vector<Combination> all;
    for (int32_t source = 0; source < (fill ? 1 : 3); ++source)
        for (int32_t mode : kModes)
            for (int32_t param : params)
                for (int32_t graph = 0; graph < (fill ? 1 : 2); ++graph)
                    for (uint32_t bright : brights)
                        for (int32_t trans = 0; trans < (fill ? 1 : 2); ++trans)
                            for (int32_t variant = 0; variant < (fill ? 2 : 1); ++variant)
                                all.push_back(
                                    {source, mode, param, graph != 0, bright, trans, variant});
    return all;
}

// Overwrites the bytes in place and never resizes, so the image must hold at least as many bytes
// as the saved content.
void Restore(TestImage* image, const std::vector<uint8_t>& content) {
    std::copy(content.begin(), content.end(), image->memory.begin());
}

// Runs one member on one pixel kind at one vector level. The level is selected through a free
// function, outside the test object, so it has to be put back afterwards.
class DrawFamilyTest : public ::testing::TestWithParam<std::tuple<Member, int32_t, DrawSimdLevel>> {
protected:
    // A nonzero result means the level could not be selected. The test is then skipped, since
    // running on would exercise some other level under this one's name.
    void SetUp() override {
        if (SetDrawSimdLevel(std::get<2>(GetParam())) != 0)
            GTEST_SKIP() << "this processor lacks " << LevelName(std::get<2>(GetParam()));
    }
    // Also runs after a skipped SetUp. Tests that choose no level themselves, such as the extremes
    // test below, rely on the best level being restored here.
    void TearDown() override { SetDrawSimdLevel(GetBestDrawSimdLevel()); }
};

// For each geometry the reference draws into one image and the engine into another that started
// with the same bytes, then the two buffers are compared whole. Inputs are checked for changes
// once per geometry.
TEST_P(DrawFamilyTest, MatchesReferenceForEveryCombination) {
    const Member member = std::get<0>(GetParam());
    const int32_t kind = std::get<1>(GetParam());
    const DrawSimdLevel level = std::get<2>(GetParam());
    const bool isFill = member == Member::Fill;

    // The images depend on member and kind only, so every level sees the same ones.
    TestRandom rng(0x5EED0000u + static_cast<uint32_t>(member) * 16 + static_cast<uint32_t>(kind));
    std::vector<Geometry> cases = Geometries(member);
    // Must come before the images are made, because both take their numbers from the same
    // generator.
    if (member == Member::Triangle) AddRandomTriangles(&cases, rng);

    // changed counts the combinations in which the reference altered the destination, mismatches
    // those in which the engine disagreed.
    int32_t combinations = 0, changed = 0, mismatches = 0;
    for (const Geometry& g : cases) {
        auto expected = MakeTestImage(kind, g.dstW, g.dstH);
        FillRandomBytes(expected.get(), rng);
        // The saved start content, random padding included, from which both images are restored
        // before each drawing call.
        const std::vector<uint8_t> original = expected->memory;
        auto got = MakeTestImage(kind, g.dstW, g.dstH);

        std::unique_ptr<TestImage> sources[3];
        std::unique_ptr<TestImage> graph;
        // Fills leave these pointers null, so later code has to test them or go by isFill. The
        // index order direct, palette, alpha must agree with SourceName.
        if (!isFill) {
            sources[0] = MakeRandomSource(kind, g.srcW, g.srcH, 0, 0, rng);
            sources[1] = MakeRandomSource(kind, g.srcW, g.srcH, 1, 0, rng);
            sources[2] = MakeRandomSource(kind, g.srcW, g.srcH, 0, 1, rng);
            graph = MakeRandomGraph(g.srcW, g.srcH, rng);
        }
        const std::vector<uint8_t> graphBefore = graph ? graph->memory : std::vector<uint8_t>();
        // Holds copies of the existing sources only, packed without gaps; it stays empty for
        // fills.
        std::vector<std::vector<uint8_t>> untouched;
        for (const auto& s : sources)
            if (s) untouched.push_back(s->memory);
        uint8_t table[256];
        MakeRandomThresholdTable(table, rng);

        // 0 makes alpha, add and subtract draw nothing, 128 reaches the half blend of the unscaled
        // blit, and 254 and 255 lie on either side of the change from scaled to full-strength
        // formulas.
        const std::vector<int32_t> params = {0, 1, 100, 128, 254, 255, rng.Range(2, 99)};
        uint32_t tinted = rng.Bits32() & 0xFFFFFF;
        // A tint that happened to be white would take the untinted path and leave the general tint
        // untested.
        if (tinted == DRAW_BRIGHT_WHITE) tinted = 0x808080;
        // Red is 0xFF, while the mask clears the lowest bit of green and blue so that neither can
        // exceed 0xFE. Exactly one channel is therefore full, and the colour is never 0xFFFFFF.
        const uint32_t oneFull = 0xFF0000u | (rng.Bits32() & 0x00FEFE);
        const std::vector<uint32_t> brights = {DRAW_BRIGHT_WHITE, tinted, oneFull};
        // RGB565 colours are cut to 16 bits; XRGB8888 colours keep a random fourth byte, so its
        // handling is compared too.
        const uint32_t colours[] = {
            kind == MEMIMG_KIND_XRGB8888 ? rng.Bits32() : rng.Bits32() & 0xFFFF,
            kind == MEMIMG_KIND_XRGB8888 ? rng.Bits32() : rng.Bits32() & 0xFFFF};
        // Areas that reach beyond the destination are passed on as they are, because clipping them
        // is part of what is tested.
        const RECT area = (g.drawArea.left == 0 && g.drawArea.top == 0 && g.drawArea.right == 0 &&
                           g.drawArea.bottom == 0)
                              ? RECT{0, 0, g.dstW, g.dstH}
                              : g.drawArea;

        for (const Combination& c : Combinations(isFill, params, brights)) {
            const SoftwareDrawState state{area, c.mode, c.param, c.bright, table};
            // Without restoring both buffers a combination would blend over the result of the
            // previous one, and a single mismatch would spread into those after it.
            Restore(expected.get(), original);
            Restore(got.get(), original);
            const MEMIMG* src = isFill ? nullptr : &sources[c.source]->img;
            const MEMIMG* bg = c.graph ? &graph->img : nullptr;
            const RECT* rect = g.nullRect ? nullptr : &g.rect;
            // The reference and the engine get the same state and arguments; only the destination
            // image differs.
            switch (member) {
                case Member::Blit:
                    ReferenceBlitImage(state, &expected->img, src, g.x, g.y, c.trans, bg);
                    BlitImageWith(state, &got->img, src, g.x, g.y, c.trans, bg);
                    break;
                case Member::Scaled:
                    ReferenceBlitImageScaled(state, &expected->img, src, rect, c.trans, bg);
                    BlitImageScaledWith(state, &got->img, src, rect, c.trans, bg);
                    break;
                case Member::Triangle:
                    ReferenceDrawTexturedTriangle(state, &expected->img, src, g.v, c.trans, bg);
                    DrawTexturedTriangleWith(state, &got->img, src, g.v, c.trans, bg);
                    break;
                case Member::Fill:
                    ReferenceFillImageRect(state, &expected->img, rect, colours[c.variant]);
                    FillImageRectWith(state, &got->img, rect, colours[c.variant]);
                    break;
            }
            ++combinations;
            if (expected->memory != original) ++changed;
            if (expected->memory == got->memory) continue;
            // The counter is raised before the limit is tested, so it stays exact although only
            // the first 12 mismatches are described.
            if (++mismatches > 12) continue;  // enough detail; the total is reported below
            ADD_FAILURE() << MemberName(member) << " kind=" << kind
                          << " source=" << SourceName(isFill ? 3 : c.source) << " mode=" << c.mode
                          << " param=" << c.param << " graph=" << (c.graph ? "yes" : "no")
                          << " bright=" << Hex(c.bright) << " trans=" << c.trans
                          << (isFill ? " colour=" + Hex(colours[c.variant]) : std::string())
                          << " level=" << LevelName(level) << " case=\"" << g.name
                          << "\": " << FirstDifference(*expected, *got);
        }
        // j moves only when a source exists, which keeps it in step with the packed list of
        // copies.
        for (size_t i = 0, j = 0; i < 3; ++i) {
            if (sources[i]) {
                // Comparing inside EXPECT_TRUE keeps a failure from printing whole image buffers.
                EXPECT_TRUE(sources[i]->memory == untouched[j++]) << "source changed";
            }
        }
        if (graph) {
            EXPECT_TRUE(graph->memory == graphBefore) << "blend graph changed";
        }
    }
    EXPECT_EQ(mismatches, 0) << mismatches << " of " << combinations << " combinations differ";
    // The comparison only means something when the reference actually draws in most of them.
    EXPECT_GT(changed, combinations / 3)
        << "only " << changed << " of " << combinations << " combinations changed the destination";
}

// Coordinates at the ends of the 32-bit range, draw areas beyond the destination and palette
// counts out of range: the engine must stay inside its buffers and agree with the reference.
TEST(DrawFamilyExtremesTest, ExtremeInputsMatchTheReference) {
    // One area is exactly the 8 by 6 destination, the other spans the whole integer range and must
    // be cut down to it.
    const RECT kAreas[] = {{0, 0, 8, 6}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}};
    // Adding the source width to INT_MAX - 1 overflows 32 bits. Only the last position puts part
    // of the 5 by 3 source on the destination: columns 0..2 and rows 0..1.
    const Position kPositions[] = {
        {INT_MAX - 1, INT_MAX - 1}, {INT_MIN, INT_MIN}, {INT_MIN, 0}, {-4, INT_MAX}, {-2, -1}};
    // A width from INT_MIN to INT_MAX is 4294967295 and does not fit a signed 32-bit value. The
    // 200000 wide rectangles are large but still scalable, once plain and once mirrored.
    const RECT kRects[] = {{INT_MIN, 0, INT_MAX, 5}, {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
                           {-100000, -3, 100000, 5}, {100000, 5, -100000, -3},
                           {0, 0, 1, INT_MAX},       {INT_MAX - 2, 0, INT_MAX, 3},
                           {INT_MIN, INT_MIN, 3, 2}};
    // The first five triangles strain the positions, some of them the texture coordinates as well.
    // The last two are small triangles on the destination whose texture coordinates change by
    // enormous steps per pixel.
    const TexturedVertex kTriangles[][3] = {
        {{INT_MIN, -10, 0, 0}, {INT_MIN + 1000, -10, INT_MAX, 0}, {INT_MAX, 10, 0, 0}},
        {{INT_MIN, INT_MIN, 0, 0}, {INT_MAX, INT_MIN, 5, 0}, {INT_MIN, INT_MAX, 0, 3}},
        {{INT_MIN, INT_MIN, 0, 0}, {INT_MAX, INT_MIN, INT_MAX, 0}, {INT_MIN, INT_MAX, 0, INT_MIN}},
        {{-1000000, -1000000, 0, 0}, {1000000, -1000000, 5, 0}, {-1000000, 1000000, 0, 3}},
        {{-1, -1, 0, 0}, {INT_MAX, 0, INT_MAX, 0}, {0, INT_MAX, 0, INT_MAX}},
        {{0, 0, 0, 0}, {8, 0, INT_MAX, 0}, {0, 6, 0, INT_MIN}},
        {{0, 0, INT_MIN, INT_MIN}, {8, 0, INT_MAX, INT_MIN}, {0, 6, INT_MIN, INT_MAX}}};
    TestRandom rng(99);
    int32_t calls = 0, drawn = 0;
    for (int32_t kind : {MEMIMG_KIND_RGB565, MEMIMG_KIND_XRGB8888})
        for (int32_t paletteUsed : {-5, 300, 0})
            for (const RECT& area : kAreas)
                for (int32_t mode : {BLEND_NONE, BLEND_ALPHA}) {
                    // 0 selects a direct source. The counts -5 and 300 use a palette source and
                    // lie outside 0..256; the reference limits them to 0 and 256.
                    auto src = MakeRandomSource(kind, 5, 3, paletteUsed != 0, 0, rng);
                    if (paletteUsed != 0) src->img.paletteUsed = paletteUsed;
                    // The null threshold table is acceptable because these calls pass no blend
                    // graph.
                    const SoftwareDrawState state{area, mode, 100, DRAW_BRIGHT_WHITE, nullptr};
                    // Creates a fresh pair of images with equal content and runs the given call on
                    // both. The flag tells the callable whether to use the reference or the
                    // engine.
                    auto check = [&](const char* what, auto&& draw) {
                        auto expected = MakeTestImage(kind, 8, 6);
                        FillRandomBytes(expected.get(), rng);
                        auto got = MakeTestImage(kind, 8, 6);
                        Restore(got.get(), expected->memory);
                        const std::vector<uint8_t> before = expected->memory;
                        draw(expected.get(), true);
                        draw(got.get(), false);
                        ++calls;
                        if (expected->memory != before) ++drawn;
                        if (expected->memory != got->memory)
                            ADD_FAILURE()
                                << what << " kind=" << kind << " paletteUsed=" << paletteUsed
                                << " mode=" << mode << " area=(" << area.left << ", " << area.top
                                << ", " << area.right << ", " << area.bottom
                                << "): " << FirstDifference(*expected, *got);
                    };
                    // The conditional picks one of two functions, so each engine function must
                    // keep the same signature as its reference.
                    for (const Position& p : kPositions)
                        check("BlitImage", [&](TestImage* d, bool reference) {
                            (reference ? ReferenceBlitImage : BlitImageWith)(
                                state, &d->img, &src->img, p.x, p.y, 1, nullptr);
                        });
                    for (const RECT& r : kRects) {
                        check("BlitImageScaled", [&](TestImage* d, bool reference) {
                            (reference ? ReferenceBlitImageScaled : BlitImageScaledWith)(
                                state, &d->img, &src->img, &r, 1, nullptr);
                        });
                        // The same rectangles serve the fill, which has no scaling limit and so
                        // draws for some that a scaled blit rejects.
                        check("FillImageRect", [&](TestImage* d, bool reference) {
                            (reference ? ReferenceFillImageRect : FillImageRectWith)(
                                state, &d->img, &r, 0x00ABCDEF);
                        });
                    }
                    for (const auto& t : kTriangles)
                        check("DrawTexturedTriangle", [&](TestImage* d, bool reference) {
                            (reference ? ReferenceDrawTexturedTriangle : DrawTexturedTriangleWith)(
                                state, &d->img, &src->img, t, 1, nullptr);
                        });
                }
    // There are 24 settings with 5 blits, 7 scaled blits, 7 fills and 7 triangles each, 624 calls
    // in all, so more than 156 must change the destination. Many of the extreme inputs rightly
    // draw nothing.
    EXPECT_GT(drawn, calls / 4) << "only " << drawn << " of " << calls << " calls drew";
}

// GoogleTest accepts only letters, digits and underscores here, and names must be unique. The
// result has the form Fill_Kind, the kind number, then _Avx2.
std::string ParamName(
    const ::testing::TestParamInfo<std::tuple<Member, int32_t, DrawSimdLevel>>& info) {
    static const char* const kMembers[] = {"Blit", "Scaled", "Triangle", "Fill"};
    return std::string(kMembers[static_cast<int32_t>(std::get<0>(info.param))]) + "_Kind" +
           std::to_string(std::get<1>(info.param)) + "_" + LevelName(std::get<2>(info.param));
}

// Four members, two pixel kinds and three levels make 24 tests; levels the processor lacks show up
// as skipped.
INSTANTIATE_TEST_SUITE_P(
    AllMembers, DrawFamilyTest,
    ::testing::Combine(
        ::testing::Values(Member::Blit, Member::Scaled, Member::Triangle, Member::Fill),
        ::testing::Values(MEMIMG_KIND_RGB565, MEMIMG_KIND_XRGB8888),
        ::testing::Values(DrawSimdLevel::Scalar, DrawSimdLevel::Sse2, DrawSimdLevel::Avx2)),
    ParamName);

}  // namespace
