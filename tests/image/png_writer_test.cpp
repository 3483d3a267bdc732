// png_writer_test.cpp: pictures of each kind of format written by SaveImageToPng come back
// from libpng with the same colours (and alpha when the format has it); rows wider than the
// picture are honoured; what cannot be written leaves no file.
#include "image/png_writer.h"

#include "image/decoded_image.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <vector>

namespace {

// What Decode got back from libpng. rgba holds red, green, blue and alpha for each pixel, with
// rows packed without gaps, so pixel i starts at rgba[i * 4].
struct Decoded {
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<uint8_t> rgba;
};

// Reads in the two steps of libpng's simplified API: the begin call fills in the size and the
// format stored in the file, the finish call converts the pixels to the format set in between. A
// file without alpha comes out with 255 in the fourth byte.
bool Decode(const std::string& path, Decoded* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    // Must be read before image.format is overwritten below, after which any file would seem to
    // have alpha.
    out->alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    // PNG_IMAGE_SIZE works from the format, so it has to follow the change to RGBA: a 3 x 2
    // picture needs 24 bytes.
    out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A 3 x 2 picture in format with a pitch of 16 bytes: red, green, blue / white, black, grey.
struct Case {
    const char* name;
    // Fills in the format only; the test sets size, pitch and pixels.
    void (*setFormat)(PixelFormatInfo*);
    uint32_t pixels[6];  // in the format's encoding (palette: indices)
    // Whether the written file itself must carry an alpha channel.
    bool alpha;
    uint8_t expected[6][4];
};

// Five, six and five bits for red, green and blue. Grey 0x8410 is 16, 32, 16, which scales to 132,
// 130, 132, hence the uneven expected grey.
void Rgb565(PixelFormatInfo* f) { SetPixelFormatInfo(f, 16, 0xF800, 0x07E0, 0x001F, 0); }
void Xrgb8888(PixelFormatInfo* f) {
    SetPixelFormatInfo(f, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    // The top byte belongs to no channel. The test pixels set it to 0xFF, and it must not turn
    // into alpha.
    f->fillerMask = 0xFF000000u;
}
// The entries stand in pixel order, so indices 0 to 5 give the same picture as the RGB24 case.
void Palette(PixelFormatInfo* f) {
    SetFormatPalette8(f);
    const uint8_t entries[6][3] = {{255, 0, 0},     {0, 255, 0}, {0, 0, 255},
                                   {255, 255, 255}, {0, 0, 0},   {128, 128, 128}};
    for (int i = 0; i < 6; ++i) {
        f->palette[i][0] = entries[i][2];  // blue, green, red
        f->palette[i][1] = entries[i][1];
        f->palette[i][2] = entries[i][0];
    }
}

const Case kCases[] = {
    {"RGB24",
     SetFormatRGB24,
     {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0x808080},
     false,
     {{255, 0, 0, 255},
      {0, 255, 0, 255},
      {0, 0, 255, 255},
      {255, 255, 255, 255},
      {0, 0, 0, 255},
      {128, 128, 128, 255}}},
    {"XRGB8888 with filler",
     Xrgb8888,
     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080},
     false,
     {{255, 0, 0, 255},
      {0, 255, 0, 255},
      {0, 0, 255, 255},
      {255, 255, 255, 255},
      {0, 0, 0, 255},
      {128, 128, 128, 255}}},
    {"RGB565",
     Rgb565,
     {0xF800, 0x07E0, 0x001F, 0xFFFF, 0, 0x8410},
     false,
     {{255, 0, 0, 255},
      {0, 255, 0, 255},
      {0, 0, 255, 255},
      {255, 255, 255, 255},
      {0, 0, 0, 255},
      {132, 130, 132, 255}}},
    {"ARGB32 keeps alpha",
     SetFormatARGB32,
     {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFFFFFFFF, 0x40000000, 0xC0808080},
     true,
     {{255, 0, 0, 255},
      {0, 255, 0, 128},
      {0, 0, 255, 0},
      {255, 255, 255, 255},
      {0, 0, 0, 64},
      {128, 128, 128, 192}}},
    {"8-bit palette",
     Palette,
     {0, 1, 2, 3, 4, 5},
     false,
     {{255, 0, 0, 255},
      {0, 255, 0, 255},
      {0, 0, 255, 255},
      {255, 255, 255, 255},
      {0, 0, 0, 255},
      {128, 128, 128, 255}}},
};

class PngWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // Test name and process id keep tests that run at the same time out of each other's
        // folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("vaskel-png-writer-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "-" + std::to_string(getpid()));
        // Clears what an earlier run with the same process id may have left behind.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(PngWriter, EveryFormatComesBackWithItsColours) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DecodedImage image{};
        c.setFormat(&image.format);
        image.width = 3;
        image.height = 2;
        image.pitch = 16;  // wider than any row here: the padding must not be written
        // The filler makes padding visible: an RGB24 row uses 9 of its 16 bytes, and any of the
        // other 7 taken for pixels would show up as a wrong colour.
        std::vector<uint8_t> bytes(32, 0xA5);
        const int bpp = image.format.ColorBitDepth / 8;
        for (int i = 0; i < 6; ++i) {
            // Copies the low bytes of the value, which relies on a little-endian machine: 0xFF0000
            // is stored as 0, 0, 255. Pixel 4 in RGB24 lands at 16 + 3 = 19.
            std::memcpy(&bytes[(i / 3) * 16 + (i % 3) * bpp], &c.pixels[i], bpp);
        }
        image.pixels = bytes.data();
        const std::string path = (folder_ / "out.png").string();
        ASSERT_EQ(SaveImageToPng(&image, path.c_str()), 0);
        Decoded d;
        ASSERT_TRUE(Decode(path, &d));
        ASSERT_EQ(d.width, 3);
        ASSERT_EQ(d.height, 2);
        EXPECT_EQ(d.alpha, c.alpha);
        for (int i = 0; i < 6; ++i) {
            for (int k = 0; k < 4; ++k) {
                // The margin allows for different ways of widening 5 and 6 bits: red 16 may become
                // 128 or 132. White widened by a bare shift gives 248, which is 7 off and fails.
                EXPECT_NEAR(d.rgba[i * 4 + k], c.expected[i][k], 4)
                    << "pixel " << i << " byte " << k;
            }
        }
    }
}

TEST_F(PngWriter, RefusesWhatItCannotWriteAndLeavesNoFile) {
    uint8_t pixels[64] = {};
    DecodedImage good{};
    SetFormatRGB24(&good.format);
    good.width = 4;
    good.height = 4;
    good.pitch = 12;
    good.pixels = pixels;
    const std::string path = (folder_ / "x.png").string();

    // Each refused picture is a copy of good with a single field changed. Here the pitch is one
    // byte less than the 4 * 3 a row needs.
    DecodedImage narrowPitch = good;
    narrowPitch.pitch = 11;
    DecodedImage noPixels = good;
    noPixels.pixels = nullptr;
    DecodedImage empty = good;
    empty.height = 0;
    DecodedImage huge = good;
    huge.width = MAX_IMAGE_DIMENSION + 1;
    DecodedImage oddDepth = good;
    oddDepth.format.ColorBitDepth = 12;
    for (const DecodedImage* bad : {&narrowPitch, &noPixels, &empty, &huge, &oddDepth}) {
        EXPECT_EQ(SaveImageToPng(bad, path.c_str()), -1);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(SaveImageToPng(nullptr, path.c_str()), -1);
    EXPECT_EQ(SaveImageToPng(&good, nullptr), -1);
    const std::string missing = (folder_ / "missing" / "x.png").string();
    EXPECT_EQ(SaveImageToPng(&good, missing.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The unchanged picture goes to the same path last, which shows that the path was usable
    // during the refusals above.
    EXPECT_EQ(SaveImageToPng(&good, path.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
