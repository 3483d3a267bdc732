// The emulated display mode: setting and restoring it, lost surfaces, the display-change
// message, flipping, and the mode's screen scaled onto the window through its palette.
#include "display_fixture.h"

namespace {

// Runs each test at the exclusive fullscreen level, which setting a mode through the device
// requires; under DDSCL_NORMAL the same call gives DDERR_NOEXCLUSIVEMODE.
class DisplayModes : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_EQ(PlatformSetCooperativeLevel(device_, window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
                  DD_OK);
    }
    void TearDown() override {
        // A test that releases the device itself sets device_ to null, and then there is no mode
        // left to restore here. Otherwise the mode is undone before the base fixture is torn down.
        if (device_ != nullptr) PlatformRestoreDisplayMode(device_);
        DisplayFixture::TearDown();
    }
    // The one display-change message among those queued, as (bits, width, height).
    void ExpectDisplayChange(uint32_t bits, int32_t width, int32_t height) {
        int count = 0;
        for (const PlatformMessage& m : DrainMessages()) {
            if (m.message != WM_DISPLAYCHANGE) continue;
            ++count;
            EXPECT_EQ(m.wParam, bits);
            EXPECT_EQ(m.lParam & 0xFFFF, width);
            EXPECT_EQ((m.lParam >> 16) & 0xFFFF, height);
        }
        EXPECT_EQ(count, 1);
    }
    // The window pixel showing mode pixel (x, y) of a width x height mode (centred, scaled up).
    uint32_t Shown(int32_t x, int32_t y, int32_t width, int32_t height) {
        SDL_Surface* ws = WindowSurface();
        int64_t fitW = ws->w, fitH = int64_t{height} * ws->w / width;
        if (fitH > ws->h) {
            fitH = ws->h;
            fitW = int64_t{width} * ws->h / height;
        }
        // Half of the spare space goes on each side, 260 columns in that example. The divisions
        // below round up: mode column 1 starts at 1.2 window pixels, so the result is column 2 of
        // the picture, as column 1 still begins inside mode column 0.
        const int64_t ox = (ws->w - fitW) / 2, oy = (ws->h - fitH) / 2;
        // The first window pixel whose top-left corner falls in mode pixel (x, y).
        return WindowPixel(static_cast<int32_t>(ox + (x * fitW + width - 1) / width),
                           static_cast<int32_t>(oy + (y * fitH + height - 1) / height));
    }
};

TEST_F(DisplayModes, RefusesModesItCannotShow) {
    struct Case {
        int32_t width, height, bits, refresh;
    };
    // Covers two unsupported depths, an empty and a negative size, a width one past 32768, and a
    // refresh rate of 61. In the last case each side is within the limit, but the screen would
    // take 32768 * 32768 * 4 bytes, which is 4 GiB.
    const Case cases[] = {{640, 480, 24, 0},    {640, 480, 15, 0},   {0, 480, 16, 0},
                          {640, -1, 16, 0},     {32769, 480, 16, 0}, {640, 480, 16, 61},
                          {32768, 32768, 32, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PlatformSetDisplayMode(device_, c.width, c.height, c.bits, c.refresh),
                  DDERR_UNSUPPORTEDMODE)
            << c.width << "x" << c.height << "x" << c.bits << "@" << c.refresh;
    }
    // The mode asked for next is a valid one, so its refusal can come only from the cooperative
    // level, and it has its own error code.
    ASSERT_EQ(PlatformSetCooperativeLevel(device_, window_, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(PlatformSetDisplayMode(device_, 640, 480, 16, 0), DDERR_NOEXCLUSIVEMODE);
}

TEST_F(DisplayModes, SettingAModeLosesSurfacesAndTellsTheWindow) {
    SurfaceDesc desktop{};
    ASSERT_EQ(PlatformGetDisplayMode(device_, &desktop), DD_OK);
    // Made without a format, this surface takes the display's and must change with it; the one
    // below names its format and must keep it through the loss.
    DisplaySurface* follows = MakeSurface(8, 8);
    const DDPIXELFORMAT f32 = Format(32, 0xFF0000, 0xFF00, 0xFF);
    DisplaySurface* fixed = MakeSurface(8, 8, DDSCAPS_OFFSCREENPLAIN, &f32);
    // Leaves nonzero pixels behind, so that reading zero after the restore proves the old contents
    // are gone.
    ASSERT_EQ(PlatformBlt(fixed, nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x123456), DD_OK);

    ASSERT_EQ(PlatformSetDisplayMode(device_, 640, 480, 16, 0), DD_OK);
    ExpectDisplayChange(16, 640, 480);
    SurfaceDesc mode{};
    ASSERT_EQ(PlatformGetDisplayMode(device_, &mode), DD_OK);
    EXPECT_EQ(mode.dwWidth, 640u);
    EXPECT_EQ(mode.dwHeight, 480u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
    // Sixteen bits means 5-6-5 here: five bits of red, six of green, five of blue.
    EXPECT_EQ(mode.ddpfPixelFormat.dwRBitMask, 0xF800u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwGBitMask, 0x07E0u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwBBitMask, 0x001Fu);
    int32_t w = 0, h = 0, bits = 0, refresh = 0;
    ASSERT_EQ(PlatformGetCurrentDesktopMode(&w, &h, &bits, &refresh), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(bits, 16);
    // The mode was set with refresh 0, which leaves the choice to the emulation, and it reports
    // 60.
    EXPECT_EQ(refresh, 60);
    RECT covered{};
    EXPECT_TRUE(PlatformEmulatedModeRect(window_, &covered));
    EXPECT_EQ(covered.right, 640);
    EXPECT_EQ(covered.bottom, 480);
    // A null window stands for the whole screen, whose DC must report the emulated depth and not
    // the desktop's.
    DeviceContext* screen = PlatformGetWindowDC(nullptr);
    EXPECT_EQ(PlatformGetDeviceCaps(screen, BITSPIXEL), 16);
    PlatformReleaseWindowDC(nullptr, screen);

    SurfaceDesc d{};
    // A lost surface refuses locks until it is restored. The restore has to come before Get, and
    // pixel (7, 7) is the last one of the 8 x 8 surface.
    for (DisplaySurface* s : {follows, fixed}) {
        EXPECT_EQ(PlatformIsSurfaceLost(s), DDERR_SURFACELOST);
        EXPECT_EQ(PlatformLockSurface(s, nullptr, &d, 0), DDERR_SURFACELOST);
        ASSERT_EQ(PlatformRestoreSurface(s), DD_OK);
        EXPECT_EQ(PlatformIsSurfaceLost(s), DD_OK);
        EXPECT_EQ(Get(s, 7, 7), 0u);  // fresh black memory
    }
    PlatformGetSurfaceDesc(follows, &d);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);  // the mode's format now
    PlatformGetSurfaceDesc(fixed, &d);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 32u);  // its own format

    // Going back to the desktop is a mode change like any other: it posts its own message and
    // loses again the surfaces that were restored above.
    ASSERT_EQ(PlatformRestoreDisplayMode(device_), DD_OK);
    ExpectDisplayChange(desktop.ddpfPixelFormat.dwRGBBitCount,
                        static_cast<int32_t>(desktop.dwWidth),
                        static_cast<int32_t>(desktop.dwHeight));
    EXPECT_EQ(PlatformIsSurfaceLost(follows), DDERR_SURFACELOST);
    // Without an emulated mode there is no covered rectangle to report.
    EXPECT_FALSE(PlatformEmulatedModeRect(window_, &covered));
    ASSERT_EQ(PlatformGetDisplayMode(device_, &mode), DD_OK);
    EXPECT_EQ(mode.dwWidth, desktop.dwWidth);
    PlatformReleaseSurface(follows);
    PlatformReleaseSurface(fixed);
}

// Flipping swaps the memory behind two surfaces whose pointers keep their roles. Blue and red
// fills make the swap visible: each flip must exchange the colours seen through primary, back and
// window.
TEST_F(DisplayModes, FlipShowsTheBackBufferAndSwapsMemory) {
    // A 32-bit mode lets the fill values be read back from the window as the same 0xRRGGBB
    // numbers.
    ASSERT_EQ(PlatformSetDisplayMode(device_, 160, 120, 32, 0), DD_OK);
    SurfaceDesc desc{};
    // No width or height is given, because a primary takes its size from the mode; the description
    // read below must say 160.
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    desc.dwBackBufferCount = 1;
    DisplaySurface* primary = nullptr;
    ASSERT_EQ(PlatformCreateSurface(device_, &desc, &primary), DD_OK);
    DisplaySurface* back = nullptr;
    // The back buffer comes with a reference of its own, which the test gives up at the end.
    ASSERT_EQ(PlatformGetAttachedSurface(primary, DDSCAPS_BACKBUFFER, &back), DD_OK);
    SurfaceDesc d{};
    PlatformGetSurfaceDesc(primary, &d);
    EXPECT_EQ(d.dwWidth, 160u);
    EXPECT_EQ(d.dwBackBufferCount, 1u);
    PlatformGetSurfaceDesc(back, &d);
    // The back buffer was not described separately, so this cap must have come from the primary's
    // request.
    EXPECT_TRUE(d.dwCaps & DDSCAPS_3DDEVICE);

    ASSERT_EQ(PlatformBlt(primary, nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x0000FF), DD_OK);
    EXPECT_EQ(Shown(80, 60, 160, 120), 0x0000FFu);
    ASSERT_EQ(PlatformBlt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0xFF0000), DD_OK);
    EXPECT_EQ(Shown(80, 60, 160, 120), 0x0000FFu);  // a back buffer is not shown
    ASSERT_EQ(PlatformFlip(primary, DDFLIP_WAIT | DDFLIP_NOVSYNC), DD_OK);
    // The back buffer's red is now the primary's, and the former blue is found in the back buffer.
    // A flip that merely copied would leave red in both.
    EXPECT_EQ(Get(primary, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Get(back, 159, 119) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Shown(0, 0, 160, 120), 0xFF0000u);
    EXPECT_EQ(Shown(159, 119, 160, 120), 0xFF0000u);
    // The second flip brings the blue back without any drawing in between.
    ASSERT_EQ(PlatformFlip(primary, DDFLIP_WAIT), DD_OK);  // waits for the emulated blank
    EXPECT_EQ(Shown(80, 60, 160, 120), 0x0000FFu);

    SurfaceDesc locked{};
    ASSERT_EQ(PlatformLockSurface(back, nullptr, &locked, 0), DD_OK);
    // A lock hands out a pointer into the back buffer's memory, so swapping it away must be
    // refused until the unlock.
    EXPECT_EQ(PlatformFlip(primary, DDFLIP_NOVSYNC), DDERR_SURFACEBUSY);
    PlatformUnlockSurface(back);
    // The chain is flipped through its primary; asking the back buffer to do it is an error.
    EXPECT_EQ(PlatformFlip(back, DDFLIP_NOVSYNC), DDERR_UNSUPPORTED);
    PlatformReleaseSurface(back);
    PlatformReleaseSurface(primary);
}

TEST_F(DisplayModes, NarrowModeIsCentredWithBlackBars) {
    // Paint the window so that the bars are seen to be drawn.
    SDL_Surface* ws = WindowSurface();
    SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 255, 255, 255));
    ASSERT_EQ(PlatformSetDisplayMode(device_, 100, 400, 32, 0), DD_OK);
    DisplaySurface* primary = MakePrimary();
    ASSERT_EQ(PlatformBlt(primary, nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x00FF00), DD_OK);
    // Fetched again because SDL may replace a window's surface, which would leave the earlier
    // pointer stale.
    ws = WindowSurface();
    // Compares the aspects w/h and 100/400 by cross-multiplying, which avoids rounding. The bars
    // are at the sides only if this holds.
    ASSERT_GT(ws->w * 400, ws->h * 100);      // the window is wider than the mode
    const int32_t width = ws->h * 100 / 400;  // full height, the mode's aspect
    const int32_t left = (ws->w - width) / 2;
    // Probes both sides of each edge of the picture, then two window corners. With a 640 x 480
    // window, width is 120 and left is 260: green from column 260 to 379, black in 259 and 380.
    EXPECT_EQ(WindowPixel(left - 1, ws->h / 2), 0u);
    EXPECT_EQ(WindowPixel(left, ws->h / 2), 0x00FF00u);
    EXPECT_EQ(WindowPixel(left + width - 1, 0), 0x00FF00u);
    EXPECT_EQ(WindowPixel(left + width - 1, ws->h - 1), 0x00FF00u);
    EXPECT_EQ(WindowPixel(left + width, ws->h - 1), 0u);
    EXPECT_EQ(WindowPixel(0, 0), 0u);
    EXPECT_EQ(WindowPixel(ws->w - 1, ws->h - 1), 0u);
    PlatformReleaseSurface(primary);
}

// Pixels in an 8-bit mode are indices, so the same stored 7 must show different colours as the
// palette changes.
TEST_F(DisplayModes, EightBitScreenIsShownThroughItsPalette) {
    ASSERT_EQ(PlatformSetDisplayMode(device_, 64, 48, 8, 0), DD_OK);
    DisplaySurface* primary = MakePrimary();
    SurfaceDesc d{};
    PlatformGetSurfaceDesc(primary, &d);
    EXPECT_TRUE(d.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8);
    uint8_t entries[256][4] = {};
    // Entry bytes are red, green, blue: 10, 200, 30 is 0x0A, 0xC8, 0x1E, hence the 0x0AC81E
    // expected below.
    entries[7][0] = 10, entries[7][1] = 200, entries[7][2] = 30;
    DisplayPalette* palette = nullptr;
    ASSERT_EQ(PlatformCreatePalette(device_, DDPCAPS_8BIT, entries, &palette), DD_OK);
    ASSERT_EQ(PlatformSetSurfacePalette(primary, palette), DD_OK);
    // The fill value is a palette index here, not a colour.
    ASSERT_EQ(PlatformBlt(primary, nullptr, nullptr, nullptr, DDBLT_COLORFILL, 7), DD_OK);
    EXPECT_EQ(Shown(32, 24, 64, 48), 0x0AC81Eu);
    // Replaces entry 7 with red 200, which is 0xC8, and the primary is not drawn again before the
    // check.
    const uint8_t red[1][4] = {{200, 0, 0, 0}};
    ASSERT_EQ(PlatformSetPaletteEntries(palette, 7, 1, red), DD_OK);
    EXPECT_EQ(Shown(0, 47, 64, 48), 0xC80000u);  // new entries repaint at once
    uint8_t back[2][4] = {};
    // Reads entries 6 and 7, so the changed one is back[1].
    ASSERT_EQ(PlatformGetPaletteEntries(palette, 6, 2, back), DD_OK);
    EXPECT_EQ(back[1][0], 200);
    // Starting at 255, two entries would reach index 256, one past the end. The range is refused
    // as a whole, as is a negative start.
    EXPECT_EQ(PlatformSetPaletteEntries(palette, 255, 2, red), DDERR_INVALIDPARAMS);
    EXPECT_EQ(PlatformGetPaletteEntries(palette, -1, 1, back), DDERR_INVALIDPARAMS);
    // A surface that holds colours directly has no use for a palette and must refuse one.
    const DDPIXELFORMAT f32 = Format(32, 0xFF0000, 0xFF00, 0xFF);
    DisplaySurface* rgb = MakeSurface(4, 4, DDSCAPS_OFFSCREENPLAIN, &f32);
    EXPECT_EQ(PlatformSetSurfacePalette(rgb, palette), DDERR_INVALIDPIXELFORMAT);
    PlatformReleaseSurface(rgb);
    PlatformReleasePalette(palette);  // the primary keeps it
    // Drawing after the test has dropped its own reference shows that the palette is still there
    // and still applied.
    ASSERT_EQ(PlatformBlt(primary, nullptr, nullptr, nullptr, DDBLT_COLORFILL, 7), DD_OK);
    EXPECT_EQ(Shown(10, 10, 64, 48), 0xC80000u);
    PlatformReleaseSurface(primary);
}

TEST_F(DisplayModes, ReleasingTheDeviceRestoresItsMode) {
    SurfaceDesc desktop{};
    ASSERT_EQ(PlatformGetDisplayMode(device_, &desktop), DD_OK);
    ASSERT_EQ(PlatformSetDisplayMode(device_, 320, 200, 8, 0), DD_OK);
    PlatformReleaseDisplayDevice(device_);
    // Cleared so that TearDown does not restore the mode through a released device.
    device_ = nullptr;
    int32_t w = 0, h = 0, bits = 0, refresh = 0;
    ASSERT_EQ(PlatformGetCurrentDesktopMode(&w, &h, &bits, &refresh), 0);
    EXPECT_EQ(w, static_cast<int32_t>(desktop.dwWidth));
    EXPECT_EQ(bits, static_cast<int32_t>(desktop.ddpfPixelFormat.dwRGBBitCount));
}

// A mode set through the window must be seen by the device too, since both ways lead to one
// emulated mode.
TEST_F(DisplayModes, ChangeDisplaySettingsSharesTheEmulation) {
    const DisplayModeRequest request{DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT, 16, 100, 50, 0};
    ASSERT_EQ(PlatformChangeDisplaySettings(window_, &request, CDS_FULLSCREEN),
              DISP_CHANGE_SUCCESSFUL);
    ExpectDisplayChange(16, 100, 50);
    SurfaceDesc mode{};
    ASSERT_EQ(PlatformGetDisplayMode(device_, &mode), DD_OK);
    EXPECT_EQ(mode.dwWidth, 100u);
    // Drawing on the window DC draws on the mode's screen.
    DeviceContext* dc = PlatformGetWindowDC(window_);
    EXPECT_EQ(PlatformGetDeviceCaps(dc, BITSPIXEL), 16);
    const uint16_t pixel[2] = {0x001F, 0x001F};  // one 565 row, padded to 4 bytes
    // The negative height marks rows stored from the top down, and the three masks describe 5-6-5,
    // so 0x001F is pure blue.
    DibDescription dib{1, -1, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, nullptr};
    // Stretches one pixel over the whole 100 x 50 screen. The expected result counts the source
    // rows read, not the 50 rows drawn.
    EXPECT_EQ(PlatformStretchDIBits(dc, 0, 0, 100, 50, 0, 0, 1, 1, pixel, &dib), 1);
    PlatformReleaseWindowDC(window_, dc);
    EXPECT_EQ(Shown(50, 25, 100, 50), 0x0000FFu);

    // Names nothing but a depth, and 24 bits is refused just as it is through the device.
    const DisplayModeRequest bad{DM_BITSPERPEL, 24, 0, 0, 0};
    EXPECT_EQ(PlatformChangeDisplaySettings(window_, &bad, 0), DISP_CHANGE_FAILED);
    EXPECT_EQ(PlatformChangeDisplaySettings(nullptr, &request, 0), DISP_CHANGE_FAILED);
    // A null request with a valid window means going back to the desktop mode, while a null window
    // above is an error.
    ASSERT_EQ(PlatformChangeDisplaySettings(window_, nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    ASSERT_EQ(PlatformGetDisplayMode(device_, &mode), DD_OK);
    EXPECT_NE(mode.dwWidth, 100u);
}

}  // namespace
