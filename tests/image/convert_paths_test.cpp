// ConvertImageRect's paths against each other: on seeded random pictures, every path choice
// (fast paths with SIMD, scalar fast paths, the general path forced) must give the same bytes,
// for the format pairs the fast paths cover and ones they do not, across every flag
// combination, odd widths, padded pitches, sub-rectangles and offsets.
#include "convert_picture.h"
#include "image/convert_internal.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

struct NamedFormat {
    const char* name;
    PixelFormatInfo format;
};

const NamedFormat kSources[] = {
    {"Rgb24", Rgb24()},   {"Palette8", Palette8()}, {"X8R8G8B8", X8R8G8B8()},
    {"R5G6B5", R5G6B5()}, {"Argb32", Argb32()},
};
const NamedFormat kTargets[] = {
    {"X8R8G8B8", X8R8G8B8()}, {"R5G6B5", R5G6B5()},     {"X1R5G5B5", X1R5G5B5()},
    {"Argb32", Argb32()},     {"A1R5G5B5", A1R5G5B5()}, {"Rgb24", Rgb24()},
};

// A random picture; pixels of formats with filler bits have them set, as every pixel made by
// PixelFromRgba has (the plain copy paths keep filler bits as they find them).
Picture RandomPicture(std::mt19937& random, const PixelFormatInfo& format, int32_t width,
                      int32_t height, int32_t padding) {
    Picture picture(format, width, height, padding);
    for (uint8_t& b : picture.bytes) b = uint8_t(random());
    if (format.pixelBytes == 1) {
        for (auto& entry : picture.format.palette) {
            for (uint8_t& b : entry) b = uint8_t(random());
        }
    } else if (format.fillerMask != 0) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                picture.Set(x, y, picture.Get(x, y) | format.fillerMask);
            }
        }
    }
    return picture;
}

// Widths around the SIMD loops' steps (4 and 8 pixels, 6 and 10 pixels of look-ahead).
const int32_t kWidths[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13, 17, 18, 31, 33};

struct Flags {
    int32_t mirror, skipKey, alphaFromKey, dither, alphaOnly, redToAlpha, alphaImage;
};

std::vector<Flags> AllFlagCombinations() {
    std::vector<Flags> all;
    for (int32_t bits = 0; bits < 64; ++bits) {
        for (int32_t dither : {0, 1, 2}) {
            all.push_back({bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, dither, (bits >> 3) & 1,
                           (bits >> 4) & 1, (bits >> 5) & 1});
        }
    }
    return all;
}

std::string Describe(const Flags& f) {
    return "mirror " + std::to_string(f.mirror) + " skipKey " + std::to_string(f.skipKey) +
           " alphaFromKey " + std::to_string(f.alphaFromKey) + " dither " +
           std::to_string(f.dither) + " alphaOnly " + std::to_string(f.alphaOnly) + " redToAlpha " +
           std::to_string(f.redToAlpha) + " alphaImage " + std::to_string(f.alphaImage);
}

class ConvertPathsAgree : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    void TearDown() override { SetConvertPaths(CONVERT_PATHS_ALL); }
};

// The destination bytes after converting with the given path choice; the destination starts
// as the same random bytes every time.
std::vector<uint8_t> ConvertWith(ConvertPaths paths, const Picture& dstStart, const Picture& src,
                                 const Options& options, int32_t* result) {
    SetConvertPaths(paths);
    Picture dst = dstStart;
    *result = Convert(dst, src, options);
    return dst.bytes;
}

TEST_P(ConvertPathsAgree, OnRandomPictures) {
    const NamedFormat& source = kSources[std::get<0>(GetParam())];
    const NamedFormat& target = kTargets[std::get<1>(GetParam())];
    std::mt19937 random(1234u + 100u * std::get<0>(GetParam()) + std::get<1>(GetParam()));
    int32_t combination = 0;
    int32_t changed = 0;
    for (const Flags& flags : AllFlagCombinations()) {
        const int32_t width = kWidths[combination++ % std::size(kWidths)];
        const int32_t height = 1 + int32_t(random() % 5);
        // Source one pixel larger each way than needed so the rectangle can start inside it.
        const int32_t left = int32_t(random() % 2), top = int32_t(random() % 2);
        Picture src =
            RandomPicture(random, source.format, width + 1, height + 1, int32_t(random() % 8));
        Picture alpha = RandomPicture(random, combination % 2 ? Grey8() : R5G6B5(), width + 1,
                                      height + 1, int32_t(random() % 5));
        // Repeat one source pixel over about a quarter of the picture so keys are met.
        const uint32_t keyPixel = src.Get(left, top);
        for (int32_t y = 0; y <= height; ++y) {
            for (int32_t x = 0; x <= width; ++x) {
                if (random() % 4 == 0) src.Set(x, y, keyPixel);
            }
        }
        const uint32_t keyValue =
            source.format.pixelBytes == 1
                ? (uint32_t(src.format.palette[keyPixel][2]) << 16 |
                   uint32_t(src.format.palette[keyPixel][1]) << 8 | src.format.palette[keyPixel][0])
                : keyPixel;
        const int32_t dstX = int32_t(random() % 3), dstY = int32_t(random() % 3);
        const Picture dstStart =
            RandomPicture(random, target.format, width + 3, height + 3, int32_t(random() % 6));

        Options o;
        o.rect = {left, top, left + width, top + height};
        o.dstX = dstX;
        o.dstY = dstY;
        o.alpha = flags.alphaImage ? &alpha : nullptr;
        o.mirror = flags.mirror;
        o.skipKey = flags.skipKey;
        o.alphaFromKey = flags.alphaFromKey;
        o.key = flags.alphaFromKey ? (keyValue & 0xFFFFFF) : keyValue;
        o.dither = flags.dither;
        o.alphaOnly = flags.alphaOnly;
        o.redToAlpha = flags.redToAlpha;

        int32_t general = 0, scalar = 0, all = 0;
        const std::vector<uint8_t> expected =
            ConvertWith(CONVERT_PATHS_GENERAL, dstStart, src, o, &general);
        const std::vector<uint8_t> viaScalar =
            ConvertWith(CONVERT_PATHS_SCALAR, dstStart, src, o, &scalar);
        const std::vector<uint8_t> viaAll = ConvertWith(CONVERT_PATHS_ALL, dstStart, src, o, &all);
        ASSERT_EQ(general, 0) << Describe(flags);
        ASSERT_EQ(scalar, 0) << Describe(flags);
        ASSERT_EQ(all, 0) << Describe(flags);
        ASSERT_EQ(viaScalar, expected) << "width " << width << ", " << Describe(flags);
        ASSERT_EQ(viaAll, expected) << "width " << width << ", " << Describe(flags);
        if (expected != dstStart.bytes) ++changed;
    }
    // Keys may leave a tiny rectangle untouched, but most conversions write something.
    EXPECT_GT(changed, combination * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConvertPathsAgree,
                         ::testing::Combine(::testing::Range(0, int(std::size(kSources))),
                                            ::testing::Range(0, int(std::size(kTargets)))),
                         [](const auto& info) {
                             return std::string(kSources[std::get<0>(info.param)].name) + "To" +
                                    kTargets[std::get<1>(info.param)].name;
                         });

// Fast-path pairs on larger pictures: long rows through the SIMD loops and past the general
// path's chunk size, whole pictures and a sub-rectangle.
TEST(ConvertPathsAgree, FastPairsOnLargePictures) {
    std::mt19937 random(99);
    for (const PixelFormatInfo& source : {Rgb24(), Palette8(), R5G6B5()}) {
        for (const PixelFormatInfo& target : {X8R8G8B8(), R5G6B5(), X1R5G5B5()}) {
            // No padding: the last pixel ends the buffer, so any read past it shows.
            const Picture src = RandomPicture(random, source, 611, 37, 0);
            const Picture dstStart = RandomPicture(random, target, 620, 40, 3);
            for (const RECT rect : {RECT{0, 0, 611, 37}, RECT{3, 5, 600, 36}}) {
                Options o;
                o.rect = rect;
                o.dstX = 7;
                o.dstY = 2;
                int32_t general = 0, scalar = 0, all = 0;
                const std::vector<uint8_t> expected =
                    ConvertWith(CONVERT_PATHS_GENERAL, dstStart, src, o, &general);
                EXPECT_EQ(ConvertWith(CONVERT_PATHS_SCALAR, dstStart, src, o, &scalar), expected);
                EXPECT_EQ(ConvertWith(CONVERT_PATHS_ALL, dstStart, src, o, &all), expected);
                EXPECT_EQ(general | scalar | all, 0);
            }
        }
    }
    SetConvertPaths(CONVERT_PATHS_ALL);
}

// Jobs large enough for the stores that bypass the caches, with the destination rows starting
// at every offset from a 32-byte boundary.
TEST(ConvertPathsAgree, JobsLargeEnoughToStreamAgree) {
    std::mt19937 random(7);
    const Picture src = RandomPicture(random, R5G6B5(), 613, 241, 0);
    const Picture dstStart = RandomPicture(random, X8R8G8B8(), 630, 250, 3);
    for (int32_t dstX = 0; dstX < 8; ++dstX) {
        Options o;
        o.rect = RECT{0, 0, 613, 241};
        o.dstX = dstX;
        o.dstY = 1;
        int32_t general = 0, all = 0;
        const std::vector<uint8_t> expected =
            ConvertWith(CONVERT_PATHS_GENERAL, dstStart, src, o, &general);
        EXPECT_EQ(ConvertWith(CONVERT_PATHS_ALL, dstStart, src, o, &all), expected) << dstX;
        EXPECT_EQ(general | all, 0);
    }
    SetConvertPaths(CONVERT_PATHS_ALL);
}

}  // namespace
