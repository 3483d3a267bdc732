// MEMIMG records: layout, formats, set-up and release over own or borrowed pixels, views,
// fills, and copies into and out of decoded images.
#include "software/memimg.h"

#include "graphics/screen.h"
#include "image/decoded_image.h"
#include "support/tracked_memory.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

// A cleared record that releases itself.
struct Img {
    // The constructor zeroes this so that marker is 0 and pixels is null, which is the state
    // InitMemImg needs to accept the record and allocate its own pixels. A test that wants
    // borrowed pixels sets m.pixels between construction and InitMemImg.
    MEMIMG m;
    Img() { std::memset(&m, 0, sizeof(m)); }
    // Runs even when a test ends early on a failed ASSERT, so tracked blocks do not leak into the
    // counts of later tests. Releasing an already released or never initialised record does
    // nothing, which lets tests call ReleaseMemImg themselves as well.
    ~Img() { ReleaseMemImg(&m); }
    MEMIMG* operator->() { return &m; }
    MEMIMG* get() { return &m; }
};

// Puts the value together lowest byte first, so alignment and host byte order do not matter: bytes
// 34 12 give 0x1234. The shift limits bytes to 1..4; a pixel shorter than 4 bytes leaves the upper
// bits zero.
uint32_t Load(const uint8_t* p, int32_t bytes) {
    uint32_t v = 0;
    for (int32_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}
// The reverse of Load. Bits that do not fit are dropped: storing 0x123456 in two bytes writes 56
// 34.
void Store(uint8_t* p, int32_t bytes, uint32_t v) {
    for (int32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Steps by pitch and by the record's own pixel size, so the same helper serves every kind as well
// as palette images, where it returns the index and not the colour. Coordinates are not checked
// against the image.
uint32_t PixelAt(const MEMIMG* img, int32_t x, int32_t y) {
    const int32_t bytes = MemImgPixelBytes(img);
    return Load(img->pixels + y * img->pitch + x * bytes, bytes);
}
void SetPixel(MEMIMG* img, int32_t x, int32_t y, uint32_t v) {
    const int32_t bytes = MemImgPixelBytes(img);
    Store(img->pixels + y * img->pitch + x * bytes, bytes, v);
}

// A decoded picture over a vector of its own.
struct Picture {
    // image.pixels points into bytes. Moving a Picture keeps that pointer good because the vector
    // hands over its buffer, but a copy's image would still point at the buffer of the original.
    // Resizing bytes would break the link too.
    DecodedImage image{};
    std::vector<uint8_t> bytes;
    Picture(const PixelFormatInfo& format, int32_t width, int32_t height, uint8_t fill = 0) {
        image.format = format;
        image.width = width;
        image.height = height;
        // The 3 extra bytes make the pitch differ from the row length, so code that steps by width
        // x pixelBytes reads the wrong pixels from row 1 on. A 3-pixel RGB24 row has 9 bytes and a
        // pitch of 12.
        image.pitch = width * format.pixelBytes + 3;  // padded rows, as bitmaps have
        bytes.assign(static_cast<size_t>(image.pitch) * height, fill);
        image.pixels = bytes.data();
    }
    uint8_t* At(int32_t x, int32_t y) {
        return bytes.data() + y * image.pitch + x * image.format.pixelBytes;
    }
    // The value goes in low byte first, so for Rgb24 pictures it reads as 0xRRGGBB, with blue at
    // the lowest address.
    void Set(int32_t x, int32_t y, uint32_t v) { Store(At(x, y), image.format.pixelBytes, v); }
    uint32_t Get(int32_t x, int32_t y) { return Load(At(x, y), image.format.pixelBytes); }
};

PixelFormatInfo Rgb24() {
    PixelFormatInfo f;
    SetFormatRGB24(&f);
    return f;
}
PixelFormatInfo Grey8() {
    PixelFormatInfo f;
    SetFormatGrey8(&f);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Layout

struct LayoutCase {
    // What goes into InitMemImg. A pitchArg of -1 asks for the default pitch; other values are
    // taken as the pitch in bytes.
    int32_t kind, hasPalette, hasAlpha, width, pitchArg;
    // What must come out. In these cases pitchShift is the log2 of the pitch only when the pitch
    // is the smallest power of two that holds the row, and -1 otherwise: a 20-byte row in 32 bytes
    // gives 5, while a 1-byte row in 16 bytes gives -1 although 16 is itself a power of two.
    int32_t pitch, pitchShift, pixelBytes;
};

class MemImgLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MemImgLayout, PitchAndPitchShift) {
    const LayoutCase& c = GetParam();
    // Counted before the record exists, so the comparison after the inner block shows that the
    // destructor gave back exactly what InitMemImg took.
    const int32_t blocks = GetTrackedBlockCount();
    {
        Img img;
        ASSERT_EQ(
            InitMemImg(img.get(), c.width, 3, c.pitchArg, 0, c.kind, c.hasPalette, c.hasAlpha), 0);
        EXPECT_EQ(img->marker, MEMIMG_MARKER);
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->height, 3);
        EXPECT_EQ(img->pitch, c.pitch);
        EXPECT_EQ(img->pitchShift, c.pitchShift);
        EXPECT_EQ(MemImgPixelBytes(img.get()), c.pixelBytes);
        // Formats are compared by address. That works because GetMemImgFormat hands out the same
        // record for the same arguments, which the format table test checks.
        EXPECT_EQ(img->format, GetMemImgFormat(c.kind, img->hasAlpha, img->hasPalette));
        EXPECT_EQ(img->pixelsExternal, 0);
        ASSERT_NE(img->pixels, nullptr);
        // Both palette pointers lead to arrays inside the record itself, even for images without a
        // palette. This is also why a single tracked block, the pixels, is expected below.
        EXPECT_EQ(img->palette, img->paletteStore);
        EXPECT_EQ(img->basePalette, img->basePaletteStore);
        EXPECT_EQ(GetTrackedBlockCount(), blocks + 1);
        TrackedBlockInfo info{};
        ASSERT_EQ(GetTrackedBlockInfo(img->pixels, &info), 0);
        // The block holds pitch x height bytes and nothing more, so the padding after the last row
        // belongs to it too.
        EXPECT_EQ(info.size, c.pitch * 3);
        EXPECT_STREQ(info.name, "");
        std::memset(img->pixels, 0xAB, static_cast<size_t>(c.pitch) * 3);  // all of it is ours
    }
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

// With -1 the row is rounded up to a multiple of 16 bytes: 10 pixels of 4 bytes are 40, which
// becomes 48, and 16 pixels of 2 bytes are 32 and stay 32. A given pitch is kept as it is, even
// 40, which is no multiple of 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemImgLayout,
    ::testing::Values(LayoutCase{0, 0, 0, 10, -1, 32, 5, 2},     // 20-byte row
                      LayoutCase{0, 0, 0, 16, -1, 32, 5, 2},     // exactly 32
                      LayoutCase{1, 0, 0, 7, -1, 32, 5, 4},      // 28-byte row
                      LayoutCase{2, 0, 0, 1, -1, 16, -1, 1},     // short row: 16 is not 1
                      LayoutCase{0, 0, 1, 10, -1, 48, -1, 4},    // kind 0 with alpha: 4 bytes
                      LayoutCase{1, 0, 0, 12, -1, 48, -1, 4},    // padded, no power of two
                      LayoutCase{1, 1, 0, 10, -1, 16, 4, 1},     // palette: one byte
                      LayoutCase{3, 0, 0, 8, -1, 16, 4, 2},      // depth
                      LayoutCase{1, 0, 0, 10, 64, 64, 6, 4},     // given power of two
                      LayoutCase{1, 0, 0, 10, 40, 40, -1, 4},    // given, exactly the row
                      LayoutCase{0, 0, 0, 10, 48, 48, -1, 2}));  // given, no power of two

TEST(MemImg, PaletteWinsOverAlphaAndMaskAndDepthKindsTakeNeither) {
    struct Case {
        int32_t kind, hasPalette, hasAlpha;
        // The flags as the record must hold them after InitMemImg, which may differ from the ones
        // passed in.
        int32_t wantPalette, wantAlpha;
    };
    for (const Case& c : {Case{0, 1, 1, 1, 0}, Case{1, 1, 1, 1, 0}, Case{1, 0, 1, 0, 1},
                          Case{2, 1, 1, 0, 0}, Case{3, 1, 0, 0, 0}, Case{3, 0, 1, 0, 0}}) {
        Img img;
        ASSERT_EQ(InitMemImg(img.get(), 4, 4, -1, 0, c.kind, c.hasPalette, c.hasAlpha), 0);
        EXPECT_EQ(img->hasPalette, c.wantPalette) << c.kind;
        EXPECT_EQ(img->hasAlpha, c.wantAlpha) << c.kind;
        // The format has to follow the corrected flags. For kind 1 with both flags set, the raw
        // flags would select the table row with an alpha mask, a different record from the palette
        // row without one.
        EXPECT_EQ(img->format, GetMemImgFormat(c.kind, c.wantAlpha, c.wantPalette));
    }
}

TEST(MemImg, RefusesBadSizesWithoutAllocatingOrChangingTheRecord) {
    struct Case {
        int32_t width, height, pitch, kind;
    };
    // The two overflow rows are chosen to wrap in 32 bits: 67108863 x 64 is 4294967232, which
    // would become -64, and 1073741823 x 4 would become -4. The sizes therefore have to be checked
    // in wider arithmetic or before multiplying.
    const Case cases[] = {
        {0, 4, -1, 1},                // no width
        {4, -1, -1, 1},               // negative height
        {10, 4, 39, 1},               // pitch one byte short of the row
        {10, 4, -2, 1},               // negative pitch other than "default"
        {16, INT32_MAX / 32, 64, 1},  // pitch x height beyond int32
        {INT32_MAX / 2, 1, -1, 1},    // row bytes beyond int32
        {4, 4, -1, 4},                // unknown kind
        {4, 4, -1, -1},               // -1 is only CreateMemImg's "screen kind"
    };
    const int32_t blocks = GetTrackedBlockCount();
    for (const Case& c : cases) {
        Img img;
        EXPECT_EQ(InitMemImg(img.get(), c.width, c.height, c.pitch, 7, c.kind, 0, 0), -1)
            << c.width << " x " << c.height << " pitch " << c.pitch;
        // A refused record must still count as unset. A marker without pixels behind it would make
        // later calls treat the record as a usable image.
        EXPECT_EQ(img->marker, 0u);
        EXPECT_EQ(img->pixels, nullptr);
        EXPECT_EQ(img->width, 0);
        EXPECT_EQ(GetTrackedBlockCount(), blocks);
    }
}

TEST(MemImg, AnInitialisedRecordIsRefusedUntilReleased) {
    Img img;
    ASSERT_EQ(InitMemImg(img.get(), 8, 8, -1, 5, 1, 0, 0), 0);
    uint8_t* pixels = img->pixels;
    // Taken after the first InitMemImg, so this count includes the image's own block. That is why
    // the release further down is expected to bring it to blocks - 1.
    const int32_t blocks = GetTrackedBlockCount();
    // Size, key and kind all differ from the first call, so a refusal that came after some fields
    // had been written would show in the checks that follow.
    EXPECT_EQ(InitMemImg(img.get(), 4, 4, -1, 9, 0, 0, 0), -1);
    EXPECT_EQ(img->pixels, pixels);
    EXPECT_EQ(img->width, 8);
    EXPECT_EQ(img->kind, 1);
    EXPECT_EQ(img->colourKey, 5u);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);

    ReleaseMemImg(img.get());
    EXPECT_EQ(img->marker, 0u);
    EXPECT_EQ(img->pixels, nullptr);
    EXPECT_EQ(GetTrackedBlockCount(), blocks - 1);
    ReleaseMemImg(img.get());  // harmless a second time
    EXPECT_EQ(GetTrackedBlockCount(), blocks - 1);
    // Release leaves marker 0 and pixels null, the same state as a new record, so this call is
    // accepted and allocates again instead of borrowing the old address.
    EXPECT_EQ(InitMemImg(img.get(), 4, 4, -1, 9, 0, 0, 0), 0);
    EXPECT_EQ(img->kind, 0);
}

TEST(MemImg, BorrowedPixelsAreNeverFreedNorTouched) {
    const int32_t blocks = GetTrackedBlockCount();
    std::vector<uint8_t> surface(100 * 6, 0x5A);
    {
        Img img;
        // Setting pixels before InitMemImg is what selects borrowing. Offset 108 is row 1, byte 8;
        // each row uses 80 of the 100 bytes, and the last of the four ends at byte 488 of 600,
        // inside the surface.
        img->pixels = surface.data() + 100 + 8;  // a sub-rectangle of the surface
        ASSERT_EQ(InitMemImg(img.get(), 20, 4, 100, 0, 1, 0, 0), 0);
        EXPECT_EQ(img->pixelsExternal, 1);
        EXPECT_EQ(img->pitch, 100);
        EXPECT_EQ(img->pitchShift, -1);
        EXPECT_EQ(img->pixels, surface.data() + 108);
        EXPECT_EQ(GetTrackedBlockCount(), blocks);
        // Released by hand so that the cleared fields can be looked at; the destructor then
        // releases the same record again.
        ReleaseMemImg(img.get());
        EXPECT_EQ(img->marker, 0u);
        EXPECT_EQ(img->pixels, nullptr);
    }
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
    // Compares the whole surface, which proves that neither InitMemImg nor ReleaseMemImg clears
    // borrowed memory.
    EXPECT_EQ(surface, std::vector<uint8_t>(100 * 6, 0x5A));
}

TEST(MemImg, CreateMemImgClearsAndFollowsTheScreenDepthForKindMinusOne) {
    Img img;
    // This leaves a junk non-null pixels pointer. If CreateMemImg did not clear the record first,
    // InitMemImg's borrowing rule would adopt that pointer, which the pixelsExternal check below
    // would catch.
    std::memset(img.get(), 0xEE, sizeof(MEMIMG));  // whatever was there is cleared
    img->marker = 0;
    ASSERT_EQ(CreateMemImg(img.get(), 10, 2, 1), 0);
    EXPECT_EQ(img->kind, 1);
    EXPECT_EQ(img->colourKey, 0u);
    EXPECT_EQ(img->hasPalette, 0);
    EXPECT_EQ(img->hasAlpha, 0);
    EXPECT_EQ(img->paletteUsed, 0);
    EXPECT_EQ(img->pixelsExternal, 0);
    EXPECT_EQ(img->pitch, 48);

    // The screen mode has to be set before each image is created, since kind -1 is resolved at
    // that moment: 32 bits gives the 4-byte kind and 16 bits the 2-byte one.
    ASSERT_EQ(SetScreenModeInternal(640, 480, 32, 60), 0);
    Img wide;
    ASSERT_EQ(CreateMemImg(wide.get(), 4, 4, -1), 0);
    EXPECT_EQ(wide->kind, MEMIMG_KIND_XRGB8888);
    ASSERT_EQ(SetScreenModeInternal(640, 480, 16, 60), 0);
    Img narrow;
    ASSERT_EQ(CreateMemImg(narrow.get(), 4, 4, -1), 0);
    EXPECT_EQ(narrow->kind, MEMIMG_KIND_RGB565);
}

TEST(MemImg, DepthImageIsKindThreeWithRowsOfSixteenBytes) {
    Img img;
    ASSERT_EQ(CreateDepthMemImg(img.get(), 9, 5), 0);
    EXPECT_EQ(img->kind, MEMIMG_KIND_DEPTH16);
    // Nine 2-byte pixels are 18 bytes, rounded up to the next multiple of 16.
    EXPECT_EQ(img->pitch, 32);
    EXPECT_EQ(img->pitchShift, 5);
    EXPECT_EQ(img->colourKey, 0u);
    EXPECT_EQ(img->format, GetMemImgFormat(3, 0, 0));
    EXPECT_EQ(CreateDepthMemImg(img.get(), 0, 5), -1);
}

// ---------------------------------------------------------------------------------------------
// Formats

struct FormatCase {
    int32_t kind, hasAlpha, hasPalette;
    // These describe a stored pixel. The masks, widths and positions below describe a colour, so a
    // palette row has 8 and 1 here but the masks of its palette entries.
    int32_t depth, bytes;
    // Filler is the part of a direct pixel that no channel covers. Kind 0 with alpha uses 16
    // colour bits and 8 alpha bits, which leaves 0xFF000000. The palette rows have none.
    uint32_t red, green, blue, alpha, filler;
    int32_t redWidth, greenWidth, blueWidth, alphaWidth;
    int32_t redLoc, greenLoc, blueLoc, alphaLoc;
};

// In each row a mask is its width in one-bits moved up by its position: green of kind 0 is 6 bits
// at 5, so 63 << 5 = 0x07E0. Anyone changing a mask has to change the matching width and position
// too.
TEST(MemImgFormat, EveryRowOfTheTable) {
    const FormatCase cases[] = {
        {0, 0, 0, 16, 2, 0xF800, 0x07E0, 0x001F, 0, 0, 5, 6, 5, 0, 11, 5, 0, 0},
        {0, 0, 1, 8, 1, 0xF800, 0x07E0, 0x001F, 0, 0, 5, 6, 5, 0, 11, 5, 0, 0},
        {0, 1, 0, 32, 4, 0xF800, 0x07E0, 0x001F, 0xFF0000, 0xFF000000, 5, 6, 5, 8, 11, 5, 0, 16},
        {0, 1, 1, 8, 1, 0xF800, 0x07E0, 0x001F, 0xFF0000, 0, 5, 6, 5, 8, 11, 5, 0, 16},
        {1, 0, 0, 32, 4, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000, 8, 8, 8, 0, 16, 8, 0, 0},
        {1, 0, 1, 8, 1, 0xFF0000, 0xFF00, 0xFF, 0, 0, 8, 8, 8, 0, 16, 8, 0, 0},
        {1, 1, 0, 32, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 8, 8, 8, 8, 16, 8, 0, 24},
        {1, 1, 1, 8, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 8, 8, 8, 8, 16, 8, 0, 24},
        {2, 0, 0, 8, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 8, 8, 8, 8, 0, 0, 0, 0},
        {3, 0, 0, 16, 2, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 16, 16, 16, 16, 0, 0, 0, 0},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " alpha " << c.hasAlpha
                                        << " palette " << c.hasPalette);
        const PixelFormatInfo* f = GetMemImgFormat(c.kind, c.hasAlpha, c.hasPalette);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f, GetMemImgFormat(c.kind, c.hasAlpha, c.hasPalette));  // shared record
        EXPECT_EQ(f->ColorBitDepth, c.depth);
        EXPECT_EQ(f->pixelBytes, c.bytes);
        EXPECT_EQ(f->redMask, c.red);
        EXPECT_EQ(f->greenMask, c.green);
        EXPECT_EQ(f->blueMask, c.blue);
        EXPECT_EQ(f->alphaMask, c.alpha);
        EXPECT_EQ(f->fillerMask, c.filler);
        EXPECT_EQ(f->redWidth, c.redWidth);
        EXPECT_EQ(f->greenWidth, c.greenWidth);
        EXPECT_EQ(f->blueWidth, c.blueWidth);
        EXPECT_EQ(f->alphaWidth, c.alphaWidth);
        EXPECT_EQ(f->redLoc, c.redLoc);
        EXPECT_EQ(f->greenLoc, c.greenLoc);
        EXPECT_EQ(f->blueLoc, c.blueLoc);
        EXPECT_EQ(f->alphaLoc, c.alphaLoc);
    }
    // Mask and depth formats ignore the flags; other kinds have none.
    EXPECT_EQ(GetMemImgFormat(2, 1, 1), GetMemImgFormat(2, 0, 0));
    EXPECT_EQ(GetMemImgFormat(3, 1, 0), GetMemImgFormat(3, 0, 0));
    EXPECT_EQ(GetMemImgFormat(4, 0, 0), nullptr);
    EXPECT_EQ(GetMemImgFormat(-1, 0, 0), nullptr);
}

TEST(MemImgFormat, PixelValuesCarryTheFillerBits) {
    // Without an alpha channel the alpha argument must have no effect, hence three values with one
    // expected result. Kind 1 then gets its filler bits set, and kind 0 has no spare bits in its
    // two bytes.
    for (int32_t a : {0, 128, 255}) {
        EXPECT_EQ(PixelFromRgba(GetMemImgFormat(1, 0, 0), 255, 0, 0, a), 0xFFFF0000u) << a;
        EXPECT_EQ(PixelFromRgba(GetMemImgFormat(0, 0, 0), 255, 255, 255, a), 0xFFFFu) << a;
    }
    // With alpha, 0x40 lands in the channel's own place: bits 24-31 for kind 1 and bits 16-23 for
    // kind 0, where the filler byte above it still reads 0xFF.
    EXPECT_EQ(PixelFromRgba(GetMemImgFormat(1, 1, 0), 255, 0, 0, 0x40), 0x40FF0000u);
    EXPECT_EQ(PixelFromRgba(GetMemImgFormat(0, 1, 0), 255, 0, 0, 0x40), 0xFF40F800u);
}

// ---------------------------------------------------------------------------------------------
// Views

TEST(MemImgView, DescribesTheRectangleOverTheParentsMemoryAndPalettes) {
    Img parent;
    ASSERT_EQ(InitMemImg(parent.get(), 64, 32, -1, 0x1234, 0, 1, 0), 0);  // kind-0 palette
    parent->paletteUsed = 17;
    MEMIMG view;
    // A view may be made over uninitialised memory, unlike InitMemImg, which needs a cleared
    // record. The 0xCC pattern makes a field that MakeMemImgView forgot to set stand out.
    std::memset(&view, 0xCC, sizeof(view));
    ASSERT_EQ(MakeMemImgView(&view, parent.get(), 5, 3, 10, 4), &view);
    EXPECT_EQ(view.marker, MEMIMG_MARKER);
    EXPECT_EQ(view.pixels, parent->pixels + 5 * 1 + 3 * parent->pitch);
    EXPECT_EQ(view.width, 10);
    EXPECT_EQ(view.height, 4);
    EXPECT_EQ(view.pitch, parent->pitch);
    EXPECT_EQ(view.pitchShift, parent->pitchShift);
    EXPECT_EQ(view.format, parent->format);
    EXPECT_EQ(view.colourKey, 0x1234u);
    EXPECT_EQ(view.kind, 0);
    EXPECT_EQ(view.hasPalette, 1);
    EXPECT_EQ(view.paletteUsed, 17);
    EXPECT_EQ(view.hasAlpha, 0);
    // The view points at the parent's stores and has no palette copy of its own in use, so it
    // depends on the parent staying alive. paletteUsed, by contrast, is copied as a number.
    EXPECT_EQ(view.palette, parent->paletteStore);
    EXPECT_EQ(view.basePalette, parent->basePaletteStore);

    Img direct;
    ASSERT_EQ(InitMemImg(direct.get(), 64, 32, -1, 0, 1, 0, 0), 0);
    ASSERT_EQ(MakeMemImgView(&view, direct.get(), 7, 2, 3, 3), &view);
    EXPECT_EQ(view.pixels, direct->pixels + 7 * 4 + 2 * direct->pitch);

    // A view of a view still addresses and borrows from the first parent.
    MEMIMG inner;
    // Offsets add up: the outer view starts at (7, 2), so (1, 1) inside it is (8, 3) in the
    // parent. The palette must come from the view's pointer, not from the view's own store, which
    // was never filled.
    ASSERT_EQ(MakeMemImgView(&inner, &view, 1, 1, 2, 2), &inner);
    EXPECT_EQ(inner.pixels, direct->pixels + 8 * 4 + 3 * direct->pitch);
    EXPECT_EQ(inner.palette, direct->paletteStore);
}

TEST(MemImgView, StaysInsideTheParentAndIsHarmlessToRelease) {
    Img parent;
    ASSERT_EQ(InitMemImg(parent.get(), 64, 32, -1, 0, 1, 0, 0), 0);
    MEMIMG view;
    // Only 4 columns and 2 rows remain from (60, 30) in a 64 x 32 parent.
    ASSERT_EQ(MakeMemImgView(&view, parent.get(), 60, 30, 10, 10), &view);
    EXPECT_EQ(view.width, 4);
    EXPECT_EQ(view.height, 2);
    // Cutting at the left and top shrinks the size as well as moving the start: 10 - 3 = 7 columns
    // and 10 - 2 = 8 rows, beginning at the parent's first pixel.
    ASSERT_EQ(MakeMemImgView(&view, parent.get(), -3, -2, 10, 10), &view);
    EXPECT_EQ(view.pixels, parent->pixels);
    EXPECT_EQ(view.width, 7);
    EXPECT_EQ(view.height, 8);
    // A rectangle wholly outside is not an error. The caller gets a view of width 0; null is
    // returned only for an unset parent, as checked at the end of this test.
    ASSERT_EQ(MakeMemImgView(&view, parent.get(), 100, 5, 10, 10), &view);
    EXPECT_EQ(view.width, 0);

    const int32_t blocks = GetTrackedBlockCount();
    ASSERT_EQ(MakeMemImgView(&view, parent.get(), 8, 8, 4, 4), &view);
    // A view does not own its pixels, so releasing it must leave both the block count and the
    // parent's record as they were.
    ReleaseMemImg(&view);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
    EXPECT_EQ(parent->marker, MEMIMG_MARKER);

    MEMIMG unset;
    std::memset(&unset, 0, sizeof(unset));
    EXPECT_EQ(MakeMemImgView(&view, &unset, 0, 0, 1, 1), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Filling

struct FillCase {
    int32_t kind, hasPalette, hasAlpha;
    uint32_t value;  // in the image's encoding
};

class MemImgFill : public ::testing::TestWithParam<FillCase> {};

// Every pixel (and the row padding) compared with what the fill should have left.
void ExpectFilled(const MEMIMG* img, const RECT& inside, uint32_t value, uint8_t background) {
    const int32_t bytes = MemImgPixelBytes(img);
    // Four bytes need a case of their own because shifting a 32-bit value by 32 is undefined. For
    // two bytes the formula gives 0xFFFF.
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1u;
    uint32_t bg = 0;
    // Repeats the background byte across a pixel, so that 0x3C reads as 0x3C3C in a 2-byte image.
    for (int32_t i = 0; i < bytes; ++i) bg |= static_cast<uint32_t>(background) << (8 * i);
    for (int32_t y = 0; y < img->height; ++y) {
        for (int32_t x = 0; x < img->width; ++x) {
            // Right and bottom are exclusive, so a rectangle with equal edges contains no pixel.
            const bool in =
                x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
            // A failed ASSERT here leaves only this helper; the calling test goes on to its next
            // step.
            ASSERT_EQ(PixelAt(img, x, y), in ? value & mask : bg) << x << "," << y;
        }
        // Catches fills that round a row up. At a width of 13 there are 3 padding bytes with
        // 1-byte pixels, 6 with 2-byte and 12 with 4-byte ones.
        for (int32_t i = img->width * bytes; i < img->pitch; ++i) {
            ASSERT_EQ(img->pixels[y * img->pitch + i], background) << "padding of row " << y;
        }
    }
}

TEST_P(MemImgFill, ClipsToTheImage) {
    const FillCase& c = GetParam();
    Img img;
    ASSERT_EQ(InitMemImg(img.get(), 13, 7, -1, 0, c.kind, c.hasPalette, c.hasAlpha), 0);
    // Each step starts from a fresh background, padding included; otherwise pixels left by the
    // previous fill would hide a missing or misplaced write.
    auto reset = [&] { std::memset(img->pixels, 0x3C, static_cast<size_t>(img->pitch) * 7); };

    reset();
    // Reaches past the left and bottom edges: columns -4..2 become 0..2 and rows 5..19 become
    // 5..6.
    const RECT partly{-4, 5, 3, 20};
    FillMemImg(img.get(), &partly, c.value);
    ExpectFilled(img.get(), RECT{0, 5, 3, 7}, c.value, 0x3C);

    reset();
    const RECT inner{2, 1, 11, 4};
    FillMemImg(img.get(), &inner, c.value);
    ExpectFilled(img.get(), inner, c.value, 0x3C);

    reset();
    FillMemImg(img.get(), nullptr, c.value);
    ExpectFilled(img.get(), RECT{0, 0, 13, 7}, c.value, 0x3C);

    // Two rectangles only touch an edge from outside (left at 13, top at 7), one ends at column 0,
    // one has right before left, and one has no width. A negative or zero extent must end the fill
    // and not be taken as a large count.
    for (const RECT& nothing : {RECT{13, 0, 20, 7}, RECT{-9, -9, 0, 7}, RECT{0, 7, 13, 9},
                                RECT{5, 5, 2, 6}, RECT{3, 3, 3, 5}}) {
        reset();
        FillMemImg(img.get(), &nothing, c.value);
        ExpectFilled(img.get(), RECT{0, 0, 0, 0}, c.value, 0x3C);
    }
}

// FillMemImg stores the value as given, without converting a colour, so each value is written in
// its image's own encoding. There are two cases for each pixel size.
INSTANTIATE_TEST_SUITE_P(Formats, MemImgFill,
                         ::testing::Values(FillCase{2, 0, 0, 0x000000A7},    // 1 byte
                                           FillCase{1, 1, 0, 0x00000005},    // palette index
                                           FillCase{0, 0, 0, 0x0000F81F},    // 2 bytes
                                           FillCase{3, 0, 0, 0x0000FFFF},    // depth
                                           FillCase{1, 0, 0, 0xFF123456},    // 4 bytes
                                           FillCase{0, 0, 1, 0x0080F81F}));  // 4-byte kind 0

TEST(MemImgFill, AnUnsetRecordIsLeftAlone) {
    MEMIMG img;
    std::memset(&img, 0, sizeof(img));
    FillMemImg(&img, nullptr, 1);  // no pixels, no marker: nothing to do, no crash
    EXPECT_EQ(img.pixels, nullptr);
}

TEST(MemImgFill, AViewFillsItsRectangleOfTheParent) {
    Img parent;
    ASSERT_EQ(InitMemImg(parent.get(), 16, 8, -1, 0, 0, 0, 0), 0);
    std::memset(parent->pixels, 0x3C, static_cast<size_t>(parent->pitch) * 8);
    MEMIMG view;
    ASSERT_NE(MakeMemImgView(&view, parent.get(), 3, 2, 5, 4), nullptr);
    FillMemImg(&view, nullptr, 0x07E0);
    // Checks the parent and not the view, so a fill that used the view's width as its row step
    // would be noticed. The view at (3, 2) of 5 x 4 covers columns 3..7 and rows 2..5.
    ExpectFilled(parent.get(), RECT{3, 2, 8, 6}, 0x07E0, 0x3C);
}

// ---------------------------------------------------------------------------------------------
// Writing decoded pictures

TEST(WriteImageToMemImg, DirectKindsTakeTheColoursInTheirEncoding) {
    Picture pic(Rgb24(), 3, 2);
    const uint32_t colours[6] = {0x123456, 0xFF8008, 0x000000, 0xFFFFFF, 0xFF00FF, 0x0F0F0F};
    for (int32_t i = 0; i < 6; ++i) pic.Set(i % 3, i / 3, colours[i]);

    Img k1;
    ASSERT_EQ(InitMemImg(k1.get(), 3, 2, -1, 0, 1, 0, 0), 0);
    // The arguments after the image are source x and y, width and height, destination x and y, and
    // the key flag. The flag is on here to show that magenta stays as it is in an image without
    // alpha.
    ASSERT_EQ(WriteImageToMemImg(&pic.image, nullptr, k1.get(), 0, 0, 3, 2, 0, 0, 1), 0);
    const uint32_t want1[6] = {0xFF123456, 0xFFFF8008, 0xFF000000,
                               0xFFFFFFFF, 0xFFFF00FF, 0xFF0F0F0F};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(k1.get(), i % 3, i / 3), want1[i]) << i;

    // 5-6-5 by truncation: 0xFF8008 is red 31, green 32, blue 1; 0x0F0F0F is 1, 3, 1.
    Img k0;
    ASSERT_EQ(InitMemImg(k0.get(), 3, 2, -1, 0, 0, 0, 0), 0);
    ASSERT_EQ(WriteImageToMemImg(&pic.image, nullptr, k0.get(), 0, 0, 3, 2, 0, 0, 0), 0);
    // 0x123456 by hand: red 0x12 >> 3 = 2, green 0x34 >> 2 = 13, blue 0x56 >> 3 = 10, together
    // 0x1000 | 0x01A0 | 0x000A = 0x11AA.
    const uint32_t want0[6] = {0x11AA, 0xFC01, 0x0000, 0xFFFF, 0xF81F, 0x0861};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(k0.get(), i % 3, i / 3), want0[i]) << i;
}

// Magenta is the transparent colour; the key flag turns it into alpha 0 in images with alpha
// and changes nothing in images without.
TEST(WriteImageToMemImg, KeyFlagClearsAlphaOfKeyPixels) {
    Picture pic(Rgb24(), 3, 1);
    pic.Set(0, 0, 0xFF00FF);
    pic.Set(1, 0, 0x102030);
    pic.Set(2, 0, 0xFF00FE);  // one below magenta in blue: not the key in kind 1

    struct Case {
        int32_t kind, hasAlpha, keyFlag;
        // A key pixel loses only its alpha; its colour bits stay magenta, as in 0x00FF00FF.
        uint32_t want[3];
    };
    const Case cases[] = {
        {1, 1, 1, {0x00FF00FF, 0xFF102030, 0xFFFF00FE}},
        {1, 1, 0, {0xFFFF00FF, 0xFF102030, 0xFFFF00FE}},
        {1, 0, 1, {0xFFFF00FF, 0xFF102030, 0xFFFF00FE}},
        // Kind 0 compares 5-6-5 values: 0xFF00FE narrows to magenta as well.
        {0, 1, 1, {0x0000F81F, 0x00FF1106, 0x0000F81F}},
        {0, 1, 0, {0x00FFF81F, 0x00FF1106, 0x00FFF81F}},
        {0, 0, 1, {0xF81F, 0x1106, 0xF81F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << c.kind << " alpha " << c.hasAlpha << " keyFlag " << c.keyFlag);
        // Magenta in the encoding of the image under test: 0xFFFF00FF for kind 1, with or without
        // alpha, and 0xF81F for kind 0 without alpha.
        const uint32_t key =
            PixelFromRgba(GetMemImgFormat(c.kind, c.hasAlpha, 0), 255, 0, 255, 255);
        Img img;
        ASSERT_EQ(InitMemImg(img.get(), 3, 1, -1, key, c.kind, 0, c.hasAlpha), 0);
        ASSERT_EQ(WriteImageToMemImg(&pic.image, nullptr, img.get(), 0, 0, 3, 1, 0, 0, c.keyFlag),
                  0);
        for (int32_t x = 0; x < 3; ++x) {
            const uint32_t got = PixelAt(img.get(), x, 0);
            // The fourth byte of a 4-byte kind-0 pixel belongs to no channel.
            EXPECT_EQ(c.kind == 0 && c.hasAlpha ? got & 0xFFFFFF : got, c.want[x]) << x;
        }
    }
}

TEST(WriteImageToMemImg, AlphaComesFromTheAlphaPictureRed) {
    Picture pic(Rgb24(), 2, 1);
    pic.Set(0, 0, 0x112233);
    pic.Set(1, 0, 0x445566);
    Picture alpha(Grey8(), 2, 1);
    alpha.Set(0, 0, 0x00);
    alpha.Set(1, 0, 0x9A);
    Img img;
    ASSERT_EQ(InitMemImg(img.get(), 2, 1, -1, 0, 1, 0, 1), 0);
    ASSERT_EQ(WriteImageToMemImg(&pic.image, &alpha.image, img.get(), 0, 0, 2, 1, 0, 0, 1), 0);
    // Alpha 0 does not blank the pixel: the colour is still written beneath it.
    EXPECT_EQ(PixelAt(img.get(), 0, 0), 0x00112233u);
    EXPECT_EQ(PixelAt(img.get(), 1, 0), 0x9A445566u);

    // An alpha picture smaller than the rectangle is refused rather than read past its end.
    Picture small(Grey8(), 1, 1);
    EXPECT_EQ(WriteImageToMemImg(&pic.image, &small.image, img.get(), 0, 0, 2, 1, 0, 0, 1), -1);
}

TEST(WriteImageToMemImg, RectanglesAreCutToBothImages) {
    Picture pic(Rgb24(), 4, 4);
    for (int32_t y = 0; y < 4; ++y) {
        // Red is 16 * y + x + 1, different for every pixel and never 0, so a wrong row or column
        // shows up as a wrong value.
        for (int32_t x = 0; x < 4; ++x) pic.Set(x, y, 0x010000u * (16 * y + x + 1));
    }
    Img img;
    ASSERT_EQ(InitMemImg(img.get(), 5, 3, -1, 0, 1, 0, 0), 0);
    std::memset(img->pixels, 0x77, static_cast<size_t>(img->pitch) * 3);

    // Source (1, 1) 4 x 4 reaches past the picture; destination (3, -1) past the image: what
    // is left is source columns 1-2, rows 2-3, landing at (3, 0)-(4, 1).
    ASSERT_EQ(WriteImageToMemImg(&pic.image, nullptr, img.get(), 1, 1, 4, 4, 3, -1, 0), 0);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            uint32_t want = 0x77777777;
            // Undoes the shift: destination (x, y) comes from source (x - 2, y + 2). For (3, 0)
            // that is source (1, 2), whose red is 16 * 2 + 1 + 1 = 34, giving 0xFF220000.
            if (x >= 3 && y <= 1) want = 0xFF000000u | 0x010000u * (16 * (y + 2) + (x - 2) + 1);
            EXPECT_EQ(PixelAt(img.get(), x, y), want) << x << "," << y;
        }
        for (int32_t i = 5 * 4; i < img->pitch; ++i) {
            ASSERT_EQ(img->pixels[y * img->pitch + i], 0x77) << "padding of row " << y;
        }
    }

    std::memset(img->pixels, 0x77, static_cast<size_t>(img->pitch) * 3);
    // When nothing remains after cutting, the call fails with -1. The three calls start past the
    // image's right edge, start past the picture's right edge, and ask for no width; the image
    // must stay as it was.
    EXPECT_EQ(WriteImageToMemImg(&pic.image, nullptr, img.get(), 0, 0, 4, 4, 5, 0, 0), -1);
    EXPECT_EQ(WriteImageToMemImg(&pic.image, nullptr, img.get(), 4, 0, 4, 4, 0, 0, 0), -1);
    EXPECT_EQ(WriteImageToMemImg(&pic.image, nullptr, img.get(), 0, 0, 0, 4, 0, 0, 0), -1);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(img.get(), x, y), 0x77777777u);
    }
}

// A palette picture: indices up to 5, a palette whose entries differ in every channel.
Picture PalettePicture() {
    PixelFormatInfo format;
    SetFormatPalette8(&format);
    for (int32_t i = 0; i < 256; ++i) {
        // The cast wraps the product at 256, so the tests that work out these entries themselves
        // must mask with 0xFF.
        format.palette[i][0] = static_cast<uint8_t>(i * 7 + 3);   // blue
        format.palette[i][1] = static_cast<uint8_t>(i * 13 + 1);  // green
        format.palette[i][2] = static_cast<uint8_t>(255 - i);     // red
        format.palette[i][3] = 0;
    }
    Picture pic(format, 3, 2);
    const uint8_t indices[6] = {0, 5, 2, 2, 1, 4};
    for (int32_t i = 0; i < 6; ++i) pic.Set(i % 3, i / 3, indices[i]);
    return pic;
}

TEST(WriteImageToMemImg, PaletteImagesTakeIndicesAndBothPaletteStores) {
    Picture pic = PalettePicture();
    for (int32_t kind : {1, 0}) {
        SCOPED_TRACE(kind);
        Img img;
        ASSERT_EQ(InitMemImg(img.get(), 3, 2, -1, 0, kind, 1, 0), 0);
        // A known pattern in both stores tells written entries from untouched ones.
        std::memset(img->paletteStore, 0xEE, sizeof(img->paletteStore));
        std::memset(img->basePaletteStore, 0xEE, sizeof(img->basePaletteStore));
        ASSERT_EQ(WriteImageToMemImg(&pic.image, nullptr, img.get(), 0, 0, 3, 2, 0, 0, 1), 0);
        // This is the highest index plus one, not the number of colours in use: the picture has
        // five different indices, 3 is missing, and the result is still 6.
        EXPECT_EQ(img->paletteUsed, 6);
        const uint8_t indices[6] = {0, 5, 2, 2, 1, 4};
        for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(img.get(), i % 3, i / 3), indices[i]);

        const int32_t entryBytes = kind == 1 ? 4 : 2;
        // All 256 entries must be converted, including those past paletteUsed.
        for (int32_t i = 0; i < 256; ++i) {
            const uint32_t b = (i * 7 + 3) & 0xFF, g = (i * 13 + 1) & 0xFF, r = 255 - i;
            const uint32_t want =
                kind == 1 ? (b | g << 8 | r << 16) : ((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            ASSERT_EQ(Load(img->paletteStore + i * entryBytes, entryBytes), want) << i;
        }
        EXPECT_EQ(std::memcmp(img->basePaletteStore, img->paletteStore,
                              static_cast<size_t>(256 * entryBytes)),
                  0);
        // Only the kind's entries are copied; the rest of the written copy is untouched.
        for (size_t i = static_cast<size_t>(256 * entryBytes); i < 1024; ++i) {
            ASSERT_EQ(img->basePaletteStore[i], 0xEE) << i;
        }
    }
    // Entry 5 of kind 1 by hand: blue 38, green 66, red 250.
    Img k1;
    ASSERT_EQ(InitMemImg(k1.get(), 3, 2, -1, 0, 1, 1, 0), 0);
    ASSERT_EQ(WriteImageToMemImg(&pic.image, nullptr, k1.get(), 0, 0, 3, 2, 0, 0, 0), 0);
    EXPECT_EQ(Load(k1->paletteStore + 5 * 4, 4), 0x00FA4226u);
}

TEST(WriteImageToMemImg, PaletteImagesRefuseTrueColourPictures) {
    Picture pic(Rgb24(), 2, 2, 0x40);
    Img img;
    ASSERT_EQ(InitMemImg(img.get(), 2, 2, -1, 0, 1, 1, 0), 0);
    img->paletteUsed = 3;
    std::memset(img->paletteStore, 0x11, sizeof(img->paletteStore));
    // There are no indices to take from a true-colour picture. The refusal has to come before the
    // palette is touched, so the earlier count and store contents must survive.
    EXPECT_EQ(WriteImageToMemImg(&pic.image, nullptr, img.get(), 0, 0, 2, 2, 0, 0, 0), -1);
    EXPECT_EQ(img->paletteUsed, 3);
    EXPECT_EQ(img->paletteStore[100], 0x11);
}

TEST(WriteImageToMemImg, MaskAndDepthImagesTakeTheRedChannel) {
    Picture grey(Grey8(), 2, 1);
    grey.Set(0, 0, 0x00);
    grey.Set(1, 0, 0xC8);
    Picture rgb(Rgb24(), 2, 1);
    rgb.Set(0, 0, 0x7F0102);
    // Little red with full green and blue: an average of the channels would give 170, so a result
    // of 1 can only be red taken alone.
    rgb.Set(1, 0, 0x01FFFF);

    Img mask;
    ASSERT_EQ(InitMemImg(mask.get(), 2, 1, -1, 0, 2, 0, 0), 0);
    ASSERT_EQ(WriteImageToMemImg(&grey.image, nullptr, mask.get(), 0, 0, 2, 1, 0, 0, 1), 0);
    EXPECT_EQ(PixelAt(mask.get(), 0, 0), 0x00u);
    EXPECT_EQ(PixelAt(mask.get(), 1, 0), 0xC8u);
    ASSERT_EQ(WriteImageToMemImg(&rgb.image, nullptr, mask.get(), 0, 0, 2, 1, 0, 0, 1), 0);
    EXPECT_EQ(PixelAt(mask.get(), 0, 0), 0x7Fu);
    EXPECT_EQ(PixelAt(mask.get(), 1, 0), 0x01u);

    Img depth;
    ASSERT_EQ(CreateDepthMemImg(depth.get(), 2, 1), 0);
    ASSERT_EQ(WriteImageToMemImg(&rgb.image, nullptr, depth.get(), 0, 0, 2, 1, 0, 0, 1), 0);
    EXPECT_EQ(PixelAt(depth.get(), 0, 0), 0x7F7Fu);  // 8 bits widened to 16: v x 257
    EXPECT_EQ(PixelAt(depth.get(), 1, 0), 0x0101u);
}

// ---------------------------------------------------------------------------------------------
// Reading back and copying

TEST(ReadMemImgToImage, DirectImagesRoundTrip) {
    Picture pic(Rgb24(), 4, 3);
    for (int32_t y = 0; y < 3; ++y) {
        // The multiplication wraps in 32 bits and scatters the values over all three channels; the
        // shift by 8 leaves a 24-bit colour.
        for (int32_t x = 0; x < 4; ++x) pic.Set(x, y, (0x9E3779B9u * (y * 4 + x + 1)) >> 8);
    }
    Img k1;
    ASSERT_EQ(InitMemImg(k1.get(), 4, 3, -1, 0, 1, 0, 0), 0);
    ASSERT_EQ(WriteImageToMemImg(&pic.image, nullptr, k1.get(), 0, 0, 4, 3, 0, 0, 0), 0);
    Picture back(Rgb24(), 4, 3, 0x55);
    // The arguments after the image are source x and y, width and height, then destination x and
    // y. The filler byte of the kind-1 pixels must not reach the picture, so an exact round trip
    // is expected.
    ReadMemImgToImage(&back.image, k1.get(), 0, 0, 4, 3, 0, 0);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(back.Get(x, y), pic.Get(x, y)) << x << "," << y;
    }

    // Kind 0 returns full channels as 255 and empty ones as 0; a part lands where asked.
    Picture primaries(Rgb24(), 3, 1);
    primaries.Set(0, 0, 0xFF0000);
    primaries.Set(1, 0, 0x00FF00);
    primaries.Set(2, 0, 0xFFFFFF);
    Img k0;
    ASSERT_EQ(InitMemImg(k0.get(), 3, 1, -1, 0, 0, 0, 0), 0);
    ASSERT_EQ(WriteImageToMemImg(&primaries.image, nullptr, k0.get(), 0, 0, 3, 1, 0, 0, 0), 0);
    Picture part(Rgb24(), 3, 2, 0x55);
    // From column 1 of a 3-pixel row only two pixels are left of the five asked for, and they go
    // to row 1 of the picture.
    ReadMemImgToImage(&part.image, k0.get(), 1, 0, 5, 1, 0, 1);  // cut to 2 x 1
    // A full 6-bit green is 63, and shifting it up alone would give 252; widening has to stretch
    // it to 255.
    EXPECT_EQ(part.Get(0, 1), 0x00FF00u);
    EXPECT_EQ(part.Get(1, 1), 0xFFFFFFu);
    EXPECT_EQ(part.Get(2, 1), 0x555555u);
    EXPECT_EQ(part.Get(0, 0), 0x555555u);
}

TEST(ReadMemImgToImage, PaletteAlphaMaskAndDepthImagesAreNotRead) {
    for (const auto& [kind, palette, alpha] :
         {std::tuple{1, 1, 0}, std::tuple{1, 0, 1}, std::tuple{0, 0, 1}, std::tuple{2, 0, 0},
          std::tuple{3, 0, 0}}) {
        Img img;
        ASSERT_EQ(InitMemImg(img.get(), 2, 2, -1, 0, kind, palette, alpha), 0);
        // The pixels differ from the picture's 0x55 background, so any read would show. The call's
        // effect on the picture is the only evidence this test looks at.
        std::memset(img->pixels, 0x12, static_cast<size_t>(img->pitch) * 2);
        Picture out(Rgb24(), 2, 2, 0x55);
        ReadMemImgToImage(&out.image, img.get(), 0, 0, 2, 2, 0, 0);
        EXPECT_EQ(out.Get(0, 0), 0x555555u) << kind << palette << alpha;
        EXPECT_EQ(out.Get(1, 1), 0x555555u) << kind << palette << alpha;
    }
}

TEST(CopyMemImg, ConvertsARectangleBetweenKinds) {
    Img src;
    ASSERT_EQ(InitMemImg(src.get(), 4, 2, -1, 0, 1, 0, 0), 0);
    for (int32_t i = 0; i < 8; ++i)
        SetPixel(src.get(), i % 4, i / 4, 0xFF000000u | (i * 0x212121u));
    SetPixel(src.get(), 2, 1, 0xFFFF8008);

    Img dst;
    ASSERT_EQ(InitMemImg(dst.get(), 3, 3, -1, 0, 0, 0, 0), 0);
    FillMemImg(dst.get(), nullptr, 0x1234);
    // Columns 1..2 of row 1, as the right and bottom edges are exclusive. Pixel 5 is 5 x 0x21 =
    // 0xA5 in each channel.
    const RECT rect{1, 1, 3, 2};  // pixels 5 and 6 (0xFFFF8008)
    ASSERT_EQ(CopyMemImg(dst.get(), src.get(), &rect, 1, 2), 0);
    // 0xA5A5A5 is 5-6-5 (20, 41, 20); 0xFF8008 is (31, 32, 1).
    EXPECT_EQ(PixelAt(dst.get(), 1, 2), 0xA534u);
    EXPECT_EQ(PixelAt(dst.get(), 2, 2), 0xFC01u);
    EXPECT_EQ(PixelAt(dst.get(), 0, 2), 0x1234u);
    EXPECT_EQ(PixelAt(dst.get(), 1, 1), 0x1234u);

    // The whole source at (1, 0) is cut to the two columns that fit.
    FillMemImg(dst.get(), nullptr, 0x1234);
    // A null rectangle means the whole source. It has only two rows, so row 2 of the destination
    // keeps its fill value.
    ASSERT_EQ(CopyMemImg(dst.get(), src.get(), nullptr, 1, 0), 0);
    EXPECT_EQ(PixelAt(dst.get(), 0, 0), 0x1234u);
    EXPECT_EQ(PixelAt(dst.get(), 1, 0), 0x0000u);
    EXPECT_EQ(PixelAt(dst.get(), 2, 0), 0x2104u);  // 0x212121: (4, 8, 4)
    EXPECT_EQ(PixelAt(dst.get(), 2, 1), 0xA534u);
    EXPECT_EQ(PixelAt(dst.get(), 1, 2), 0x1234u);

    const RECT empty{2, 1, 2, 2};
    // Left equals right, so there is nothing to copy; the next call starts at column 3 of a
    // 3-pixel-wide destination. Both are reported as -1, not as an empty success.
    EXPECT_EQ(CopyMemImg(dst.get(), src.get(), &empty, 0, 0), -1);
    EXPECT_EQ(CopyMemImg(dst.get(), src.get(), nullptr, 3, 0), -1);
}

TEST(CopyMemImg, PaletteSourcesAreReadThroughTheirOwnPalette) {
    Picture pic = PalettePicture();
    for (int32_t kind : {1, 0}) {
        SCOPED_TRACE(kind);
        Img src;
        ASSERT_EQ(InitMemImg(src.get(), 3, 2, -1, 0, kind, 1, 0), 0);
        ASSERT_EQ(WriteImageToMemImg(&pic.image, nullptr, src.get(), 0, 0, 3, 2, 0, 0, 0), 0);
        Img dst;
        // Same kind as the source but without a palette, so an entry should arrive with its colour
        // bits unchanged and can be compared directly with the source's store.
        ASSERT_EQ(InitMemImg(dst.get(), 3, 2, -1, 0, kind, 0, 0), 0);
        ASSERT_EQ(CopyMemImg(dst.get(), src.get(), nullptr, 0, 0), 0);
        const uint8_t indices[6] = {0, 5, 2, 2, 1, 4};
        const int32_t entryBytes = kind == 1 ? 4 : 2;
        for (int32_t i = 0; i < 6; ++i) {
            // The expected colour is looked up by index in the source's own palette. For kind 1,
            // index 5 holds 0x00FA4226, so the copied pixel must be 0xFFFA4226.
            const uint32_t entry = Load(src->paletteStore + indices[i] * entryBytes, entryBytes);
            // Kind-1 entries have a zero fourth byte; the direct image's filler bits are set.
            const uint32_t want = kind == 1 ? entry | 0xFF000000u : entry;
            EXPECT_EQ(PixelAt(dst.get(), i % 3, i / 3), want) << i;
        }
    }
}

}  // namespace
