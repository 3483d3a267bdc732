// Restoring graphs from their files: each graph under its handle, in the directory it was
// loaded from, with one decode for a sheet and the graphs derived from it.
#include "file/stream_functions.h"
#include "graphics/graph_fixture.h"
#include "image/png_test_file.h"

#include <map>

namespace {

using GraphRestoreTest = GraphFixture;

// Counts how often each path is opened through the stream functions.
std::map<std::string, int> g_opens;

// Counts under the path text exactly as it arrives, so a/sheet.png and b/sheet.png, opened from
// their own directories, share the key "sheet.png". The real open still runs, so the load goes on
// as normal.
StreamHandle CountingOpen(const char* path, int32_t useCache, int32_t reserved, int32_t async) {
    g_opens[path] += 1;
    return GetPlainStreamFunctions()->Open(path, useCache, reserved, async);
}

// Swaps in the counting open for its own lifetime. The other entries come from the plain table, so
// they match the handles that the plain open returns. The counts are cleared on construction and
// can still be read after destruction.
class CountingStreams {
public:
    CountingStreams() {
        g_opens.clear();
        StreamFunctions table = *GetPlainStreamFunctions();
        table.Open = CountingOpen;
        SelectStreamFunctions(&table);
    }
    ~CountingStreams() { SelectStreamFunctions(nullptr); }
};

// Gives a distinct 24-bit colour per seed and position: seed 1 at (0, 0) is 0x401010, seed 2 at
// (3, 3) is 0x804040. Seeds must stay below 4, since 4 * 0x400000 is 0x1000000 and spills into the
// alpha byte.
uint32_t Colour(int32_t seed, int32_t x, int32_t y) {
    return static_cast<uint32_t>(0x400000 * seed + 0x1000 * (x + 1) + 0x10 * (y + 1));
}

std::vector<uint8_t> Sheet(int32_t seed, int32_t size) {
    png_test::PngFields f;
    f.width = f.height = static_cast<uint32_t>(size);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const uint32_t c = Colour(seed, x, y);
            f.rows.insert(f.rows.end(), {static_cast<uint8_t>(c >> 16),
                                         static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
        }
    }
    return png_test::MakePng(f);
}

TEST_F(GraphRestoreTest, EveryGraphComesBackFromItsFile) {
    WriteFile("a/sheet.png", Sheet(1, 4));
    WriteFile("b/sheet.png", Sheet(2, 4));
    WriteFile("gone.png", Sheet(3, 2));
    const std::string longName = std::string(61, 'l') + ".png";  // 65 characters
    WriteFile(longName, Sheet(1, 2));

    std::filesystem::current_path(folder_ / "a");
    const Handle sheet = LoadGraphFile("sheet.png", 1);
    struct Part {
        int32_t x, y, w, h;
        Handle graph;
    } parts[] = {{0, 0, 2, 2, -1}, {2, 0, 2, 2, -1}, {1, 2, 3, 2, -1}};
    for (Part& p : parts) p.graph = DeriveGraphInternal(p.x, p.y, p.w, p.h, sheet);
    const Handle blank = MakeGraphInternal(2, 2, 1);
    std::filesystem::current_path(folder_ / "b");
    const Handle other = LoadGraphFile("sheet.png", 1);
    std::filesystem::current_path(folder_);
    const Handle gone = LoadGraphFile("gone.png", 1);
    const Handle unnamed = LoadGraphFile(longName.c_str(), 1);
    for (Handle h : {sheet, parts[2].graph, blank, other, gone, unnamed}) ASSERT_GE(h, 0);
    EXPECT_EQ(GetGraphRecord(unnamed)->nameCut, 1);

    std::filesystem::remove(folder_ / "gone.png");
    // The fill marks pixels as lost: what still reads 0xFF090909 later was not restored. Filling
    // the sheet also covers the graphs derived from it.
    for (Handle h : {sheet, blank, other, gone, unnamed})
        ASSERT_EQ(FillGraphInternal(h, 9, 9, 9, 255), 0);
    {
        CountingStreams counting;
        RestoreAllGraphs();
        // One decode per file: the derived graphs reuse the sheet's pictures.
        EXPECT_EQ(g_opens["sheet.png"], 2);
        // The missing file is tried once and then given up; the cut name is not tried at all.
        EXPECT_EQ(g_opens["gone.png"], 1);
        EXPECT_EQ(g_opens.count(longName), 0u);
    }
    EXPECT_EQ(std::filesystem::current_path(), folder_);
    EXPECT_NE(Log().find("グラフィックを復帰します"), std::string::npos);

    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            ASSERT_EQ(Pixel(sheet, x, y), 0xFF000000u | Colour(1, x, y)) << x << "," << y;
            ASSERT_EQ(Pixel(other, x, y), 0xFF000000u | Colour(2, x, y)) << x << "," << y;
        }
    }
    // The last pixel of a part proves its offset: the third part starts at (1, 2) with size 3 x 2,
    // so its corner is sheet pixel (3, 3), 0x404040.
    for (const Part& p : parts) {
        EXPECT_EQ(GetGraphRecord(p.graph)->restorePending, 0);
        EXPECT_EQ(Pixel(p.graph, p.w - 1, p.h - 1),
                  0xFF000000u | Colour(1, p.x + p.w - 1, p.y + p.h - 1));
    }
    EXPECT_EQ(Pixel(blank, 1, 1), 0xFF090909u);
    EXPECT_EQ(Pixel(gone, 1, 1), 0xFF090909u);
    EXPECT_EQ(Pixel(unnamed, 1, 1), 0xFF090909u);
    EXPECT_EQ(GetGraphRecord(gone)->restorePending, 0);
    EXPECT_EQ(GetGraphRecord(unnamed)->restorePending, 0);
}

// The restore lambda captures nothing, so it reports through these globals.
int g_customRuns = 0;
int32_t g_restoringSeen = 0;

TEST_F(GraphRestoreTest, AnInstalledRestoreStepReplacesTheBuiltInOne) {
    WriteFile("one.png", Sheet(1, 1));
    const Handle graph = LoadGraphFile("one.png", 1);
    ASSERT_EQ(FillGraphInternal(graph, 9, 9, 9, 255), 0);
    SetGraphRestoreFunction([] {
        g_customRuns += 1;
        g_restoringSeen = GraphicsRestoring();
    });
    RestoreAllGraphs();
    EXPECT_EQ(g_customRuns, 1);
    EXPECT_EQ(g_restoringSeen, 1);
    EXPECT_EQ(GraphicsRestoring(), 0);
    // With a step installed the built-in reload does not run, so the graph stays pending and keeps
    // its fill until the built-in step is put back.
    EXPECT_EQ(GetGraphRecord(graph)->restorePending, 1);
    EXPECT_EQ(Pixel(graph, 0, 0), 0xFF090909u);

    ResetGraphRestoreFunction();
    RestoreAllGraphs();
    EXPECT_EQ(g_customRuns, 1);
    EXPECT_EQ(Pixel(graph, 0, 0), 0xFF000000u | Colour(1, 0, 0));
}

}  // namespace
