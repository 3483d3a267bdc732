// font_handle_test.cpp: font handles in a running engine: start-up, the 40 slots, creation
// defaults and bounds, rebuilding and refreshing, and the cache's first-in-first-out reuse.
#include "font_test_support.h"
#include "graphics/font_hooks.h"
#include "support/log.h"

#include <cstring>
#include <string>

namespace {

using fonttest::TextEngineFixture;

// Each test in this fixture starts with an engine already running in software drawing mode, so the
// default font exists before the test body makes fonts of its own.
class FontHandles : public TextEngineFixture {
protected:
    // This override replaces the base version, so it calls that one itself, and does so before the
    // engine starts.
    void SetUp() override {
        TextEngineFixture::SetUp();
        StartEngine(DRAWING_METHOD_SOFTWARE);
    }
};

TEST_F(FontHandles, StartUpMakesTheDefaultFontAndLogsIt) {
    // The font lines lie between the first and last graphics lines, because fonts are set up as
    // one step of starting the graphics system.
    ExpectInOrder({"グラフィック管理系の初期化を行います", "\tフォントの初期化を行います",
                   "\tフォントの初期化は正常に終了しました",
                   "グラフィック管理系の初期化は正常に終了しました"});
    const FontRecord* r = GetFontRecord(DefaultFontHandle());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, 16);
    EXPECT_EQ(r->thickness, 6);  // weight 600
    EXPECT_EQ(r->fontType, FONT_TYPE_NORMAL);
    EXPECT_STREQ(r->faceName, "");
    // Cells are square, so the side must be at least the height of a line.
    EXPECT_GE(r->cellSide, r->cellHeight);
    EXPECT_EQ(r->cellHeight, 16);
    EXPECT_EQ(r->softCacheBits, 1);
    // The number of entries is how many square cells fit in 327680 pixels, up to a fixed cap. A
    // side of 16 would give 327680 / 256 = 1280 before the cap.
    EXPECT_EQ(r->entryCount, std::min(327680 / (r->cellSide * r->cellSide), MAX_GLYPH_ENTRIES));
    // One entry past the last usable one is kept as an end mark with cell index -1, so the array
    // has to be one longer than entryCount.
    EXPECT_EQ(r->entries[r->entryCount].cellIndex, -1);
}

TEST_F(FontHandles, FortyFirstFontIsRefusedAndAFreedSlotIsReused) {
    std::vector<Handle> made;
    for (int32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        // Slots that the engine already holds are skipped, so made lists only fonts created here
        // and its size is what a program can get.
        if (FontSlotInUse(slot) != 0) continue;
        const Handle h = CreateFontToHandleInternal(nullptr, 12, -1, -1, -1, -1, 0, -1, -1);
        ASSERT_NE(h, -1) << "slot " << slot;
        made.push_back(h);
    }
    // The default font and the on-screen log's font hold two slots: a program gets 38.
    EXPECT_EQ(made.size(), static_cast<size_t>(FONT_SLOT_COUNT - 2));
    EXPECT_EQ(CreateFontToHandleInternal(nullptr, 12, -1, -1, -1, -1, 0, -1, -1), -1);
    EXPECT_EQ(CountLines("作成できるフォントハンドル数 40 の限界を超えました"), 1);
    // With all slots full again except this one, the next creation has nowhere else to go, which
    // is why its slot can be predicted below.
    const Handle freed = made[made.size() / 2];
    ASSERT_EQ(DeleteFont(freed), 0);
    EXPECT_EQ(IsValidFont(freed), 0);
    // A second delete of the same handle must fail and must not free the slot again.
    EXPECT_EQ(DeleteFont(freed), -1);
    const Handle again = CreateFontToHandleInternal(nullptr, 12, -1, -1, -1, -1, 0, -1, -1);
    ASSERT_NE(again, -1);
    EXPECT_EQ(HandleSlot(again), HandleSlot(freed));
    EXPECT_NE(again, freed);  // a new check counter: the old handle stays invalid
    EXPECT_EQ(IsValidFont(freed), 0);
}

// An explicit edge size turns a type without an edge into the matching type with one: type 0 with
// edge 2 becomes FONT_TYPE_EDGE. An edge of -1 leaves the type as asked and stores a size of 1.
TEST_F(FontHandles, CreationDefaultsAndTheEdgeRule) {
    struct Case {
        int32_t fontType, edgeSize;
        int32_t wantType, wantEdge;
    } cases[] = {
        {-1, -1, FONT_TYPE_NORMAL, 1},          {0, 2, FONT_TYPE_EDGE, 2},
        {2, 3, FONT_TYPE_ANTIALIASING_EDGE, 3}, {1, -1, FONT_TYPE_EDGE, 1},
        {2, -1, FONT_TYPE_ANTIALIASING, 1},
    };
    for (const Case& c : cases) {
        const Handle h =
            CreateFontToHandleInternal("", -1, -1, c.fontType, -1, c.edgeSize, 0, -1, -1);
        const FontRecord* r = GetFontRecord(h);
        ASSERT_NE(r, nullptr) << c.fontType << "/" << c.edgeSize;
        EXPECT_EQ(r->fontType, c.wantType);
        EXPECT_EQ(r->edgeSize, c.wantEdge);
        EXPECT_EQ(r->size, 16);
        EXPECT_EQ(r->charsetIndex, FONT_CHARSET_INDEX_SHIFTJIS);
        // The record stores an edge size even for a type without an edge, so the type's edge bit
        // decides whether it counts towards the height.
        const int32_t edge = (r->fontType & FONT_TYPE_EDGE) != 0 ? r->edgeSize : 0;
        // The edge is added above and below, and the sum is rounded up to an even number. With
        // size 16 and edge 3 that is (16 + 6 + 1) / 2 * 2 = 22.
        EXPECT_EQ(r->cellHeight, (16 + 2 * edge + 1) / 2 * 2);
        EXPECT_EQ(r->softCacheBits, r->fontType == 0 ? 1 : 8);
        EXPECT_EQ(r->cellSide % 2, 0);
        DeleteFont(h);
    }
}

// Each row sits on or just past a limit, or well outside it. Size runs up to 256, a face name up
// to 255 bytes, and an edge may be as large as the font's size but not larger: at size 8, edge 8
// passes and 9 fails. Since -1 asks for the default, -2 is the nearest bad thickness.
TEST_F(FontHandles, OutOfRangeArgumentsAreRefused) {
    const std::string longName(256, 'A');
    const std::string fitting(255, 'A');
    struct Case {
        const char* face;
        int32_t size, thickness, type, edge;
        bool ok;
    } cases[] = {
        {nullptr, 0, -1, -1, -1, false},
        {nullptr, -5, -1, -1, -1, false},
        {nullptr, 257, -1, -1, -1, false},
        {nullptr, 256, -1, -1, -1, true},
        {nullptr, 16, 11, -1, -1, false},
        {nullptr, 16, -2, -1, -1, false},
        {nullptr, 16, -1, 4, -1, false},
        {nullptr, 16, -1, -1, 33, false},
        {nullptr, 16, -1, -1, 0, false},
        {nullptr, 16, -1, 3, 0, false},
        {nullptr, 8, -1, 1, 9, false},
        {nullptr, 8, -1, 1, 8, true},
        {longName.c_str(), 16, -1, -1, -1, false},
        {fitting.c_str(), 16, -1, -1, -1, true},  // an unknown face gets the closest one
    };
    for (const Case& c : cases) {
        const Handle h =
            CreateFontToHandleInternal(c.face, c.size, c.thickness, c.type, -1, c.edge, 0, -1, -1);
        EXPECT_EQ(h != -1, c.ok) << "size " << c.size << " thickness " << c.thickness << " type "
                                 << c.type << " edge " << c.edge;
        if (h != -1) DeleteFont(h);
    }
    // Edges of 0 and 33 are refused alike, each with the line that names it.
    EXPECT_EQ(CountLines("縁のサイズ 0 は扱えません"), 2);
    EXPECT_EQ(CountLines("縁のサイズ 33 は扱えません"), 1);
}

TEST_F(FontHandles, InvalidHandlesAreRefusedEverywhere) {
    const Handle font = CreateFontToHandleInternal(nullptr, 16, -1, -1, -1, -1, 0, -1, -1);
    ASSERT_EQ(DeleteFont(font), 0);
    const Handle graph = MakeHandle(HANDLE_KIND_GRAPH, 0, 0);
    // Four sorts of bad handle: one already deleted, one of another kind, -1, and a font handle
    // built from 40, where slots end at 39.
    for (const Handle h : {font, graph, Handle{-1}, MakeHandle(HANDLE_KIND_FONT, 0, 40)}) {
        EXPECT_EQ(IsValidFont(h), 0);
        EXPECT_EQ(GetFontSize(h), -1);
        EXPECT_EQ(SetFontCharGap(1, h), -1);
        EXPECT_EQ(DeleteFont(h), -1);
        EXPECT_EQ(DrawStringToHandleInternal(0, 0, "A", 0, h, 0, 0), -1);
        EXPECT_EQ(GetDrawStringWidthInternal("A", -1, h, 0), -1);
    }
    // Six calls on four handles make 24 refusals. The test asks for only a few log lines, so it
    // does not fix which of the calls write one.
    EXPECT_GE(CountLines("フォントハンドル値が異常です"), 4);
}

// A rebuild makes the fonts anew under their old handles, so settings applied after creation, such
// as the character gap, must be carried over.
TEST_F(FontHandles, RebuildKeepsHandlesCharGapAndLostFlagOwners) {
    const Handle a = CreateFontToHandleInternal(nullptr, 20, 3, 1, -1, 2, 0, -1, -1);
    const Handle b = CreateFontToHandleInternal(nullptr, 12, -1, 2, -1, -1, 0, -1, -1);
    ASSERT_EQ(SetFontCharGap(3, a), 0);
    // The starting value is neither 0 nor 1, so the 0 seen next must have been written by
    // SetFontLostFlag. The font keeps this address until it is deleted, so the variable has to
    // outlive it.
    int32_t lost = 7;
    ASSERT_EQ(SetFontLostFlag(b, &lost), 0);
    EXPECT_EQ(lost, 0);
    const int32_t widthBefore = Width("AB", a);
    const Handle defaultFont = DefaultFontHandle();
    ASSERT_EQ(RebuildAllFonts(), 0);
    EXPECT_EQ(IsValidFont(a), 1);
    EXPECT_EQ(IsValidFont(b), 1);
    EXPECT_EQ(IsValidFont(defaultFont), 1);
    EXPECT_EQ(DefaultFontHandle(), defaultFont);
    EXPECT_EQ(GetFontRecord(a)->charGap, 3);
    EXPECT_EQ(GetFontRecord(a)->fontType, FONT_TYPE_EDGE);
    EXPECT_EQ(GetFontRecord(a)->edgeSize, 2);
    // A rebuild does not count as losing the font, so the owner's flag stays clear.
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(Width("AB", a), widthBefore);
    // Deleting it now tells the owner.
    ASSERT_EQ(DeleteFont(b), 0);
    EXPECT_EQ(lost, 1);
}

// With unchanged settings a refresh leaves handle, record and check counter alone. A new size or
// thickness makes a new font, so a default handle saved earlier no longer matches.
TEST_F(FontHandles, RefreshRecreatesTheDefaultFontOnlyWhenSettingsChanged) {
    const Handle before = DefaultFontHandle();
    const FontRecord* record = GetFontRecord(before);
    ASSERT_NE(record, nullptr);
    const int32_t counter = record->checkCounter;
    ASSERT_EQ(RefreshDefaultFont(), 0);
    EXPECT_EQ(DefaultFontHandle(), before);
    EXPECT_EQ(GetFontRecord(before), record);
    EXPECT_EQ(record->checkCounter, counter);

    ASSERT_EQ(SetDefaultFontSizeInternal(24, 3), 0);
    const Handle after = DefaultFontHandle();
    EXPECT_NE(after, before);
    EXPECT_EQ(GetFontSize(after), 24);
    EXPECT_EQ(GetFontRecord(after)->thickness, 3);
    EXPECT_EQ(SetDefaultFontSizeInternal(-1, -1), 0);
    EXPECT_EQ(GetFontSize(DefaultFontHandle()), 16);
}

TEST_F(FontHandles, ScreenModeChangeKeepsTheDefaultSizeAndRemakesTheLogFont) {
    ASSERT_EQ(SetDefaultFontSizeInternal(20, -1), 0);
    ASSERT_EQ(SetScreenModeInternal(800, 600, 32, -1), 0);
    EXPECT_EQ(GetFontSize(DefaultFontHandle()), 20);
    const FontRecord* r = GetFontRecord(DefaultFontHandle());
    ASSERT_NE(r, nullptr);
    // The font's draw screen must be live in the new mode, and the surface behind it must have the
    // new size, not the old one.
    ASSERT_EQ(r->drawScreenLost, 0);
    const Surface2D* screen = GetSurface2D(r->drawScreen);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->width, 800);
    EXPECT_EQ(screen->height, 600);
}

TEST_F(FontHandles, CachedGlyphsAreNotRenderedAgain) {
    const Handle font = CreateFontToHandleInternal(nullptr, 16, -1, -1, -1, -1, 0, -1, -1);
    const std::string sjis = fonttest::Sjis("ABC あいう ABC");
    const char* text = sjis.c_str();
    // The counter keeps running across fonts and tests in a process, so only differences between
    // two readings mean anything. The text has three letters, a space, three kana, a space and
    // three letters, 11 in all though only 7 are distinct.
    const uint64_t first = GlyphRenderCount();
    ASSERT_GT(Width(text, font), 0);
    const uint64_t second = GlyphRenderCount();
    // Every character not cached when the string arrives is rendered, repeats included.
    EXPECT_EQ(second - first, 11u);
    ASSERT_GT(Width(text, font), 0);
    DrawOnBlack(0, 0, text, Colour(255, 255, 255), font);
    EXPECT_EQ(GlyphRenderCount(), second);
}

TEST_F(FontHandles, MoreDistinctCharactersThanCellsStillDrawEveryOne) {
    // A large font has few cells: 48 distinct kanji cannot all stay cached.
    const Handle font = CreateFontToHandleInternal(nullptr, 100, -1, -1, -1, -1, 0, -1, -1);
    const FontRecord* r = GetFontRecord(font);
    ASSERT_NE(r, nullptr);
    // The test needs more characters than cells. By the rule checked at start-up, a side of 100 or
    // more leaves at most 327680 / 10000 = 32.
    ASSERT_LT(r->entryCount, 48);
    std::string text;
    for (int i = 0; i < 48; ++i) {
        text += static_cast<char>(0x88);
        text += static_cast<char>(0x9F + i);  // 亜 唖 娃 阿 ...
    }
    int32_t sum = 0;
    // Each character measured alone gives the expected total. Measuring the string in one call
    // must match it even though cells are reused halfway through.
    for (int i = 0; i < 48; ++i) sum += Width(text.substr(i * 2, 2).c_str(), font);
    EXPECT_EQ(Width(text.c_str(), font), sum);
    // The first character's cell has been reused by the time the string is done.
    const uint16_t firstCode = static_cast<uint16_t>(0x88 | 0x9F << 8);
    EXPECT_EQ(r->glyphIndex[firstCode], 0);
}
}  // namespace
