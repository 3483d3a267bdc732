// Surface data records: the storage kind and format chosen from the attributes, nested locks,
// reference counts and the table limit.
#include "graphics/surface_data.h"

#include "graphics/graph_fixture.h"
#include "support/handle.h"

#include <vector>

namespace {

using SurfaceDataTest = GraphFixture;

// Checks how creation attributes decide where a surface's pixels live and in which format, then
// takes records through locking, reference counting, releasing and remaking storage, and filling
// the table. The first two tests ask the rule functions directly, without making a surface; the
// others pass the same kind of attributes to AddSurfaceData and inspect the record behind the
// returned handle. StorageAttributes also depends on the global screen state, so its test sets
// that state for each row.
GraphAttributes Attributes(int32_t texture, int32_t alpha, int32_t drawValid, int32_t systemMemory,
                           int32_t alphaTest, int32_t depth) {
    GraphAttributes a{};
    a.textureFlag = static_cast<uint8_t>(texture);
    a.AlphaChFlag = static_cast<uint8_t>(alpha);
    a.DrawValid = static_cast<uint8_t>(drawValid);
    a.systemMemory = static_cast<uint8_t>(systemMemory);
    a.AlphaTestFlag = static_cast<uint8_t>(alphaTest);
    a.ColorBitDepth = static_cast<uint8_t>(depth);
    return a;
}

TEST_F(SurfaceDataTest, StorageAttributesAndTheMemImgRule) {
    struct Case {
        GraphAttributes creator;
        int32_t softwareRendering, screenDepth;
        int32_t wantSystemMemory, wantDrawValid, wantAlphaTest, wantMemImg;
    };
    // Attributes takes texture, alpha, draw target, system memory, alpha test and depth, in that
    // order. In the fifth row a non-texture asks for alpha and an alpha test: alpha puts it in
    // system memory and so in a MEMIMG, it becomes a draw target, and the alpha test is dropped.
    // The last row shows that software rendering puts a texture in a MEMIMG too, although its
    // system memory flag stays 0.
    const Case cases[] = {
        // Textures: never system memory; the alpha test goes with alpha or draw targets.
        {Attributes(1, 0, 0, 1, 1, 16), 0, 32, 0, 0, 1, 0},
        {Attributes(1, 1, 0, 0, 1, 16), 0, 32, 0, 0, 0, 0},
        {Attributes(1, 0, 1, 0, 1, 16), 0, 32, 0, 1, 0, 0},
        // Other storage: a draw target without alpha test; alpha means system memory.
        {Attributes(0, 0, 0, 0, 1, 32), 0, 32, 0, 1, 0, 0},
        {Attributes(0, 1, 0, 0, 1, 32), 0, 32, 1, 1, 0, 1},
        {Attributes(0, 0, 0, 1, 0, 32), 0, 32, 1, 1, 0, 1},
        // Software rendering keeps everything in MEMIMGs, except on an 8-bit display.
        {Attributes(0, 0, 0, 0, 0, 16), 1, 32, 0, 1, 0, 1},
        {Attributes(0, 0, 0, 0, 0, 16), 1, 8, 0, 1, 0, 0},
        {Attributes(1, 0, 0, 0, 0, 16), 1, 16, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        ScreenState().softwareRendering = c.softwareRendering;
        ScreenState().screenDepth = c.screenDepth;
        // Neither 0 nor 1, so a call that left it unwritten would fail the row.
        int32_t useMemImg = -1;
        const GraphAttributes a = StorageAttributes(c.creator, &useMemImg);
        const int32_t row = static_cast<int32_t>(&c - cases);
        EXPECT_EQ(a.systemMemory, c.wantSystemMemory) << row;
        EXPECT_EQ(a.DrawValid, c.wantDrawValid) << row;
        EXPECT_EQ(a.AlphaTestFlag, c.wantAlphaTest) << row;
        EXPECT_EQ(useMemImg, c.wantMemImg) << row;
        // Texture flag and depth must come through unchanged.
        EXPECT_EQ(a.textureFlag, c.creator.textureFlag) << row;
        EXPECT_EQ(a.ColorBitDepth, c.creator.ColorBitDepth) << row;
    }
}

TEST_F(SurfaceDataTest, FormatNumbers) {
    struct Case {
        GraphAttributes a;
        int32_t texture, memImg;
    };
    // MEMIMG numbers are 10, plus 1 for alpha, plus 2 for 32 bits, so 32 bits with alpha gives 13;
    // draw target and alpha test do not count. Texture numbers come in pairs, 16 bits then 32: 0
    // plain, 2 with alpha, 4 with alpha test alone, 6 for draw targets. A draw target with alpha
    // is 8 at either depth.
    const Case cases[] = {
        {Attributes(1, 0, 0, 0, 0, 16), 0, 10}, {Attributes(1, 0, 0, 0, 0, 32), 1, 12},
        {Attributes(1, 1, 0, 0, 1, 16), 2, 11}, {Attributes(1, 1, 0, 0, 1, 32), 3, 13},
        {Attributes(1, 0, 0, 0, 1, 16), 4, 10}, {Attributes(1, 0, 0, 0, 1, 32), 5, 12},
        {Attributes(1, 0, 1, 0, 1, 16), 6, 10}, {Attributes(1, 0, 1, 0, 0, 32), 7, 12},
        {Attributes(1, 1, 1, 0, 0, 16), 8, 11}, {Attributes(1, 1, 1, 0, 0, 32), 8, 13},
    };
    for (const Case& c : cases) {
        const int32_t row = static_cast<int32_t>(&c - cases);
        EXPECT_EQ(TextureFormatNumber(c.a), c.texture) << row;
        EXPECT_EQ(MemImgFormatNumber(c.a), c.memImg) << row;
    }
}

TEST_F(SurfaceDataTest, MemImgStorageTakesTheColourKeyInItsFormat) {
    struct Case {
        int32_t depth, alpha, palette;
        int32_t wantKind, wantFormat;
        uint32_t wantKey;
    };
    // The key passed in is 0xFF00FF. In 5-6-5, red 31 gives 0xF800 and blue 31 gives 0x1F,
    // together 0xF81F; with alpha the upper 16 bits are set as well. At 32 bits the top byte
    // becomes 0xFF. A palette surface ignores the colour and starts at 0xFFFF, which is larger
    // than an 8-bit index.
    const Case cases[] = {
        {16, 0, 0, MEMIMG_KIND_RGB565, 10, 0xF81Fu},
        {16, 1, 0, MEMIMG_KIND_RGB565, 11, 0xFFFFF81Fu},
        {32, 0, 0, MEMIMG_KIND_XRGB8888, 12, 0xFFFF00FFu},
        {32, 1, 0, MEMIMG_KIND_XRGB8888, 13, 0xFFFF00FFu},
        {32, 0, 1, MEMIMG_KIND_XRGB8888, 12, 0xFFFFu},
    };
    for (const Case& c : cases) {
        GraphAttributes a = Attributes(0, c.alpha, 0, 0, 0, c.depth);
        // Set apart because Attributes has no palette argument; kind and format number still
        // follow the depth of 32.
        a.paletteFlag = static_cast<uint8_t>(c.palette);
        const Handle h = AddSurfaceData(1, 5, 3, 0xFF00FF, a);
        const SurfaceDataRecord* d = GetSurfaceData(h);
        ASSERT_NE(d, nullptr) << c.depth << c.alpha << c.palette;
        EXPECT_EQ(d->useMemImg, 1);
        EXPECT_EQ(d->memImg.kind, c.wantKind);
        EXPECT_EQ(d->memImg.hasAlpha, c.alpha);
        EXPECT_EQ(d->memImg.hasPalette, c.palette);
        EXPECT_EQ(d->formatNumber, c.wantFormat);
        EXPECT_EQ(d->memImg.colourKey, c.wantKey) << c.depth << c.alpha << c.palette;
        EXPECT_EQ(d->refCount, 1);
        // A zero marker means that no depth image was made with this surface.
        EXPECT_EQ(d->depthImage.marker, 0u);
        EXPECT_EQ(SurfaceDataFormat(d), d->memImg.format);
        EXPECT_EQ(DeleteSurfaceData(h), 0);
    }
}

TEST_F(SurfaceDataTest, NestedLocksAndRectangles) {
    const Handle h = AddSurfaceData(1, 10, 8, 0, Attributes(0, 0, 0, 0, 0, 32));
    const SurfaceDataRecord* d = GetSurfaceData(h);
    int32_t pitch = 0;
    uint8_t* pointer = nullptr;
    const PixelFormatInfo* format = nullptr;
    const RECT rect{2, 3, 6, 8};
    ASSERT_EQ(LockSurfaceData(h, &pitch, &pointer, 1, &rect, &format), 0);
    EXPECT_EQ(pitch, d->memImg.pitch);
    // The pointer is already moved to the rectangle's corner: 3 rows down and 2 pixels of 4 bytes
    // across.
    EXPECT_EQ(pointer, d->memImg.pixels + 3 * d->memImg.pitch + 2 * 4);
    EXPECT_EQ(format, d->memImg.format);

    int32_t pitch2 = 0;
    uint8_t* pointer2 = nullptr;
    const RECT other{0, 0, 1, 1};
    // -2 reports that the surface was already locked. The caller still gets the first lock's
    // pointer and pitch, not those of its own rectangle, and the lock counts, so it needs its own
    // unlock.
    EXPECT_EQ(LockSurfaceData(h, &pitch2, &pointer2, 0, &other, nullptr), -2);
    EXPECT_EQ(pointer2, pointer);
    EXPECT_EQ(pitch2, pitch);
    EXPECT_EQ(d->lockCount, 2);
    EXPECT_EQ(UnlockSurfaceData(h), 0);
    EXPECT_EQ(d->lockCount, 1);
    EXPECT_EQ(UnlockSurfaceData(h), 0);
    EXPECT_EQ(d->lockCount, 0);
    // With no lock left the call fails, and the count does not go below 0.
    EXPECT_EQ(UnlockSurfaceData(h), -1);

    // Rectangles reaching outside the storage are refused.
    for (const RECT& bad :
         {RECT{-1, 0, 2, 2}, RECT{0, 0, 11, 2}, RECT{0, 7, 2, 9}, RECT{4, 4, 4, 5}}) {
        // The four miss by little: left at -1, right at 11 for a width of 10, bottom at 9 for a
        // height of 8, and a rectangle of zero width that lies inside.
        EXPECT_EQ(LockSurfaceData(h, &pitch, &pointer, 0, &bad, nullptr), -1)
            << bad.left << "," << bad.top << "," << bad.right << "," << bad.bottom;
    }
    // A null rectangle means the whole storage. The result 0 rather than -2 also shows that the
    // refused locks left nothing held.
    ASSERT_EQ(LockSurfaceData(h, &pitch, &pointer, 0, nullptr, nullptr), 0);
    EXPECT_EQ(pointer, d->memImg.pixels);
    EXPECT_EQ(UnlockSurfaceData(h), 0);
    EXPECT_EQ(DeleteSurfaceData(h), 0);
}

TEST_F(SurfaceDataTest, ReferenceCountsAndDeletion) {
    const Handle h = AddSurfaceData(1, 4, 4, 0, Attributes(0, 0, 0, 0, 0, 16));
    int32_t lost = 5;
    GetSurfaceData(h)->lostFlag = &lost;
    // A new record starts with one reference, so this makes two.
    EXPECT_EQ(RetainSurfaceData(h), 2);
    EXPECT_EQ(ReleaseSurfaceDataRef(h), 1);
    EXPECT_EQ(ReleaseSurfaceDataRef(h), 0);
    // Reaching 0 does not delete the record: another release gives -1, and DeleteSurfaceData below
    // still finds it.
    EXPECT_EQ(ReleaseSurfaceDataRef(h), -1);
    EXPECT_EQ(DeleteSurfaceData(h), 0);
    // Deletion writes 1 through the pointer, so the flag's owner must keep it alive as long as the
    // record.
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(GetSurfaceData(h), nullptr);
    EXPECT_EQ(RetainSurfaceData(h), -1);
    EXPECT_EQ(DeleteSurfaceData(h), -1);
    // Sizes the 16-bit fields cannot hold are refused before anything is made.
    EXPECT_EQ(AddSurfaceData(1, 0x10000, 1, 0, Attributes(0, 0, 0, 0, 0, 16)), -1);
    // 0x10000 is one more than 16 bits can hold, and a height of 0 is refused as well.
    EXPECT_EQ(AddSurfaceData(1, 1, 0, 0, Attributes(0, 0, 0, 0, 0, 16)), -1);
}

TEST_F(SurfaceDataTest, ReleasedStorageIsMadeAgain) {
    const Handle h = AddSurfaceData(1, 4, 4, 0x00FF00, Attributes(0, 0, 0, 0, 0, 32));
    // Frees the pixels but keeps the record and its handle. Size, attributes and colour key stay
    // there, which is why MakeSurfaceStorage needs just the handle.
    ReleaseSurfaceStorage(h);
    EXPECT_EQ(GetSurfaceData(h)->memImg.marker, 0u);
    // Filling must fail in between, as there are no pixels to write to.
    EXPECT_EQ(FillSurfaceData(h, 1, 2, 3, 4, nullptr), -1);
    ASSERT_EQ(MakeSurfaceStorage(h), 0);
    EXPECT_EQ(GetSurfaceData(h)->memImg.marker, MEMIMG_MARKER);
    // The key is converted again from the stored 0x00FF00, with the top byte set for 32 bits.
    EXPECT_EQ(GetSurfaceData(h)->memImg.colourKey, 0xFF00FF00u);
    EXPECT_EQ(DeleteSurfaceData(h), 0);
}

TEST_F(SurfaceDataTest, TableLimit) {
    std::vector<Handle> handles;
    handles.reserve(65536);
    const GraphAttributes a = Attributes(0, 0, 0, 0, 0, 16);
    // Each record has its own 1x1 storage, the smallest allowed, to fill all 65536 slots cheaply.
    for (int32_t i = 0; i < 65536; ++i) {
        handles.push_back(AddSurfaceData(1, 1, 1, 0, a));
        ASSERT_GE(handles.back(), 0) << i;
    }
    EXPECT_EQ(AddSurfaceData(1, 1, 1, 0, a), -1);
    EXPECT_NE(Log().find("サーフェスのデータ数が許容量を越えました。"), std::string::npos);
    ASSERT_EQ(DeleteSurfaceData(handles[1234]), 0);
    const Handle again = AddSurfaceData(1, 1, 1, 0, a);
    // Slot 1234 is the only free one in the full table, so the new record has to take it.
    EXPECT_EQ(HandleSlot(again), 1234);
}

}  // namespace
