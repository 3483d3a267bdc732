// 2D surface records: creation rules and limits, shared storage, and writing pictures into a
// surface (clipping, the colour key, palette keys).
#include "graphics/surface_2d.h"

#include "graphics/graph_fixture.h"
#include "support/handle.h"

#include <vector>

namespace {

using Surface2DTest = GraphFixture;

// Creates surfaces in the 2D table, writes pictures into them and reads the stored pixels back. A
// surface gets its own storage when the share handle is -1; otherwise it becomes a window at an
// offset inside another surface's storage, and the two hold one reference count. Most tests build
// their attributes with Plain and check pixels through MemImgPixel or the record behind
// GetSurface2D. The screen state, transparent colour and load settings are global, so a test sets
// the ones it depends on before the call that reads them.
GraphAttributes Plain(int32_t depth, int32_t alpha = 0) {
    GraphAttributes a{};
    a.ColorBitDepth = static_cast<uint8_t>(depth);
    a.AlphaChFlag = static_cast<uint8_t>(alpha);
    return a;
}

// Takes coordinates relative to the surface and adds its offset in the storage: pixel (0, 0) of a
// window placed at (2, 2) reads storage pixel (2, 2). Nothing is range checked, so the caller must
// stay inside the surface.
uint32_t MemImgPixel(const Surface2D* s, int32_t x, int32_t y) {
    const MEMIMG& img = GetSurfaceData(s->surfaceData)->memImg;
    const int32_t bytes = MemImgPixelBytes(&img);
    uint32_t v = 0;
    // Copies just the bytes of one pixel, so a 16-bit pixel leaves the upper half of v zero.
    std::memcpy(&v,
                img.pixels + static_cast<ptrdiff_t>(s->storageY + y) * img.pitch +
                    static_cast<ptrdiff_t>(s->storageX + x) * bytes,
                static_cast<size_t>(bytes));
    return v;
}

TEST_F(Surface2DTest, NeedsADisplayDeviceUnlessHardwareIsDisabled) {
    // With hardware allowed and no DirectDraw object, creation must fail and log the reason; the
    // same call succeeds once hardware is disabled.
    ScreenState().hardwareDisabled = 0;
    ASSERT_EQ(DirectDraw().directDraw, nullptr);
    EXPECT_EQ(AddSurface2D(4, 4, 0, 0, 0, -1, 0, 0, Plain(32)), -1);
    EXPECT_NE(Log().find("Vaskelが初期化されていません"), std::string::npos);
    ScreenState().hardwareDisabled = 1;
    const Handle h = AddSurface2D(4, 4, 0, 0, 0, -1, 0, 0, Plain(32));
    ASSERT_GE(h, 0);
    // The bits from 27 up hold the handle's kind.
    EXPECT_EQ(h >> 27, HANDLE_KIND_SURFACE_2D);
    EXPECT_EQ(DeleteSurface2D(h), 0);
}

TEST_F(Surface2DTest, TableLimitAndSlotReuse) {
    const Handle first = AddSurface2D(2, 2, 0, 0, 0, -1, 0, 0, Plain(16));
    ASSERT_GE(first, 0);
    std::vector<Handle> shares;
    // Starts at 1 because first already holds a slot: 1 + 32767 shares fill the table of 32768.
    for (int32_t i = 1; i < 32768; ++i) {
        // Sharing one 2x2 storage avoids making thousands of them; (1, 1) is its last pixel, the
        // furthest a 1x1 window can go.
        shares.push_back(AddSurface2D(1, 1, 0, 0, 0, first, 1, 1, Plain(16)));
        ASSERT_GE(shares.back(), 0) << i;
    }
    EXPECT_EQ(GetSurfaceData(GetSurface2D(first)->surfaceData)->refCount, 32768);
    EXPECT_EQ(AddSurface2D(1, 1, 0, 0, 0, first, 0, 0, Plain(16)), -1);
    EXPECT_NE(Log().find("２Ｄグラフィックの量が許容量を越えました"), std::string::npos);
    ASSERT_EQ(DeleteSurface2D(shares[99]), 0);
    const Handle again = AddSurface2D(1, 1, 0, 0, 0, first, 0, 0, Plain(16));
    // The deleted surface's slot is the single free one, so the new surface must land there.
    EXPECT_EQ(HandleSlot(again), HandleSlot(shares[99]));
}

TEST_F(Surface2DTest, SharedStorageLivesUntilItsLastSurface) {
    const Handle parent = AddSurface2D(8, 6, 0, 0, 0, -1, 0, 0, Plain(32));
    const Handle a = AddSurface2D(4, 4, 0, 0, 0, parent, 4, 2, Plain(32));
    const Handle b = AddSurface2D(2, 2, 0, 0, 0, parent, 0, 0, Plain(32));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const Handle data = GetSurface2D(parent)->surfaceData;
    EXPECT_EQ(GetSurface2D(a)->surfaceData, data);
    EXPECT_EQ(GetSurfaceData(data)->refCount, 3);
    // A shared rectangle must lie inside the storage.
    EXPECT_EQ(AddSurface2D(5, 1, 0, 0, 0, parent, 4, 0, Plain(32)), -1);
    // Seven rows do not fit the storage's height of 6, just as columns 4 to 8 above do not fit its
    // width of 8.
    EXPECT_EQ(AddSurface2D(1, 7, 0, 0, 0, parent, 0, 0, Plain(32)), -1);
    EXPECT_EQ(AddSurface2D(1, 1, 0, 0, 0, parent + 1, 0, 0, Plain(32)), -1);
    // Refused creations must not keep a reference, or the storage would outlive its last surface.
    EXPECT_EQ(GetSurfaceData(data)->refCount, 3);

    // Starts at a value that is neither 0 nor 1, so both later checks prove that the flag was
    // written.
    int32_t lost = 3;
    ASSERT_EQ(SetSurface2DLostFlag(parent, &lost), 0);
    EXPECT_EQ(lost, 0);
    ASSERT_EQ(DeleteSurface2D(parent), 0);
    // The flag follows the surface, not the storage: it is raised here while a and b still keep
    // the storage alive.
    EXPECT_EQ(lost, 1);
    ASSERT_EQ(DeleteSurface2D(a), 0);
    EXPECT_EQ(GetSurfaceData(data)->refCount, 1);
    ASSERT_EQ(DeleteSurface2D(b), 0);
    EXPECT_EQ(GetSurfaceData(data), nullptr);
}

TEST_F(Surface2DTest, WritesAreCutToThePictureAndTheSurface) {
    const Handle parent = AddSurface2D(8, 8, 0, 0, 0, -1, 0, 0, Plain(32));
    const Handle window = AddSurface2D(3, 3, 0, 0, 0, parent, 2, 2, Plain(32));
    DecodedImage image = MakeRgbImage(4, 4, [](int32_t x, int32_t y) {
        // Column goes into the red byte and row into the blue byte, so the 16 pixels all differ
        // and none equals the black background.
        return static_cast<uint32_t>(0x100000 * (x + 1) + 0x10 * (y + 1));
    });
    // rect picks the part of the picture and (x, y) is where its top-left corner goes in the
    // window. For {1, 1, 3, 3} at (-1, 0), picture column 1 falls on window column -1 and is cut,
    // so window pixel (0, 0) gets picture pixel (2, 1). A rect that starts at -2 keeps its
    // position: picture column 0 lands on window column 2.
    struct Case {
        RECT rect;
        int32_t x, y;
        // Surface pixel (px, py) expected to hold picture pixel (ix, iy); -1: untouched.
        int32_t px, py, ix, iy;
    };
    const Case cases[] = {
        {{0, 0, 4, 4}, 0, 0, 2, 2, 2, 2},  {{0, 0, 4, 4}, 1, 1, 0, 0, -1, -1},
        {{0, 0, 4, 4}, 1, 1, 2, 2, 1, 1},  {{-2, 0, 4, 4}, 0, 0, 0, 0, -1, -1},
        {{-2, 0, 4, 4}, 0, 0, 2, 0, 0, 0}, {{1, 1, 3, 3}, -1, 0, 0, 0, 2, 1},
        {{3, 3, 9, 9}, 2, 2, 2, 2, 3, 3},  {{0, 0, 4, 4}, 5, 0, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        const int32_t row = static_cast<int32_t>(&c - cases);
        // Back to opaque black for each row, so pixels from the previous row cannot satisfy this
        // one.
        ASSERT_EQ(FillSurfaceData(GetSurface2D(parent)->surfaceData, 0, 0, 0, 255, nullptr), 0);
        ASSERT_EQ(WriteImageToSurface2D(&image, nullptr, &c.rect, c.x, c.y, window), 0) << row;
        const uint32_t want =
            c.ix < 0
                ? 0xFF000000u
                : 0xFF000000u | static_cast<uint32_t>(0x100000 * (c.ix + 1) + 0x10 * (c.iy + 1));
        EXPECT_EQ(MemImgPixel(GetSurface2D(window), c.px, c.py), want) << row;
        // Nothing outside the window changes.
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                // Skips the window itself, 3x3 from (2, 2), which covers columns and rows 2 to 4.
                if (x >= 2 && x < 5 && y >= 2 && y < 5) continue;
                ASSERT_EQ(MemImgPixel(GetSurface2D(parent), x, y), 0xFF000000u)
                    << row << " at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(WriteImageToSurface2D(nullptr, nullptr, nullptr, 0, 0, window), -1);
    EXPECT_EQ(WriteImageToSurface2D(&image, nullptr, nullptr, 0, 0, window + 1), -1);
    ReleaseImage(&image);
}

TEST_F(Surface2DTest, LoadedPicturesKeyTheTransparentColourUnlessSwitchedOff) {
    SetTransparentColourInternal(0x00FF00);
    const Handle s = AddSurface2D(2, 1, 0, 0, 0, -1, 0, 0, Plain(32, 1));
    DecodedImage image =
        MakeRgbImage(2, 1, [](int32_t x, int32_t) { return x == 0 ? 0x00FF00u : 0x123456u; });
    // The order matters: the second pass writes over the pixel keyed by the first, so its alpha
    // must go from 0 back to 255.
    for (int32_t key : {1, 0}) {
        GraphSettings().keyLoadedImages = key;
        ASSERT_EQ(WriteImageToSurface2D(&image, nullptr, nullptr, 0, 0, s), 0);
        // Compares alpha alone; the colour bits of a keyed pixel are left open.
        EXPECT_EQ(MemImgPixel(GetSurface2D(s), 0, 0) >> 24, key != 0 ? 0u : 255u) << key;
        EXPECT_EQ(MemImgPixel(GetSurface2D(s), 1, 0), 0xFF123456u) << key;
    }
    ReleaseImage(&image);
}

TEST_F(Surface2DTest, PaletteImagesKeyTheFirstEntryOfTheTransparentColour) {
    DecodedImage image{};
    SetFormatPalette8(&image.format);
    // Green stands at both 2 and 3, so a search that returned the last match would give 3 instead
    // of the wanted 2.
    const uint32_t entries[] = {0xFF0000, 0x000000, 0x00FF00, 0x00FF00, 0x0000FF};
    for (int32_t i = 0; i < 5; ++i) {
        // Palette bytes run blue, green, red: the low byte of 0xRRGGBB goes first.
        image.format.palette[i][0] = static_cast<uint8_t>(entries[i]);
        image.format.palette[i][1] = static_cast<uint8_t>(entries[i] >> 8);
        image.format.palette[i][2] = static_cast<uint8_t>(entries[i] >> 16);
    }
    // Unused entries are not black, so a missing colour finds no entry.
    for (int32_t i = 5; i < 256; ++i) image.format.palette[i][0] = 0x55;
    image.width = 5;
    image.height = 1;
    // Five one-byte pixels, with the row rounded up to a multiple of four bytes.
    image.pitch = 8;
    image.pixels = TrackedAllocZero(8, "palette picture", __LINE__);
    for (int32_t i = 0; i < 5; ++i)
        static_cast<uint8_t*>(image.pixels)[i] = static_cast<uint8_t>(i);

    struct Case {
        int32_t depth;
        uint32_t transparent;
        uint32_t wantKey;
    };
    // The wanted key is a palette index, not a colour. At 16 bits the match is made after
    // reduction to 5-6-5: 0xF8 and 0xFF both become 31 in blue, so 0x0000F8 finds entry 4.
    // 0x123456 matches no entry and gives 0.
    const Case cases[] = {
        {16, 0x00FF00, 2}, {32, 0x00FF00, 2}, {32, 0x000000, 1},
        {32, 0x0000FF, 4}, {16, 0x123456, 0}, {16, 0x0000F8, 4},  // 5-6-5: 0xF8 is full blue
    };
    for (const Case& c : cases) {
        SetTransparentColourInternal(c.transparent);
        GraphAttributes a = Plain(c.depth);
        a.paletteFlag = 1;
        const Handle s = AddSurface2D(5, 1, 0, 0, 0, -1, 0, 0, a);
        ASSERT_EQ(WriteImageToSurface2D(&image, nullptr, nullptr, 0, 0, s), 0);
        const MEMIMG& img = GetSurfaceData(GetSurface2D(s)->surfaceData)->memImg;
        EXPECT_EQ(img.hasPalette, 1);
        EXPECT_EQ(img.colourKey, c.wantKey) << c.depth << " " << std::hex << c.transparent;
        // Indices are stored as they are: pixel 3 keeps 3 although entry 2 has the same colour.
        EXPECT_EQ(img.pixels[3], 3);
        DeleteSurface2D(s);
    }
    ReleaseImage(&image);
}

}  // namespace
