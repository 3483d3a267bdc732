// The windowed primary: desktop coordinates, backed by the window's own surface over the
// client area; what reaches it is converted to the display's format.
#include "display_fixture.h"

namespace {

// Holds the window's place on the desktop. Tests add wx_ and wy_ to address the primary, and leave
// them out for WindowPixel.
class DisplayPrimary : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        // SDL reports the client area's corner, without borders, which is the exact offset between
        // the two coordinate systems.
        SDL_GetWindowPosition(window_->sdl, &wx_, &wy_);
        primary_ = MakePrimary();
        ASSERT_NE(primary_, nullptr);
    }
    void TearDown() override {
        PlatformReleaseSurface(primary_);
        DisplayFixture::TearDown();
    }
    int wx_ = 0, wy_ = 0;
    DisplaySurface* primary_ = nullptr;
};

// The primary has the size of the desktop rather than of the window, and reports the display
// mode's pixel format byte for byte.
TEST_F(DisplayPrimary, CoversTheDesktop) {
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    SurfaceDesc d{};
    ASSERT_EQ(PlatformGetSurfaceDesc(primary_, &d), DD_OK);
    EXPECT_EQ(d.dwWidth, static_cast<uint32_t>(desktop.w));
    EXPECT_EQ(d.dwHeight, static_cast<uint32_t>(desktop.h));
    EXPECT_EQ(d.dwCaps & (DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY),
              DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY);
    SurfaceDesc mode{};
    ASSERT_EQ(PlatformGetDisplayMode(device_, &mode), DD_OK);
    EXPECT_EQ(0, std::memcmp(&d.ddpfPixelFormat, &mode.ddpfPixelFormat, sizeof(DDPIXELFORMAT)));
    DisplaySurface* second = nullptr;
    SurfaceDesc again{};
    again.dwFlags = DDSD_CAPS;
    again.dwCaps = DDSCAPS_PRIMARYSURFACE;
    // The fixture's primary is still alive, and one device may not have two.
    EXPECT_NE(PlatformCreateSurface(device_, &again, &second), DD_OK);
}

TEST_F(DisplayPrimary, BlitsLandInTheWindowSurfaceAtTheClientPosition) {
    const DDPIXELFORMAT f = Format(32, 0xFF0000, 0xFF00, 0xFF);
    DisplaySurface* src = MakeSurface(10, 10, DDSCAPS_OFFSCREENPLAIN, &f);
    ASSERT_EQ(PlatformBlt(src, nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x3366CC), DD_OK);
    // Right and bottom are exclusive, so the window's columns 5 to 14 and rows 7 to 16 are
    // written; the two black pixels checked lie just outside.
    const RECT to{wx_ + 5, wy_ + 7, wx_ + 15, wy_ + 17};
    ASSERT_EQ(PlatformBlt(primary_, &to, src, nullptr, DDBLT_WAIT, 0), DD_OK);
    EXPECT_EQ(WindowPixel(5, 7), 0x3366CCu);
    EXPECT_EQ(WindowPixel(14, 16), 0x3366CCu);
    EXPECT_EQ(WindowPixel(4, 7), 0u);
    EXPECT_EQ(WindowPixel(15, 16), 0u);

    // Half of it off the client area's top-left corner: only the client part is written.
    ASSERT_EQ(PlatformBltFast(primary_, wx_ - 5, wy_ - 5, src, nullptr, 0), DD_OK);
    // Source pixels 5 to 9 land on window columns and rows 0 to 4. The rows above 7 were untouched
    // by the first blit, so (5, 0) is still black.
    EXPECT_EQ(WindowPixel(0, 0), 0x3366CCu);
    EXPECT_EQ(WindowPixel(4, 4), 0x3366CCu);
    EXPECT_EQ(WindowPixel(5, 0), 0u);
    // Entirely outside the client area: nothing happens, nothing fails.
    EXPECT_EQ(PlatformBltFast(primary_, wx_ + kClientW + 10, wy_, src, nullptr, 0), DD_OK);
    PlatformReleaseSurface(src);
}

TEST_F(DisplayPrimary, ConvertsOtherFormatsOnTheWay) {
    const DDPIXELFORMAT f565 = Format(16, 0xF800, 0x07E0, 0x001F);
    DisplaySurface* src = MakeSurface(4, 1, DDSCAPS_OFFSCREENPLAIN, &f565);
    // Widening as the image converters do it: v << 3 + v * 7 / 31 for five bits.
    const uint32_t pixels[] = {0xF800, 0x8410, 0x001F, 0xFFFF};
    // In 0x8410 red and blue are 16, giving 128 + 16 * 7 / 31 = 131, or 0x83, and the green of 32
    // becomes 0x81. Repeating the high bits instead would give 0x84 and 0x82, so this pixel tells
    // the two methods apart.
    const uint32_t shown[] = {0xFF0000, 0x838183, 0x0000FF, 0xFFFFFF};
    for (int32_t x = 0; x < 4; ++x) Set(src, x, 0, pixels[x]);
    ASSERT_EQ(PlatformBltFast(primary_, wx_, wy_, src, nullptr, 0), DD_OK);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(WindowPixel(x, 0), shown[x]) << x;

    DDPIXELFORMAT f8{};
    f8.dwSize = sizeof(f8);
    f8.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    f8.dwRGBBitCount = 8;
    DisplaySurface* indexed = MakeSurface(2, 1, DDSCAPS_OFFSCREENPLAIN, &f8);
    uint8_t entries[256][4] = {};
    entries[3][0] = 10, entries[3][1] = 200, entries[3][2] = 30;
    DisplayPalette* palette = nullptr;
    ASSERT_EQ(PlatformCreatePalette(device_, DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette),
              DD_OK);
    ASSERT_EQ(PlatformSetSurfacePalette(indexed, palette), DD_OK);
    // Stores index 3 in the second pixel. The blit has to look it up in the source's palette, as
    // the window has no indices.
    Set(indexed, 1, 0, 3);
    ASSERT_EQ(PlatformBltFast(primary_, wx_, wy_ + 1, indexed, nullptr, 0), DD_OK);
    EXPECT_EQ(WindowPixel(1, 1), 0x0AC81Eu);
    EXPECT_EQ(WindowPixel(0, 1), 0u);
    PlatformReleasePalette(palette);
    PlatformReleaseSurface(indexed);
    PlatformReleaseSurface(src);
}

TEST_F(DisplayPrimary, LocksOnlyTheClientArea) {
    SurfaceDesc d{};
    const RECT inside{wx_ + 2, wy_ + 3, wx_ + 6, wy_ + 8};
    ASSERT_EQ(PlatformLockSurface(primary_, &inside, &d, DDLOCK_WRITEONLY), DD_OK);
    SDL_Surface* ws = WindowSurface();
    // The lock must point straight into the window's pixels, three rows down and two 4-byte pixels
    // across, with the window's own pitch. A write through it then lands in the window without a
    // copy.
    EXPECT_EQ(d.lpSurface, static_cast<uint8_t*>(ws->pixels) + 3 * ws->pitch + 2 * 4);
    EXPECT_EQ(d.lPitch, ws->pitch);
    const uint32_t white = 0xFFFFFF;
    std::memcpy(d.lpSurface, &white, 4);
    ASSERT_EQ(PlatformUnlockSurface(primary_), DD_OK);
    EXPECT_EQ(WindowPixel(2, 3), 0xFFFFFFu);

    // Starts one column left of the client area. Blits clip such a rectangle, but a lock refuses
    // it, having no memory to offer there; a null rectangle asks for the whole desktop and fails
    // likewise.
    const RECT straddling{wx_ - 1, wy_, wx_ + 4, wy_ + 4};
    EXPECT_EQ(PlatformLockSurface(primary_, &straddling, &d, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(PlatformLockSurface(primary_, nullptr, &d, 0), DDERR_INVALIDRECT);
}

TEST_F(DisplayPrimary, DcDrawingShowsInTheWindow) {
    DeviceContext* dc = nullptr;
    ASSERT_EQ(PlatformGetSurfaceDC(primary_, &dc), DD_OK);
    const uint32_t pixel[1] = {0x00ABCDEF};
    // One 32-bit pixel, with the height negative for top-down rows.
    DibDescription dib{1, -1, 32, BI_RGB, {0, 0, 0}, nullptr};
    EXPECT_EQ(PlatformSetDIBitsToDevice(dc, wx_ + 9, wy_ + 9, 1, 1, 0, 0, 0, 1, pixel, &dib), 1);
    // The DC goes back before the window is checked, as the drawing need not be visible until
    // then.
    ASSERT_EQ(PlatformReleaseSurfaceDC(primary_, dc), DD_OK);
    EXPECT_EQ(WindowPixel(9, 9), 0xABCDEFu);
}

}  // namespace
