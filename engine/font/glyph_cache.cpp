// glyph_cache.cpp: the glyph index and cache entries: resetting them, splitting a string into
// character codes, and rendering the codes not yet cached into their cells.
#include "app/app_state.h"
#include "font/font_state.h"
#include "font/glyph_cell.h"
#include "support/text.h"
#include "support/tracked_memory.h"

#include "platform/font/font_service.h"

#include <algorithm>
#include <cstring>

namespace {

// Splits strings into character codes and keeps each font's rendered glyphs in a ring of cells. A
// font's glyphIndex maps a code to its entry number plus one, with 0 for a code that is not
// cached. CacheStringGlyphs lists the codes missing from that index and hands them to
// RenderGlyphsToCache, which renders each into the entry at nextEntry and so pushes out the oldest
// one. Cell addresses come from cellIndex, which ResetGlyphCache sets, so entries must have been
// numbered before anything is rendered.
bool IsSpace(uint16_t code) { return code == 0x20 || code == 0x4081; }

// The lead-byte rule of the font's charset.
bool StartsDoubleByte(const FontRecord* r, unsigned char c) {
    // In this charset every byte from 0x80 up opens a pair; all other charsets here go by the
    // Shift-JIS lead bytes.
    if (r->charsetIndex == FONT_CHARSET_INDEX_HANGEUL) return c >= 0x80;
    return IsShiftJisLeadByte(c);
}

// Code as the font service takes it: lead × 256 + trail, or the byte itself.
uint32_t ServiceCode(uint16_t code) {
    // Codes keep the lead byte in the low half, so a pair has its bytes swapped here: 0x4081
    // becomes 0x8140. A trail byte is never 0, because strings end there, so a pair is always
    // above 0xFF.
    code = CharacterOfCode(code);
    return code > 0xFF ? static_cast<uint32_t>((code & 0xFF) << 8 | code >> 8) : code;
}

// Takes over the entry at nextEntry, whoever owned it, and draws code into its cell. Pointers to
// that entry held from earlier now describe the new glyph.
void RenderOne(FontRecord* r, uint16_t code) {
    GlyphCacheEntry& e = r->entries[r->nextEntry];
    if (e.inUse != 0) {
        // A code cached twice by one string points at its newer entry: only a slot that
        // still points here is cleared.
        if (r->glyphIndex[e.code] == r->nextEntry + 1) r->glyphIndex[e.code] = 0;
        e.inUse = 0;
    }
    r->glyphIndex[code] = static_cast<uint16_t>(r->nextEntry + 1);
    e.code = code;
    e.inUse = 1;
    // Cells lie one below another in softCache, each cellSide rows tall. With side 20 and pitch
    // 32, cell 3 starts at byte 3 * 20 * 32 = 1920.
    uint8_t* cell =
        r->softCache + static_cast<ptrdiff_t>(e.cellIndex) * r->cellSide * r->softCachePitch;
    // WriteGlyphToCell sets bits and compares with values already in the cell, so remains of the
    // previous glyph would show through.
    std::memset(cell, 0, static_cast<size_t>(r->cellSide) * r->softCachePitch);

    const uint32_t format =
        ((r->fontType & FONT_TYPE_ANTIALIASING) != 0 ? GGO_GRAY4_BITMAP : GGO_BITMAP) |
        (IsVerticalFormCode(code) ? GGO_VERTICAL_FORM : 0);
    const uint32_t character = ServiceCode(code);
    GlyphMetrics gm{};
    ++Fonts().renderCount;
    // Called without a buffer, this gives the bitmap size and fills the metrics, which a space
    // needs too for its advance. A size of 0 is a glyph without ink, not a failure.
    const int32_t size = PlatformGetGlyphOutline(r->hFont, character, format, &gm, 0, nullptr);
    if (size == -1) FatalError("GetGlyphOutline 関数が失敗しました");
    const int32_t edge = (r->fontType & FONT_TYPE_EDGE) != 0 ? r->edgeSize : 0;
    if (IsSpace(code)) {
        e.offsetX = e.offsetY = 0;
        e.advance = gm.gmCellIncX;
        e.width = e.height = 0;
    } else {
        int32_t width = 0, height = 0;
        if (size > 0 && gm.gmBlackBoxY > 0) {
            // One spare row before and after the bitmap, as the old buffers had.
            const int32_t row = static_cast<int32_t>(size / gm.gmBlackBoxY) & ~3;
            auto* buffer =
                static_cast<uint8_t*>(TrackedAllocZero(size + 2 * row, __FILE__, __LINE__));
            if (buffer == nullptr)
                FatalError("アンチエイリアス文字取得用バッファの確保に失敗しました");
            uint8_t* bits = buffer + row;
            if (PlatformGetGlyphOutline(r->hFont, character, format, &gm,
                                        static_cast<uint32_t>(size), bits) == -1)
                FatalError("GetGlyphOutline 関数が失敗しました");
            const GlyphBitmap bitmap{bits, row, static_cast<int32_t>(gm.gmBlackBoxX),
                                     static_cast<int32_t>(gm.gmBlackBoxY),
                                     (format & ~GGO_VERTICAL_FORM) == GGO_BITMAP ? 1 : 0};
            // The size that comes back is already cut to the cell, so the entry never claims more
            // than was drawn.
            WriteGlyphToCell(cell, r->softCachePitch, r->cellSide, r->fontType, r->edgeSize, bitmap,
                             &width, &height);
            TrackedFree(buffer);
        }
        e.offsetX = static_cast<int16_t>(gm.gmptGlyphOriginX);
        // Turns a height above the baseline into a distance from the top of the line: ascent 20
        // and origin 15 give 5.
        e.offsetY = static_cast<int16_t>(r->ascent - gm.gmptGlyphOriginY);
        e.advance = gm.gmCellIncX;
        e.width = static_cast<int16_t>(width);
        e.height = static_cast<int16_t>(height);
    }
    // Edge lies on both sides, so edge 2 turns advance 10 into 14. Spaces go through this as well,
    // which keeps their spacing in step with the other glyphs.
    e.advance = static_cast<int16_t>(e.advance + 2 * edge);
    e.width = static_cast<int16_t>(e.width + 2 * edge);
    e.height = static_cast<int16_t>(e.height + 2 * edge);
    r->nextEntry = r->nextEntry + 1 >= r->entryCount ? 0 : r->nextEntry + 1;
}

}  // namespace

int32_t ResetGlyphCache(Handle handle) {
    FontRecord* r = GetFontRecord(handle);
    if (r == nullptr) return -1;
    std::memset(r->glyphIndex, 0, sizeof(r->glyphIndex));
    std::memset(r->entries, 0, sizeof(r->entries));
    for (int32_t i = 0; i < r->entryCount; ++i) r->entries[i].cellIndex = i;
    // The entry behind the last usable one is marked as having no cell; nextEntry wraps before
    // reaching it. The array therefore needs room for entryCount + 1 entries.
    r->entries[r->entryCount].cellIndex = -1;
    r->nextEntry = 0;
    return 0;
}

// The buffer is shared: the next CacheStringGlyphs call without codesOut overwrites it.
const uint16_t* CachedStringCodes() { return Fonts().codes; }

uint64_t GlyphRenderCount() { return Fonts().renderCount; }

int32_t CacheStringGlyphs(Handle handle, const char* string, int32_t length, uint16_t* codesOut,
                          int32_t* countOut, int32_t vertical) {
    FontRecord* r = GetFontRecord(handle);
    if (r == nullptr || string == nullptr) return -1;
    // Never read past the terminator, whatever length says.
    int32_t n = 0;
    while ((length < 0 || n < length) && string[n] != '\0') ++n;
    uint16_t* codes = codesOut != nullptr ? codesOut : Fonts().codes;
    // No limit is applied to a caller's buffer, so it must hold two words for every byte of the
    // string. The shared buffer cuts the string instead, and countOut tells how many characters
    // were taken.
    const int32_t capacity = codesOut != nullptr ? INT32_MAX : STRING_CODE_BUFFER_CHARS;

    uint8_t list[GLYPH_RENDER_BATCH * 3];
    int32_t listed = 0;
    // A batch larger than the ring would overwrite its own first glyphs. Codes beyond the limit
    // stay uncached, and EntryOf renders them when they are needed.
    const int32_t listLimit = std::min(GLYPH_RENDER_BATCH, r->entryCount);
    int32_t count = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(string);
    for (int32_t i = 0; i < n && count < capacity;) {
        uint16_t code;
        // A lead byte cut off by the end of the string stands alone.
        if (StartsDoubleByte(r, s[i]) && i + 1 < n) {
            code = static_cast<uint16_t>(s[i] | (s[i + 1] << 8));
            i += 2;
            // The vertical form gets a code of its own, so both forms of a character can be cached
            // side by side.
            if (vertical != 0 && PlatformHasVerticalForm(r->hFont, ServiceCode(code)) != 0)
                code = VerticalFormCode(code);
        } else {
            code = s[i];
            i += 1;
        }
        codes[count * 2] = code;
        codes[count * 2 + 1] = 0;
        ++count;
        // The index changes only after the loop, so a new code that occurs twice is listed and
        // rendered twice.
        if (r->glyphIndex[code] == 0 && listed < listLimit) {
            list[listed * 3] = static_cast<uint8_t>(code & 0xFF);
            list[listed * 3 + 1] = static_cast<uint8_t>(code >> 8);
            list[listed * 3 + 2] = 0;
            ++listed;
        }
    }
    if (listed > 0) RenderGlyphsToCache(handle, listed, list);
    if (countOut != nullptr) *countOut = count;
    return 0;
}

GlyphCacheEntry* RenderGlyphsToCache(Handle handle, int32_t count, const uint8_t* list) {
    if (FontSystemReady() == 0) return nullptr;
    FontRecord* r = GetFontRecord(handle);
    if (r == nullptr || list == nullptr || count <= 0) return nullptr;
    if (r->hFont == nullptr) FatalError("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    GlyphCacheEntry* last = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t code = static_cast<uint16_t>(list[i * 3] | (list[i * 3 + 1] << 8));
        // Must be read before RenderOne, which moves nextEntry on.
        last = &r->entries[r->nextEntry];
        RenderOne(r, code);
    }
    return last;
}
