// Surfaces: creation, caps and formats, locks, attached surfaces, colour keys, loss.
#include "display_fixture.h"

namespace {

using DisplaySurfaces = DisplayFixture;

// Each case gives the caps asked for, those that must be added or left out, and the depth. The odd
// width of 13 makes the smallest pitch 52 bytes at 32 bits and 26 at 16.
TEST_F(DisplaySurfaces, CreationGivesCapsAndFormats) {
    const DDPIXELFORMAT rgb565 = DisplayFixture::Format(16, 0xF800, 0x07E0, 0x001F);
    DDPIXELFORMAT depth{};
    depth.dwSize = sizeof(depth);
    depth.dwFlags = DDPF_ZBUFFER;
    depth.dwRGBBitCount = 16;
    struct Case {
        const char* name;
        uint32_t caps;
        const DDPIXELFORMAT* format;
        uint32_t wantCaps;  // must all be present
        uint32_t noCaps;    // must all be absent
        uint32_t bits;
    };
    // With no memory kind named, a surface lands in video memory, and with no kind at all it
    // counts as offscreen plain. Cases without a format expect 32 bits, the display's own depth.
    const Case cases[] = {
        {"plain", DDSCAPS_OFFSCREENPLAIN, nullptr, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY,
         DDSCAPS_SYSTEMMEMORY, 32},
        {"system", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, nullptr, DDSCAPS_SYSTEMMEMORY,
         DDSCAPS_VIDEOMEMORY, 32},
        {"texture", DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE, &rgb565,
         DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY, DDSCAPS_OFFSCREENPLAIN, 16},
        {"no kind", 0, nullptr, DDSCAPS_OFFSCREENPLAIN, 0, 32},
        {"zbuffer", DDSCAPS_ZBUFFER, &depth, DDSCAPS_ZBUFFER, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplaySurface* s = MakeSurface(13, 7, c.caps, c.format);
        ASSERT_NE(s, nullptr);
        SurfaceDesc d{};
        ASSERT_EQ(PlatformGetSurfaceDesc(s, &d), DD_OK);
        EXPECT_EQ(d.dwWidth, 13u);
        EXPECT_EQ(d.dwHeight, 7u);
        EXPECT_EQ(d.dwCaps & c.wantCaps, c.wantCaps);
        EXPECT_EQ(d.dwCaps & c.noCaps, 0u);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, c.bits);
        // A lower bound, since rows may be padded.
        EXPECT_GE(d.lPitch, static_cast<int32_t>(13 * c.bits / 8));
        PlatformReleaseSurface(s);
    }
}

TEST_F(DisplaySurfaces, SurfacesTakeTheDisplayFormatUnlessGiven) {
    SurfaceDesc mode{};
    ASSERT_EQ(PlatformGetDisplayMode(device_, &mode), DD_OK);
    DisplaySurface* s = MakeSurface(4, 4);
    SurfaceDesc d{};
    ASSERT_EQ(PlatformGetSurfaceDesc(s, &d), DD_OK);
    // Compares all the fields at once, so masks and flags must match as well as the depth.
    EXPECT_EQ(0, std::memcmp(&d.ddpfPixelFormat, &mode.ddpfPixelFormat, sizeof(DDPIXELFORMAT)));
    PlatformReleaseSurface(s);
}

// Each failure must give its own error code and also clear the output pointer.
TEST_F(DisplaySurfaces, RefusesWhatItCannotMake) {
    DDPIXELFORMAT fourcc{};
    fourcc.dwSize = sizeof(fourcc);
    fourcc.dwFlags = DDPF_FOURCC;
    fourcc.dwFourCC = 0x59565955;
    const DDPIXELFORMAT bits12 = DisplayFixture::Format(12, 0xF00, 0xF0, 0xF);
    // The red mask occupies bits 16 to 20, all of them above a 16-bit pixel.
    const DDPIXELFORMAT oversized = DisplayFixture::Format(16, 0x1F0000, 0x7E0, 0x1F);
    struct Case {
        const char* name;
        uint32_t flags, caps, width, height;
        const DDPIXELFORMAT* format;
        int32_t result;
    };
    const uint32_t sized = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // Sizes count only if their flags are set, so "no size" fails in spite of its 8 x 8. "too many
    // bytes" keeps each side at the permitted 32768, yet the total at 32 bits is 4 GiB. "huge
    // value" would turn negative if read as a signed number.
    const Case cases[] = {
        {"no size", DDSD_CAPS, DDSCAPS_OFFSCREENPLAIN, 8, 8, nullptr, DDERR_INVALIDPARAMS},
        {"no caps", DDSD_WIDTH | DDSD_HEIGHT, 0, 8, 8, nullptr, DDERR_INVALIDPARAMS},
        {"zero width", sized, DDSCAPS_OFFSCREENPLAIN, 0, 8, nullptr, DDERR_INVALIDPARAMS},
        {"too high", sized, DDSCAPS_OFFSCREENPLAIN, 8, 32769, nullptr, DDERR_INVALIDPARAMS},
        {"too many bytes", sized, DDSCAPS_OFFSCREENPLAIN, 32768, 32768, nullptr,
         DDERR_INVALIDPARAMS},
        {"huge value", sized, DDSCAPS_OFFSCREENPLAIN, 0x80000000u, 1, nullptr, DDERR_INVALIDPARAMS},
        {"overlay", sized | DDSD_PIXELFORMAT, DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, 16, 16,
         &fourcc, DDERR_UNSUPPORTED},
        {"fourcc", sized | DDSD_PIXELFORMAT, DDSCAPS_OFFSCREENPLAIN, 16, 16, &fourcc,
         DDERR_INVALIDPIXELFORMAT},
        {"12 bits", sized | DDSD_PIXELFORMAT, DDSCAPS_OFFSCREENPLAIN, 16, 16, &bits12,
         DDERR_INVALIDPIXELFORMAT},
        {"mask past the pixel", sized | DDSD_PIXELFORMAT, DDSCAPS_OFFSCREENPLAIN, 16, 16,
         &oversized, DDERR_INVALIDPIXELFORMAT},
        {"flip without exclusive", DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
         DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 0, 0, nullptr,
         DDERR_NOEXCLUSIVEMODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceDesc desc{};
        desc.dwFlags = c.flags;
        desc.dwCaps = c.caps;
        desc.dwWidth = c.width;
        desc.dwHeight = c.height;
        // Set in each case, but it means something only where DDSD_BACKBUFFERCOUNT is among the
        // flags.
        desc.dwBackBufferCount = 1;
        if (c.format != nullptr) desc.ddpfPixelFormat = *c.format;
        // A bogus non-null value, never dereferenced, shows that a failed creation itself writes
        // the null.
        DisplaySurface* s = reinterpret_cast<DisplaySurface*>(1);
        EXPECT_EQ(PlatformCreateSurface(device_, &desc, &s), c.result);
        EXPECT_EQ(s, nullptr);
    }
}

TEST_F(DisplaySurfaces, LockGivesPointerPitchAndIsExclusive) {
    DisplaySurface* s = MakeSurface(50, 20);
    SurfaceDesc whole{}, part{};
    ASSERT_EQ(PlatformLockSurface(s, nullptr, &whole, DDLOCK_WAIT), DD_OK);
    // Fifty pixels of four bytes each.
    EXPECT_GE(whole.lPitch, 200);
    EXPECT_TRUE(whole.dwFlags & DDSD_LPSURFACE);
    SurfaceDesc again{};
    // DDLOCK_WAIT does not wait for a lock that is already held, which on this same thread would
    // never end. A DC and a blit are refused for the same reason.
    EXPECT_EQ(PlatformLockSurface(s, nullptr, &again, DDLOCK_WAIT), DDERR_SURFACEBUSY);
    DeviceContext* dc = nullptr;
    EXPECT_EQ(PlatformGetSurfaceDC(s, &dc), DDERR_SURFACEBUSY);
    EXPECT_EQ(PlatformBltFast(s, 0, 0, s, nullptr, 0), DDERR_SURFACEBUSY);
    ASSERT_EQ(PlatformUnlockSurface(s), DD_OK);
    // Locks do not nest: one unlock ends the lock, and a second has nothing to release.
    EXPECT_EQ(PlatformUnlockSurface(s), DDERR_NOTLOCKED);

    const RECT r{7, 3, 20, 9};
    ASSERT_EQ(PlatformLockSurface(s, &r, &part, DDLOCK_READONLY), DD_OK);
    // Row 3, column 7 of the surface. Using the address from the first lock also requires that the
    // memory has not moved in between.
    EXPECT_EQ(static_cast<uint8_t*>(part.lpSurface),
              static_cast<uint8_t*>(whole.lpSurface) + 3 * whole.lPitch + 7 * 4);
    PlatformUnlockSurface(s);

    // In turn: left of the surface, one past its width of 50, one past its height of 20, empty,
    // and with its sides swapped. None is clipped into shape.
    const RECT bad[] = {{-1, 0, 5, 5}, {0, 0, 51, 5}, {0, 0, 5, 21}, {5, 5, 5, 9}, {9, 5, 4, 9}};
    for (const RECT& b : bad) {
        SurfaceDesc d{};
        EXPECT_EQ(PlatformLockSurface(s, &b, &d, 0), DDERR_INVALIDRECT)
            << b.left << "," << b.top << "," << b.right << "," << b.bottom;
    }
    // The exclusion works the other way as well: while a DC is out, the surface cannot be locked.
    ASSERT_EQ(PlatformGetSurfaceDC(s, &dc), DD_OK);
    SurfaceDesc d{};
    EXPECT_EQ(PlatformLockSurface(s, nullptr, &d, 0), DDERR_SURFACEBUSY);
    EXPECT_EQ(PlatformReleaseSurfaceDC(s, dc), DD_OK);
    PlatformReleaseSurface(s);
}

// Follows a z-buffer's references: the test's own is dropped after attaching, a lookup adds
// another, and detaching ends the attachment's.
TEST_F(DisplaySurfaces, ZBufferAttachesAndIsFoundWithAReference) {
    DisplaySurface* back = MakeSurface(32, 16, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    DisplaySurface* z = MakeSurface(32, 16, DDSCAPS_ZBUFFER);
    DisplaySurface* wrongSize = MakeSurface(16, 16, DDSCAPS_ZBUFFER);
    // A z-buffer must match its target's size, here 16 columns against 32. Attaching a surface to
    // itself, or the same one twice, is refused too.
    EXPECT_EQ(PlatformAddAttachedSurface(back, wrongSize), DDERR_INVALIDPARAMS);
    EXPECT_EQ(PlatformAddAttachedSurface(back, back), DDERR_INVALIDPARAMS);
    ASSERT_EQ(PlatformAddAttachedSurface(back, z), DD_OK);
    EXPECT_EQ(PlatformAddAttachedSurface(back, z), DDERR_INVALIDPARAMS);
    PlatformReleaseSurface(z);  // the attachment keeps it alive

    DisplaySurface* found = nullptr;
    // The surface found carries a new reference, which must be released below or it would outlive
    // the test.
    ASSERT_EQ(PlatformGetAttachedSurface(back, DDSCAPS_ZBUFFER, &found), DD_OK);
    EXPECT_EQ(found, z);
    EXPECT_EQ(PlatformBlt(found, nullptr, nullptr, nullptr, DDBLT_DEPTHFILL, 0xFFFF), DD_OK);
    // The last pixel of the 32 x 16 buffer shows that the fill reached its end.
    EXPECT_EQ(DisplayFixture::Get(found, 31, 15), 0xFFFFu);
    // A depth fill applies to z-buffers only, even if the target has one attached.
    EXPECT_EQ(PlatformBlt(back, nullptr, nullptr, nullptr, DDBLT_DEPTHFILL, 0xFFFF),
              DDERR_INVALIDPARAMS);
    PlatformReleaseSurface(found);
    EXPECT_EQ(PlatformGetAttachedSurface(back, DDSCAPS_BACKBUFFER, &found), DDERR_NOTFOUND);
    EXPECT_EQ(PlatformDeleteAttachedSurface(back, wrongSize), DDERR_NOTFOUND);
    // The attachment held the last reference, so z must not be used as a surface after this,
    // although found was the same pointer.
    EXPECT_EQ(PlatformDeleteAttachedSurface(back, z), DD_OK);
    EXPECT_EQ(PlatformGetAttachedSurface(back, DDSCAPS_ZBUFFER, &found), DDERR_NOTFOUND);
    PlatformReleaseSurface(wrongSize);
    PlatformReleaseSurface(back);
}

TEST_F(DisplaySurfaces, ColourKeysAreKeptAndReported) {
    DisplaySurface* s = MakeSurface(4, 4);
    DDCOLORKEY key{};
    // A new surface has no key, and that is an error rather than a key of zero.
    EXPECT_EQ(PlatformGetColorKey(s, DDCKEY_SRCBLT, &key), DDERR_NOTFOUND);
    // Low and high ends are equal, so the range holds a single colour.
    const DDCOLORKEY set{0x123456, 0x123456};
    ASSERT_EQ(PlatformSetColorKey(s, DDCKEY_SRCBLT, &set), DD_OK);
    ASSERT_EQ(PlatformGetColorKey(s, DDCKEY_SRCBLT, &key), DD_OK);
    EXPECT_EQ(key.dwColorSpaceLowValue, 0x123456u);
    SurfaceDesc d{};
    PlatformGetSurfaceDesc(s, &d);
    // The description must carry the key as well, with the flag that marks the field as valid.
    EXPECT_TRUE(d.dwFlags & DDSD_CKSRCBLT);
    EXPECT_EQ(d.ddckCKSrcBlt.dwColorSpaceHighValue, 0x123456u);
    EXPECT_EQ(PlatformSetColorKey(s, 0x2, &set), DDERR_UNSUPPORTED);  // destination keys
    // A null key removes the one that was set, after which the lookup fails as it did at first.
    ASSERT_EQ(PlatformSetColorKey(s, DDCKEY_SRCBLT, nullptr), DD_OK);
    EXPECT_EQ(PlatformGetColorKey(s, DDCKEY_SRCBLT, &key), DDERR_NOTFOUND);
    PlatformReleaseSurface(s);
}

// Surfaces and clippers may outlive their device. Calls on them must then fail with an error, and
// releasing them must still work.
TEST_F(DisplaySurfaces, ReleasedDeviceLeavesSurfacesLostAndUnusable) {
    DisplaySurface* s = MakeSurface(8, 8);
    DisplaySurface* t = MakeSurface(8, 8);
    DisplayClipper* clipper = nullptr;
    ASSERT_EQ(PlatformCreateClipper(device_, &clipper), DD_OK);
    ASSERT_EQ(PlatformSetSurfaceClipper(s, clipper), DD_OK);
    PlatformReleaseDisplayDevice(device_);
    device_ = nullptr;
    SurfaceDesc d{};
    EXPECT_EQ(PlatformIsSurfaceLost(s), DDERR_SURFACELOST);
    // After a mode change a restore brings a surface back; with the device gone it cannot, so the
    // loss is final.
    EXPECT_EQ(PlatformRestoreSurface(s), DDERR_SURFACELOST);
    EXPECT_EQ(PlatformLockSurface(s, nullptr, &d, 0), DDERR_SURFACELOST);
    EXPECT_EQ(PlatformBlt(s, nullptr, t, nullptr, 0, 0), DDERR_SURFACELOST);
    // The clipper was made from the device as well and accepts no window once that is released.
    EXPECT_EQ(PlatformSetClipperWindow(clipper, window_), DDERR_GENERIC);
    // Released while still set on s, which is released after it.
    PlatformReleaseClipper(clipper);
    PlatformReleaseSurface(s);
    PlatformReleaseSurface(t);
}

}  // namespace
