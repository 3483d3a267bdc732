// api_edges_test.cpp: the public drawing and graph functions refuse what they cannot do with
// -1 and change nothing: invalid handles, impossible sizes, calls before InitEngine, and PNG
// files that cannot be written. Also the microsecond clock's unit.
#include "public_api/public_program.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Edges = PublicProgram;

TEST_F(Edges, GraphFunctionsBeforeInitEngineFailWithoutEndingTheProgram) {
    int32_t w = 0, h = 0;
    EXPECT_EQ(MakeGraph(16, 16, TRUE), -1);
    EXPECT_EQ(DeriveGraph(0, 0, 1, 1, 0x08000000), -1);
    EXPECT_EQ(DeleteGraph(0x08000000), -1);
    EXPECT_EQ(DeleteAllGraphs(), -1);
    EXPECT_EQ(FillGraph(0x08000000, 1, 2, 3, 4), -1);
    EXPECT_EQ(GetGraphSize(0x08000000, &w, &h), -1);
    EXPECT_EQ(CopyDrawScreenToGraph(0, 0, 1, 1, 0x08000000), -1);
    EXPECT_EQ(SaveScreenToPng("early.png"), -1);
    EXPECT_EQ(DrawImageExtended(0, 0, 10, 10, 0x08000000, FALSE), -1);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "early.png"));
}

TEST_F(Edges, InvalidHandlesAndSizesAreRefused) {
    Start(DRAWING_METHOD_HARDWARE);
    const Handle graph = MakeGraph(8, 8, TRUE);
    ASSERT_NE(graph, -1);
    const Handle stale = MakeGraph(8, 8, TRUE);
    ASSERT_EQ(DeleteGraph(stale), 0);
    int32_t w = -7, h = -7;

    for (const Handle bad : {Handle{-1}, stale, Handle{0x7FFFFFFF}, Handle{12345}}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DrawImageExtended(0, 0, 10, 10, bad, TRUE), -1);
        EXPECT_EQ(DrawImageTurned(0, 0, bad, TRUE), -1);
        EXPECT_EQ(DrawImageRegion(0, 0, 0, 0, 4, 4, bad, TRUE, FALSE), -1);
        EXPECT_EQ(DrawImageRegionExtended(0, 0, 8, 8, 0, 0, 4, 4, bad, TRUE), -1);
        EXPECT_EQ(DrawImageQuad(0, 0, 8, 0, 8, 8, 0, 8, bad, TRUE), -1);
        EXPECT_EQ(DeriveGraph(0, 0, 2, 2, bad), -1);
        EXPECT_EQ(DeleteGraph(bad), -1);
        EXPECT_EQ(FillGraph(bad, 1, 2, 3, 255), -1);
        EXPECT_EQ(GetGraphSize(bad, &w, &h), -1);
        EXPECT_EQ(CopyDrawScreenToGraph(0, 0, 8, 8, bad), -1);
        EXPECT_EQ(SaveGraphToPng("bad.png", bad), -1);
    }
    EXPECT_EQ(w, -7);  // outputs untouched on failure
    EXPECT_EQ(h, -7);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "bad.png"));

    const struct {
        int32_t width, height;
    } sizes[] = {{0, 8}, {8, 0}, {-5, 5}, {5, -5}, {70000, 1}, {1, 70000}};
    for (const auto& s : sizes) EXPECT_EQ(MakeGraph(s.width, s.height, TRUE), -1);
    EXPECT_EQ(DeriveGraph(8, 0, 2, 2, graph), -1);  // starts at the parent's right edge
    EXPECT_EQ(DeriveGraph(0, 8, 2, 2, graph), -1);  // and at its bottom edge
    EXPECT_EQ(DrawImageRegionExtended(0, 0, 8, 8, 0, 0, 0, 4, graph, TRUE), -1);  // empty source

    // Still usable after all that.
    ASSERT_EQ(GetGraphSize(graph, &w, &h), 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(DrawImageExtended(0, 0, 16, 16, graph, TRUE), 0);
}

TEST_F(Edges, PngFilesThatCannotBeWrittenFailAndLeaveNothing) {
    Start(DRAWING_METHOD_SOFTWARE);
    const Handle graph = MakeGraph(4, 4, TRUE);
    ASSERT_NE(graph, -1);
    EXPECT_EQ(SaveGraphToPng(nullptr, graph), -1);
    EXPECT_EQ(SaveGraphToPng("", graph), -1);
    EXPECT_EQ(SaveGraphToPng("no/such/folder/x.png", graph), -1);
    EXPECT_EQ(SaveScreenToPng("no/such/folder/x.png"), -1);
    std::filesystem::create_directory(folder_ / "a-folder.png");
    EXPECT_EQ(SaveGraphToPng("a-folder.png", graph), -1);

    // An existing file is replaced, not appended to.
    { std::ofstream("old.png") << std::string(100000, 'x'); }
    ASSERT_EQ(SaveGraphToPng("old.png", graph), 0);
    Picture picture;
    ASSERT_TRUE(ReadPng((folder_ / "old.png").string(), &picture));
    EXPECT_EQ(picture.width, 4);
    EXPECT_LT(std::filesystem::file_size(folder_ / "old.png"), 1000u);
}

TEST_F(Edges, MicroTimeCountsMicroseconds) {
    const int64_t before = GetNowMicroTime();
    const int32_t beforeMs = GetNowTime();
    const int64_t start = GetNowMicroTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t end = GetNowMicroTime();
    const int32_t afterMs = GetNowTime();
    EXPECT_LE(before, start);
    // The sleep lasted at least 20 ms; the microsecond interval lies inside the millisecond one.
    EXPECT_GE(end - start, 20000);
    EXPECT_LE(end - start, (static_cast<int64_t>(afterMs - beforeMs) + 1) * 1000);
}

}  // namespace
