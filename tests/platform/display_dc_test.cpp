// Device contexts: BitBlt across formats, DIBs drawn onto the window in both row orders and
// with bit fields, StretchDIBits' source rectangle, GetDIBits, and the device queries.
#include "display_fixture.h"

#include <vector>

namespace {

using DisplayDcs = DisplayFixture;

// Copies four chosen pixels from 5-6-5 to 32-bit and back through device contexts. The values
// survive both ways: 0x8410 holds 16, 32, 16, which widen to 0x83, 0x81, 0x83, and cutting those
// to 5, 6 and 5 bits gives 16, 32, 16 again.
TEST_F(DisplayDcs, BitBltConvertsBetweenFormats) {
    const DDPIXELFORMAT f565 = Format(16, 0xF800, 0x07E0, 0x001F);
    const DDPIXELFORMAT f32 = Format(32, 0xFF0000, 0xFF00, 0xFF);
    DisplaySurface* narrow = MakeSurface(4, 1, DDSCAPS_OFFSCREENPLAIN, &f565);
    DisplaySurface* wide = MakeSurface(4, 1, DDSCAPS_OFFSCREENPLAIN, &f32);
    struct Case {
        uint32_t rgb565, xrgb;
    };
    // Widening adds v * (2^k - 1) / (2^w - 1) to v << k; narrowing truncates; filler bits set.
    const Case cases[] = {
        {0xF800, 0xFFFF0000}, {0x8410, 0xFF838183}, {0x001F, 0xFF0000FF}, {0x07E0, 0xFF00FF00}};
    for (int32_t x = 0; x < 4; ++x) Set(narrow, x, 0, cases[x].rgb565);
    DeviceContext *from = nullptr, *to = nullptr;
    ASSERT_EQ(PlatformGetSurfaceDC(narrow, &from), DD_OK);
    ASSERT_EQ(PlatformGetSurfaceDC(wide, &to), DD_OK);
    EXPECT_TRUE(PlatformBitBlt(to, 0, 0, 4, 1, from, 0, 0));
    PlatformReleaseSurfaceDC(wide, to);
    PlatformReleaseSurfaceDC(narrow, from);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Get(wide, x, 0), cases[x].xrgb) << x;

    // Zeroing the narrow surface wipes the values set above, so the pixels checked below can only
    // come from the second copy.
    ASSERT_EQ(PlatformBlt(narrow, nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0), DD_OK);
    // The roles swap here: the narrow surface is now the destination and the wide one the source.
    ASSERT_EQ(PlatformGetSurfaceDC(narrow, &to), DD_OK);
    ASSERT_EQ(PlatformGetSurfaceDC(wide, &from), DD_OK);
    // Off the left edge: one pixel less is copied, shifted.
    EXPECT_TRUE(PlatformBitBlt(to, -1, 0, 4, 1, from, 0, 0));
    PlatformReleaseSurfaceDC(wide, from);
    PlatformReleaseSurfaceDC(narrow, to);
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Get(narrow, x, 0), cases[x + 1].rgb565) << x;
    // A destination of -1 to 2 leaves columns 0 to 2 on the surface, fed from source columns 1 to
    // 3. Column 3 lies outside the copy and keeps the zero of the fill.
    EXPECT_EQ(Get(narrow, 3, 0), 0u);
    PlatformReleaseSurface(narrow);
    PlatformReleaseSurface(wide);
}

// Builds the same picture in memory in each layout, draws it at one place and expects identical
// window pixels, so row order, row padding and channel order must all be undone by the draw.
TEST_F(DisplayDcs, DibsReachTheWindowInEitherRowOrder) {
    // A 3 x 2 picture: top row 1, 2, 3; bottom row 4, 5, 6 (as 0x0000RRGGBB colours).
    const uint32_t colours[2][3] = {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x010203}};
    struct Case {
        const char* name;
        int32_t bitCount, height;
        uint32_t compression;
        uint32_t masks[3];
    };
    const Case cases[] = {
        {"32 top-down", 32, -2, BI_RGB, {0, 0, 0}},
        {"32 bottom-up", 32, 2, BI_RGB, {0, 0, 0}},
        {"24 bottom-up", 24, 2, BI_RGB, {0, 0, 0}},
        {"24 top-down", 24, -2, BI_RGB, {0, 0, 0}},
        {"32 fields", 32, -2, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DIB rows are padded to whole 4-byte words: three 24-bit pixels take 9 bytes and are
        // stored in 12, while three 32-bit pixels fill 12 exactly.
        const int32_t bytes = c.bitCount / 8, rowBytes = (3 * bytes + 3) / 4 * 4;
        // The 0xEE filler stays in the padding of the 24-bit rows, so a draw that steps by 9 bytes
        // instead of 12 picks up wrong colours.
        std::vector<uint8_t> bits(rowBytes * 2, 0xEE);
        for (int32_t y = 0; y < 2; ++y) {
            // A negative height means that the top row comes first in memory. With a positive one
            // the bottom row does, so picture row 0 goes to memory row 1.
            const int32_t memoryRow = c.height < 0 ? y : 1 - y;
            for (int32_t x = 0; x < 3; ++x) {
                uint32_t v = colours[y][x];
                // The masks of this case put red in the low byte, so 0x102030 is stored as
                // 0x302010. Reading it as plain BI_RGB would swap red and blue.
                if (c.compression == BI_BITFIELDS)  // red in the low byte
                    v = (v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16;
                // Copies the low bytes of v, which on a little-endian machine gives blue, green,
                // red for 24 bits and drops the empty top byte.
                std::memcpy(&bits[memoryRow * rowBytes + x * bytes], &v, bytes);
            }
        }
        DibDescription dib{
            3, c.height, c.bitCount, c.compression, {c.masks[0], c.masks[1], c.masks[2]}, nullptr};
        DeviceContext* dc = PlatformGetWindowDC(window_);
        ASSERT_NE(dc, nullptr);
        // The target is (10, 20), the source starts at (0, 0), and scans 0 and 1 are supplied. The
        // result is the number of scans, hence 2.
        EXPECT_EQ(PlatformSetDIBitsToDevice(dc, 10, 20, 3, 2, 0, 0, 0, 2, bits.data(), &dib), 2);
        PlatformReleaseWindowDC(window_, dc);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(WindowPixel(10 + x, 20 + y), colours[y][x]) << x << "," << y;
        // Each case draws the same colours at the same place, so without this wipe a draw that did
        // nothing would pass on the pixels left by the case before it.
        const RECT client{0, 0, kClientW, kClientH};
        PlatformFillWindowRectBlack(window_, &client);
    }
}

TEST_F(DisplayDcs, SixteenAndEightBitDibs) {
    const uint16_t rgb565[2] = {0xF800, 0x8410};
    // With BI_RGB and no masks, 16 bits mean 5-5-5, so green has 5 bits here and 0x4210 is 16 in
    // all three channels.
    const uint16_t rgb555[2] = {0x7C00, 0x4210};  // 555 widening: 16 -> 131 = 0x83
    // Two 8-bit pixels need a 4-byte row, so the last two entries are padding. The second pixel
    // uses colour 2, which must come out as 0x112233.
    uint8_t indices[4] = {0, 2, 0, 0};
    uint8_t colours[256][4] = {};
    colours[2][0] = 0x33, colours[2][1] = 0x22, colours[2][2] = 0x11;  // blue, green, red
    struct Case {
        const char* name;
        const void* bits;
        int32_t bitCount;
        uint32_t compression;
        uint32_t masks[3];
        const uint8_t (*colors)[4];
        uint32_t want[2];
    };
    const Case cases[] = {
        {"565 fields",
         rgb565,
         16,
         BI_BITFIELDS,
         {0xF800, 0x07E0, 0x001F},
         nullptr,
         {0xFF0000, 0x838183}},
        {"555 plain", rgb555, 16, BI_RGB, {0, 0, 0}, nullptr, {0xFF0000, 0x838383}},
        {"8 with colours", indices, 8, BI_RGB, {0, 0, 0}, colours, {0x000000, 0x112233}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibDescription dib{
            2, -1, c.bitCount, c.compression, {c.masks[0], c.masks[1], c.masks[2]}, c.colors};
        DeviceContext* dc = PlatformGetWindowDC(window_);
        EXPECT_EQ(PlatformSetDIBitsToDevice(dc, 0, 0, 2, 1, 0, 0, 0, 1, c.bits, &dib), 1);
        PlatformReleaseWindowDC(window_, dc);
        EXPECT_EQ(WindowPixel(0, 0), c.want[0]);
        EXPECT_EQ(WindowPixel(1, 0), c.want[1]);
    }
    DibDescription bad{2, -1, 8, BI_RGB, {0, 0, 0}, nullptr};  // 8 bits need colours
    DeviceContext* dc = PlatformGetWindowDC(window_);
    EXPECT_EQ(PlatformSetDIBitsToDevice(dc, 0, 0, 2, 1, 0, 0, 0, 1, indices, &bad), 0);
    // With BI_BITFIELDS an empty red mask must be refused, and the result is 0 scans.
    bad = DibDescription{2, -1, 16, BI_BITFIELDS, {0, 0x7E0, 0x1F}, nullptr};
    EXPECT_EQ(PlatformSetDIBitsToDevice(dc, 0, 0, 2, 1, 0, 0, 0, 1, rgb565, &bad), 0);
    // A width of zero is refused as well.
    bad = DibDescription{0, -1, 32, BI_RGB, {0, 0, 0}, nullptr};
    EXPECT_EQ(PlatformSetDIBitsToDevice(dc, 0, 0, 2, 1, 0, 0, 0, 1, rgb565, &bad), 0);
    PlatformReleaseWindowDC(window_, dc);
}

// Enlarges a 3 x 2 part of the picture to 6 x 4. As each source value spells out its own row and
// column, a wrong pixel tells where it was taken from.
TEST_F(DisplayDcs, StretchDIBitsMeasuresTheSourceFromTheBottom) {
    // 4 x 4 top-down picture whose pixel (x, y) is 0x0000yx.
    uint32_t bits[16];
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) bits[y * 4 + x] = static_cast<uint32_t>(y << 4 | x);
    DibDescription dib{4, -4, 32, BI_RGB, {0, 0, 0}, nullptr};
    DeviceContext* dc = PlatformGetWindowDC(window_);
    // Rows 0 and 1 from the top, columns 1 to 3: measured from the bottom, y is 4 - 2 = 2.
    EXPECT_NE(PlatformStretchDIBits(dc, 50, 60, 6, 4, 1, 2, 3, 2, bits, &dib), 0);
    PlatformReleaseWindowDC(window_, dc);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            // Each source pixel covers 2 x 2 window pixels, and the source starts at column 1. The
            // last one, x = 5 and y = 3, comes from row 1, column 3, so it reads 0x13.
            const uint32_t want = static_cast<uint32_t>((y / 2) << 4 | (1 + x / 2));
            EXPECT_EQ(WindowPixel(50 + x, 60 + y), want) << x << "," << y;
        }
    }
    // The pixels just right of and just below the 6 x 4 target must still be black, so the stretch
    // has not run over its edges.
    EXPECT_EQ(WindowPixel(56, 60), 0u);
    EXPECT_EQ(WindowPixel(50, 64), 0u);
}

TEST_F(DisplayDcs, GetDIBitsReadsBackWhatWasDrawn) {
    DeviceContext* window = PlatformGetWindowDC(window_);
    DeviceContext* memory = PlatformCreateCompatibleDC(window);
    GdiBitmap* bitmap = PlatformCreateCompatibleBitmap(window, 3, 2);
    ASSERT_NE(bitmap, nullptr);
    // Selecting returns the bitmap held before, and a new memory context holds none.
    EXPECT_EQ(PlatformSelectBitmap(memory, bitmap), nullptr);
    // Three 16-bit pixels take 6 bytes, so the fourth column pads each row to 8.
    const uint16_t picture[2][4] = {{0xF800, 0x8410, 0x001F, 0}, {0x07E0, 0xFFFF, 0x0821, 0}};
    DibDescription dib565{3, -2, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, nullptr};
    EXPECT_EQ(PlatformSetDIBitsToDevice(memory, 0, 0, 3, 2, 0, 0, 0, 2, picture, &dib565), 2);
    // Through the window and back: a copy onto the window and a copy from it.
    EXPECT_TRUE(PlatformBitBlt(window, 100, 100, 3, 2, memory, 0, 0));
    // The second bitmap receives pixels only from the window, so what is read from it later has
    // passed through both copies.
    GdiBitmap* second = PlatformCreateCompatibleBitmap(window, 3, 2);
    PlatformSelectBitmap(memory, second);
    EXPECT_TRUE(PlatformBitBlt(memory, 0, 0, 3, 2, window, 100, 100));
    // GetDIBits expects a bitmap that is not selected into a device context, so it is taken out
    // first.
    PlatformSelectBitmap(memory, nullptr);

    for (int32_t height : {-2, 2}) {
        SCOPED_TRACE(height);
        uint16_t read[2][4] = {};
        DibDescription out{3, height, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, nullptr};
        EXPECT_EQ(PlatformGetDIBits(window, second, 0, 2, read, &out), 2);
        for (int32_t y = 0; y < 2; ++y) {
            const int32_t row = height < 0 ? y : 1 - y;
            // The comparison can be exact because widening and then truncating gives back each
            // 5-6-5 value: 0x0821 has 1 in every channel, which becomes 8, 4, 8 and then 1, 1, 1.
            for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(read[row][x], picture[y][x]) << x << "," << y;
        }
    }
    uint32_t one[3] = {};
    DibDescription last{3, 2, 32, BI_RGB, {0, 0, 0}, nullptr};  // bottom-up: scan 0 is the bottom
    EXPECT_EQ(PlatformGetDIBits(window, second, 0, 1, one, &last), 1);
    // The bottom row of the picture starts with 0x07E0, pure green. A read that took scan 0 from
    // the top would give red.
    EXPECT_EQ(one[0] & 0xFFFFFF, 0x00FF00u);
    // The bitmap has scans 0 and 1 only, so starting at 2 yields none.
    EXPECT_EQ(PlatformGetDIBits(window, second, 2, 1, one, &last), 0);
    // A description 4 wide does not match the bitmap's width of 3 and is refused.
    DibDescription wrongSize{4, 2, 32, BI_RGB, {0, 0, 0}, nullptr};
    EXPECT_EQ(PlatformGetDIBits(window, second, 0, 1, one, &wrongSize), 0);
    PlatformDeleteGdiBitmap(bitmap);
    PlatformDeleteGdiBitmap(second);
    PlatformDeleteDC(memory);
    PlatformReleaseWindowDC(window_, window);
}

// A 5-6-5 picture large enough for the widening to store past the caches, drawn at every
// offset from a 16-byte boundary: each pixel widens as a small one does.
TEST_F(DisplayDcs, LargeSixteenBitDibsWidenEveryPixel) {
    constexpr int32_t kW = 612, kH = 230;  // rows of whole 4-byte words, as DIB rows are
    std::vector<uint16_t> picture(static_cast<size_t>(kW) * kH);
    // A fixed seed gives the same picture on every run, so a failure can be repeated. The upper
    // half of each step is used because the low bits of such a generator repeat quickly.
    uint32_t seed = 12345;
    for (uint16_t& p : picture) {
        seed = seed * 1103515245u + 12345u;
        p = static_cast<uint16_t>(seed >> 16);
    }
    // Equals the shift-and-add form used for small pictures: 255 is 8 * 31 + 7, so 16 * 255 / 31
    // is 128 + 3 = 131.
    const auto widen = [](uint32_t v, uint32_t bits) { return v * 255 / ((1u << bits) - 1); };
    DeviceContext* window = PlatformGetWindowDC(window_);
    DeviceContext* memory = PlatformCreateCompatibleDC(window);
    // Four spare columns let the picture start at x 0 to 3 without being clipped.
    GdiBitmap* bitmap = PlatformCreateCompatibleBitmap(window, kW + 4, kH);
    ASSERT_NE(bitmap, nullptr);
    PlatformSelectBitmap(memory, bitmap);
    const DibDescription dib565{kW, -kH, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, nullptr};
    std::vector<uint32_t> read(static_cast<size_t>(kW + 4) * kH);
    const DibDescription out{kW + 4, -kH, 32, BI_RGB, {0, 0, 0}, nullptr};
    // A step of one 32-bit pixel moves the start by 4 bytes, so the four passes cover offsets 0,
    // 4, 8 and 12 within 16 bytes.
    for (int32_t x0 = 0; x0 < 4; ++x0) {
        SCOPED_TRACE(x0);
        ASSERT_EQ(
            PlatformSetDIBitsToDevice(memory, x0, 0, kW, kH, 0, 0, 0, kH, picture.data(), &dib565),
            kH);
        // The bitmap leaves the context for the read and goes back in for the next pass.
        PlatformSelectBitmap(memory, nullptr);
        ASSERT_EQ(PlatformGetDIBits(window, bitmap, 0, kH, read.data(), &out), kH);
        PlatformSelectBitmap(memory, bitmap);
        // Stops after five wrong pixels, as a broken widening could otherwise report all 140,760.
        int32_t wrong = 0;
        for (int32_t y = 0; y < kH && wrong < 5; ++y) {
            for (int32_t x = 0; x < kW && wrong < 5; ++x) {
                const uint32_t v = picture[static_cast<size_t>(y) * kW + x];
                const uint32_t want =
                    widen(v >> 11, 5) << 16 | widen(v >> 5 & 0x3F, 6) << 8 | widen(v & 0x1F, 5);
                // Rows of the read-back are kW + 4 pixels long and the picture starts at x0. The
                // mask drops the unused top byte.
                const uint32_t seen = read[static_cast<size_t>(y) * (kW + 4) + x0 + x] & 0xFFFFFF;
                if (seen != want) {
                    ++wrong;
                    ADD_FAILURE() << "at (" << x << ", " << y << ") saw " << std::hex << seen
                                  << ", wanted " << want;
                }
            }
        }
    }
    PlatformSelectBitmap(memory, nullptr);
    PlatformDeleteGdiBitmap(bitmap);
    PlatformDeleteDC(memory);
    PlatformReleaseWindowDC(window_, window);
}

TEST_F(DisplayDcs, DeviceCapsDescribeTheDisplay) {
    SurfaceDesc mode{};
    ASSERT_EQ(PlatformGetDisplayMode(device_, &mode), DD_OK);
    // A null window asks for the context of the whole screen, which must report the same as the
    // window's.
    DeviceContext* screen = PlatformGetWindowDC(nullptr);
    DeviceContext* window = PlatformGetWindowDC(window_);
    for (DeviceContext* dc : {screen, window}) {
        EXPECT_EQ(PlatformGetDeviceCaps(dc, BITSPIXEL),
                  static_cast<int32_t>(mode.ddpfPixelFormat.dwRGBBitCount));
        EXPECT_EQ(PlatformGetDeviceCaps(dc, PLANES), 1);
        EXPECT_EQ(PlatformGetDeviceCaps(dc, VREFRESH), static_cast<int32_t>(mode.dwRefreshRate));
    }
    // A 4-byte desktop is a 32-bit one.
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // A display that reports no refresh rate (the dummy driver, Xvfb) runs at 60 Hz.
    EXPECT_EQ(PlatformGetDeviceCaps(window, VREFRESH),
              desktop.refresh_rate > 0 ? desktop.refresh_rate : 60);
    // Counts storage bytes because SDL gives formats such as XRGB8888 a depth of 24 bits although
    // a pixel takes 4 bytes.
    EXPECT_EQ(PlatformGetDeviceCaps(screen, BITSPIXEL),
              static_cast<int32_t>(SDL_BYTESPERPIXEL(desktop.format) * 8));
    const DDPIXELFORMAT f565 = Format(16, 0xF800, 0x07E0, 0x001F);
    DisplaySurface* s = MakeSurface(2, 2, DDSCAPS_OFFSCREENPLAIN, &f565);
    DeviceContext* dc = nullptr;
    ASSERT_EQ(PlatformGetSurfaceDC(s, &dc), DD_OK);
    // A surface's context answers for the surface's own 16-bit format, whatever the display uses.
    EXPECT_EQ(PlatformGetDeviceCaps(dc, BITSPIXEL), 16);
    // A context that does not belong to the surface is refused, and the right one is still
    // released after it.
    EXPECT_EQ(PlatformReleaseSurfaceDC(s, screen), DDERR_INVALIDPARAMS);
    PlatformReleaseSurfaceDC(s, dc);
    PlatformReleaseSurface(s);
    PlatformReleaseWindowDC(nullptr, screen);
    PlatformReleaseWindowDC(window_, window);
}

}  // namespace
