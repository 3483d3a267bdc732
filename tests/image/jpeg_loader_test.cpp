// LoadJpeg: colour and grey pictures decode to exactly what the library itself gives (colour
// blue first), progressive equals baseline, cut-short files still decode, and what the loader
// cannot hold (CMYK) or recognise fails cleanly, leaks nothing and prints nothing.
#include "image/image_loader.h"
#include "loader_on_bytes.h"
#include "png_test_file.h"
#include "support/tracked_memory.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

// A picture with smooth gradients and some detail, components bytes per pixel.
std::vector<uint8_t> TestSamples(int width, int height, int components) {
    // Each component gets its own slopes, 3x + 5y for the first and 5x + 3y for the third, so
    // swapped channels show up. For x = 2, y = 3, c = 1 the sample is 8 + 12 + 6 = 26. Sums above
    // 255 wrap, which adds sharp edges.
    std::vector<uint8_t> samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                samples.push_back(
                    static_cast<uint8_t>((x * (3 + c) + y * (5 - c) + (x * y) % 7) & 0xFF));
            }
        }
    }
    return samples;
}

// Compresses TestSamples to a JPEG in memory at quality 85. The same arguments give the same
// picture, so baseline and progressive files can be compared with each other.
std::vector<uint8_t> EncodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // errors. The standard one ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    // Starting from a null buffer makes the library allocate and grow it with malloc, so the test
    // releases it with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on in_color_space, so that is set first. Quality and progression come
    // after, since this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::vector<uint8_t> samples = TestSamples(width, height, components);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row of samples.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) +
                       static_cast<size_t>(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress, so the copy is made here, before
    // the buffer is freed.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return bytes;
}

// What the library decodes the bytes to, in its own default output (RGB or grey).
std::vector<uint8_t> LibraryDecode(const std::vector<uint8_t>& bytes, int* components) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    // The library reads straight from this memory, so bytes must stay alive until decoding is
    // finished.
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    *components = cinfo.output_components;
    // The output size and component count are settled by jpeg_start_decompress and must not be
    // read before it.
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    std::vector<uint8_t> pixels(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// The loader's rows packed back to back, with blue and red swapped back for colour pictures.
std::vector<uint8_t> AsLibraryOrder(const DecodedImage& image) {
    // Goes through PixelAt for every pixel, so the result does not depend on the picture's pitch.
    // Three-byte pixels are turned from blue first to red first; others contribute their first
    // byte only.
    std::vector<uint8_t> out;
    const int32_t bytes = image.format.pixelBytes;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = PixelAt(image, x, y);
            if (bytes == 3) {
                out.insert(out.end(), {p[2], p[1], p[0]});
            } else {
                out.push_back(p[0]);
            }
        }
    }
    return out;
}

struct JpegCase {
    const char* name;
    int width;
    int height;
    int components;
    J_COLOR_SPACE space;
    bool progressive;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// JpegCase. Without it a failing case is printed as raw bytes.
void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.name; }

class JpegMatchesLibrary : public ::testing::TestWithParam<JpegCase> {};

// Encodes a picture, decodes it once with the library and once with LoadJpeg, and demands
// identical pixels, not merely similar ones. The loader must therefore keep decoding settings that
// give the library's default result.
TEST_P(JpegMatchesLibrary, DecodesToTheLibrarysPixels) {
    const JpegCase& c = GetParam();
    const std::vector<uint8_t> bytes =
        EncodeJpeg(c.width, c.height, c.components, c.space, c.progressive);
    int components = 0;
    const std::vector<uint8_t> expected = LibraryDecode(bytes, &components);
    const int32_t blocksBefore = GetTrackedBlockCount();
    DecodedImage image{};
    ASSERT_EQ(RunLoaderOnBytes(LoadJpeg, bytes, &image), 0);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // Rows are packed: the 33-pixel colour case expects 33 x 3 = 99 bytes, not 100.
    EXPECT_EQ(image.pitch, c.width * components);
    PixelFormatInfo standard;
    if (components == 1) {
        SetFormatGrey8(&standard);
    } else {
        SetFormatRGB24(&standard);
    }
    // The formats are compared as raw bytes, so every field has to match the standard one, not
    // just the masks or the depth.
    EXPECT_EQ(std::memcmp(&image.format, &standard, sizeof(standard)), 0);
    EXPECT_EQ(AsLibraryOrder(image), expected);
    // The pixels belong to the caller. Once they are freed the block count must be back at its
    // start, which shows the loader kept nothing else.
    TrackedFree(image.pixels);
    EXPECT_EQ(GetTrackedBlockCount(), blocksBefore);
}

// 64 x 48 divides evenly into 16 x 16 blocks, while 33 x 17 leaves partly filled blocks at the
// right and bottom edges. The names become part of the test names, so they hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(LoadJpeg, JpegMatchesLibrary,
                         ::testing::Values(JpegCase{"Colour", 64, 48, 3, JCS_RGB, false},
                                           JpegCase{"ColourOddSize", 33, 17, 3, JCS_RGB, false},
                                           JpegCase{"ColourProgressive", 57, 31, 3, JCS_RGB, true},
                                           JpegCase{"Grey", 40, 24, 1, JCS_GRAYSCALE, false},
                                           JpegCase{"GreyProgressive", 41, 23, 1, JCS_GRAYSCALE,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Progressive coding sends the same coefficients in a different order, so the pixels must be
// equal, not just close.
TEST(LoadJpeg, ProgressiveGivesTheSamePictureAsBaseline) {
    DecodedImage baseline{};
    DecodedImage progressive{};
    ASSERT_EQ(RunLoaderOnBytes(LoadJpeg, EncodeJpeg(50, 30, 3, JCS_RGB, false), &baseline), 0);
    ASSERT_EQ(RunLoaderOnBytes(LoadJpeg, EncodeJpeg(50, 30, 3, JCS_RGB, true), &progressive), 0);
    EXPECT_EQ(AsLibraryOrder(baseline), AsLibraryOrder(progressive));
    TrackedFree(baseline.pixels);
    TrackedFree(progressive.pixels);
}

TEST(LoadJpeg, PureColoursAreStoredBlueFirst) {
    // Solid red: the library's output is exact enough for the channel order to be obvious.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // One row of red pixels serves for all 16 lines, as the picture is a single colour.
    std::vector<uint8_t> row;
    for (int x = 0; x < 16; ++x) row.insert(row.end(), {255, 0, 0});
    while (cinfo.next_scanline < 16) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    const std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);

    DecodedImage image{};
    ASSERT_EQ(RunLoaderOnBytes(LoadJpeg, bytes, &image), 0);
    const uint8_t* p = PixelAt(image, 7, 7);
    // The margins of 4 and 5 leave room for rounding in the colour conversion and the compression.
    EXPECT_LE(p[0], 4);    // blue
    EXPECT_LE(p[1], 4);    // green
    EXPECT_GE(p[2], 250);  // red
    TrackedFree(image.pixels);
}

TEST(LoadJpeg, CutShortFileDecodesToFullSize) {
    const std::vector<uint8_t> whole = EncodeJpeg(96, 96, 3, JCS_RGB, false);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
    const int32_t blocksBefore = GetTrackedBlockCount();
    DecodedImage image{};
    ::testing::internal::CaptureStderr();
    // The library treats an early end of data as a warning and fills in the rest, so the loader
    // succeeds. By default such a warning is printed to stderr, hence the capture.
    ASSERT_EQ(RunLoaderOnBytes(LoadJpeg, cut, &image), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(image.width, 96);
    EXPECT_EQ(image.height, 96);
    // The rows before the cut are the complete picture's rows.
    DecodedImage complete{};
    ASSERT_EQ(RunLoaderOnBytes(LoadJpeg, whole, &complete), 0);
    // Only the first 16 of 96 rows are compared, 16 x 288 = 4608 bytes. They lie well before the
    // cut, while rows after it have no data of their own.
    EXPECT_EQ(std::memcmp(image.pixels, complete.pixels, 16 * image.pitch), 0);
    TrackedFree(image.pixels);
    TrackedFree(complete.pixels);
    EXPECT_EQ(GetTrackedBlockCount(), blocksBefore);
}

struct JpegRejectCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<JpegRejectCase> RejectCases() {
    // The source must be baseline: a progressive file marks its frame with FF C2, so the searches
    // below would find nothing and leave the picture valid.
    const std::vector<uint8_t> colour = EncodeJpeg(16, 16, 3, JCS_RGB, false);
    std::vector<uint8_t> tooWide = colour;
    // The SOF0 marker's width field: refuse pictures wider than the engine accepts.
    for (size_t i = 0; i + 8 < tooWide.size(); ++i) {
        // Counted from the marker, two length bytes and one precision byte come first, then the
        // height at 5 and 6 and the width at 7 and 8, high byte first.
        if (tooWide[i] == 0xFF && tooWide[i + 1] == 0xC0) {
            tooWide[i + 7] = 0xFF;  // width 0xFF10 = 65296
            break;
        }
    }
    // Within the width and height limits, but 12000 x 12000 x 3 bytes is more than a decoder
    // may allocate for a file that cannot back it.
    std::vector<uint8_t> tooLarge = colour;
    for (size_t i = 0; i + 8 < tooLarge.size(); ++i) {
        if (tooLarge[i] == 0xFF && tooLarge[i + 1] == 0xC0) {
            // 12000 is 0x2EE0, so the bytes written are 0x2E and 0xE0. The picture would need
            // 432,000,000 bytes.
            tooLarge[i + 5] = 12000 >> 8;  // height
            tooLarge[i + 6] = 12000 & 0xFF;
            tooLarge[i + 7] = 12000 >> 8;  // width
            tooLarge[i + 8] = 12000 & 0xFF;
            break;
        }
    }
    return {
        {"Empty", {}},
        {"StartMarkerOnly", {0xFF, 0xD8}},
        {"HeaderCut", std::vector<uint8_t>(colour.begin(), colour.begin() + 100)},
        {"NotAJpeg", png_test::MakePng({1, 1, 8, 2, {1, 2, 3}, {}, {}})},
        {"WiderThanTheLimit", tooWide},
        {"LargerThanTheByteLimit", tooLarge},
        // Four-component output has no loader format; it is refused, never squeezed.
        {"Cmyk", EncodeJpeg(16, 16, 4, JCS_CMYK, false)},
    };
}

void PrintTo(const JpegRejectCase& c, std::ostream* os) { *os << c.name; }

class JpegReject : public ::testing::TestWithParam<JpegRejectCase> {};

// Every rejected input must return -1, leave the image as it was, free whatever was allocated on
// the way and print nothing.
TEST_P(JpegReject, FailsCleanlyAndQuietly) {
    const int32_t blocksBefore = GetTrackedBlockCount();
    DecodedImage image;
    // A non-zero pattern is used so that a loader that clears the image before failing is caught
    // too.
    std::memset(&image, 0x5A, sizeof(image));
    DecodedImage untouched = image;
    ::testing::internal::CaptureStderr();
    const int32_t result = RunLoaderOnBytes(LoadJpeg, GetParam().bytes, &image);
    // The capture ends before the first check, so it is stopped whatever the checks find.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(std::memcmp(&image, &untouched, sizeof(image)), 0);
    EXPECT_EQ(GetTrackedBlockCount(), blocksBefore);
    EXPECT_EQ(printed, "");
}

// RejectCases runs while the tests are being registered, before any of them starts, so its
// encoding happens outside every block count.
INSTANTIATE_TEST_SUITE_P(LoadJpeg, JpegReject, ::testing::ValuesIn(RejectCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
