// font_internal.h: the font record behind PlatformFont, shared by the face and glyph files.
#pragma once

#include "platform/font/font_library.h"
#include "platform/font/font_service.h"

#include <unordered_map>
#include <vector>

struct PlatformFont {
    FT_Face face;
    FontTextMetrics metrics;
    PlatformFontInfo info;
    FT_Pos emboldenStrength;  // 26.6 pixels added to every glyph's width, 0 for none
    int32_t shear;            // 1: outlines are sheared for italic
    // The last glyph rendered, in the old layout: callers ask for the size first and then for
    // the bitmap, and the second call takes it from here.
    int32_t lastValid;
    uint32_t lastCharacter, lastFormat;
    GlyphMetrics lastMetrics;
    std::vector<uint8_t> lastBits;
    // CP932 codes whose vertical form is another glyph, and that glyph; found on first use.
    int32_t verticalFormsFound;
    std::unordered_map<uint32_t, uint32_t> verticalForms;
};

// Fills font->verticalForms from the face's vert and vrt2 substitutions. Called with the library
// lock held.
void FindVerticalForms(PlatformFont* font);
