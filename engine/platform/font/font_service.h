// font_service.h: the font services the text code is written against, over FreeType and
// fontconfig: making a font from a face name, height, weight, italic flag and charset, its text
// metrics, and glyph bitmaps in the two old layouts with the old glyph metrics.
//
// A positive height is the cell height. A face standing in for an old face name ("ＭＳ ゴシック",
// "MS Gothic" …) is scaled so that one em is the cell, as the face it stands for was: size 16
// gives 16-pixel full-width and 8-pixel half-width advances. Any other face is scaled so that
// its Windows ascent plus descent equals the cell. Character codes are CP932 codes (lead byte ×
// 256 + trail byte for two-byte characters); a code that maps to no Unicode character gets the
// face's missing-glyph box.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatformFont;

// Charsets the engine asks for.
constexpr int32_t FONT_CHARSET_DEFAULT = 1;
constexpr int32_t FONT_CHARSET_SHIFTJIS = 128;
constexpr int32_t FONT_CHARSET_HANGEUL = 129;

// Glyph formats: 1-bit rows padded to 4 bytes, most significant bit first; or one byte per
// pixel, levels 0 to 16, rows padded to 4 bytes.
constexpr uint32_t GGO_METRICS = 0;
constexpr uint32_t GGO_BITMAP = 1;
constexpr uint32_t GGO_GRAY4_BITMAP = 5;
// ORed into a format: the character's vertical form, the glyph the face's vertical writing
// features (vert, vrt2) put in its place; the character's own glyph when it has none.
constexpr uint32_t GGO_VERTICAL_FORM = 0x100;

// The largest cell height a font is made with; larger requests fail.
constexpr int32_t PLATFORM_FONT_MAX_HEIGHT = 1024;

struct FontTextMetrics {
    int32_t tmHeight;        // cell height in pixels (the height asked for)
    int32_t tmAscent;        // baseline below the top of the cell
    int32_t tmDescent;       // tmHeight - tmAscent
    int32_t tmAveCharWidth;  // advance of 'x'
    int32_t tmMaxCharWidth;  // widest advance of the face
    int32_t tmWeight;        // the weight asked for
    int32_t tmItalic;        // 1 when italic was asked for
};

struct GlyphMetrics {
    uint32_t gmBlackBoxX;      // width of the inked box
    uint32_t gmBlackBoxY;      // height of the inked box
    int32_t gmptGlyphOriginX;  // left of the box relative to the pen
    int32_t gmptGlyphOriginY;  // top of the box above the baseline
    int16_t gmCellIncX;        // advance
    int16_t gmCellIncY;
};

// What a font resolved to, for the log and for tests.
struct PlatformFontInfo {
    char file[512];           // the face's file (UTF-8)
    char family[256];         // the face's family name (UTF-8)
    int32_t faceIndex;        // face inside the file
    int32_t syntheticBold;    // 1: the face has no bold style; outlines are emboldened
    int32_t syntheticItalic;  // 1: the face has no italic style; outlines are sheared
    double pixelsPerEm;       // the scale the face is used at
    int32_t emCell;           // 1: one em is the cell (a stand-in for an old face)
};

// Makes a font. faceName is CP932 (null or empty: no face name, fontconfig's default face).
// Null when no face at all can be loaded or the arguments are out of range.
PlatformFont* PlatformCreateFont(int32_t height, int32_t weight, int32_t italic, int32_t charset,
                                 const char* faceName);
void PlatformDeleteFont(PlatformFont* font);                               // null is ignored
int32_t PlatformGetTextMetrics(PlatformFont* font, FontTextMetrics* out);  // 0 or -1
int32_t PlatformGetFontInfo(PlatformFont* font, PlatformFontInfo* out);    // 0 or -1
// With bufferSize 0 (or no buffer) returns the bytes the glyph's bitmap needs; otherwise
// writes the bitmap (when it fits) and returns the same number. metrics is always filled.
// -1 for a failure (unknown format, FreeType error, buffer too small).
int32_t PlatformGetGlyphOutline(PlatformFont* font, uint32_t character, uint32_t format,
                                GlyphMetrics* metrics, uint32_t bufferSize, void* buffer);
// 1 when the face sets the character differently in vertical text (、。「」ー（）〜, small kana
// …), so that GGO_VERTICAL_FORM gives another glyph; 0 otherwise or for a null font.
int32_t PlatformHasVerticalForm(PlatformFont* font, uint32_t character);
// Unicode code point of a CP932 code (single bytes as themselves), or 0 when it maps to none.
uint32_t PlatformCp932ToUnicode(uint32_t code);
