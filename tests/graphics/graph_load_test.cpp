// Loading pictures into graphs: the companion alpha picture, the storage a picture gets, palette
// pictures, and files that are missing or are no pictures.
#include "graphics/graph_load.h"

#include "graphics/graph_fixture.h"
#include "graphics/screen.h"
#include "image/png_test_file.h"

namespace {

using GraphLoadTest = GraphFixture;

// Writes small PNG files into the fixture's own folder, loads them by name and checks the graph
// record, the storage format and the raw pixels. Rgb packs 0xRRGGBB colours into a PNG in memory,
// left to right and top to bottom. The fixture provides no display device, so successful loads end
// in MEMIMG storage. The failure tests also look at the slot limit and the log, to see that no
// graph stays behind and that the right message was written.
std::vector<uint8_t> Rgb(uint32_t width, uint32_t height, const std::vector<uint32_t>& colours) {
    png_test::PngFields f;
    f.width = width;
    f.height = height;
    for (uint32_t c : colours) {
        f.rows.push_back(static_cast<uint8_t>(c >> 16));
        f.rows.push_back(static_cast<uint8_t>(c >> 8));
        f.rows.push_back(static_cast<uint8_t>(c));
    }
    return png_test::MakePng(f);
}

TEST_F(GraphLoadTest, CompanionPictureGivesAlphaFromItsRed) {
    WriteFile("pic/a.png", Rgb(2, 1, {0x102030, 0x405060}));
    // The companion has the same name with _a before the extension. Only its red counts: 0x80FFFF
    // gives alpha 0x80 despite full green and blue, hence the stored pixel 0x80102030.
    WriteFile("pic/a_a.png", Rgb(2, 1, {0x80FFFF, 0xFF0000}));
    const Handle graph = LoadImageToGraphInternal("pic/a.png", 1);
    ASSERT_GE(graph, 0);
    const GraphRecord* record = GetGraphRecord(graph);
    EXPECT_EQ(record->attributes.AlphaChFlag, 1);
    EXPECT_EQ(Storage(graph)->attributes.systemMemory, 1);
    EXPECT_EQ(std::string(record->name), "pic/a.png");
    EXPECT_EQ(std::string(record->directory), folder_.string());
    EXPECT_EQ(record->transferMode, 0);
    EXPECT_EQ(Storage(graph)->formatNumber, 13);
    EXPECT_EQ(Pixel(graph, 0, 0), 0x80102030u);
    EXPECT_EQ(Pixel(graph, 1, 0), 0xFF405060u);

    // A companion of another size makes the load fail and leaves no graph behind.
    WriteFile("pic/b.png", Rgb(2, 1, {0, 0}));
    // 1 x 2 against 2 x 1 has the same number of pixels, so comparing the count alone would miss
    // the mismatch.
    WriteFile("pic/b_a.png", Rgb(1, 2, {0, 0}));
    EXPECT_EQ(LoadImageToGraphInternal("pic/b.png", 1), -1);
    // The one slot in use belongs to a.png, loaded above.
    EXPECT_EQ(GraphSlotLimit(), 1);
}

TEST_F(GraphLoadTest, StorageOfLoadedPictures) {
    WriteFile("plain.png", Rgb(1, 1, {0x123456}));
    WriteFile("alpha.png", Rgb(1, 1, {0x123456}));
    WriteFile("alpha_a.png", Rgb(1, 1, {0x7F0000}));
    struct Case {
        const char* file;
        int32_t softwareRendering;
        int32_t wantOk, wantSystemMemory, wantFormat;
    };
    // Without a display device only MEMIMG storage can be made.
    const Case cases[] = {
        {"plain.png", 1, 1, 0, 12},
        {"alpha.png", 1, 1, 1, 13},
        {"alpha.png", 0, 1, 1, 13},  // alpha always keeps its pixels in system memory
        {"plain.png", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The setting is changed in the global record for each case; the fixture's SetUp sets it
        // again for the next test. The graphs stay loaded until TearDown clears the tables.
        ScreenState().softwareRendering = c.softwareRendering;
        const Handle graph = LoadGraphFile(c.file, 0);
        EXPECT_EQ(graph >= 0, c.wantOk != 0) << c.file << " " << c.softwareRendering;
        if (graph < 0) continue;
        EXPECT_EQ(Storage(graph)->attributes.systemMemory, c.wantSystemMemory) << c.file;
        EXPECT_EQ(Storage(graph)->useMemImg, 1);
        EXPECT_EQ(Storage(graph)->formatNumber, c.wantFormat) << c.file;
    }
    EXPECT_NE(Log().find("グラフィックの作成に失敗しました"), std::string::npos);
}

TEST_F(GraphLoadTest, PalettePictureKeepsItsIndices) {
    png_test::PngFields f;
    f.width = 3;
    f.colorType = 3;
    // Entries 0, 1 and 2 are red, green and blue, so the row 2, 0, 1 shows blue, red, green.
    f.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    f.rows = {2, 0, 1};
    WriteFile("p.png", png_test::MakePng(f));
    SetTransparentColourInternal(0x00FF00);
    const Handle graph = LoadGraphFile("p.png", 1);
    ASSERT_GE(graph, 0);
    EXPECT_EQ(GetGraphRecord(graph)->attributes.paletteFlag, 1);
    const MEMIMG& img = Storage(graph)->memImg;
    ASSERT_EQ(img.hasPalette, 1);
    EXPECT_EQ(img.pixels[0], 2);
    EXPECT_EQ(img.pixels[2], 1);
    // For palette storage the key is an index, not a colour: the transparent green 0x00FF00 is
    // entry 1.
    EXPECT_EQ(img.colourKey, 1u);
}

TEST_F(GraphLoadTest, MissingFilesAndFilesThatAreNoPictures) {
    WriteFile("notes.png", {'j', 'u', 'n', 'k', '\n'});
    EXPECT_EQ(LoadGraphFile("notes.png", 1), -1);
    EXPECT_EQ(LoadGraphFile("nothing.png", 1), -1);
    EXPECT_EQ(LoadGraphFile(nullptr, 1), -1);
    // None of the three failed loads, the null path included, may use up a graph slot.
    EXPECT_EQ(GraphSlotLimit(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("右記のグラフィックファイルのロードに失敗しました：notes.png "),
              std::string::npos)
        << log;
    // The two failures are logged differently: a file that exists but cannot be decoded must not
    // be reported as missing.
    EXPECT_EQ(log.find("グラフィックファイル notes.png がありません"), std::string::npos);
    EXPECT_NE(log.find("グラフィックファイル nothing.png がありません"), std::string::npos);
}

TEST_F(GraphLoadTest, PictureInMemoryBecomesAGraph) {
    DecodedImage image = MakeRgbImage(
        3, 2, [](int32_t x, int32_t y) { return static_cast<uint32_t>(0x010101 * (x + 3 * y)); });
    DecodedImage small = MakeRgbImage(1, 1, [](int32_t, int32_t) { return 0u; });
    // The second picture supplies alpha and must match the first in size. After the refusal the
    // picture is still usable, and the next call loads it alone.
    EXPECT_EQ(CreateGraphFromImage(&image, &small, 0), -1);
    const Handle graph = CreateGraphFromImage(&image, nullptr, 0);
    ASSERT_GE(graph, 0);
    EXPECT_EQ(GetGraphRecord(graph)->name[0], '\0');
    // Pixel (2, 1) is 0x010101 x (2 + 3 x 1) = 0x050505, and without an alpha picture it is stored
    // as opaque.
    EXPECT_EQ(Pixel(graph, 2, 1), 0xFF050505u);
    // The graph does not take over the pictures, so the caller releases both.
    ReleaseImage(&image);
    ReleaseImage(&small);
}

}  // namespace
