// graph_fixture.h: graphs without a running engine. The screen is set to software rendering
// with hardware drawing disabled, so every graph is stored as a MEMIMG and no display device is
// needed; the tables start empty, a log is kept in a folder of the test's own (which is also
// the current directory), and the test fails if anything it made is left allocated.
#pragma once

#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/graph_load.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

class GraphFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("vg-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        SetLogFolder(folder_.c_str());
        OpenLog();

        ScreenRecord& s = ScreenState();
        s.softwareRendering = 1;
        s.hardwareDisabled = 1;
        s.softwareDepth = SoftwareDepth();
        s.screenDepth = 32;
        ClearTables();
        blocksBefore_ = GetTrackedBlockCount();
    }

    void TearDown() override {
        ClearTables();
        EXPECT_EQ(GetTrackedBlockCount(), blocksBefore_) << "graph storage left allocated";
        SetLogFolder("");
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    virtual int32_t SoftwareDepth() const { return 32; }

    static void ClearTables() {
        DeleteAllGraphsInternal();
        DeleteAllSurface2D();
        DeleteAllSurfaceData();
        ResetGraphTable();
        ResetSurface2DTable();
        ResetSurfaceDataTable();
        ResetGraphSettings();
        ResetDrawSettings();
    }

    std::string Log() const {
        std::ifstream in(folder_ / "Log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::filesystem::create_directories((folder_ / name).parent_path());
        std::ofstream out(folder_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // The graph's storage and where its rectangle lies in it.
    static SurfaceDataRecord* Storage(Handle graph, int32_t* x = nullptr, int32_t* y = nullptr) {
        const GraphRecord* record = GetGraphRecord(graph);
        if (record == nullptr || record->pieceCount != 1) return nullptr;
        const Surface2D* piece = GetSurface2D(record->pieces[0]);
        if (piece == nullptr) return nullptr;
        if (x != nullptr) *x = piece->storageX;
        if (y != nullptr) *y = piece->storageY;
        return GetSurfaceData(piece->surfaceData);
    }

    // A pixel of a graph's MEMIMG storage, at graph coordinates.
    static uint32_t Pixel(Handle graph, int32_t x, int32_t y) {
        int32_t sx = 0, sy = 0;
        const SurfaceDataRecord* data = Storage(graph, &sx, &sy);
        if (data == nullptr || data->memImg.marker != MEMIMG_MARKER) return 0xDEADBEEF;
        const MEMIMG& img = data->memImg;
        const uint8_t* p = img.pixels + static_cast<ptrdiff_t>(sy + y) * img.pitch +
                           static_cast<ptrdiff_t>(sx + x) * MemImgPixelBytes(&img);
        uint32_t v = 0;
        std::memcpy(&v, p, static_cast<size_t>(MemImgPixelBytes(&img)));
        return v;
    }

    std::filesystem::path folder_;
    std::filesystem::path previous_;
    int32_t blocksBefore_ = 0;
};

// A 24-bit picture in memory whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
template <typename Colour>
DecodedImage MakeRgbImage(int32_t width, int32_t height, Colour colour) {
    DecodedImage image{};
    AllocImageRGB24(width, height, &image);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 3;
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    }
    return image;
}
