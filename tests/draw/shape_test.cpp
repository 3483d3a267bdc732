// shape_test.cpp: lines, box outlines, circles, ellipses and pixels drawn through vaskel.h in
// each way of drawing on 16- and 32-bit screens, compared pixel for pixel with a reference the
// test draws itself: the coverage rules written out plainly here, each covered pixel then
// blended once by the literal per-pixel fill rule. Also reading pixels back.
#include "draw/draw_entry.h"
#include "draw/draw_entry_support.h"
#include "draw/present.h"
#include "hardware/direct_draw.h"
#include "image/png_test_file.h"
#include "software/draw_reference.h"

#include <functional>
#include <set>
#include <utility>

using namespace drawtest;

namespace {

// The background stripes, the reference image and the y * kW + x lookups into read-back pixels
// rest on this screen size.
constexpr int32_t kW = 640;
constexpr int32_t kH = 480;
// Lies inside the screen on all four sides, so a pixel drawn past the area still lands in the
// compared image. Right and bottom are excluded: column 599 can be drawn, column 600 can't.
constexpr RECT kArea{40, 30, 600, 450};  // the draw area every shape is clipped to

using Pixels = std::set<std::pair<int64_t, int64_t>>;  // (x, y) of covered pixels

// C++ division truncates toward zero, which would round lines going left or up differently from
// lines going right or down. FloorDiv(-7, 4) gives -((7 + 3) / 4) = -2, where -7 / 4 gives -1.
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A line: n steps along the major axis, the minor coordinate rounded half up; end excluded.
Pixels LinePixels(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    Pixels p;
    const int64_t dx = x2 - x1, dy = y2 - y1;
    // A tie goes to x. For an exact diagonal the minor offset equals the step, so either choice
    // covers the same pixels.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    // Zero when both ends coincide; the loop then never runs, so there is no division by zero and
    // the set stays empty.
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    for (int64_t i = 0; i < n; ++i) {
        if (xMajor) {
            // floor((2 * i * dy + n) / 2n) is i * dy / n rounded half up. From (300, 200) to (100,
            // 150), n is 200 and dy is -50: at i = 2 the offset -0.5 gives 0 / 400 = 0, so y stays
            // 200; at i = 3, -100 / 400 floors to -1, so y is 199.
            p.insert({x1 + (dx > 0 ? i : -i), y1 + FloorDiv(2 * i * dy + n, 2 * n)});
        } else {
            p.insert({x1 + FloorDiv(2 * i * dx + n, 2 * n), y1 + (dy > 0 ? i : -i)});
        }
    }
    return p;
}

// Corners may come in either order; the right and bottom edges are excluded. A box of one row has
// t == b - 1, so its whole row counts as outline, and a box with no width or height gives an empty
// set.
Pixels BoxOutlinePixels(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    Pixels p;
    const int64_t l = std::min(x1, x2), r = std::max(x1, x2);
    const int64_t t = std::min(y1, y2), b = std::max(y1, y2);
    // Only the scan is limited to the screen; the edge test keeps the true l, r, t and b. For
    // (560, 420)-(700, 520) the right edge at 699 and the bottom edge at 519 are never reached, so
    // no false edge appears along the screen's border.
    for (int64_t y = std::max<int64_t>(t, 0); y < std::min<int64_t>(b, kH); ++y)
        for (int64_t x = std::max<int64_t>(l, 0); x < std::min<int64_t>(r, kW); ++x)
            if (x == l || x == r - 1 || y == t || y == b - 1) p.insert({x, y});
    return p;
}

// (dx / (rx + 1/2))^2 + (dy / (ry + 1/2))^2 < 1, in integers.
bool InEllipse(int64_t dx, int64_t dy, int64_t rx, int64_t ry) {
    // Multiplying through by (2rx + 1)^2 * (2ry + 1)^2 removes the halves. For radius 1, a = b =
    // 81 / 9 = 9, so the test is 36 * (dx^2 + dy^2) < 81 and a 3 by 3 square is inside. For radius
    // 100000, a * b is about 1.6e21, beyond 64 bits, hence the 128-bit type.
    const __int128 a = static_cast<__int128>(2 * rx + 1) * (2 * rx + 1);
    const __int128 b = static_cast<__int128>(2 * ry + 1) * (2 * ry + 1);
    return 4 * static_cast<__int128>(dx) * dx * b + 4 * static_cast<__int128>(dy) * dy * a < a * b;
}

// Every pixel of the screen tested on its own; outlines: inside with a 4-neighbour outside.
Pixels EllipsePixels(int64_t cx, int64_t cy, int64_t rx, int64_t ry, bool filled) {
    // The scan is limited to the screen, so the cost doesn't grow with the radius and parts off
    // the screen are never in the set.
    Pixels p;
    for (int64_t y = 0; y < kH; ++y) {
        for (int64_t x = 0; x < kW; ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            if (!InEllipse(dx, dy, rx, ry)) continue;
            // Neighbours are judged by the formula alone, even off the screen, so a shape cut by
            // the screen's edge gets no outline along the cut. With a radius of 0 on one axis, the
            // covered pixels all have an outside neighbour, so outline and filled shape are the
            // same.
            if (filled || !InEllipse(dx - 1, dy, rx, ry) || !InEllipse(dx + 1, dy, rx, ry) ||
                !InEllipse(dx, dy - 1, rx, ry) || !InEllipse(dx, dy + 1, rx, ry))
                p.insert({x, y});
        }
    }
    return p;
}

// Set twice for a case, once in the engine's drawing state and once in the reference's, so both
// sides work from the same numbers.
struct Blend {
    int32_t mode, param;
    int32_t r, g, b;  // bright
};

// One or more shapes drawn under one blend, with the pixels they should cover before clipping to
// the draw area. The set holds a pixel once and the reference blends it once, so shapes that share
// a case must not overlap.
struct ShapeCase {
    const char* name;
    Blend blend;
    // Returns the results of the calls combined with |, which is 0 only if all of them returned 0.
    std::function<int32_t(uint32_t colour)> draw;
    std::function<Pixels()> pixels;
};

// Built on the first call and shared by later test runs; the lambdas capture nothing, so no state
// passes from one run to the next. Each of the five blends serves at least two cases, instead of
// crossing every shape with every blend.
const std::vector<ShapeCase>& ShapeCases() {
    const Blend plain{BLEND_NONE, 0, 255, 255, 255};
    const Blend alpha{BLEND_ALPHA, 100, 255, 160, 80};
    const Blend add{BLEND_ADD, 200, 255, 255, 255};
    const Blend sub{BLEND_SUB, 255, 200, 255, 120};
    const Blend mul{BLEND_MUL, 0, 255, 255, 255};
    static const std::vector<ShapeCase> cases = {
        {"shallow line right and down", plain,
         [](uint32_t c) { return DrawLine(60, 40, 300, 97, c); },
         [] { return LinePixels(60, 40, 300, 97); }},
        {"shallow line left and up with halves", alpha,
         [](uint32_t c) { return DrawLine(300, 200, 100, 150, c); },
         [] { return LinePixels(300, 200, 100, 150); }},
        {"steep line up", add, [](uint32_t c) { return DrawLine(200, 400, 230, 100, c); },
         [] { return LinePixels(200, 400, 230, 100); }},
        {"steep line left and down", sub, [](uint32_t c) { return DrawLine(400, 60, 381, 300, c); },
         [] { return LinePixels(400, 60, 381, 300); }},
        {"diagonal, horizontal, vertical and empty lines", mul,
         [](uint32_t c) {
             // The | operator evaluates both sides, unlike ||, so a failing call doesn't keep the
             // others from drawing.
             return DrawLine(100, 100, 200, 200, c) | DrawLine(500, 300, 420, 300, c) |
                    DrawLine(450, 100, 450, 101, c) | DrawLine(77, 77, 77, 77, c);
         },
         [] {
             Pixels p = LinePixels(100, 100, 200, 200);
             for (const auto& q : LinePixels(500, 300, 420, 300)) p.insert(q);
             // The whole of the one-step vertical line, as its end (450, 101) is excluded. The
             // line from (77, 77) to itself adds nothing.
             p.insert({450, 100});
             return p;
         }},
        {"line across the whole draw area from far outside", alpha,
         [](uint32_t c) { return DrawLine(-100000, -70000, 100700, 70500, c); },
         [] {
             Pixels p;
             // The line is walked from its far end so that its rounding is that of the uncut line;
             // restarting at the edge of the area could move pixels by a row. At x = 320, step
             // 100320 gives an offset of 70229, so y = 229.
             for (const auto& q : LinePixels(-100000, -70000, 100700, 70500))
                 if (q.first >= -1 && q.first <= kW && q.second >= -1 && q.second <= kH)
                     p.insert(q);
             return p;
         }},
        {"box outline, and one of a single row", plain,
         [](uint32_t c) { return DrawBox(300, 300, 120, 200, c) | DrawBox(400, 400, 450, 401, c); },
         [] {
             // The engine was given these corners in reverse, (300, 300) first, so this also
             // checks that their order doesn't matter.
             Pixels p = BoxOutlinePixels(120, 200, 300, 300);
             for (const auto& q : BoxOutlinePixels(400, 400, 450, 401)) p.insert(q);
             return p;
         }},
        {"box outline over the draw area's corner", add,
         [](uint32_t c) { return DrawBox(560, 420, 700, 520, c); },
         [] { return BoxOutlinePixels(560, 420, 700, 520); }},
        {"filled circles of radius 0, 1, 2 and 37", alpha,
         [](uint32_t c) {
             // The smallest radii show errors in the half-pixel rule best: radius 0 is one pixel,
             // radius 1 nine, and radius 2 a 5 by 5 square without its corners, 21 pixels.
             return DrawCircle(100, 60, 0, c, TRUE) | DrawCircle(120, 60, 1, c, TRUE) |
                    DrawCircle(140, 60, 2, c, TRUE) | DrawCircle(300, 250, 37, c, TRUE);
         },
         [] {
             Pixels p;
             for (const auto& e :
                  {EllipsePixels(100, 60, 0, 0, true), EllipsePixels(120, 60, 1, 1, true),
                   EllipsePixels(140, 60, 2, 2, true), EllipsePixels(300, 250, 37, 37, true)})
                 p.insert(e.begin(), e.end());
             return p;
         }},
        {"circle outlines of radius 1, 5 and 90", sub,
         [](uint32_t c) {
             return DrawCircle(80, 80, 1, c, FALSE) | DrawCircle(120, 80, 5, c, FALSE) |
                    DrawCircle(320, 240, 90, c, FALSE);
         },
         [] {
             Pixels p;
             for (const auto& e :
                  {EllipsePixels(80, 80, 1, 1, false), EllipsePixels(120, 80, 5, 5, false),
                   EllipsePixels(320, 240, 90, 90, false)})
                 p.insert(e.begin(), e.end());
             return p;
         }},
        {"ellipses, filled and outlined, flat and tall", mul,
         [](uint32_t c) {
             // The ellipse with radii 0 and 6 is a column of 13 pixels, y 394 to 406; the one with
             // 9 and 0 is a row of 19, x 491 to 509.
             return DrawEllipse(200, 150, 80, 20, c, FALSE) |
                    DrawEllipse(450, 250, 15, 120, c, TRUE) |
                    DrawEllipse(300, 400, 0, 6, c, FALSE) | DrawEllipse(500, 80, 9, 0, c, TRUE);
         },
         [] {
             Pixels p;
             for (const auto& e :
                  {EllipsePixels(200, 150, 80, 20, false), EllipsePixels(450, 250, 15, 120, true),
                   EllipsePixels(300, 400, 0, 6, false), EllipsePixels(500, 80, 9, 0, true)})
                 p.insert(e.begin(), e.end());
             return p;
         }},
        {"shapes cut by the draw area's edges", alpha,
         [](uint32_t c) {
             // One shape crosses each side: left, right, top, bottom in that order. The circle at
             // (320, 20) and the ellipse at (300, 460) even have their centres outside the area,
             // so centre clipping alone can't decide what is visible.
             return DrawCircle(45, 200, 25, c, TRUE) | DrawEllipse(610, 240, 50, 30, c, FALSE) |
                    DrawCircle(320, 20, 40, c, FALSE) | DrawEllipse(300, 460, 100, 25, c, TRUE);
         },
         [] {
             Pixels p;
             for (const auto& e :
                  {EllipsePixels(45, 200, 25, 25, true), EllipsePixels(610, 240, 50, 30, false),
                   EllipsePixels(320, 20, 40, 40, false), EllipsePixels(300, 460, 100, 25, true)})
                 p.insert(e.begin(), e.end());
             return p;
         }},
        {"a huge circle's outline crossing the screen", plain,
         [](uint32_t c) { return DrawCircle(320, 100240, 100000, c, FALSE); },
         [] { return EllipsePixels(320, 100240, 100000, 100000, false); }},
        {"single pixels, inside, on and outside the draw area's edges", add,
         [](uint32_t c) {
             return DrawPixel(40, 30, c) | DrawPixel(599, 449, c) | DrawPixel(600, 200, c) |
                    DrawPixel(39, 200, c) | DrawPixel(-5, -5, c) | DrawPixel(321, 123, c);
         },
         [] {
             // Points outside the draw area stay in the set because the test drops them itself.
             // (-5, -5) would be dropped in the same way.
             return Pixels{{40, 30}, {599, 449}, {600, 200}, {39, 200}, {321, 123}};
         }},
    };
    return cases;
}

class Shapes : public DrawingEngineFixture,
               public ::testing::WithParamInterface<std::tuple<int32_t, int32_t>> {
protected:
    // The reference must hold pixels in the screen's own format, or blending would round
    // differently in 16 and 32 bits. It reads the state of a running engine, so StartEngine has to
    // come first.
    int32_t Kind() const {
        const ScreenRecord& s = ScreenState();
        if (s.screensInSystemMemory != 0) return s.backImage.kind;
        return s.screenDepth == 16 ? MEMIMG_KIND_RGB565 : MEMIMG_KIND_XRGB8888;
    }

    // Vertical stripes of four colours, in the engine and in the reference.
    void PaintBackground(MEMIMG* reference) {
        // The drawing state outlives a case. Without this reset the stripes would be blended,
        // tinted and clipped by the settings of the case before.
        SetDrawBlendModeInternal(BLEND_NONE, 0);
        SetDrawBrightInternal(255, 255, 255);
        ASSERT_EQ(SetDrawAreaInternal(0, 0, kW, kH), 0);
        SoftwareDrawState plain{};
        plain.drawArea = RECT{0, 0, kW, kH};
        plain.blendMode = BLEND_NONE;
        plain.drawBright = DRAW_BRIGHT_WHITE;
        // Dark and nearly white stripes let adding and subtracting run into both ends of the
        // range.
        const uint32_t colours[4] = {
            GetScreenColourInternal(30, 60, 90), GetScreenColourInternal(250, 250, 250),
            GetScreenColourInternal(128, 0, 200), GetScreenColourInternal(0, 180, 40)};
        // 16 stripes of 40 pixels fill the 640 columns exactly; the four colours repeat every 160.
        for (int32_t i = 0; i < 16; ++i) {
            const RECT r{i * 40, 0, i * 40 + 40, kH};
            ASSERT_EQ(DrawFilledBox(r.left, r.top, r.right, r.bottom, colours[i % 4]), 0);
            ReferenceFillImageRect(plain, reference, &r, colours[i % 4]);
        }
    }
};

TEST_P(Shapes, EveryShapeMatchesTheReferenceUnderBlendTintAndClipping) {
    const auto [method, depth] = GetParam();
    StartEngine(method, depth);
    MEMIMG reference{};
    ASSERT_EQ(InitMemImg(&reference, kW, kH, -1, 0, Kind(), 0, 0), 0);

    for (const ShapeCase& c : ShapeCases()) {
        PaintBackground(&reference);
        // Has to follow PaintBackground, which opens the draw area to the whole screen and resets
        // blend and brightness.
        ASSERT_EQ(SetDrawAreaInternal(kArea.left, kArea.top, kArea.right, kArea.bottom), 0);
        SetDrawBlendModeInternal(c.blend.mode, c.blend.param);
        SetDrawBrightInternal(c.blend.r, c.blend.g, c.blend.b);
        const uint32_t colour = GetScreenColourInternal(220, 120, 60);
        EXPECT_EQ(c.draw(colour), 0) << c.name;

        SoftwareDrawState state{};
        state.drawArea = kArea;
        state.blendMode = c.blend.mode;
        state.blendParam = c.blend.param;
        // Packed as 0xRRGGBB: brightness 255, 160, 80 becomes 0xFFA050.
        state.drawBright = static_cast<uint32_t>(c.blend.r << 16 | c.blend.g << 8 | c.blend.b);
        for (const auto& [x, y] : c.pixels()) {
            // Clipping is applied here in plain form, so the expected pixels don't depend on how a
            // fill clips. It also bounds x and y before they are narrowed to 32 bits.
            if (x < kArea.left || x >= kArea.right || y < kArea.top || y >= kArea.bottom) continue;
            const RECT one{static_cast<int32_t>(x), static_cast<int32_t>(y),
                           static_cast<int32_t>(x + 1), static_cast<int32_t>(y + 1)};
            // A rectangle of one pixel, so the blend rule runs once for a covered pixel whatever
            // the shape.
            ReferenceFillImageRect(state, &reference, &one, colour);
        }
        // The whole screen is compared, so a stray pixel outside the shape or the draw area fails
        // as well as a missing one.
        ExpectSamePixels(ReadBackBuffer(), MemImgRgb(reference), kW, c.name);
    }
    ReleaseMemImg(&reference);
}

TEST_P(Shapes, BadRadiiFailAndEmptyDrawAreasDrawNothing) {
    const auto [method, depth] = GetParam();
    StartEngine(method, depth);
    const uint32_t white = GetScreenColourInternal(255, 255, 255);
    EXPECT_EQ(DrawCircle(100, 100, -1, white, TRUE), -1);
    EXPECT_EQ(DrawEllipse(100, 100, 5, -2, white, FALSE), -1);
    // 16777217, one more than 1 << 24.
    EXPECT_EQ(DrawCircle(100, 100, (1 << 24) + 1, white, FALSE), -1);
    ClearScreenInternal();
    const std::vector<uint32_t> cleared = ReadBackBuffer();
    // Left equals right, so the area has no columns. Setting it succeeds, and so do the draws
    // after it: an empty area is no error, unlike a bad radius.
    ASSERT_EQ(SetDrawAreaInternal(10, 10, 10, 200), 0);
    EXPECT_EQ(DrawLine(0, 0, 300, 300, white), 0);
    // Centred on column 10, so it would show if the empty area were taken as one column wide.
    EXPECT_EQ(DrawCircle(10, 100, 50, white, TRUE), 0);
    EXPECT_EQ(DrawPixel(10, 100, white), 0);
    EXPECT_EQ(ReadBackBuffer(), cleared);
}

// GetPixel reads the draw target (back buffer or graph) as the buffer holds it; GetGraphPixel a
// graph's storage with its alpha.
TEST_P(Shapes, PixelsReadBackFromTheDrawTargetAndFromGraphs) {
    const auto [method, depth] = GetParam();
    StartEngine(method, depth);
    DecodedImage pic{};
    const Handle sprite = GraphOfPicture(64, 48, 7, &pic);
    ASSERT_NE(sprite, -1);
    ClearScreenInternal();
    ASSERT_EQ(DrawImageInternal(100, 50, sprite, FALSE), 0);
    // 200, 100 and 48 are multiples of 8, 4 and 8, so 5-6-5 holds them without loss and the same
    // value 0xC86430 is expected at both depths.
    ASSERT_EQ(DrawPixel(5, 6, GetScreenColourInternal(200, 100, 48)), 0);
    const std::vector<uint32_t> back = ReadBackBuffer();
    // The grid reaches past the sprite, which covers (100, 50) to (163, 97), so cleared pixels
    // around it are read too.
    for (int32_t y = 40; y < 110; y += 3)
        for (int32_t x = 90; x < 180; x += 5)
            ASSERT_EQ(GetPixel(x, y), static_cast<int32_t>(back[y * kW + x])) << x << "," << y;
    EXPECT_EQ(GetPixel(5, 6), 0xC86430);
    // -1 can't be mistaken for a colour, which takes 24 bits. kW and kH are the first coordinates
    // past the screen.
    EXPECT_EQ(GetPixel(-1, 0), -1);
    EXPECT_EQ(GetPixel(kW, 0), -1);
    EXPECT_EQ(GetPixel(0, kH), -1);

    // Switched on just while the target is made, so that graphs made later in the test don't get
    // the setting.
    GraphSettings().drawValidGraphs = 1;
    const Handle target = MakeGraphInternal(32, 16, 1);
    GraphSettings().drawValidGraphs = 0;
    ASSERT_NE(target, -1);
    ASSERT_EQ(FillGraph(target, 200, 100, 48, 255), 0);
    ASSERT_EQ(SelectDrawTargetInternal(target), 0);
    ASSERT_EQ(DrawPixel(3, 4, GetScreenColourInternal(8, 252, 16)), 0);
    EXPECT_EQ(GetPixel(3, 4), 0x08FC10);
    EXPECT_EQ(GetPixel(4, 4), 0xC86430);
    // x = 32 is on the screen but past the 32 pixels of this graph: the bounds are those of the
    // current target.
    EXPECT_EQ(GetPixel(32, 0), -1);
    // The GetPixel call near the end of the test reads the back buffer again, so the target must
    // be switched back.
    ASSERT_EQ(SelectDrawTargetInternal(DRAW_SCREEN_BACK), 0);

    int32_t r = -1, g = -1, b = -1, a = -1;
    EXPECT_EQ(GetGraphPixel(target, 3, 4, &r, &g, &b, &a), 0);
    EXPECT_EQ((std::vector<int32_t>{r, g, b, a}), (std::vector<int32_t>{8, 252, 16, 255}));
    EXPECT_EQ(GetGraphPixel(target, 31, 15, &r, &g, &b, &a), 0);
    EXPECT_EQ((std::vector<int32_t>{r, g, b, a}), (std::vector<int32_t>{200, 100, 48, 255}));
    EXPECT_EQ(GetGraphPixel(target, 32, 0, &r, &g, &b, &a), -1);
    EXPECT_EQ(GetGraphPixel(-5, 0, 0, &r, &g, &b, &a), -1);
    const std::vector<uint32_t> spritePixels = ReadGraph(sprite);
    for (int32_t y = 0; y < 48; y += 5) {
        for (int32_t x = 0; x < 64; x += 3) {
            // Alpha may be left out by passing null.
            ASSERT_EQ(GetGraphPixel(sprite, x, y, &r, &g, &b, nullptr), 0);
            EXPECT_EQ(static_cast<uint32_t>(r << 16 | g << 8 | b), spritePixels[y * 64 + x]);
        }
    }

    // A picture file in memory becomes a graph as the file would.
    png_test::PngFields f;
    f.width = 2;
    // One row of two pixels with three bytes each, C8 64 30 and 08 FC 10. There is no alpha in the
    // data, and the graph is expected to report 255.
    f.rows = {0xC8, 0x64, 0x30, 0x08, 0xFC, 0x10};
    const std::vector<uint8_t> png = png_test::MakePng(f);
    const Handle loaded =
        LoadImageToGraphFromMemory(png.data(), static_cast<int32_t>(png.size()), FALSE);
    ASSERT_NE(loaded, -1);
    ASSERT_EQ(GetGraphPixel(loaded, 1, 0, &r, &g, &b, &a), 0);
    EXPECT_EQ((std::vector<int32_t>{r, g, b, a}), (std::vector<int32_t>{8, 252, 16, 255}));
    ASSERT_EQ(DrawImageInternal(0, 0, loaded, FALSE), 0);
    EXPECT_EQ(GetPixel(0, 0), 0xC86430);
    // 20 bytes hold the 8-byte PNG signature and break off inside the header chunk, so a cut file
    // has to fail, not give a partial graph.
    EXPECT_EQ(LoadImageToGraphFromMemory(png.data(), 20, FALSE), -1);
    ReleaseImage(&pic);
}

// On the front screen a shape shows in the window at once, and reads back from there.
TEST_P(Shapes, ShapesOnTheFrontScreenShowAtOnce) {
    const auto [method, depth] = GetParam();
    StartEngine(method, depth);
    // Selected before clearing, so that the clear also goes to the front screen.
    ASSERT_EQ(SelectDrawTargetInternal(DRAW_SCREEN_FRONT), 0);
    ASSERT_EQ(ClearScreenInternal(), 0);
    ASSERT_EQ(DrawCircle(200, 150, 20, GetScreenColourInternal(200, 100, 48), TRUE), 0);
    ASSERT_EQ(DrawLine(300, 300, 400, 300, GetScreenColourInternal(8, 252, 16)), 0);
    // 5-6-5 values widen to eight bits in more than one way: compare what the 16 bits hold.
    std::vector<uint32_t> window = ReadWindow(kW, kH);
    // Keeps the top 5, 6 and 5 bits. Both colours drawn have zeros below those, so the expected
    // values need no masking.
    for (uint32_t& p : window) p &= 0xF8FCF8;
    EXPECT_EQ(window[150 * kW + 200], 0xC86430u);
    // Radius 20 reaches 20.5 from the centre: column 220 is inside, 221 is not.
    EXPECT_EQ(window[150 * kW + 220], 0xC86430u);
    EXPECT_EQ(window[150 * kW + 221], 0u);
    EXPECT_EQ(window[300 * kW + 399], 0x08FC10u);
    // The line's end point is excluded, so 399 is its last column.
    EXPECT_EQ(window[300 * kW + 400], 0u);
    EXPECT_EQ(GetPixel(200, 170), 0xC86430);
    EXPECT_EQ(GetPixel(300, 300), 0x08FC10);
    ASSERT_EQ(SelectDrawTargetInternal(DRAW_SCREEN_BACK), 0);
}

// Gives names that end in _16 or _32; the depth keeps the two runs of one method apart, since test
// names must be unique.
std::string ParamName(const ::testing::TestParamInfo<std::tuple<int32_t, int32_t>>& info) {
    return std::string(MethodName(std::get<0>(info.param))) + "_" +
           std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(MethodsAndDepths, Shapes,
                         ::testing::Combine(::testing::Values(DRAWING_METHOD_HARDWARE,
                                                              DRAWING_METHOD_SOFTWARE,
                                                              DRAWING_METHOD_SOFTWARE_GDI),
                                            ::testing::Values(16, 32)),
                         ParamName);

}  // namespace
