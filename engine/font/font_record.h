// font_record.h: font handles and their glyph cache: the record behind a font handle, the
// cache entries, the module state with the default font settings, and the operations on them.
//
// A glyph is rendered once into a fixed square cell of the font's cache and copied from there
// each time it is drawn. Cells are reused strictly in order (first in, first out).
#pragma once

#include "vaskel.h"

#include <cstdint>

struct PlatformFont;

constexpr int32_t FONT_SLOT_COUNT = 40;
constexpr int32_t MAX_GLYPH_ENTRIES = 2024;
constexpr int32_t GLYPH_RENDER_BATCH = 256;   // codes rendered per string at most
constexpr int32_t FONT_FACE_NAME_SIZE = 256;  // face names are shorter than this
// The font types (bit 0 edged, bit 1 anti-aliased) and the size bounds are in vaskel.h.

// Charset indices.
constexpr int32_t FONT_CHARSET_INDEX_DEFAULT = 0;
constexpr int32_t FONT_CHARSET_INDEX_SHIFTJIS = 1;
constexpr int32_t FONT_CHARSET_INDEX_HANGEUL = 2;

struct GlyphCacheEntry {
    int16_t inUse;      // 1 while the entry holds a glyph
    int16_t offsetX;    // black box x relative to the pen
    int16_t offsetY;    // black box y below the top of the line
    int16_t advance;    // advance + 2 × edge
    int32_t cellIndex;  // fixed cell of this entry; -1 marks the end of the usable entries
    int16_t width;      // black box width + 2 × edge
    int16_t height;     // black box height + 2 × edge
    uint16_t code;      // the glyph index slot that points here (while inUse)
};

struct FontRecord {
    int32_t checkCounter;  // check counter of the handle
    int32_t* lostFlag;     // set to 1 when the font is deleted
    GlyphCacheEntry entries[MAX_GLYPH_ENTRIES + 1];
    uint16_t glyphIndex[65536];          // by character code: entry + 1, 0 when not cached
    int32_t nextEntry;                   // entry the next glyph to be cached takes
    int32_t entryCount;                  // usable entries
    uint8_t* softCache;                  // software glyph cache: one column of cells
    int32_t softCachePitch;              // bytes per cache row
    int32_t softCacheBits;               // 1 (type 0) or 8
    char faceName[FONT_FACE_NAME_SIZE];  // as passed; empty for the default face
    int32_t thickness;                   // weight = thickness × 100
    int32_t size;                        // cell height asked of the font service
    int32_t cellHeight;                  // text height plus edges, rounded up to even
    int32_t italic;
    int32_t charGap;   // added to every advance
    int32_t cellSide;  // side of the square cell
    PlatformFont* hFont;
    int32_t fontType;      // FONT_TYPE_*
    int32_t charsetIndex;  // FONT_CHARSET_INDEX_*
    int32_t edgeSize;
    int32_t cacheWidth, cacheHeight;
    int32_t cellsPerColumn;
    int32_t ascent;          // text metrics kept for glyph placement
    Handle drawScreen;       // 2D surface that anti-aliased and blended text is drawn through
    int32_t drawScreenLost;  // 1: the draw screen must be (re)created
    Handle textureCache;     // texture glyph cache; -1 (there is no 3D device yet)
    int32_t useTextureCache;
};

// The default font settings.
struct DefaultFontSettings {
    char faceName[FONT_FACE_NAME_SIZE];
    int32_t size, thickness, fontType, charsetIndex, edgeSize, italic, charGap;
};

// --- font table ---
void ResetFontTable();  // graphics start-up: every slot free, counters from 0
FontRecord* GetFontRecord(Handle handle);
int32_t IsValidFont(Handle handle);  // 1 or 0
int32_t GetFontSize(Handle handle);  // size, or -1
int32_t SetFontCharGap(int32_t gap, Handle handle);
int32_t SetFontLostFlag(Handle handle, int32_t* flag);
int32_t DeleteFont(Handle handle);
int32_t FontSlotInUse(int32_t slot);
Handle FontHandleInSlot(int32_t slot);  // -1 when the slot is free

// --- creation and the cache ---
// Every argument but faceName and italic takes -1 for its default; slot and checkCounter are
// given only when fonts are rebuilt under their old handles.
Handle CreateFontToHandleInternal(const char* faceName, int32_t size, int32_t thickness,
                                  int32_t fontType, int32_t charsetIndex, int32_t edgeSize,
                                  int32_t italic, int32_t slot, int32_t checkCounter);
int32_t PrepareFontCache(Handle handle);
int32_t ResetGlyphCache(Handle handle);
// Vertical text sets a full-width character that has a vertical form (、。「」ー …) in that
// form, cached under a code of its own: the character's code with bit 7 of the lead byte
// cleared. No string yields such a code, since every lead byte is 0x80 or above.
constexpr uint16_t VerticalFormCode(uint16_t code) { return static_cast<uint16_t>(code & 0xFF7F); }
constexpr bool IsVerticalFormCode(uint16_t code) { return code > 0xFF && (code & 0x80) == 0; }
// The character a code stands for (a vertical form's own character).
constexpr uint16_t CharacterOfCode(uint16_t code) {
    return IsVerticalFormCode(code) ? static_cast<uint16_t>(code | 0x80) : code;
}

// Splits string (length bytes at most, -1 = all) into codes (two uint16 per character: code and
// 0) and makes sure their glyphs are cached. codesOut null uses a module buffer. For vertical
// text, characters with a vertical form get its code.
int32_t CacheStringGlyphs(Handle handle, const char* string, int32_t length, uint16_t* codesOut,
                          int32_t* countOut, int32_t vertical = 0);
const uint16_t* CachedStringCodes();  // the module buffer CacheStringGlyphs fills by default
constexpr int32_t STRING_CODE_BUFFER_CHARS = 4096;  // characters the module buffer holds
// Renders count codes (3 bytes apart: code word and a zero byte) into the cache. Returns the
// last entry written, or null.
GlyphCacheEntry* RenderGlyphsToCache(Handle handle, int32_t count, const uint8_t* list);
// Codes whose bitmaps the font service has been asked for since start-up (tests, benchmarks).
uint64_t GlyphRenderCount();

// --- the font system ---
DefaultFontSettings& DefaultFont();
Handle DefaultFontHandle();
int32_t InitFontSystem();
int32_t EndFontSystem();  // graphics shutdown: fonts deleted, default font gone
int32_t RebuildAllFonts();
int32_t RefreshDefaultFont();
int32_t SetDefaultFontSizeInternal(int32_t size, int32_t thickness);
int32_t FontSystemReady();  // 1 when the graphics system can make fonts
// The on-screen log's font, made at start-up and deleted at shutdown.
void CreateLogFont();
void DeleteLogFont();
// Hooks the font system into graphics start-up, shutdown, restore and mode changes.
void RegisterFontSystem();
