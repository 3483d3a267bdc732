// Display pixel formats and colours to and from screen values, and the built-in palette.
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "software/memimg.h"

#include "platform/display/display.h"

#include <gtest/gtest.h>

namespace {

// Checks the conversions between 8-bit RGB channels and screen pixel values, and the mask analysis
// they rest on. Format builds a description from a bit count and four masks; ConvertDDPixelFormat
// turns it into bit positions and widths, which the ScreenColour tests put in the global screen
// record before converting colours either way. That record is shared state, so the fixture saves,
// clears and restores it around each of its tests. Depth, format and rendering mode must be in
// place before a conversion is called.
DDPIXELFORMAT Format(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, bits, r, g, b, a};
}

TEST(ConvertDDPixelFormat, ChannelsAndFillerFromTheMasks) {
    struct Case {
        DDPIXELFORMAT ddpf;
        uint16_t bytes;
        uint8_t redLoc, redWidth, greenLoc, greenWidth, blueWidth, alphaLoc, alphaWidth;
        uint32_t filler;
        uint8_t fillerLoc, fillerWidth;
    };
    // A position is the number of the mask's lowest set bit and a width is its count of bits:
    // 0x07E0 starts at bit 5 and has six bits. Filler is what no mask covers within the bit depth,
    // so 5:5:5 leaves 0x8000 of its 16 bits, while three full bytes leave nothing of 24. A zero
    // mask gives position 0 and width 0.
    const Case cases[] = {
        {Format(16, 0xF800, 0x07E0, 0x001F, 0), 2, 11, 5, 5, 6, 5, 0, 0, 0, 0, 0},
        {Format(16, 0x7C00, 0x03E0, 0x001F, 0), 2, 10, 5, 5, 5, 5, 0, 0, 0x8000, 15, 1},
        {Format(32, 0xFF0000, 0xFF00, 0xFF, 0), 4, 16, 8, 8, 8, 8, 0, 0, 0xFF000000, 24, 8},
        {Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 4, 16, 8, 8, 8, 8, 24, 8, 0, 0, 0},
        {Format(24, 0xFF0000, 0xFF00, 0xFF, 0), 3, 16, 8, 8, 8, 8, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PixelFormatInfo info;
        ASSERT_EQ(ConvertDDPixelFormat(&c.ddpf, &info), 0);
        EXPECT_EQ(info.ColorBitDepth, c.ddpf.dwRGBBitCount);
        EXPECT_EQ(info.pixelBytes, c.bytes);
        EXPECT_EQ(info.redMask, c.ddpf.dwRBitMask);
        EXPECT_EQ(info.alphaMask, c.ddpf.dwRGBAlphaBitMask);
        EXPECT_EQ(info.redLoc, c.redLoc);
        EXPECT_EQ(info.redWidth, c.redWidth);
        EXPECT_EQ(info.greenLoc, c.greenLoc);
        EXPECT_EQ(info.greenWidth, c.greenWidth);
        // Blue is the lowest channel in each of these formats, so the table has no column for its
        // position.
        EXPECT_EQ(info.blueLoc, 0);
        EXPECT_EQ(info.blueWidth, c.blueWidth);
        EXPECT_EQ(info.alphaLoc, c.alphaLoc);
        EXPECT_EQ(info.alphaWidth, c.alphaWidth);
        EXPECT_EQ(info.fillerMask, c.filler);
        EXPECT_EQ(info.fillerLoc, c.fillerLoc);
        EXPECT_EQ(info.fillerWidth, c.fillerWidth);
    }
    PixelFormatInfo info;
    EXPECT_EQ(ConvertDDPixelFormat(nullptr, &info), -1);
}

TEST(MemImgDDPixelFormat, KindsGiveTheirBitsAndMasks) {
    const DDPIXELFORMAT* f = GetMemImgDDPixelFormat(MEMIMG_KIND_RGB565, 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dwSize, 32u);
    EXPECT_EQ(f->dwFlags, DDPF_RGB);
    EXPECT_EQ(f->dwRGBBitCount, 16u);
    EXPECT_EQ(f->dwRBitMask, 0xF800u);
    EXPECT_EQ(f->dwGBitMask, 0x07E0u);
    EXPECT_EQ(f->dwBBitMask, 0x001Fu);
    // The same record every time.
    EXPECT_EQ(GetMemImgDDPixelFormat(MEMIMG_KIND_RGB565, 0, 0), f);

    // With 1 as the second argument this kind reports an alpha mask in the top byte as well as its
    // colour masks.
    f = GetMemImgDDPixelFormat(MEMIMG_KIND_XRGB8888, 1, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dwRGBBitCount, 32u);
    EXPECT_EQ(f->dwRBitMask, 0xFF0000u);
    EXPECT_EQ(f->dwRGBAlphaBitMask, 0xFF000000u);

    f = GetMemImgDDPixelFormat(MEMIMG_KIND_MASK8, 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dwRGBBitCount, 8u);
    // The AND comes to 0xFF only if each of the four masks has all eight low bits set, so this one
    // line checks them all.
    EXPECT_EQ(f->dwRBitMask & f->dwGBitMask & f->dwBBitMask & f->dwRGBAlphaBitMask, 0xFFu);
    f = GetMemImgDDPixelFormat(MEMIMG_KIND_DEPTH16, 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dwRGBBitCount, 16u);
    EXPECT_EQ(f->dwRBitMask & f->dwGBitMask & f->dwBBitMask & f->dwRGBAlphaBitMask, 0xFFFFu);

    // Numbers on either side of the known kinds give null, not some default record.
    EXPECT_EQ(GetMemImgDDPixelFormat(4, 0, 0), nullptr);
    EXPECT_EQ(GetMemImgDDPixelFormat(-1, 0, 0), nullptr);
}

class ScreenColour : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy is taken before the record is cleared, so settings from outside the test
        // survive it, and every test starts from zeroed fields.
        saved_ = ScreenState();
        ScreenState() = ScreenRecord{};
    }
    void TearDown() override { ScreenState() = saved_; }
    // Sets the depth and the converted format together, since the depth selects between palette
    // lookup and masks. Rendering mode is left as it was.
    static void UseScreen(int32_t depth, const DDPIXELFORMAT& ddpf) {
        ScreenState().screenDepth = depth;
        ConvertDDPixelFormat(&ddpf, &ScreenState().screenFormat);
    }
    ScreenRecord saved_;
};

TEST_F(ScreenColour, ValuesOfDirectFormats) {
    struct Case {
        DDPIXELFORMAT ddpf;
        int32_t r, g, b;
        uint32_t value;
    };
    // 8, 4, 8 reduce to 1 in each 5:6:5 channel, so the value is 0x0800 + 0x0020 + 0x0001 =
    // 0x0821. Filler bits come out set: 5:5:5 white is 0x7FFF plus 0x8000. Channels outside 0 to
    // 255 are clamped before packing, so 300 and -20 count as 255 and 0 and can't spill into a
    // neighbour.
    const Case cases[] = {
        {Format(16, 0xF800, 0x07E0, 0x001F, 0), 255, 255, 255, 0xFFFF},
        {Format(16, 0xF800, 0x07E0, 0x001F, 0), 255, 0, 0, 0xF800},
        {Format(16, 0xF800, 0x07E0, 0x001F, 0), 8, 4, 8, 0x0821},
        {Format(16, 0x7C00, 0x03E0, 0x001F, 0), 255, 255, 255, 0xFFFF},  // the filler bit set
        {Format(32, 0xFF0000, 0xFF00, 0xFF, 0), 0x12, 0x34, 0x56, 0xFF123456},
        {Format(16, 0xF800, 0x07E0, 0x001F, 0), 300, -20, 255, 0xF81F},  // clamped channels
    };
    for (const Case& c : cases) {
        UseScreen(c.ddpf.dwRGBBitCount, c.ddpf);
        EXPECT_EQ(GetScreenColourInternal(c.r, c.g, c.b), c.value)
            << c.r << "," << c.g << "," << c.b;
    }
}

TEST_F(ScreenColour, RgbOfDirectValues) {
    struct Case {
        DDPIXELFORMAT ddpf;
        uint32_t value;
        int32_t r, g, b;
    };
    // A channel is scaled by 255 over its largest value and the fraction dropped. 0x4210 holds 16
    // in each 5-bit channel, and 16 * 255 / 31 = 131.6 gives 131; repeating the bits would give
    // 132. Filler bits in the value have no effect.
    const Case cases[] = {
        {Format(16, 0xF800, 0x07E0, 0x001F, 0), 0xF800, 255, 0, 0},
        {Format(16, 0xF800, 0x07E0, 0x001F, 0), 0x07E0, 0, 255, 0},
        {Format(16, 0xF800, 0x07E0, 0x001F, 0), 0x0821, 8, 4, 8},
        {Format(16, 0x7C00, 0x03E0, 0x001F, 0), 0x4210, 131, 131, 131},
        {Format(32, 0xFF0000, 0xFF00, 0xFF, 0), 0xFF123456, 0x12, 0x34, 0x56},
    };
    for (const Case& c : cases) {
        UseScreen(c.ddpf.dwRGBBitCount, c.ddpf);
        // No case expects -1, so an output left unwritten shows up as a failure.
        int32_t r = -1, g = -1, b = -1;
        ASSERT_EQ(GetScreenColourRgb(c.value, &r, &g, &b), 0);
        EXPECT_EQ(r, c.r) << std::hex << c.value;
        EXPECT_EQ(g, c.g) << std::hex << c.value;
        EXPECT_EQ(b, c.b) << std::hex << c.value;
    }
}

TEST_F(ScreenColour, SoftwareModeUsesTheSoftwareImageFormat) {
    // The screen and software formats differ on purpose: the same red is 0xF800 in 16-bit software
    // mode and 0xFFFF0000 on the 32-bit screen.
    UseScreen(32, Format(32, 0xFF0000, 0xFF00, 0xFF, 0));
    ScreenState().softwareRendering = 1;
    ScreenState().softwareDepth = 16;
    EXPECT_EQ(GetScreenColourInternal(255, 0, 0), 0xF800u);
    int32_t r, g, b;
    ASSERT_EQ(GetScreenColourRgb(0x001F, &r, &g, &b), 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 255);
    // The mode is looked up on each call, so clearing the flag is enough to return to the screen
    // format set at the start.
    ScreenState().softwareRendering = 0;
    EXPECT_EQ(GetScreenColourInternal(255, 0, 0), 0xFFFF0000u);
}

TEST_F(ScreenColour, EightBitScreensUseTheNearestPaletteEntry) {
    // Only the depth is set; the format stays zeroed because the palette, not masks, decides the
    // result at 8 bits.
    ScreenState().screenDepth = 8;
    const uint8_t(*palette)[3] = BuiltInPalette();
    EXPECT_EQ(GetScreenColourInternal(255, 255, 255), 255u);
    EXPECT_EQ(GetScreenColourInternal(0, 0, 0), 0u);
    // Every entry is its own nearest colour unless an earlier entry is the same colour.
    for (uint32_t i = 0; i < 256; ++i) {
        // Equal colours resolve to the lowest index, which is why the index may be below i while
        // the colour must match exactly.
        const uint32_t found = GetScreenColourInternal(palette[i][0], palette[i][1], palette[i][2]);
        EXPECT_LE(found, i);
        EXPECT_EQ(palette[found][0], palette[i][0]);
        EXPECT_EQ(palette[found][1], palette[i][1]);
        EXPECT_EQ(palette[found][2], palette[i][2]);
    }
    int32_t r, g, b;
    ASSERT_EQ(GetScreenColourRgb(255, &r, &g, &b), 0);
    EXPECT_EQ(r + g + b, 765);
    ASSERT_EQ(GetScreenColourRgb(37, &r, &g, &b), 0);
    EXPECT_EQ(r, palette[37][0]);
    EXPECT_EQ(g, palette[37][1]);
    EXPECT_EQ(b, palette[37][2]);
    // A palette index above 255 is refused, not wrapped round to entry 0.
    EXPECT_EQ(GetScreenColourRgb(256, &r, &g, &b), -1);
}

TEST(BuiltInPalette, RunsFromBlackToWhiteByBrightness) {
    const uint8_t(*palette)[3] = BuiltInPalette();
    EXPECT_EQ(palette[0][0] + palette[0][1] + palette[0][2], 0);
    EXPECT_EQ(palette[255][0] + palette[255][1] + palette[255][2], 765);
    // The weights add up to 1000, so brightness runs from 0 to 255000 in whole numbers. Neighbours
    // may be equally bright, but never darker than the entry before.
    auto brightness = [&](int32_t i) {
        return 299 * palette[i][0] + 587 * palette[i][1] + 114 * palette[i][2];
    };
    for (int32_t i = 1; i < 256; ++i) EXPECT_LE(brightness(i - 1), brightness(i)) << i;
}

}  // namespace
