// text_draw_test.cpp: strings drawn and measured in a running engine: the pen, spaces and the
// character gap, clipping, vertical text, the colours and the bright colour, the three ways of
// drawing agreeing pixel for pixel, UTF-8 strings and hostile lengths.
#include "core/public_text.h"
#include "font_test_support.h"
#include "graphics/draw_settings.h"
#include "graphics/screen_setup.h"

#include <cstring>
#include <set>
#include <string>

namespace {

using fonttest::FindInk;
using fonttest::Ink;
using fonttest::Sjis;
using fonttest::TextEngineFixture;

class TextDrawing : public TextEngineFixture {
protected:
    void SetUp() override {
        TextEngineFixture::SetUp();
        StartEngine(DRAWING_METHOD_SOFTWARE);
    }
    Handle Font(int32_t size, int32_t type, int32_t edge = -1) {
        const Handle h = CreateFontToHandleInternal(nullptr, size, -1, type, -1, edge, 0, -1, -1);
        EXPECT_NE(h, -1);
        return h;
    }
};

TEST_F(TextDrawing, MeasureSumsAdvancesGapsAndSpaces) {
    const Handle font = Font(16, 0);
    const FontRecord* r = GetFontRecord(font);
    const int32_t a = Width("A", font), b = Width("B", font);
    const int32_t space = Width(" ", font), wide = Width("\x81\x40", font);
    EXPECT_GT(a, 0);
    EXPECT_GT(space, 0);
    EXPECT_GT(wide, space);  // the full-width space is a full cell wide
    EXPECT_EQ(Width("AB", font), a + b);
    EXPECT_EQ(Width("A B", font), a + space + b);
    ASSERT_EQ(SetFontCharGap(2, font), 0);
    EXPECT_EQ(Width("AB", font), a + b + 4);
    int32_t w = 0, h = 0;
    RenderStringArgs args{};
    args.string = "AB";
    args.font = font;
    args.length = -1;
    EXPECT_EQ(RenderString(args, &w, &h), a + b + 4);
    EXPECT_EQ(w, a + b + 4);
    EXPECT_EQ(h, r->cellHeight);
    args.vertical = 1;
    EXPECT_EQ(RenderString(args, &w, &h), a + b + 4);
    EXPECT_EQ(w, r->cellHeight);
    EXPECT_EQ(h, a + b + 4);
    // Spaces are cached with their advance only.
    const uint16_t spaceCode = 0x20;
    const GlyphCacheEntry& e = r->entries[r->glyphIndex[spaceCode] - 1];
    EXPECT_EQ(e.width, 0);
    EXPECT_EQ(e.height, 0);
}

TEST_F(TextDrawing, EdgedSpacesAreTwoEdgesWide) {
    const Handle font = Font(16, 1, 3);
    Width(" ", font);
    const FontRecord* r = GetFontRecord(font);
    const GlyphCacheEntry& e = r->entries[r->glyphIndex[0x20] - 1];
    EXPECT_EQ(e.width, 6);
    EXPECT_EQ(e.height, 6);
    EXPECT_EQ(Width("  ", font), 2 * e.advance);
}

TEST_F(TextDrawing, CharGapMovesEachLaterCharacter) {
    const Handle font = Font(16, 0);
    const uint32_t white = Colour(255, 255, 255);
    const Ink plain = FindInk(DrawOnBlack(10, 10, "I", white, font), 640, 0);
    const Ink twoBefore = FindInk(DrawOnBlack(10, 10, "II", white, font), 640, 0);
    ASSERT_EQ(SetFontCharGap(2, font), 0);
    const Ink twoAfter = FindInk(DrawOnBlack(10, 10, "II", white, font), 640, 0);
    EXPECT_GT(plain.count, 0);
    EXPECT_EQ(twoAfter.left, twoBefore.left);
    EXPECT_EQ(twoAfter.right, twoBefore.right + 2);
    EXPECT_EQ(twoAfter.count, twoBefore.count);
}

TEST_F(TextDrawing, InkLiesInsideTheMeasuredRectangle) {
    for (int32_t type = 0; type < 4; ++type) {
        const Handle font = Font(24, type, type & 1 ? 2 : -1);
        const std::string sjis = Sjis("Ag漢字ｱ|");
        const char* text = sjis.c_str();
        const std::vector<uint32_t> pixels =
            DrawOnBlack(50, 40, text, Colour(255, 255, 0), font, Colour(0, 0, 255));
        const Ink ink = FindInk(pixels, 640, 0);
        const int32_t width = Width(text, font);
        ASSERT_GT(ink.count, 0) << "type " << type;
        EXPECT_GE(ink.left, 50) << "type " << type;
        EXPECT_GE(ink.top, 40) << "type " << type;
        EXPECT_LE(ink.right, 50 + width) << "type " << type;
        EXPECT_LE(ink.bottom, 40 + GetFontRecord(font)->cellHeight) << "type " << type;
    }
}

TEST_F(TextDrawing, EachTypeWritesItsColours) {
    const uint32_t yellow = Colour(255, 255, 0), blue = Colour(0, 0, 255);
    // Anti-aliased levels reach alpha 240 at most, so over black their colours are darkened.
    struct Case {
        int32_t type;
        bool edgeColour, intermediate;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, false, true}};
    for (const Case& c : cases) {
        const Handle font = Font(32, c.type, c.type & 1 ? 2 : -1);
        const std::vector<uint32_t> pixels =
            DrawOnBlack(10, 10, Sjis("漢A").c_str(), yellow, font, blue);
        std::set<uint32_t> seen(pixels.begin(), pixels.end());
        EXPECT_TRUE(seen.count(0xFFFF00) != 0 || c.intermediate) << "type " << c.type;
        EXPECT_EQ(seen.count(0x0000FF) != 0, c.edgeColour) << "type " << c.type;
        bool between = false;
        for (uint32_t p : seen) {
            if (p != 0 && p != 0xFFFF00 && p != 0x0000FF) between = true;
        }
        EXPECT_EQ(between, c.intermediate) << "type " << c.type;
        bool blueish = false;
        for (uint32_t p : seen) blueish |= (p & 0xFF) >= 200 && (p >> 16) < 40;
        EXPECT_EQ(blueish, (c.type & 1) != 0) << "type " << c.type;
    }
}

TEST_F(TextDrawing, BrightColourTintsBothColours) {
    const Handle font = Font(24, 1, 2);
    ASSERT_EQ(SetDrawBrightInternal(128, 255, 0), 0);
    const std::vector<uint32_t> pixels =
        DrawOnBlack(10, 10, "M", Colour(255, 255, 255), font, Colour(200, 100, 255));
    std::set<uint32_t> seen(pixels.begin(), pixels.end());
    EXPECT_EQ(seen.count(0x80FF00), 1u);
    EXPECT_EQ(seen.count((200 * 128 / 255) << 16 | 100 << 8), 1u);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(TextDrawing, GlyphsAreClippedToTheDrawArea) {
    const Handle font = Font(32, 1, 2);
    const uint32_t white = Colour(255, 255, 255);
    const std::vector<uint32_t> full = DrawOnBlack(100, 100, "WWW", white, font, Colour(255, 0, 0));
    const int32_t width = Width("WWW", font);
    const int32_t cut = 100 + width / 2;
    ASSERT_EQ(SetDrawArea(cut, 105, 640, 120), 0);
    const std::vector<uint32_t> clipped =
        DrawOnBlack(100, 100, "WWW", white, font, Colour(255, 0, 0));
    ASSERT_EQ(SetDrawArea(0, 0, 640, 480), 0);
    int32_t inside = 0;
    for (int32_t y = 0; y < 480; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            const size_t i = static_cast<size_t>(y) * 640 + x;
            if (x >= cut && y >= 105 && y < 120) {
                EXPECT_EQ(clipped[i], full[i]) << x << "," << y;
                inside += clipped[i] != 0 ? 1 : 0;
            } else if (clipped[i] != 0) {
                ADD_FAILURE() << "ink outside the draw area at " << x << "," << y;
                return;
            }
        }
    }
    EXPECT_GT(inside, 0);
    // Wholly outside: nothing drawn, nothing fails.
    const Ink none = FindInk(DrawOnBlack(-500, -500, "WWW", white, font), 640, 0);
    EXPECT_EQ(none.count, 0);
}

TEST_F(TextDrawing, HalfWidthVerticalTextIsTheHorizontalTextTurnedAQuarter) {
    for (int32_t type = 0; type < 4; ++type) {
        const Handle font = Font(20, type, type & 1 ? 1 : -1);
        const FontRecord* r = GetFontRecord(font);
        const std::string sjis = Sjis("Lqｱ|");
        const char* text = sjis.c_str();
        const std::vector<uint32_t> across =
            DrawOnBlack(0, 0, text, Colour(255, 255, 255), font, Colour(0, 255, 0));
        const std::vector<uint32_t> down =
            DrawOnBlack(200, 100, text, Colour(255, 255, 255), font, Colour(0, 255, 0), 1);
        const int32_t width = Width(text, font), height = r->cellHeight;
        int32_t compared = 0;
        for (int32_t v = 0; v < height; ++v) {
            for (int32_t u = 0; u < width; ++u) {
                const uint32_t a = across[static_cast<size_t>(v) * 640 + u];
                const int32_t x = 200 + height - 1 - v, y = 100 + u;
                const uint32_t b = down[static_cast<size_t>(y) * 640 + x];
                ASSERT_EQ(a, b) << "type " << type << " at " << u << "," << v;
                compared += a != 0 ? 1 : 0;
            }
        }
        EXPECT_GT(compared, 10);
        // Nothing lands outside the turned rectangle.
        const Ink ink = FindInk(down, 640, 0);
        EXPECT_GE(ink.left, 200);
        EXPECT_LE(ink.right, 200 + height);
        EXPECT_GE(ink.top, 100);
        EXPECT_LE(ink.bottom, 100 + width);
    }
}

// Japanese vertical text sets full-width characters upright, in the face's vertical forms.
TEST_F(TextDrawing, FullWidthVerticalTextStandsUprightInItsVerticalForms) {
    const uint32_t white = Colour(255, 255, 255), green = Colour(0, 255, 0);
    for (int32_t type = 0; type < 4; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        const Handle font =
            CreateFontToHandleInternal(nullptr, 24, 4, type, -1, type & 1 ? 2 : -1, 0, -1, -1);
        ASSERT_NE(font, -1);
        const int32_t cell = GetFontRecord(font)->cellHeight;
        // Kanji: each one is the horizontal glyph, moved from its place along the line to its
        // place down the column.
        const std::string kanji = Sjis("漢字");
        const int32_t advance = Width(Sjis("漢").c_str(), font);
        ASSERT_EQ(advance, cell);  // the default face's cell is one em
        const std::vector<uint32_t> across = DrawOnBlack(0, 0, kanji.c_str(), white, font, green);
        const std::vector<uint32_t> down =
            DrawOnBlack(200, 100, kanji.c_str(), white, font, green, 1);
        int32_t compared = 0;
        for (int32_t v = 0; v < cell; ++v) {
            for (int32_t u = 0; u < 2 * advance; ++u) {
                const int32_t k = u / advance;
                const uint32_t a = across[static_cast<size_t>(v) * 640 + u];
                const uint32_t b =
                    down[static_cast<size_t>(100 + k * advance + v) * 640 + 200 + u - k * advance];
                ASSERT_EQ(a, b) << "at " << u << "," << v;
                compared += a != 0 ? 1 : 0;
            }
        }
        EXPECT_GT(compared, 100);
        const Ink column = FindInk(down, 640, 0);
        EXPECT_EQ(column.count, FindInk(across, 640, 0).count);

        // 、 sits low on the left across and high on the right down the column.
        const Ink commaAcross =
            FindInk(DrawOnBlack(0, 0, Sjis("　、").c_str(), white, font, green), 640, 0);
        ASSERT_GT(commaAcross.count, 0);
        EXPECT_GE(commaAcross.left, advance);
        EXPECT_LE(commaAcross.right, advance + advance / 2);
        EXPECT_GE(commaAcross.top, cell / 2);
        const Ink commaDown =
            FindInk(DrawOnBlack(200, 100, Sjis("　、").c_str(), white, font, green, 1), 640, 0);
        ASSERT_GT(commaDown.count, 0);
        EXPECT_GE(commaDown.left, 200 + cell / 2);
        EXPECT_GE(commaDown.top, 100 + advance);
        EXPECT_LE(commaDown.bottom, 100 + advance + advance / 2);

        // Mixed text keeps to the measured column.
        const std::string mixed = Sjis("縦書き、「テスト」ーAB12ｱ。");
        const Ink ink = FindInk(DrawOnBlack(200, 20, mixed.c_str(), white, font, green, 1), 640, 0);
        ASSERT_GT(ink.count, 0);
        EXPECT_GE(ink.left, 200);
        EXPECT_LE(ink.right, 200 + cell);
        EXPECT_GE(ink.top, 20);
        // Vertical forms advance as the characters do: the column is as long as the line.
        EXPECT_EQ(GetDrawStringWidthInternal(mixed.c_str(), -1, font, 1),
                  Width(mixed.c_str(), font));
        EXPECT_LE(ink.bottom, 20 + Width(mixed.c_str(), font));
        DeleteFont(font);
    }
}

// The default face stands in for the old one and measures as it did: one em is the cell,
// full-width characters are as wide as the cell is high and half-width ones half as wide. The
// default thickness 6 is bold, which the face has no style for: the synthetic bold widens every
// advance by a pixel, as the old system's did, so bold columns no longer line up.
TEST_F(TextDrawing, TheDefaultFaceMeasuresAsTheFaceItStandsFor) {
    for (int32_t thickness : {4, -1}) {
        const int32_t bold = thickness == -1 ? 1 : 0;
        for (int32_t size : {12, 16, 24, 32}) {
            for (int32_t type : {0, 2}) {
                const Handle font =
                    CreateFontToHandleInternal(nullptr, size, thickness, type, -1, -1, 0, -1, -1);
                ASSERT_NE(font, -1);
                SCOPED_TRACE("size " + std::to_string(size) + " type " + std::to_string(type) +
                             " thickness " + std::to_string(thickness));
                EXPECT_EQ(GetFontRecord(font)->cellHeight, size);
                EXPECT_EQ(Width(Sjis("漢").c_str(), font), size + bold);
                EXPECT_EQ(Width(Sjis("あ").c_str(), font), size + bold);
                EXPECT_EQ(Width("A", font), size / 2 + bold);
                EXPECT_EQ(Width(Sjis("ｱ").c_str(), font), size / 2 + bold);
                // At regular weight, two half-width characters fill one full-width.
                EXPECT_EQ(Width(Sjis("漢字かなAB").c_str(), font), 5 * size + 6 * bold);
                DeleteFont(font);
            }
        }
    }
    // The engine's own default font: size 16, thickness 6.
    EXPECT_EQ(GetDrawStringWidth(Sjis("漢").c_str(), -1), 17);
    EXPECT_EQ(GetDrawStringWidth("A", -1), 9);
}

TEST_F(TextDrawing, HostileStringsAndLengths) {
    const Handle font = Font(16, 0);
    // A lead byte at the very end stands alone; a length past the string stops at its end.
    EXPECT_EQ(Width("A\x82", font), Width("A", font) + Width("\x82", font));
    EXPECT_EQ(Width("AB", font, 100), Width("AB", font));
    EXPECT_EQ(Width("AB", font, 1), Width("A", font));
    EXPECT_EQ(Width("\x82\xa0"
                    "B",
                    font, 1),
              Width("\x82", font));
    EXPECT_EQ(Width("", font), 0);
    EXPECT_EQ(DrawStringToHandleInternal(0, 0, nullptr, 0, font, 0, 0), 0);
    EXPECT_EQ(DrawStringToHandleInternal(0, 0, "", 0, font, 0, 0), 0);
    // Coordinates at the ends of the range draw nothing and do not wrap.
    for (int32_t x : {INT32_MIN, INT32_MAX - 5}) {
        const Ink ink = FindInk(DrawOnBlack(x, x, "WW", Colour(255, 255, 255), font), 640, 0);
        EXPECT_EQ(ink.count, 0);
    }
    // A string longer than the code buffer.
    std::string longText(20000, 'x');
    EXPECT_EQ(Width(longText.c_str(), font), 20000 * Width("x", font));
}

TEST_F(TextDrawing, Utf8StringsAreConvertedAtThePublicBoundary) {
    const Handle font = Font(16, 0);
    const int32_t cp932 = Width(
        "\x82\xa0\x8a\xbf"
        "A",
        font);  // あ漢A
    const int32_t missing = Width(CP932_MISSING_CHARACTER, font);
    SetProgramStringsUtf8(1);
    {
        const PublicString text("あ漢A");
        ASSERT_NE(text.Get(), nullptr);
        EXPECT_STREQ(text.Get(),
                     "\x82\xa0\x8a\xbf"
                     "A");
        EXPECT_EQ(Width(text.Get(), font), cp932);
    }
    {
        // A character CP932 lacks becomes the missing-glyph code.
        const PublicString text(
            "A\xF0\x9F\x98\x80"
            "B");
        EXPECT_STREQ(text.Get(),
                     "A\x85\x40"
                     "B");
        EXPECT_EQ(Width(text.Get(), font), Width("A", font) + missing + Width("B", font));
    }
    {
        const PublicString text("\xE3\x81\x82xyz", 3);  // the length counts UTF-8 bytes
        EXPECT_STREQ(text.Get(), "\x82\xa0");
    }
    SetProgramStringsUtf8(0);
    const PublicString asIs("\x82\xa0");
    EXPECT_STREQ(asIs.Get(), "\x82\xa0");
}

// The same strings through each way of drawing and through blending: identical pixels.
class TextInEachWay : public TextEngineFixture,
                      public ::testing::WithParamInterface<std::tuple<int32_t, int32_t>> {};

std::vector<uint32_t> DrawScene(TextEngineFixture* f, bool blended) {
    (void)f;
    EXPECT_EQ(ClearDrawScreen(), 0);
    EXPECT_EQ(DrawFilledBox(0, 0, 640, 240, GetScreenColour(40, 80, 120)), 0);
    for (int32_t type = 0; type < 4; ++type) {
        const Handle font =
            CreateFontToHandleInternal(nullptr, 24, -1, type, -1, type & 1 ? 2 : -1, 0, -1, -1);
        EXPECT_NE(font, -1);
        if (blended) SetDrawBlendModeInternal(BLEND_ALPHA, 160);
        EXPECT_EQ(DrawStringToHandleInternal(8, 8 + type * 60, Sjis("日本語 Text ｶﾅ").c_str(),
                                             GetScreenColour(255, 240, 0), font,
                                             GetScreenColour(200, 0, 0), 0),
                  0);
        EXPECT_EQ(DrawStringToHandleInternal(400 + type * 50, 8, Sjis("縦書き").c_str(),
                                             GetScreenColour(255, 255, 255), font,
                                             GetScreenColour(0, 0, 160), 1),
                  0);
        SetDrawBlendModeInternal(BLEND_NONE, 255);
        DeleteFont(font);
    }
    return drawtest::ReadBackBuffer();
}

TEST_P(TextInEachWay, GivesTheSamePixels) {
    const int32_t depth = std::get<0>(GetParam());
    const bool blended = std::get<1>(GetParam()) != 0;
    std::vector<std::vector<uint32_t>> results;
    for (int32_t method : {DRAWING_METHOD_SOFTWARE, DRAWING_METHOD_HARDWARE}) {
        // A 16-bit screen is a real 16-bit mode only in full screen.
        StartEngine(method, depth, depth == 32 ? TRUE : FALSE);
        results.push_back(DrawScene(this, blended));
        ApiLockRelease();
        EndEngine();
        started_ = false;
    }
    const Ink ink = FindInk(results[0], 640, 0);
    EXPECT_GT(ink.count, 1000);
    drawtest::ExpectSamePixels(results[1], results[0], 640, "hardware vs software");
}

INSTANTIATE_TEST_SUITE_P(Depths, TextInEachWay,
                         ::testing::Combine(::testing::Values(16, 32), ::testing::Values(0, 1)));

}  // namespace
