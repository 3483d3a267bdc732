// drawing_api_test.cpp: a program that uses only vaskel.h draws with every public drawing
// function in each of the three ways of drawing, captures the back buffer, the window and
// graphs to PNG files and checks the decoded pixels.
#include "public_api/public_program.h"

#include <algorithm>
#include <functional>

namespace {

// Every test runs once per drawing method: it starts the engine with its parameter, builds the
// same 8 x 4 graph, draws, saves a PNG and compares pixels through Near or Close, which allow a
// difference of 8 per channel. Most expectations are probes, single pixels picked on both sides of
// an edge where a colour must change. The cases of the shared table are all drawn on one cleared
// screen before a single capture, so each must leave the draw area as it found it. The window
// tests instead flip and read back what is shown, counting colours or comparing whole frames with
// a model painted in memory.
struct Spot {
    int x, y;
};

struct Probe {
    int x, y;
    Rgb colour;
};

// One drawing call and the pixels it must leave on a black screen. Each case keeps to its own
// part of the screen.
struct DrawCase {
    const char* name;
    // Returns 0 when the drawing succeeded, which the test checks before it looks at any pixel.
    // Cases that need no graph ignore the argument.
    std::function<int32_t(Handle graph)> draw;
    // Holds pixels just outside the shape as well as inside it, so a draw that is one pixel too
    // wide or shifted fails too.
    std::vector<Probe> probes;
};

class DrawingApi : public PublicProgram, public ::testing::WithParamInterface<int32_t> {
protected:
    // An 8 x 4 graph: its left half green, its right half red, made with MakeGraph, FillGraph
    // and a derived graph over the left half.
    Handle MakeTwoColourGraph() {
        const Handle graph = MakeGraph(8, 4, TRUE);
        // These checks are EXPECT because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a handle.
        EXPECT_NE(graph, -1);
        EXPECT_EQ(FillGraph(graph, 255, 0, 0, 255), 0);
        // The derived graph addresses the parent's own pixels, so filling it turns columns 0 to 3
        // of the parent green and leaves 4 to 7 red. Deleting its handle afterwards leaves the
        // parent's pixels as they are.
        const Handle left = DeriveGraph(0, 0, 4, 4, graph);
        EXPECT_NE(left, -1);
        EXPECT_EQ(FillGraph(left, 0, 255, 0, 255), 0);
        EXPECT_EQ(DeleteGraph(left), 0);
        return graph;
    }

    // Goes on after a mismatch, so one run reports every wrong probe. Picture::At does not check
    // its range, so callers compare the picture's size first where it could differ, and probes
    // must lie inside it.
    void ExpectProbes(const Picture& picture, const char* name, const std::vector<Probe>& probes) {
        for (const Probe& p : probes) {
            EXPECT_TRUE(Near(picture.At(p.x, p.y), p.colour))
                << name << " at (" << p.x << ", " << p.y << ")";
        }
    }
};

// Built on the first call and kept, so the drawing loop and the checking loop see the same cases.
// Right and bottom edges are exclusive: 8 columns stretched from 100 to 116 double in width, so
// green fills 100 to 107, red 108 to 115, and 116 stays black.
const std::vector<DrawCase>& DrawCases() {
    static const std::vector<DrawCase> cases = {
        {"DrawImageExtended doubles",
         [](Handle g) { return DrawImageExtended(100, 100, 116, 108, g, FALSE); },
         {{100, 100, kGreen},
          {107, 107, kGreen},
          {108, 100, kRed},
          {115, 107, kRed},
          {116, 100, kBlack},
          {100, 108, kBlack},
          {99, 100, kBlack}}},
        {"DrawImageExtended mirrors when x2 < x1",
         [](Handle g) { return DrawImageExtended(116, 120, 100, 128, g, FALSE); },
         {{100, 120, kRed},
          {107, 127, kRed},
          {108, 120, kGreen},
          {115, 127, kGreen},
          {116, 120, kBlack},
          {99, 120, kBlack}}},
        {"DrawImageTurned",
         [](Handle g) { return DrawImageTurned(200, 100, g, FALSE); },
         {{200, 100, kRed},
          {203, 103, kRed},
          {204, 100, kGreen},
          {207, 103, kGreen},
          {208, 100, kBlack},
          {200, 104, kBlack}}},
        {"DrawImageRegion",
         [](Handle g) { return DrawImageRegion(300, 100, 2, 0, 4, 4, g, FALSE, FALSE); },
         {{300, 100, kGreen},
          {301, 103, kGreen},
          {302, 100, kRed},
          {303, 103, kRed},
          {304, 100, kBlack},
          {299, 100, kBlack},
          {298, 100, kBlack}}},
        {"DrawImageRegion turned",
         [](Handle g) { return DrawImageRegion(350, 100, 2, 0, 4, 4, g, FALSE, TRUE); },
         {{350, 100, kRed},
          {351, 103, kRed},
          {352, 100, kGreen},
          {353, 103, kGreen},
          {354, 100, kBlack},
          {349, 100, kBlack}}},
        {"DrawImageRegionExtended",
         [](Handle g) { return DrawImageRegionExtended(400, 100, 416, 108, 2, 0, 4, 4, g, FALSE); },
         {{400, 100, kGreen},
          {407, 107, kGreen},
          {408, 100, kRed},
          {415, 107, kRed},
          {416, 100, kBlack},
          {399, 100, kBlack},
          {400, 108, kBlack}}},
        {"DrawImageQuad",
         [](Handle g) { return DrawImageQuad(500, 100, 508, 100, 508, 104, 500, 104, g, FALSE); },
         {{501, 101, kGreen},
          {502, 102, kGreen},
          {505, 101, kRed},
          {506, 102, kRed},
          {509, 101, kBlack},
          {501, 105, kBlack}}},
        {"DrawImageQuad with its corners swapped mirrors",
         [](Handle g) { return DrawImageQuad(508, 120, 500, 120, 500, 124, 508, 124, g, FALSE); },
         {{501, 121, kRed}, {502, 122, kRed}, {505, 121, kGreen}, {506, 122, kGreen}}},
        {"DrawFilledBox",
         [](Handle) { return DrawFilledBox(10, 200, 30, 210, GetScreenColour(0, 0, 255)); },
         {{10, 200, kBlue},
          {29, 209, kBlue},
          {30, 200, kBlack},
          {10, 210, kBlack},
          {9, 205, kBlack}}},
        {"SetDrawArea clips a box",
         [](Handle) {
             const int32_t area = SetDrawArea(50, 300, 60, 310);
             // The box is far larger than the area of 50 to 60 by 300 to 310. If it were not
             // clipped, it would also whiten the black probes of the next case.
             const int32_t box = DrawFilledBox(0, 250, 640, 400, GetScreenColour(255, 255, 255));
             // The draw area outlives the call, so it goes back to the whole screen here even if
             // an earlier step failed; otherwise later draws would be clipped too.
             const int32_t back = SetDrawArea(0, 0, 640, 480);
             return area == 0 && box == 0 && back == 0 ? 0 : -1;
         },
         {{50, 300, kWhite},
          {59, 309, kWhite},
          {60, 300, kBlack},
          {49, 305, kBlack},
          {55, 299, kBlack},
          {55, 310, kBlack},
          {0, 250, kBlack}}},
        {"SetDrawArea clips a stretched graph",
         [](Handle g) {
             // The area is 8 wide but 40 high, so the graph is cut at the left and right only. The
             // black probe at y 316 lies inside the area and marks the graph's own lower edge.
             SetDrawArea(150, 300, 158, 340);
             const int32_t result = DrawImageExtended(140, 300, 172, 316, g, FALSE);
             SetDrawArea(0, 0, 640, 480);
             return result;
         },
         // Scaled by 4: green from 140 to 156, red from 156 to 172; only 150-157 is inside.
         {{150, 300, kGreen},
          {155, 315, kGreen},
          {156, 300, kRed},
          {157, 315, kRed},
          {149, 300, kBlack},
          {158, 300, kBlack},
          {150, 316, kBlack}}},
    };
    return cases;
}

TEST_P(DrawingApi, EachDrawingFunctionLeavesItsPixelsInTheBackBuffer) {
    Start(GetParam());
    const Handle graph = MakeTwoColourGraph();
    ASSERT_EQ(ClearScreen(), 0);
    // All cases are drawn before the one capture, so a call that spills into another case's part
    // of the screen can be caught by that case's probes.
    for (const DrawCase& c : DrawCases()) EXPECT_EQ(c.draw(graph), 0) << c.name;
    const Picture back = Capture(DRAW_SCREEN_BACK);
    // A wrong size stops the test here, before a probe could index outside the decoded pixels.
    ASSERT_EQ(back.width, 640);
    ASSERT_EQ(back.height, 480);
    for (const DrawCase& c : DrawCases()) ExpectProbes(back, c.name, c.probes);
}

TEST_P(DrawingApi, TransparentColourOfNewGraphsIsSkipped) {
    Start(GetParam());
    // Set before the graph is made, because the colour applies to graphs created from then on.
    ASSERT_EQ(SetTransparentColour(255, 0, 0), 0);
    const Handle graph = MakeTwoColourGraph();
    ASSERT_EQ(ClearScreen(), 0);
    // The blue ground differs from the cleared black, so a skipped pixel can be told from one
    // painted black.
    ASSERT_EQ(DrawFilledBox(0, 0, 100, 100, GetScreenColour(0, 0, 255)), 0);
    // The graph covers x 10 to 17, and its red half starts at 14, so blue must show through from
    // 14 to 17.
    ASSERT_EQ(DrawImage(10, 10, graph, TRUE), 0);   // red skipped
    ASSERT_EQ(DrawImage(30, 10, graph, FALSE), 0);  // drawn whole
    const Picture back = Capture(DRAW_SCREEN_BACK);
    ExpectProbes(back, "transparent",
                 {{10, 10, kGreen}, {13, 13, kGreen}, {14, 10, kBlue}, {17, 13, kBlue}});
    ExpectProbes(back, "opaque", {{30, 10, kGreen}, {34, 10, kRed}, {37, 13, kRed}});
}

TEST_P(DrawingApi, FlippedFrameCapturedFromTheWindowMatchesWhatWasDrawn) {
    Start(GetParam());
    const Handle graph = MakeTwoColourGraph();
    ASSERT_EQ(ClearScreen(), 0);
    ASSERT_EQ(DrawFilledBox(0, 0, 640, 40, GetScreenColour(255, 255, 255)), 0);
    ASSERT_EQ(DrawImageExtended(320, 240, 352, 256, graph, FALSE), 0);
    ASSERT_EQ(FlipScreen(), 0);
    // Drawn after the flip: in the back buffer only, not in the window.
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    // If the capture read the back buffer, this band would make the probe at (639, 479) white and
    // add 640 x 80 to the white count.
    ASSERT_EQ(DrawFilledBox(0, 400, 640, 480, GetScreenColour(255, 255, 255)), 0);

    const std::string path = (folder_ / "frame.png").string();
    ASSERT_EQ(SaveScreenToPng(path.c_str()), 0);
    Picture frame;
    ASSERT_TRUE(ReadPng(path, &frame));
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    ExpectProbes(frame, "frame",
                 {{0, 0, kWhite},
                  {639, 39, kWhite},
                  {0, 40, kBlack},
                  {320, 240, kGreen},
                  {335, 255, kGreen},
                  {336, 240, kRed},
                  {351, 255, kRed},
                  {352, 240, kBlack},
                  {639, 479, kBlack}});
    // Every pixel is one of the four colours drawn: nothing stale or shifted.
    int white = 0, green = 0, red = 0;
    // The three colours are much further apart than the tolerance, so a pixel adds to at most one
    // count.
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const Rgb p = frame.At(x, y);
            white += Close(p, kWhite) ? 1 : 0;
            green += Close(p, kGreen) ? 1 : 0;
            red += Close(p, kRed) ? 1 : 0;
        }
    }
    EXPECT_EQ(white, 640 * 40);
    // The 8 x 4 graph is stretched by 4 to 32 x 16, so each half covers 16 x 16 = 256 pixels.
    EXPECT_EQ(green, 16 * 16);
    EXPECT_EQ(red, 16 * 16);
}

// A window shows frames that change little by writing only what changed: whatever moved,
// vanished, stayed or was covered, each frame captured from the window must be exactly the
// frame drawn.
TEST_P(DrawingApi, FramesThatChangeLittleMatchWhatWasDrawnInTheWindow) {
    // Comes before Start, which calls InitEngine, so the mode is already chosen when the engine
    // starts.
    ASSERT_EQ(ChangeWindowMode(TRUE), 0);
    Start(GetParam());
    const Handle graph = MakeTwoColourGraph();  // 8 x 4: green left half, red right half
    struct Box {
        int x, y, w, h;
        Rgb colour;
    };
    struct Frame {
        const char* name;
        std::vector<Spot> graphs;  // where the graph is drawn
        std::vector<Box> boxes;    // filled boxes drawn before the graphs
    };
    // The order matters: each frame is shown over the one before it, so "one vanishes" checks that
    // the graph at (600, 470) is really gone from the window.
    const std::vector<Frame> frames = {
        {"first", {{10, 10}, {600, 470}}, {}},
        {"the same again", {{10, 10}, {600, 470}}, {}},
        {"one moves by a pixel", {{11, 10}, {600, 470}}, {}},
        {"one vanishes", {{11, 10}}, {}},
        {"overlapping ones", {{11, 10}, {15, 12}, {300, 200}}, {}},
        {"a box under one", {{300, 200}}, {{290, 190, 40, 30, kBlue}}},
        {"the whole screen", {{0, 0}}, {{0, 0, 640, 480, kWhite}}},
        {"back to few", {{320, 240}}, {}},
        {"nothing", {}, {}},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(ClearScreen(), 0);
        for (const Box& b : f.boxes) {
            ASSERT_EQ(DrawFilledBox(b.x, b.y, b.x + b.w, b.y + b.h,
                                    GetScreenColour(b.colour.r, b.colour.g, b.colour.b)),
                      0);
        }
        for (const Spot& at : f.graphs) ASSERT_EQ(DrawImage(at.x, at.y, graph, FALSE), 0);
        ASSERT_EQ(FlipScreen(), 0);

        // The expected frame is painted in the same order as the real one, boxes first and then
        // graphs, so later shapes win. With graphs at (11, 10) and (15, 12), pixel (15, 12) is
        // first red and then green.
        std::vector<Rgb> want(640 * 480, kBlack);
        for (const Box& b : f.boxes) {
            for (int y = b.y; y < b.y + b.h; ++y)
                for (int x = b.x; x < b.x + b.w; ++x) want[y * 640 + x] = b.colour;
        }
        for (const Spot& at : f.graphs) {
            // The limits keep a graph that hangs over the right or bottom edge from writing into
            // the next row or past the end of the vector.
            for (int y = at.y; y < std::min(at.y + 4, 480); ++y)
                for (int x = at.x; x < std::min(at.x + 8, 640); ++x)
                    want[y * 640 + x] = x - at.x < 4 ? kGreen : kRed;
        }
        const std::string path = (folder_ / "frame.png").string();
        ASSERT_EQ(SaveScreenToPng(path.c_str()), 0);
        Picture seen;
        ASSERT_TRUE(ReadPng(path, &seen));
        ASSERT_EQ(seen.width, 640);
        ASSERT_EQ(seen.height, 480);
        int wrong = 0;
        // Stops after five wrong pixels, since a badly broken frame could otherwise report all
        // 307200.
        for (int y = 0; y < 480 && wrong < 5; ++y) {
            for (int x = 0; x < 640 && wrong < 5; ++x) {
                if (Close(seen.At(x, y), want[y * 640 + x])) continue;
                ++wrong;
                ADD_FAILURE() << "at (" << x << ", " << y
                              << "): " << Near(seen.At(x, y), want[y * 640 + x]).message();
            }
        }
    }
}

TEST_P(DrawingApi, DrawingIntoGraphsAndCopyingTheScreenIntoThem) {
    Start(GetParam());
    const Handle source = MakeTwoColourGraph();
    int32_t w = 0, h = 0;
    ASSERT_EQ(GetGraphSize(source, &w, &h), 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);

    // A graph as the draw target, drawn into with a stretched and a mirrored draw.
    const Handle canvas = MakeGraph(32, 8, TRUE);
    ASSERT_NE(canvas, -1);
    // Blue is in neither half of the source, so untouched canvas pixels stand out from drawn ones.
    ASSERT_EQ(FillGraph(canvas, 0, 0, 255, 255), 0);
    ASSERT_EQ(SelectDrawTarget(canvas), 0);
    ASSERT_EQ(DrawImageExtended(0, 0, 16, 8, source, FALSE), 0);
    // Mirrored at x 20: red fills 20 to 23 and green 24 to 27, in rows 0 to 3 only.
    ASSERT_EQ(DrawImageTurned(20, 0, source, FALSE), 0);
    const Picture drawn = Capture(canvas);
    ASSERT_EQ(drawn.width, 32);
    ASSERT_EQ(drawn.height, 8);
    ExpectProbes(drawn, "canvas",
                 {{0, 0, kGreen},
                  {7, 7, kGreen},
                  {8, 0, kRed},
                  {15, 7, kRed},
                  {16, 0, kBlue},
                  {20, 0, kRed},
                  {24, 3, kGreen},
                  {27, 3, kGreen},
                  {28, 0, kBlue},
                  {24, 4, kBlue}});

    // The screen's rectangle copied into a graph of its size.
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    ASSERT_EQ(ClearScreen(), 0);
    ASSERT_EQ(DrawImage(40, 30, canvas, FALSE), 0);
    const Handle copy = MakeGraph(16, 8, TRUE);
    // The canvas lies at (40, 30), so column x of the copy is canvas column x + 8: 0 is red, 8 is
    // the blue gap at 16, and 12 is the mirrored red at 20.
    ASSERT_EQ(CopyDrawScreenToGraph(48, 30, 64, 38, copy), 0);
    EXPECT_EQ(CopyDrawScreenToGraph(48, 30, 65, 38, copy), -1);  // not the graph's size
    const Picture copied = Capture(copy);
    ExpectProbes(copied, "copy", {{0, 0, kRed}, {7, 7, kRed}, {8, 0, kBlue}, {12, 0, kRed}});

    // A derived graph at the edge is cut to its parent; it outlives its parent's handle.
    const Handle corner = DeriveGraph(28, 4, 10, 10, canvas);
    ASSERT_NE(corner, -1);
    ASSERT_EQ(GetGraphSize(corner, &w, &h), 0);
    // Asked for 10 x 10 at (28, 4) in a 32 x 8 parent, it keeps 32 - 28 = 4 columns and 8 - 4 = 4
    // rows.
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    ASSERT_EQ(DeleteGraph(canvas), 0);
    EXPECT_EQ(GetGraphSize(canvas, &w, &h), -1);
    EXPECT_EQ(DrawImage(0, 0, canvas, FALSE), -1);
    // Read after the parent's handle is gone. Neither draw reached this corner, so it still holds
    // the blue fill.
    const Picture cornerPixels = Capture(corner);
    ASSERT_EQ(cornerPixels.width, 4);
    EXPECT_TRUE(Near(cornerPixels.At(0, 0), kBlue));

    ASSERT_EQ(DeleteAllGraphs(), 0);
    for (const Handle gone : {source, copy, corner}) {
        EXPECT_EQ(GetGraphSize(gone, &w, &h), -1);
        EXPECT_EQ(DrawImageExtended(0, 0, 10, 10, gone, FALSE), -1);
    }
    // The back buffer is not one of the graphs deleted, so its handle still answers.
    ASSERT_EQ(GetGraphSize(DRAW_SCREEN_BACK, &w, &h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

// Indexes the table by the method's value, so the names must stay in the order of the
// DRAWING_METHOD constants, and a new method needs an entry here.
std::string MethodName(const ::testing::TestParamInfo<int32_t>& info) {
    static const char* const names[] = {"Hardware", "Software", "SoftwareGdi"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Methods, DrawingApi,
                         ::testing::Values(DRAWING_METHOD_HARDWARE, DRAWING_METHOD_SOFTWARE,
                                           DRAWING_METHOD_SOFTWARE_GDI),
                         MethodName);

}  // namespace
