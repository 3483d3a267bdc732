// Graphs from picture files held in memory: the same loader list as files, so a file and its
// bytes give the same graph; damaged bytes give -1 without leaving memory behind.
#include "draw/draw_shape.h"
#include "graphics/graph_fixture.h"
#include "graphics/graph_load.h"
#include "graphics/screen.h"
#include "image/png_test_file.h"

#include <fstream>
#include <iterator>

namespace {

using GraphMemoryLoadTest = GraphFixture;

std::vector<uint8_t> Png(uint32_t width, uint32_t height, const std::vector<uint32_t>& colours) {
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

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A 24-bit bottom-up BMP of width x height, colours listed from the top row.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, const std::vector<uint32_t>& colours) {
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> out = {'B', 'M'};
    Put32(out, 54 + rowBytes * static_cast<uint32_t>(height));
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, 24);
    for (int i = 0; i < 6; ++i) Put32(out, 0);
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = colours[static_cast<size_t>(y * width + x)];
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
            out.push_back(static_cast<uint8_t>(c >> 16));
        }
        for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    return out;
}

TEST_F(GraphMemoryLoadTest, BytesGiveTheGraphTheirFileGives) {
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint32_t> colours = {0x102030, 0x405060, 0xFF0000,
                                           0x00FF7F, 0x0000FF, 0xABCDEF};
    const Case cases[] = {
        {"a.png", Png(3, 2, colours)},
        {"a.bmp", Bmp(3, 2, colours)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(c.file, c.bytes);
        const Handle fromFile = LoadImageToGraphInternal(c.file, 1);
        const Handle fromMemory = LoadImageToGraphFromMemoryInternal(
            c.bytes.data(), static_cast<int32_t>(c.bytes.size()), 1);
        ASSERT_GE(fromFile, 0);
        ASSERT_GE(fromMemory, 0);
        int32_t w = 0, h = 0;
        ASSERT_EQ(GetGraphSizeInternal(fromMemory, &w, &h), 0);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                EXPECT_EQ(Pixel(fromMemory, x, y), Pixel(fromFile, x, y));
                EXPECT_EQ(Pixel(fromMemory, x, y) & 0xFFFFFF,
                          colours[static_cast<size_t>(y * 3 + x)]);
            }
        }
        // Graphs from memory have no file to be reloaded from.
        EXPECT_EQ(GetGraphRecord(fromMemory)->name[0], '\0');
    }
}

// A palette picture keeps its indices; its pixels read back as the palette's colours.
TEST_F(GraphMemoryLoadTest, PalettePixelsReadAsTheirColours) {
    png_test::PngFields f;
    f.width = 3;
    f.colorType = 3;
    f.palette = {255, 0, 0, 0, 255, 0, 10, 20, 30};
    f.rows = {2, 0, 1};
    const std::vector<uint8_t> png = png_test::MakePng(f);
    const Handle graph =
        LoadImageToGraphFromMemoryInternal(png.data(), static_cast<int32_t>(png.size()), 1);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Storage(graph)->memImg.hasPalette, 1);
    const std::vector<int32_t> expected[3] = {
        {10, 20, 30, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}};
    for (int32_t x = 0; x < 3; ++x) {
        int32_t r = -1, g = -1, b = -1, a = -1;
        ASSERT_EQ(GetGraphPixelInternal(graph, x, 0, &r, &g, &b, &a), 0);
        EXPECT_EQ((std::vector<int32_t>{r, g, b, a}), expected[x]) << x;
    }
}

TEST_F(GraphMemoryLoadTest, DamagedBytesGiveMinusOne) {
    const std::vector<uint8_t> png = Png(4, 4, std::vector<uint32_t>(16, 0x336699));
    const std::vector<uint8_t> bmp = Bmp(4, 4, std::vector<uint32_t>(16, 0x336699));
    // Every cut of the files, and each byte of the headers turned over.
    // Cuts inside the headers (the PNG signature and IHDR, the BMP's two headers) cannot decode;
    // a cut inside the pixels may still give a graph, which must then be whole.
    const std::pair<const std::vector<uint8_t>*, size_t> files[] = {{&png, 33}, {&bmp, 54}};
    for (const auto& [whole, headers] : files) {
        for (size_t size = 1; size < whole->size(); ++size) {
            const Handle graph =
                LoadImageToGraphFromMemoryInternal(whole->data(), static_cast<int32_t>(size), 1);
            if (size < headers) {
                EXPECT_EQ(graph, -1) << size;
            }
            if (graph >= 0) {
                int32_t w = 0, h = 0;
                EXPECT_EQ(GetGraphSizeInternal(graph, &w, &h), 0);
                EXPECT_EQ(w * h, 16);
                DeleteGraphInternal(graph);
            }
        }
        for (size_t i = 0; i < std::min<size_t>(whole->size(), 64); ++i) {
            std::vector<uint8_t> bent = *whole;
            bent[i] ^= 0xFF;
            const Handle graph = LoadImageToGraphFromMemoryInternal(
                bent.data(), static_cast<int32_t>(bent.size()), 1);
            if (graph >= 0) DeleteGraphInternal(graph);
        }
    }
    // A signature alone, noise, nothing at all.
    EXPECT_EQ(LoadImageToGraphFromMemoryInternal(png.data(), 8, 1), -1);
    EXPECT_EQ(LoadImageToGraphFromMemoryInternal(bmp.data(), 30, 1), -1);
    const std::vector<uint8_t> noise = {0x13, 0x37, 0x00, 0xFF, 0x42, 0x42, 0x42, 0x42, 0x99};
    EXPECT_EQ(LoadImageToGraphFromMemoryInternal(noise.data(), 9, 1), -1);
    EXPECT_EQ(LoadImageToGraphFromMemoryInternal(png.data(), 0, 1), -1);
    EXPECT_EQ(LoadImageToGraphFromMemoryInternal(png.data(), -5, 1), -1);
    EXPECT_EQ(LoadImageToGraphFromMemoryInternal(nullptr, 100, 1), -1);
}

}  // namespace
