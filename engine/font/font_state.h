// font_state.h: the font module's state record, shared by the font files only.
#pragma once

#include "font/font_record.h"
#include "support/handle.h"

struct FontState {
    HandleTable table;             // kind 4, lowest free slot first
    void* slots[FONT_SLOT_COUNT];  // FontRecord pointers
    Handle defaultFont;            // -1 when none
    DefaultFontSettings settings;  // what the default font is made from
    Handle logFont;                // the on-screen log's font, -1 when none
    int32_t logFontLost;           // set when the log font was deleted behind our back
    uint64_t renderCount;          // glyph bitmaps asked for
    uint16_t codes[STRING_CODE_BUFFER_CHARS * 2];  // CacheStringGlyphs' default output
};

FontState& Fonts();
// Frees what a record owns (font, cache, draw screen); the record itself stays.
void ReleaseFontResources(FontRecord* record);
// Creates the font's draw screen when it is missing; 0 or -1.
int32_t PrepareFontCacheRecord(FontRecord* record);
