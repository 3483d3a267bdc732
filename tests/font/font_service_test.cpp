// font_service_test.cpp: the font service against FreeType's own answers: face lookup through
// our aliases, the cell-height scale, weight, the glyph layouts and the missing glyph.
#include "platform/font/font_service.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Lets a unique_ptr own a font, so a test that stops early at a failed ASSERT still gives it back.
// The pointer does not call it for null.
struct FontDeleter {
    void operator()(PlatformFont* f) const { PlatformDeleteFont(f); }
};
using FontPtr = std::unique_ptr<PlatformFont, FontDeleter>;

// Wraps a new font in an owning pointer, which is null when creation fails. The face comes second
// here but last in PlatformCreateFont, so that the weight, style and charset can have defaults.
FontPtr Make(int32_t height, const char* face, int32_t weight = 400, int32_t italic = 0,
             int32_t charset = FONT_CHARSET_SHIFTJIS) {
    return FontPtr(PlatformCreateFont(height, weight, italic, charset, face));
}

// Returns the name as a string of its own, because info is gone once the function ends.
std::string Family(PlatformFont* font) {
    PlatformFontInfo info{};
    EXPECT_EQ(PlatformGetFontInfo(font, &info), 0);
    return info.family;
}

// Counts ink in a glyph fetched in the given format.
int32_t InkOf(PlatformFont* font, uint32_t code, uint32_t format, GlyphMetrics* gm) {
    // A call with no buffer only reports the bytes needed and fills in the metrics; the second
    // call fetches the bits and must report the same size.
    const int32_t size = PlatformGetGlyphOutline(font, code, format, gm, 0, nullptr);
    EXPECT_GE(size, 0);
    // The extra byte keeps the buffer from being empty for a glyph without ink, so the second call
    // still passes a real buffer.
    std::vector<uint8_t> bits(static_cast<size_t>(size) + 1);
    EXPECT_EQ(PlatformGetGlyphOutline(font, code, format, gm, static_cast<uint32_t>(bits.size()),
                                      bits.data()),
              size);
    int32_t ink = 0;
    for (int32_t i = 0; i < size; ++i) {
        // In the one-bit format each set bit is a pixel; in the grey format each byte is one. A
        // byte of 0xF0 counts as 4 in the first and as 1 in the second.
        ink += format == GGO_BITMAP ? __builtin_popcount(bits[i]) : bits[i] != 0;
    }
    return ink;
}

// Face names are passed as CP932 bytes, so the Japanese ones are spelled out as escapes.
// Full-width and ASCII spellings of one old name must lead to the same family.
TEST(FontService, OldFaceNamesResolveThroughOurAliases) {
    struct Case {
        const char* face;  // CP932
        const char* family;
    } cases[] = {
        {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", "IPAGothic"},  // ＭＳ ゴシック
        {"MS Gothic", "IPAGothic"},
        {"\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e",
         "IPAPGothic"},                                      // ＭＳ Ｐゴシック
        {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9", "IPAMincho"},  // ＭＳ 明朝
        {"MS Mincho", "IPAMincho"},
    };
    for (const Case& c : cases) {
        FontPtr font = Make(16, c.face);
        ASSERT_NE(font, nullptr) << c.family;
        EXPECT_EQ(Family(font.get()), c.family);
    }
    // An unknown name gets the closest face fontconfig has; it still draws Japanese.
    FontPtr arial = Make(16, "Arial");
    ASSERT_NE(arial, nullptr);
    FontPtr none = Make(16, nullptr);
    ASSERT_NE(none, nullptr);
    GlyphMetrics gm{};
    EXPECT_GT(InkOf(none.get(), 0x82A0 /* あ */, GGO_BITMAP, &gm), 10);
}

// A face asked for by its own name keeps the rule that its Windows ascent plus descent fills
// the cell.
TEST(FontService, CellHeightIsTheSizeAsFreeTypeScalesTheFace) {
    // This first font serves to find out which file and face index the service chose, so that
    // FreeType can open the very same face.
    FontPtr font = Make(16, "IPAGothic");
    ASSERT_NE(font, nullptr);
    PlatformFontInfo info{};
    ASSERT_EQ(PlatformGetFontInfo(font.get(), &info), 0);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, info.file, info.faceIndex, &face), 0);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // Windows ascent and descent, in font units, together fill the cell, so this sum is what gets
    // scaled to the requested size.
    const double units = os2->usWinAscent + os2->usWinDescent;
    for (int32_t size : {8, 12, 16, 24, 40, 64}) {
        FontPtr f = Make(size, "IPAGothic");
        ASSERT_NE(f, nullptr);
        FontTextMetrics tm{};
        ASSERT_EQ(PlatformGetTextMetrics(f.get(), &tm), 0);
        EXPECT_EQ(tm.tmHeight, size);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, size);
        // The ascent is rounded to whole pixels, hence the tolerance of one. The sum checked above
        // has none, because the descent takes up whatever the ascent leaves.
        EXPECT_NEAR(tm.tmAscent, size * os2->usWinAscent / units, 1.0);
        PlatformFontInfo fi{};
        PlatformGetFontInfo(f.get(), &fi);
        EXPECT_EQ(fi.emCell, 0);
        // The em comes out smaller than the cell when the sum exceeds the units per em. A face
        // with 1000 units per em and a sum of 1250 would get 12.8 pixels at size 16.
        EXPECT_NEAR(fi.pixelsPerEm, size * face->units_per_EM / units, 1e-9);
        // FreeType's advance of 'A' at that scale.
        ASSERT_EQ(FT_Set_Char_Size(face, 0, std::lround(fi.pixelsPerEm * 64), 72, 72), 0);
        // The load flags matter: hinting for one-bit output can change the advance, so comparing
        // with another hinting mode could differ by a pixel.
        ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO), 0);
        GlyphMetrics gm{};
        ASSERT_GE(PlatformGetGlyphOutline(f.get(), 'A', GGO_BITMAP, &gm, 0, nullptr), 0);
        // The advance is in 64ths of a pixel; adding 32 before the shift rounds to the nearest
        // pixel, so 500 becomes 8 and not 7.
        EXPECT_EQ(gm.gmCellIncX, (face->glyph->advance.x + 32) >> 6) << size;
        // Tall glyphs stay inside the cell (hinting may move an edge by one pixel).
        for (uint32_t code : {uint32_t{'|'}, uint32_t{'g'}, uint32_t{0x8ABF} /* 漢 */}) {
            ASSERT_GE(PlatformGetGlyphOutline(f.get(), code, GGO_BITMAP, &gm, 0, nullptr), 0);
            // The origin is measured up from the baseline, so ascent minus origin is the row of
            // the glyph's top edge counted down from the top of the cell. Adding the box height
            // gives its bottom edge.
            EXPECT_GE(tm.tmAscent - gm.gmptGlyphOriginY, -1) << size << " " << code;
            EXPECT_LE(tm.tmAscent - gm.gmptGlyphOriginY + static_cast<int32_t>(gm.gmBlackBoxY),
                      size + 1)
                << size << " " << code;
        }
    }
    // The face goes before the library that made it; os2 points into the face and must not be read
    // after this.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// A face standing in for an old face name measures as that face did: the cell is one em, so a
// full-width character is as wide as the cell is high and a half-width one half that; the
// baseline divides the em as the face's design ascent and descent do.
TEST(FontService, StandInsForOldFacesHaveACellOfOneEm) {
    struct Case {
        const char* face;  // CP932 or ASCII
        const char* family;
        bool monospaced;
    } cases[] = {
        {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", "IPAGothic", true},  // ＭＳ ゴシック
        {"MS Gothic", "IPAGothic", true},
        {"ms gothic", "IPAGothic", true},  // fontconfig's own way of comparing names
        {"MS Mincho", "IPAMincho", true},
        {"\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAPGothic",
         false},  // ＭＳ Ｐゴシック
    };
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const Case& c : cases) {
        for (int32_t size : {8, 12, 16, 24, 32, 48}) {
            FontPtr font = Make(size, c.face);
            ASSERT_NE(font, nullptr) << c.family;
            PlatformFontInfo info{};
            ASSERT_EQ(PlatformGetFontInfo(font.get(), &info), 0);
            EXPECT_EQ(std::string(info.family), c.family);
            // emCell marks a font whose cell is one em, so its pixels per em equal the requested
            // size exactly.
            EXPECT_EQ(info.emCell, 1) << c.family;
            EXPECT_DOUBLE_EQ(info.pixelsPerEm, size) << c.family;
            FT_Face face;
            ASSERT_EQ(FT_New_Face(library, info.file, info.faceIndex, &face), 0);
            const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            ASSERT_NE(os2, nullptr);
            // The descender is stored as a negative number below the baseline, so it is negated.
            // Both values are copied out first because the table goes away with the face on the
            // next line.
            const double ascent = os2->sTypoAscender, descent = -os2->sTypoDescender;
            FT_Done_Face(face);
            FontTextMetrics tm{};
            ASSERT_EQ(PlatformGetTextMetrics(font.get(), &tm), 0);
            EXPECT_EQ(tm.tmHeight, size);
            // The em is split in proportion and rounded. With an ascent of 880 and a descent of
            // 120, size 16 gives 14.08, so the ascent is 14 and the descent 2.
            EXPECT_EQ(tm.tmAscent, std::lround(size * ascent / (ascent + descent)))
                << c.family << " " << size;
            EXPECT_EQ(tm.tmAscent + tm.tmDescent, size);
            // Text must take the same width whether it is drawn smoothed or not, so both formats
            // face the same checks.
            for (uint32_t format : {GGO_BITMAP, GGO_GRAY4_BITMAP}) {
                GlyphMetrics kanji{}, latin{}, kana{};
                ASSERT_GE(PlatformGetGlyphOutline(font.get(), 0x8ABF /* 漢 */, format, &kanji, 0,
                                                  nullptr),
                          0);
                ASSERT_GE(PlatformGetGlyphOutline(font.get(), 'A', format, &latin, 0, nullptr), 0);
                ASSERT_GE(
                    PlatformGetGlyphOutline(font.get(), 0xB1 /* ｱ */, format, &kana, 0, nullptr),
                    0);
                EXPECT_EQ(kanji.gmCellIncX, size) << c.family << " " << size;
                // In the proportional face Latin letters and half-width kana have widths of their
                // own, so only the kanji is checked there. All sizes are even, so half of one is
                // exact.
                if (c.monospaced) {
                    EXPECT_EQ(latin.gmCellIncX, size / 2) << c.family << " " << size;
                    EXPECT_EQ(kana.gmCellIncX, size / 2) << c.family << " " << size;
                }
                // The glyph stays inside the cell (hinting may move an edge by one pixel).
                EXPECT_GE(tm.tmAscent - kanji.gmptGlyphOriginY, -1);
                EXPECT_LE(
                    tm.tmAscent - kanji.gmptGlyphOriginY + static_cast<int32_t>(kanji.gmBlackBoxY),
                    size + 1);
            }
        }
    }
    FT_Done_FreeType(library);
}

// Where a glyph's ink lies in its em cell (x from the pen, y from the top of the cell), in
// pixels.
struct Placed {
    double centreX, centreY;
    int32_t width, height;
    std::vector<uint8_t> bits;
};

// Fetches a glyph in two calls, size first, and turns its baseline-relative origin into a place in
// the cell.
Placed PlaceGlyph(PlatformFont* font, uint32_t code, uint32_t format) {
    FontTextMetrics tm{};
    EXPECT_EQ(PlatformGetTextMetrics(font, &tm), 0);
    GlyphMetrics gm{};
    const int32_t size = PlatformGetGlyphOutline(font, code, format, &gm, 0, nullptr);
    EXPECT_GT(size, 0) << code;
    Placed p{};
    // A failed call returns -1, which would become an enormous size if converted directly, so it
    // is raised to 0.
    p.bits.resize(static_cast<size_t>(std::max(size, 0)));
    PlatformGetGlyphOutline(font, code, format, &gm, static_cast<uint32_t>(p.bits.size()),
                            p.bits.data());
    p.width = static_cast<int32_t>(gm.gmBlackBoxX);
    p.height = static_cast<int32_t>(gm.gmBlackBoxY);
    // Dividing by 2.0 keeps the half pixel of an odd width: an origin of 3 and a width of 5 give a
    // centre of 5.5.
    p.centreX = gm.gmptGlyphOriginX + p.width / 2.0;
    // Here y grows downwards. An ascent of 28, an origin of 10 and a height of 4 put the centre at
    // 18 + 2 = 20.
    p.centreY = tm.tmAscent - gm.gmptGlyphOriginY + p.height / 2.0;
    return p;
}

// Vertical forms are the face's own vert and vrt2 substitutions; what they look like is checked
// against how Japanese is set vertically, not against the substitution tables.
TEST(FontService, VerticalFormsOfPunctuationBracketsAndSmallKana) {
    // The expected change from horizontal to vertical setting: into the top right, a wide stroke
    // turned tall, a tall bracket turned wide, a small shift up and right, or no change.
    enum Shape { kToTopRight, kTurnsTall, kTurnsWide, kMovesUpRight, kNone };
    const struct Case {
        uint32_t code;  // CP932
        const char* name;
        Shape shape;
    } cases[] = {
        {0x8141, "、", kToTopRight},
        {0x8142, "。", kToTopRight},
        {0x815B, "ー", kTurnsTall},
        {0x8160, "〜", kTurnsTall},
        {0x8169, "（", kTurnsWide},
        {0x816A, "）", kTurnsWide},
        {0x8175, "「", kTurnsWide},
        {0x8176, "」", kTurnsWide},
        {0x829F, "ぁ", kMovesUpRight},
        {0x82E1, "ゃ", kMovesUpRight},
        {0x8362, "ッ", kMovesUpRight},
        {0x8ABF, "漢", kNone},
        {0x82A0, "あ", kNone},
        {'A', "A", kNone},
        {0xB1, "ｱ", kNone},
    };
    const int32_t size = 32;
    for (const char* faceName : {"MS Gothic", "MS Mincho"}) {
        FontPtr font = Make(size, faceName);
        ASSERT_NE(font, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(faceName) + " " + c.name);
            // Characters set alike in both directions must report that they have no vertical form.
            EXPECT_EQ(PlatformHasVerticalForm(font.get(), c.code), c.shape == kNone ? 0 : 1);
            const Placed across = PlaceGlyph(font.get(), c.code, GGO_BITMAP);
            // The vertical flag is combined with a bitmap format. Where the face has no
            // substitute, the call still succeeds and gives the ordinary glyph.
            const Placed down = PlaceGlyph(font.get(), c.code, GGO_BITMAP | GGO_VERTICAL_FORM);
            switch (c.shape) {
                // Comma and full stop sit at the lower left in horizontal text and at the upper
                // right in vertical text. The middle of the 32-pixel cell is 16, and a smaller y
                // is higher up.
                case kToTopRight:
                    EXPECT_LT(across.centreX, size / 2.0);
                    EXPECT_GT(across.centreY, size / 2.0);
                    EXPECT_GT(down.centreX, size / 2.0);
                    EXPECT_LT(down.centreY, size / 2.0);
                    break;
                // Proportions are compared, not exact sizes: a stroke more than twice as wide as
                // high must become more than twice as high as wide.
                case kTurnsTall:
                    EXPECT_GT(across.width, 2 * across.height);
                    EXPECT_GT(down.height, 2 * down.width);
                    break;
                case kTurnsWide:
                    EXPECT_GT(across.height, 2 * across.width);
                    EXPECT_GT(down.width, 2 * down.height);
                    break;
                // Small kana keep their shape and only move, so the two centres are compared. The
                // margin of one pixel keeps rounding from passing as a move.
                case kMovesUpRight:
                    EXPECT_GT(down.centreX, across.centreX + 1);
                    EXPECT_LT(down.centreY, across.centreY - 1);
                    break;
                // Equal bits alone could hide a different row length, so the box is compared as
                // well.
                case kNone:
                    EXPECT_EQ(down.width, across.width);
                    EXPECT_EQ(down.height, across.height);
                    EXPECT_EQ(down.bits, across.bits);
                    break;
            }
        }
    }
    EXPECT_EQ(PlatformHasVerticalForm(nullptr, 0x8141), 0);
}

// The face has no bold of its own, so the service thickens the strokes itself. That makes both the
// ink and the advance wider, and bold text is therefore longer than regular text.
TEST(FontService, WeightFromSixHundredIsBold) {
    FontPtr regular = Make(24, "MS Gothic", 400);
    FontPtr bold = Make(24, "MS Gothic", 600);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    PlatformFontInfo info{};
    PlatformGetFontInfo(bold.get(), &info);
    EXPECT_EQ(info.syntheticBold, 1);  // the IPA faces have no bold style
    GlyphMetrics r{}, b{};
    const int32_t inkRegular = InkOf(regular.get(), 'H', GGO_BITMAP, &r);
    const int32_t inkBold = InkOf(bold.get(), 'H', GGO_BITMAP, &b);
    EXPECT_GT(inkBold, inkRegular);
    // Thickening adds exactly one pixel to the advance at this size.
    EXPECT_EQ(b.gmCellIncX, r.gmCellIncX + 1);
    EXPECT_GE(b.gmBlackBoxX, r.gmBlackBoxX + 1);
    FontTextMetrics tm{};
    PlatformGetTextMetrics(bold.get(), &tm);
    // The metrics give back the weight that was asked for, although the face itself is regular.
    EXPECT_EQ(tm.tmWeight, 600);
}

TEST(FontService, ItalicShearsFacesWithoutAnItalicStyle) {
    FontPtr upright = Make(32, "MS Gothic", 400, 0);
    FontPtr italic = Make(32, "MS Gothic", 400, 1);
    ASSERT_NE(upright, nullptr);
    ASSERT_NE(italic, nullptr);
    PlatformFontInfo info{};
    PlatformGetFontInfo(italic.get(), &info);
    EXPECT_EQ(info.syntheticItalic, 1);
    GlyphMetrics u{}, i{};
    // These calls are made for the metrics they fill in; the ink count is not used.
    InkOf(upright.get(), '|', GGO_BITMAP, &u);
    InkOf(italic.get(), '|', GGO_BITMAP, &i);
    // A tall stroke leans right: its box widens by about a fifth of its height.
    EXPECT_GE(static_cast<int32_t>(i.gmBlackBoxX),
              static_cast<int32_t>(u.gmBlackBoxX + u.gmBlackBoxY / 6));
    // Slanting leaves the advance alone, so italic text takes the same width as upright text.
    EXPECT_EQ(i.gmCellIncX, u.gmCellIncX);
}

TEST(FontService, BitmapLayoutsAndGreyLevels) {
    FontPtr font = Make(32, "MS Gothic");
    ASSERT_NE(font, nullptr);
    GlyphMetrics gm{};
    const int32_t mono = PlatformGetGlyphOutline(font.get(), 0x8ABF, GGO_BITMAP, &gm, 0, nullptr);
    // One-bit rows are padded to a multiple of four bytes: a box 30 wide takes 4 bytes a row and
    // one 33 wide takes 8. The division has to come before the multiplication for this rounding.
    EXPECT_EQ(mono, static_cast<int32_t>((gm.gmBlackBoxX + 31) / 32 * 4 * gm.gmBlackBoxY));
    const int32_t grey =
        PlatformGetGlyphOutline(font.get(), 0x8ABF, GGO_GRAY4_BITMAP, &gm, 0, nullptr);
    // Grey rows have one byte per pixel and are padded to four as well, so a box 30 wide takes 32
    // bytes a row.
    EXPECT_EQ(grey, static_cast<int32_t>((gm.gmBlackBoxX + 3) / 4 * 4 * gm.gmBlackBoxY));
    std::vector<uint8_t> levels(static_cast<size_t>(grey));
    ASSERT_EQ(
        PlatformGetGlyphOutline(font.get(), 0x8ABF, GGO_GRAY4_BITMAP, &gm, grey, levels.data()),
        grey);
    // Grey values run from 0 to 16, not to 255. A kanji this size must show both fully covered
    // pixels and partly covered ones; without the latter the edges would not be smoothed at all.
    bool full = false, between = false;
    for (uint8_t v : levels) {
        EXPECT_LE(v, 16);
        full |= v == 16;
        between |= v > 0 && v < 16;
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(between);
    // Too small a buffer and an unknown format fail.
    EXPECT_EQ(PlatformGetGlyphOutline(font.get(), 0x8ABF, GGO_BITMAP, &gm, 3, levels.data()), -1);
    EXPECT_EQ(PlatformGetGlyphOutline(font.get(), 'A', 2, &gm, 0, nullptr), -1);
}

TEST(FontService, CodesWithoutACharacterDrawTheMissingGlyph) {
    // Single bytes, half-width kana and double-byte codes each map their own way: 0x5C stays a
    // backslash and 0xB1 becomes U+FF71. A result of 0 means that the code stands for no
    // character, as with 0x8540 and with values beyond two bytes.
    EXPECT_EQ(PlatformCp932ToUnicode(0x5C), 0x5Cu);
    EXPECT_EQ(PlatformCp932ToUnicode(0x82A0), 0x3042u);
    EXPECT_EQ(PlatformCp932ToUnicode(0xB1), 0xFF71u);
    EXPECT_EQ(PlatformCp932ToUnicode(0x8540), 0u);
    EXPECT_EQ(PlatformCp932ToUnicode(0x70000), 0u);
    FontPtr font = Make(24, "MS Gothic");
    ASSERT_NE(font, nullptr);
    PlatformFontInfo info{};
    PlatformGetFontInfo(font.get(), &info);
    // FreeType's glyph 0 of the same face, at the same scale.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, info.file, info.faceIndex, &face), 0);
    // The service's own scale is used, since glyph boxes can only be compared pixel for pixel at
    // the same size.
    ASSERT_EQ(FT_Set_Char_Size(face, 0, std::lround(info.pixelsPerEm * 64), 72, 72), 0);
    ASSERT_EQ(FT_Load_Glyph(face, 0, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO), 0);
    // Rendering fills in the bitmap's width and rows, which are compared below.
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0);
    GlyphMetrics gm{};
    // A code without a character is not an error: it draws the face's glyph 0, so the reader sees
    // a mark where a character is missing.
    const int32_t ink = InkOf(font.get(), 0x8540, GGO_BITMAP, &gm);
    EXPECT_EQ(gm.gmBlackBoxX, face->glyph->bitmap.width);
    EXPECT_EQ(gm.gmBlackBoxY, face->glyph->bitmap.rows);
    EXPECT_GT(ink, 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Height must lie between 1 and the platform maximum and weight must not exceed 1000. A face name
// of 256 bytes is too long. Creation answers with null, and an outline request on a null font with
// -1.
TEST(FontService, BadArgumentsAreRefused) {
    EXPECT_EQ(Make(0, nullptr), nullptr);
    EXPECT_EQ(Make(-16, nullptr), nullptr);
    EXPECT_EQ(Make(PLATFORM_FONT_MAX_HEIGHT + 1, nullptr), nullptr);
    EXPECT_EQ(Make(16, nullptr, 1001), nullptr);
    const std::string longName(256, 'A');
    EXPECT_EQ(Make(16, longName.c_str()), nullptr);
    GlyphMetrics gm{};
    EXPECT_EQ(PlatformGetGlyphOutline(nullptr, 'A', GGO_BITMAP, &gm, 0, nullptr), -1);
}

// With a fontconfig configuration that lists no fonts nothing can be made. Run in a process of
// its own, since the configuration is read once.
TEST(FontServiceDeathTest, NoFontsMeansNoFont) {
    // This style starts the test program afresh for the child. A plain fork would inherit any
    // fontconfig state that earlier tests had loaded, and the new setting would come too late.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child points fontconfig at the empty configuration before its first font request. It
    // exits with 0 when no font was made, 1 when one was, and 3 when the temporary folder could
    // not be created, so only 0 passes.
    EXPECT_EXIT(
        {
            char dir[] = "/tmp/vaskel-nofonts-XXXXXX";
            if (mkdtemp(dir) == nullptr) std::_Exit(3);
            const std::string file = std::string(dir) + "/fonts.conf";
            std::ofstream(file) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir
                                << "</cachedir></fontconfig>\n";
            setenv("FONTCONFIG_FILE", file.c_str(), 1);
            setenv("HOME", dir, 1);
            PlatformFont* font = PlatformCreateFont(16, 400, 0, FONT_CHARSET_SHIFTJIS, nullptr);
            std::remove(file.c_str());
            rmdir(dir);
            std::_Exit(font == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
