// font_create.cpp: making a font handle: defaults and bounds, the platform font with its
// fallbacks, the square cell from the text metrics, and the software glyph cache.
#include "font/font_state.h"
#include "graphics/screen.h"
#include "hardware/direct_draw.h"
#include "support/log.h"
#include "support/text.h"
#include "support/tracked_memory.h"

#include "platform/font/font_service.h"

#include <algorithm>
#include <cstring>

namespace {

// The default face of the old platform; the font service maps it onto a Japanese Gothic.
const char kDefaultFace[] = "ＭＳ ゴシック";

// The software cache stays near this many bytes at 8 bits per pixel.
constexpr int32_t kSoftCacheBudget = 327680;
constexpr int32_t kMinimumEntries = 20;

int32_t CharsetOf(int32_t charsetIndex) {
    switch (charsetIndex) {
        case FONT_CHARSET_INDEX_SHIFTJIS:
            return FONT_CHARSET_SHIFTJIS;
        case FONT_CHARSET_INDEX_HANGEUL:
            return FONT_CHARSET_HANGEUL;
        default:
            return FONT_CHARSET_DEFAULT;
    }
}

void DeleteRecord(FontRecord* record) {
    ReleaseFontResources(record);
    TrackedFree(record);
}

// The platform font with the fallbacks of the old font mapper; null when none can be made.
PlatformFont* MakePlatformFont(FontRecord* r, const char* faceName) {
    const int32_t weight = r->thickness * 100;
    const int32_t charset = CharsetOf(r->charsetIndex);
    PlatformFont* font = nullptr;
    if (faceName != nullptr && faceName[0] != '\0') {
        font = PlatformCreateFont(r->size, weight, r->italic, charset, faceName);
        if (font == nullptr)
            font = PlatformCreateFont(r->size, weight, r->italic, FONT_CHARSET_DEFAULT, faceName);
        if (font == nullptr)
            font = PlatformCreateFont(r->size, weight, r->italic, FONT_CHARSET_SHIFTJIS, faceName);
        if (font == nullptr) LogWrite("指定のフォントの作成に失敗しました\n");
        return font;
    }
    font = PlatformCreateFont(r->size, weight, r->italic, charset, kDefaultFace);
    if (font == nullptr)
        font = PlatformCreateFont(r->size, weight, 0, FONT_CHARSET_DEFAULT, kDefaultFace);
    if (font == nullptr)
        font = PlatformCreateFont(r->size, weight, 0, FONT_CHARSET_DEFAULT, nullptr);
    if (font == nullptr) LogWrite("フォントの作成に失敗しました\n");
    return font;
}

int32_t RoundUp(int32_t v, int32_t step) { return (v + step - 1) / step * step; }

}  // namespace

Handle CreateFontToHandleInternal(const char* faceName, int32_t size, int32_t thickness,
                                  int32_t fontType, int32_t charsetIndex, int32_t edgeSize,
                                  int32_t italic, int32_t slot, int32_t checkCounter) {
    if (FontSystemReady() == 0) return -1;

    // Defaults; an edge wider than one pixel makes an edged font.
    if (fontType == -1) fontType = FONT_TYPE_NORMAL;
    if (edgeSize > 1) fontType |= FONT_TYPE_EDGE;
    if (edgeSize == -1) edgeSize = 1;
    if (size == -1) size = 16;
    if (thickness == -1) thickness = 6;
    if (charsetIndex == -1)
        charsetIndex = GetCodePageKind() == CODE_PAGE_KIND_KOREAN ? FONT_CHARSET_INDEX_HANGEUL
                                                                  : FONT_CHARSET_INDEX_SHIFTJIS;
    // Bounds: anything outside them is refused rather than guessed at.
    if (fontType < 0 || fontType > FONT_TYPE_ANTIALIASING_EDGE)
        return LogWrite("フォントタイプの値が異常です\n");
    if (size < 1 || size > FONT_SIZE_MAX)
        return LogPrintf("フォントサイズ %d は扱えません\n", size);
    if (thickness < 0 || thickness > FONT_THICKNESS_MAX)
        return LogPrintf("フォントの太さ %d は扱えません\n", thickness);
    // An edge of 0 would make every ink pixel its own edge and tint it with the edge colour.
    if (edgeSize < 1 || edgeSize > FONT_EDGE_MAX || edgeSize > size)
        return LogPrintf("縁のサイズ %d は扱えません\n", edgeSize);
    if (charsetIndex < 0 || charsetIndex > FONT_CHARSET_INDEX_HANGEUL) return -1;
    if (faceName != nullptr && std::strlen(faceName) >= FONT_FACE_NAME_SIZE)
        return LogWrite("フォント名が長すぎます\n");

    FontState& f = Fonts();
    if (slot == -1) {
        if (HandleTableFull(&f.table) != 0)
            return LogPrintf("作成できるフォントハンドル数 %d の限界を超えました", FONT_SLOT_COUNT);
    } else if (slot < 0 || slot >= FONT_SLOT_COUNT || f.slots[slot] != nullptr ||
               checkCounter < -1 || checkCounter > HANDLE_COUNTER_MAX) {
        return -1;
    }

    auto* r = static_cast<FontRecord*>(TrackedAllocZero(sizeof(FontRecord), __FILE__, __LINE__));
    if (r == nullptr) return LogWrite("フォント管理用メモリ領域の確保に失敗しました\n");
    r->drawScreen = -1;
    r->textureCache = -1;
    // There is nothing to blend anti-aliased pixels with on a palette screen.
    if (GetScreenDepth() == 8) fontType &= ~FONT_TYPE_ANTIALIASING;
    r->edgeSize = edgeSize;
    r->fontType = fontType;
    r->size = size;
    r->thickness = thickness;
    r->italic = italic != 0 ? 1 : 0;
    r->charsetIndex = charsetIndex;
    r->charGap = 0;
    r->useTextureCache = 0;  // graphs are never textures until a 3D device exists
    if (faceName != nullptr) std::strcpy(r->faceName, faceName);

    r->hFont = MakePlatformFont(r, faceName);
    if (r->hFont == nullptr) {
        DeleteRecord(r);
        return -1;
    }
    FontTextMetrics tm{};
    if (PlatformGetTextMetrics(r->hFont, &tm) != 0) {
        DeleteRecord(r);
        return LogWrite("ＤＣの取得に失敗しました\n");
    }
    const bool edged = (fontType & FONT_TYPE_EDGE) != 0;
    const int32_t w = RoundUp(tm.tmMaxCharWidth + 2 + (edged ? 2 * edgeSize : 0), 8);
    r->cellHeight = RoundUp(tm.tmHeight + (edged ? 2 * edgeSize : 0), 2);
    r->cellSide = std::max(w, r->cellHeight);
    r->ascent = tm.tmAscent;

    // Software glyph cache: one column of cells.
    r->softCacheBits = fontType == FONT_TYPE_NORMAL ? 1 : 8;
    r->entryCount = std::clamp(kSoftCacheBudget / (r->cellSide * r->cellSide), kMinimumEntries,
                               MAX_GLYPH_ENTRIES);
    r->cacheWidth = r->cellSide;
    r->cacheHeight = r->cellSide * r->entryCount;
    r->cellsPerColumn = r->entryCount;
    r->softCachePitch = (r->cellSide * r->softCacheBits + 7) / 8;
    r->softCache = static_cast<uint8_t*>(
        TrackedAllocZero(r->softCachePitch * r->cacheHeight, __FILE__, __LINE__));
    if (r->softCache == nullptr) {
        DeleteRecord(r);
        return LogWrite("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
    }
    r->drawScreenLost = 1;
    if (PrepareFontCacheRecord(r) != 0) {
        DeleteRecord(r);
        return LogWrite("フォント用描画スクリーンの作成に失敗しました\n");
    }

    const Handle handle = slot == -1 ? AllocateHandleSlot(&f.table, r)
                                     : AllocateHandleSlotAt(&f.table, slot, checkCounter, r);
    if (handle == -1) {
        DeleteRecord(r);
        return -1;
    }
    ResetGlyphCache(handle);
    r->lostFlag = nullptr;
    return handle;
}
