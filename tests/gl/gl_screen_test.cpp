// The engine drawing through the 3D device: one program drawn through the public API with the
// device (Mesa's llvmpipe under the X server named by DISPLAY, accepted by the setting) and in
// the software way gives the same saved screen, pixel for pixel.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "image/decoded_image.h"
#include "image/png_writer.h"

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_draw.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t Next(uint32_t* s) {
    *s = *s * 1664525u + 1013904223u;
    return *s;
}

// A w × h PNG: without alpha about one pixel in five is black (the transparent colour); with
// alpha the alpha runs through the edge values and arbitrary ones.
void WritePicture(const std::string& path, int32_t w, int32_t h, bool alpha, uint32_t seed) {
    static const uint32_t edgeAlphas[] = {0, 1, 127, 128, 254, 255};
    std::vector<uint32_t> words(static_cast<size_t>(w) * h);
    uint32_t s = seed;
    for (uint32_t& v : words) {
        uint32_t rgb = Next(&s) >> 8;
        if (!alpha) {
            v = (Next(&s) >> 4) % 5 == 0 ? 0 : rgb;
        } else {
            const uint32_t r = Next(&s) >> 24;
            v = (r < 128 ? edgeAlphas[r % 6] : Next(&s) >> 24) << 24 | rgb;
        }
    }
    DecodedImage image{};
    SetPixelFormatInfo(&image.format, 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                       alpha ? static_cast<int32_t>(0xFF000000u) : 0);
    image.width = w;
    image.height = h;
    image.pitch = w * 4;
    image.pixels = reinterpret_cast<uint8_t*>(words.data());
    ASSERT_EQ(SaveImageToPng(&image, path.c_str()), 0);
}

std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GlScreen : public EngineFixture {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("VASKEL_ACCEPT_SOFTWARE_GL");
        EngineFixture::SetUp();
        fixtureUp_ = true;
        WritePicture("plain.png", 100, 70, false, 5);  // more than one texture piece
        WritePicture("alpha.png", 23, 19, true, 9);
    }
    void TearDown() override {
        SetUse3DDevice(TRUE);
        SetAcceptSoftware3DDevice(FALSE);
        SetDrawingMethod(DRAWING_METHOD_HARDWARE);
        if (fixtureUp_) EngineFixture::TearDown();
    }

    // The program: graphs with and without alpha, transparent or not, tinted, blended, cut by
    // the screen's edge and by a draw area, drawn over each other; then the frame is shown and
    // saved. Every draw must succeed.
    void RunProgram(const char* path) {
        ChangeWindowMode(TRUE);
        SetWaitVsync(FALSE);
        ASSERT_EQ(SetScreenMode(320, 240, 32, -1), 0);
        ASSERT_EQ(InitEngine(), 0);
        const Handle plain = LoadImageToGraph("plain.png", 0);
        const Handle alpha = LoadImageToGraph("alpha.png", 0);
        ASSERT_NE(plain, -1);
        ASSERT_NE(alpha, -1);
        EXPECT_EQ(ClearScreen(), 0);
        EXPECT_EQ(DrawImage(10, 10, plain, FALSE), 0);
        EXPECT_EQ(DrawImage(60, 40, plain, TRUE), 0);
        EXPECT_EQ(DrawImage(70, 50, alpha, TRUE), 0);
        SetDrawBlendMode(BLEND_ALPHA, 128);
        EXPECT_EQ(DrawImage(80, 30, plain, TRUE), 0);
        SetDrawBright(255, 128, 64);
        SetDrawBlendMode(BLEND_ALPHA, 200);
        EXPECT_EQ(DrawImage(-7, 150, alpha, FALSE), 0);
        EXPECT_EQ(DrawImage(260, 200, plain, TRUE), 0);
        SetDrawBlendMode(BLEND_NONE, 255);
        SetDrawArea(150, 100, 200, 130);
        EXPECT_EQ(DrawImage(140, 90, plain, FALSE), 0);
        SetDrawBright(255, 255, 255);
        SetDrawArea(0, 0, 320, 240);
        SetDrawBlendMode(BLEND_ALPHA, 1);
        EXPECT_EQ(DrawImage(180, 150, alpha, FALSE), 0);
        SetDrawBlendMode(BLEND_NONE, 255);
        // A made graph, filled again between draws: each draw shows its pixels at that time,
        // and a fill with the transparent colour draws nothing transparent.
        const Handle made = MakeGraph(40, 30, FALSE);
        ASSERT_NE(made, -1);
        EXPECT_EQ(FillGraph(made, 200, 100, 50, 255), 0);
        EXPECT_EQ(DrawImage(200, 20, made, TRUE), 0);
        EXPECT_EQ(FillGraph(made, 0, 0, 0, 255), 0);
        EXPECT_EQ(DrawImage(210, 30, made, TRUE), 0);
        EXPECT_EQ(DrawImage(230, 70, made, FALSE), 0);
        EXPECT_EQ(FillGraph(made, 30, 60, 90, 255), 0);
        EXPECT_EQ(DrawImage(250, 40, made, TRUE), 0);
        EXPECT_EQ(FlipScreen(), 0);
        EXPECT_EQ(SaveScreenToPng(path), 0);
        way_ = GetDrawingWay();
        EndEngine();
    }

    int32_t way_ = -1;
    bool fixtureUp_ = false;
};

TEST_F(GlScreen, DeviceDrawsTheSoftwarePixels) {
    SetUse3DDevice(FALSE);
    SetDrawingMethod(DRAWING_METHOD_SOFTWARE);
    RunProgram("software.png");
    ASSERT_EQ(way_, DRAWING_WAY_SOFTWARE);

    SetUse3DDevice(TRUE);
    SetDrawingMethod(DRAWING_METHOD_HARDWARE);
    SetAcceptSoftware3DDevice(TRUE);
    const int64_t batches = PlatformGlDrawBatchCount();
    RunProgram("device.png");
    if (way_ != DRAWING_WAY_3D_DEVICE) GTEST_SKIP() << "no GL device here";
    // The draws went through the device's shader, not some other way.
    EXPECT_GE(PlatformGlDrawBatchCount() - batches, 8);

    const std::vector<char> software = ReadBytes("software.png");
    const std::vector<char> device = ReadBytes("device.png");
    ASSERT_GT(software.size(), 1000u);  // not a blank frame: it holds the noise pictures
    EXPECT_TRUE(software == device) << "the saved screens differ";
}

}  // namespace
