// Graphs in a running engine: in the default way of drawing a picture becomes a display surface
// holding its pixels in the display format with the transparent colour as its key; the software
// ways keep it in a MEMIMG; a lost device's surfaces are made again and refilled from the file.
#include "common/engine_fixture.h"
#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/graph_load.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "image/png_test_file.h"

#include "platform/display/display.h"

#include <cstring>

namespace {

// Starts the engine in a window, makes graphs and looks behind their handles at the storage. A
// handle leads to a graph record, its single piece to a 2D surface, and that to the surface data
// holding the pixels. Colours locks that storage and converts to 0xRRGGBB, so the same expected
// colours serve for display surfaces and MEMIMGs. The software tests inherit these helpers and run
// once for each software drawing method.
class GraphDeviceTest : public EngineFixture {
protected:
    void WritePicture() const {
        png_test::PngFields f;
        f.width = 3;
        f.height = 2;
        // The test PNG takes its samples as red, green, blue, while the in-memory picture further
        // down is blue first.
        for (uint32_t c : kColours) {
            f.rows.insert(f.rows.end(), {static_cast<uint8_t>(c >> 16),
                                         static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
        }
        const std::vector<uint8_t> bytes = png_test::MakePng(f);
        std::ofstream out(folder_ / "pic.png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    static SurfaceDataRecord* Storage(Handle graph) {
        const GraphRecord* record = GetGraphRecord(graph);
        // A graph split into several pieces gives null, so a test cannot pass after looking at
        // only a part of the picture.
        if (record == nullptr || record->pieceCount != 1) return nullptr;
        return GetSurfaceData(GetSurface2D(record->pieces[0])->surfaceData);
    }

    static Handle StorageHandle(Handle graph) {
        return GetSurface2D(GetGraphRecord(graph)->pieces[0])->surfaceData;
    }

    // The graph's pixels as 0xRRGGBB, read through a lock in the storage's own format.
    static std::vector<uint32_t> Colours(Handle graph) {
        std::vector<uint32_t> colours;
        int32_t pitch = 0;
        uint8_t* p = nullptr;
        const PixelFormatInfo* format = nullptr;
        // A failed lock returns the empty list, which cannot equal the six expected colours, so
        // the comparison in the caller reports it.
        if (LockSurfaceData(StorageHandle(graph), &pitch, &p, 0, nullptr, &format) != 0) {
            return colours;
        }
        PixelFormatInfo rgb;
        SetPixelFormatInfo(&rgb, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                uint32_t v = 0;
                // Only the pixel's own bytes are copied into a zeroed word, so formats of two,
                // three or four bytes all work without reading past the last pixel of the row.
                std::memcpy(&v, p + y * pitch + x * format->pixelBytes, format->pixelBytes);
                colours.push_back(ConvertPixel(&rgb, format, v) & 0xFFFFFF);
            }
        }
        UnlockSurfaceData(StorageHandle(graph));
        return colours;
    }

    // Colours every display format here holds exactly (5-6-5 included).
    static constexpr uint32_t kColours[6] = {0xF80000, 0x00FC00, 0x0000F8,
                                             0xF8FCF8, 0x000000, 0x8088F8};
};

TEST_F(GraphDeviceTest, DefaultWayStoresPicturesAsKeyedDisplaySurfaces) {
    WritePicture();
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    ASSERT_NE(DirectDraw().directDraw, nullptr);
    // Set before the load, because the surface gets its colour key from this setting. The green is
    // also the picture's second pixel, and it must still read back unchanged: the key marks
    // pixels, it does not alter them.
    SetTransparentColourInternal(0x00FC00);
    const Handle graph = LoadImageToGraph("pic.png", FALSE);
    ASSERT_GE(graph, 0);
    const SurfaceDataRecord* data = Storage(graph);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->useMemImg, 0);
    EXPECT_EQ(data->formatNumber, 9);
    ASSERT_NE(data->surface, nullptr);
    EXPECT_EQ(Colours(graph), std::vector<uint32_t>(std::begin(kColours), std::end(kColours)));

    DDCOLORKEY key{};
    ASSERT_EQ(PlatformGetColorKey(data->surface, DDCKEY_SRCBLT, &key), DD_OK);
    // The key is held in the screen's own pixel format, so the expected value goes through
    // GetScreenColourInternal. Low and high are equal, making it a range of one colour.
    EXPECT_EQ(key.dwColorSpaceLowValue, GetScreenColourInternal(0x00, 0xFC, 0x00));
    EXPECT_EQ(key.dwColorSpaceHighValue, key.dwColorSpaceLowValue);

    // The device loses its surfaces; they are made again and the picture comes back.
    ReleaseAllSurface2DStorage();
    // Only the surface is gone. The handle and its records stay valid, so the program need not
    // load the graph again.
    EXPECT_EQ(Storage(graph)->surface, nullptr);
    // This must come before RestoreAllGraphs, which needs surfaces to write the pixels into.
    MakeAllSurface2DStorage();
    ASSERT_NE(Storage(graph)->surface, nullptr);
    RestoreAllGraphs();
    EXPECT_EQ(Colours(graph), std::vector<uint32_t>(std::begin(kColours), std::end(kColours)));
    ASSERT_EQ(EndEngine(), 0);
}

TEST_F(GraphDeviceTest, EightBitDisplaysWriteThroughTheDeviceContext) {
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    const Handle parent = MakeGraphInternal(6, 4, 1);
    // The derived graph covers columns 2 to 4 and rows 1 to 2 of the parent and shares its
    // storage, so what is written through it can be checked in the parent.
    const Handle derived = DeriveGraphInternal(2, 1, 3, 2, parent);
    ASSERT_GE(derived, 0);
    ASSERT_EQ(Storage(parent)->useMemImg, 0);
    DecodedImage image{};
    ASSERT_EQ(AllocImageRGB24(5, 3, &image), 0);
    for (int32_t i = 0; i < 15; ++i) {
        // Pixel i sits at column i % 5, row i / 5. Its bytes are blue, green, red, which makes its
        // colour 0x804000 + 0x010101 x i.
        uint8_t* p = static_cast<uint8_t*>(image.pixels) + (i / 5) * image.pitch + (i % 5) * 3;
        p[0] = static_cast<uint8_t>(i);
        p[1] = static_cast<uint8_t>(0x40 + i);
        p[2] = static_cast<uint8_t>(0x80 + i);
    }
    // Only the branch choice reads the depth: the surface keeps the desktop's format, which the
    // device context converts to as it would to a palette.
    const int32_t depth = ScreenState().screenDepth;
    ScreenState().screenDepth = 8;
    // Right and bottom are exclusive, so this is 4 x 2 pixels, one column wider than the derived
    // graph. The extra column has to be cut off instead of spilling into the parent's column 5.
    const RECT rect{1, 1, 5, 3};
    const int32_t written = WriteImageToGraphSurfaces(&image, nullptr, &rect, 0, 0, derived);
    // The depth goes back before the result is checked, so that a failed ASSERT cannot leave the
    // global record at 8 bits.
    ScreenState().screenDepth = depth;
    ASSERT_EQ(written, 0);
    ReleaseImage(&image);

    int32_t pitch = 0;
    uint8_t* p = nullptr;
    const PixelFormatInfo* format = nullptr;
    ASSERT_EQ(LockSurfaceData(StorageHandle(parent), &pitch, &p, 0, nullptr, &format), 0);
    PixelFormatInfo rgb;
    SetPixelFormatInfo(&rgb, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, p + y * pitch + x * format->pixelBytes, format->pixelBytes);
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            // Parent pixel (2, 1) takes picture pixel (1, 1), so i = 6 and the colour is 0x864606.
            // Parent pixel (4, 2) takes (3, 2), so i = 13 and the colour is 0x8D4D0D.
            const int32_t i = (y - 1 + 1) * 5 + (x - 2 + 1);  // picture pixel at rect + offset
            const uint32_t want = inside ? 0x804000u + 0x010101u * static_cast<uint32_t>(i) : 0;
            EXPECT_EQ(ConvertPixel(&rgb, format, v) & 0xFFFFFF, want) << x << "," << y;
        }
    }
    UnlockSurfaceData(StorageHandle(parent));
    ASSERT_EQ(EndEngine(), 0);
}

class GraphSoftwareWayTest : public GraphDeviceTest,
                             public ::testing::WithParamInterface<int32_t> {};

TEST_P(GraphSoftwareWayTest, PicturesLiveInMemImgs) {
    WritePicture();
    ChangeWindowMode(TRUE);
    ASSERT_EQ(SetDrawingMethod(GetParam()), 0);
    ASSERT_EQ(InitEngine(), 0);
    const Handle graph = LoadImageToGraph("pic.png", FALSE);
    ASSERT_GE(graph, 0);
    EXPECT_EQ(Storage(graph)->useMemImg, 1);
    EXPECT_EQ(Colours(graph), std::vector<uint32_t>(std::begin(kColours), std::end(kColours)));
    ASSERT_EQ(EndEngine(), 0);
}

TEST_P(GraphSoftwareWayTest, DeletingTheDrawScreenGraphGoesBackToTheBackBuffer) {
    ChangeWindowMode(TRUE);
    ASSERT_EQ(SetDrawingMethod(GetParam()), 0);
    ASSERT_EQ(InitEngine(), 0);
    const Handle graph = MakeGraphInternal(16, 16, 1);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    // The target points into the graph's own storage, not at a copy. Deleting the graph must
    // therefore move the target away, or it would point at freed pixels.
    EXPECT_EQ(DrawScreen().targetImage, &Storage(graph)->memImg);
    ASSERT_EQ(DeleteGraphInternal(graph), 0);
    EXPECT_EQ(DrawScreen().drawScreen, DRAW_SCREEN_BACK);
    EXPECT_EQ(DrawScreen().targetImage, &ScreenState().backImage);
    // Clearing writes to the current target, which shows that the back buffer can really be drawn
    // to after the switch.
    EXPECT_EQ(ClearScreen(), 0);
    ASSERT_EQ(EndEngine(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, GraphSoftwareWayTest,
                         ::testing::Values(DRAWING_METHOD_SOFTWARE, DRAWING_METHOD_SOFTWARE_GDI));

}  // namespace
