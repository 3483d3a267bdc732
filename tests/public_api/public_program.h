// public_program.h: what a program using only vaskel.h needs in a test: a headless engine in
// a folder of its own (its log and its single-instance lock stay there), and PNG captures of
// screens and graphs decoded with libpng for pixel checks.
#pragma once

#include "vaskel.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

struct Rgb {
    int r, g, b;
};

// A decoded PNG: 8-bit RGBA, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Rgb At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return Rgb{rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    int AlphaAt(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

inline bool ReadPng(const std::string& path, Picture* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGBA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Channels within tolerance: 16-bit screens keep 5 or 6 bits of each.
inline bool Close(const Rgb& seen, const Rgb& want, int tolerance = 8) {
    return std::abs(seen.r - want.r) <= tolerance && std::abs(seen.g - want.g) <= tolerance &&
           std::abs(seen.b - want.b) <= tolerance;
}

inline ::testing::AssertionResult Near(const Rgb& seen, const Rgb& want) {
    if (Close(seen, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "saw (" << seen.r << ", " << seen.g << ", " << seen.b << "), wanted (" << want.r
           << ", " << want.g << ", " << want.b << ")";
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

class PublicProgram : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        previous_ = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        folder_ = std::filesystem::temp_directory_path() /
                  ("vaskel-public-" + name + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        // The single-instance lock lives with the test, so parallel programs never collide.
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }

    void TearDown() override {
        if (started_) EndEngine();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    void Start(int32_t method) {
        ASSERT_EQ(SetDrawingMethod(method), 0);
        ASSERT_EQ(InitEngine(), 0);
        started_ = true;
        ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    }

    // Saves target (a graph or DRAW_SCREEN_*) and decodes the file.
    Picture Capture(Handle target) {
        const std::string path = (folder_ / ("capture" + std::to_string(captures_++) + ".png"));
        Picture picture;
        EXPECT_EQ(SaveGraphToPng(path.c_str(), target), 0);
        EXPECT_TRUE(ReadPng(path, &picture)) << path;
        return picture;
    }

    std::filesystem::path folder_;
    std::filesystem::path previous_;
    bool started_ = false;
    int captures_ = 0;
};
