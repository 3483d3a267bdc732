// font_internal.h: the font record behind PlatformFont, shared by the face and glyph files.
#pragma once

#include "platform/font/font_library.h"
#include "platform/font/font_service.h"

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
};
