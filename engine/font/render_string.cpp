// render_string.cpp: the layout of a string: character codes from the cache, the pen along the
// writing direction, each glyph's rectangle clipped and handed to the loop chosen for the
// target, font type, keep flag and direction.
#include "font/render_string.h"

#include "app/app_state.h"
#include "font/font_record.h"
#include "font/text_writer.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "software/memimg.h"
#include "support/tracked_memory.h"

#include <algorithm>

namespace {

bool IsSpace(uint16_t code) { return code == 0x20 || code == 0x4081; }

// The entry of a code, rendering it again when this same string evicted it.
const GlyphCacheEntry* EntryOf(Handle font, FontRecord* r, uint16_t code) {
    uint16_t slot = r->glyphIndex[code];
    if (slot == 0) {
        const uint8_t one[3] = {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8),
                                0};
        if (RenderGlyphsToCache(font, 1, one) == nullptr)
            FatalError("テキストキャッシュの作成に失敗しました");
        slot = r->glyphIndex[code];
    }
    return &r->entries[slot - 1];
}

TextColours SplitColours(uint32_t colour, uint32_t edgeColour, uint32_t bright) {
    TextColours c{};
    GetScreenColourRgb(colour, &c.r, &c.g, &c.b);
    GetScreenColourRgb(edgeColour, &c.er, &c.eg, &c.eb);
    const int32_t br = (bright >> 16) & 0xFF, bg = (bright >> 8) & 0xFF, bb = bright & 0xFF;
    c.r = c.r * br / 255;
    c.g = c.g * bg / 255;
    c.b = c.b * bb / 255;
    c.er = c.er * br / 255;
    c.eg = c.eg * bg / 255;
    c.eb = c.eb * bb / 255;
    c.index8 = colour & 0xFF;
    c.edgeIndex8 = edgeColour & 0xFF;
    return c;
}

struct Box {
    int64_t left, top, right, bottom;
};

// An upright glyph in vertical text. Its slot is the column's width (the cell height) by its
// advance along the pen; the glyph's horizontal box (advance × cell height) is centred on the
// slot, which for a full-width character of a face with an em cell is the slot itself, so the
// vertical forms land where their designers put them (、。 top right). A glyph that fits the
// slot is kept inside it, so the ink stays within the measured rectangle.
Box UprightBox(int64_t x, int64_t slotTop, int32_t cellHeight, const GlyphCacheEntry& e) {
    Box box;
    box.left = x + (cellHeight - e.advance) / 2 + e.offsetX;
    box.top = slotTop + (e.advance - cellHeight) / 2 + e.offsetY;
    if (e.width <= cellHeight) box.left = std::clamp(box.left, x, x + cellHeight - e.width);
    if (e.height <= e.advance)
        box.top = std::clamp(box.top, slotTop, slotTop + e.advance - e.height);
    box.right = box.left + e.width;
    box.bottom = box.top + e.height;
    return box;
}

}  // namespace

bool TextTargetOfImage(MEMIMG* image, TextTarget* out) {
    if (image == nullptr || image->marker != MEMIMG_MARKER) return false;
    out->pixels = image->pixels;
    out->pitch = image->pitch;
    out->width = image->width;
    out->height = image->height;
    if (image->hasPalette != 0 || image->kind == MEMIMG_KIND_MASK8) {
        out->encoding = TEXT_TARGET_8;
    } else if (image->kind == MEMIMG_KIND_RGB565) {
        out->encoding = image->hasAlpha != 0 ? TEXT_TARGET_16A : TEXT_TARGET_16;
    } else if (image->kind == MEMIMG_KIND_XRGB8888) {
        out->encoding = image->hasAlpha != 0 ? TEXT_TARGET_32A : TEXT_TARGET_32;
    } else {
        return false;
    }
    return true;
}

int32_t RenderString(const RenderStringArgs& a, int32_t* widthOut, int32_t* heightOut) {
    FontRecord* r = GetFontRecord(a.font);
    if (r == nullptr || FontSystemReady() == 0) return -1;
    if (widthOut != nullptr) *widthOut = 0;
    if (heightOut != nullptr) *heightOut = 0;
    if (a.string == nullptr || a.string[0] == '\0') return 0;

    int32_t count = 0;
    int32_t n = 0;
    while ((a.length < 0 || n < a.length) && a.string[n] != '\0') ++n;
    // Two words per character; long strings get a block of their own.
    uint16_t local[1024];
    uint16_t* codes = local;
    if (n > (INT32_MAX - 4) / 4) return -1;
    if (n > 511) {
        codes = static_cast<uint16_t*>(TrackedAlloc(n * 4 + 4, __FILE__, __LINE__));
        if (codes == nullptr) return -1;
    }
    if (CacheStringGlyphs(a.font, a.string, n, codes, &count, a.vertical) != 0) {
        if (codes != local) TrackedFree(codes);
        return -1;
    }

    double pen = 0.0;
    const bool draw = a.mode == 1 && a.target != nullptr && a.target->pixels != nullptr;
    // Vertical text turns half-width glyphs a quarter and sets full-width ones upright.
    GlyphWriter turned = nullptr, upright = nullptr;
    TextPixelTable table;
    RECT clip{};
    if (draw) {
        const TextTarget& t = *a.target;
        clip = RECT{std::max(a.clip.left, 0), std::max(a.clip.top, 0),
                    std::min(a.clip.right, t.width), std::min(a.clip.bottom, t.height)};
        const TextColours colours = SplitColours(a.colour, a.edgeColour, a.bright);
        BuildTextPixelTable(t.encoding, r->fontType, colours, &table);
        const bool blend = (r->fontType & FONT_TYPE_ANTIALIASING) != 0 &&
                           (t.encoding == TEXT_TARGET_16 || t.encoding == TEXT_TARGET_32);
        const int32_t oneBit = r->fontType == FONT_TYPE_NORMAL ? 1 : 0;
        upright = ChooseGlyphWriter(t.encoding, oneBit, blend ? 1 : 0, a.keep, 0);
        turned = ChooseGlyphWriter(t.encoding, oneBit, blend ? 1 : 0, a.keep, 1);
    }
    const int32_t bytes = draw ? TextTargetPixelBytes(a.target->encoding) : 0;

    for (int32_t i = 0; i < count; ++i) {
        const uint16_t code = codes[static_cast<size_t>(i) * 2];
        const GlyphCacheEntry* e = EntryOf(a.font, r, code);
        const int32_t penPixel = static_cast<int32_t>(pen);
        const int32_t advance = e->advance + r->charGap;
        const int32_t width = e->width, height = e->height;
        if (draw && !IsSpace(code) && width > 0 && height > 0 && clip.left < clip.right &&
            clip.top < clip.bottom) {
            // Full-width characters (two-byte codes) stand upright in vertical text.
            const bool turn = a.vertical != 0 && code <= 0xFF;
            Box box;
            if (a.vertical == 0) {
                box.left = static_cast<int64_t>(a.x) + penPixel + e->offsetX;
                box.top = static_cast<int64_t>(a.y) + e->offsetY;
                box.right = box.left + width;
                box.bottom = box.top + height;
            } else if (!turn) {
                box = UprightBox(a.x, static_cast<int64_t>(a.y) + penPixel, r->cellHeight, *e);
            } else {
                box.right = static_cast<int64_t>(a.x) + r->cellHeight - e->offsetY;
                box.left = box.right - height;
                box.top = static_cast<int64_t>(a.y) + penPixel + e->offsetX;
                box.bottom = box.top + width;
            }
            Box cut{std::max<int64_t>(box.left, clip.left), std::max<int64_t>(box.top, clip.top),
                    std::min<int64_t>(box.right, clip.right),
                    std::min<int64_t>(box.bottom, clip.bottom)};
            if (a.vertical != 0) {
                // A glyph wider than the column (a bold full-width one) stays inside it, as
                // every way of drawing keeps to the measured rectangle.
                cut.left = std::max<int64_t>(cut.left, a.x);
                cut.right = std::min<int64_t>(cut.right, static_cast<int64_t>(a.x) + r->cellHeight);
                cut.top = std::max<int64_t>(cut.top, a.y);
            }
            if (cut.left < cut.right && cut.top < cut.bottom) {
                GlyphCopy copy{};
                copy.cache = r->softCache;
                copy.cachePitch = r->softCachePitch;
                copy.dstPitch = a.target->pitch;
                copy.table = &table;
                const int64_t cellTop = static_cast<int64_t>(e->cellIndex) * r->cellSide;
                if (!turn) {
                    copy.srcX = static_cast<int32_t>(cut.left - box.left);
                    copy.srcY = static_cast<int32_t>(cellTop + cut.top - box.top);
                    copy.width = static_cast<int32_t>(cut.right - cut.left);
                    copy.height = static_cast<int32_t>(cut.bottom - cut.top);
                    copy.dst = a.target->pixels + cut.top * a.target->pitch + cut.left * bytes;
                } else {
                    // Source x runs down the target, source y runs leftward.
                    copy.srcX = static_cast<int32_t>(cut.top - box.top);
                    copy.srcY = static_cast<int32_t>(cellTop + box.right - cut.right);
                    copy.width = static_cast<int32_t>(cut.bottom - cut.top);
                    copy.height = static_cast<int32_t>(cut.right - cut.left);
                    copy.dst =
                        a.target->pixels + cut.top * a.target->pitch + (cut.right - 1) * bytes;
                }
                (turn ? turned : upright)(copy);
            }
        }
        pen += advance;
    }
    if (codes != local) TrackedFree(codes);
    const int32_t total = static_cast<int32_t>(pen);
    if (widthOut != nullptr) *widthOut = a.vertical != 0 ? r->cellHeight : total;
    if (heightOut != nullptr) *heightOut = a.vertical != 0 ? total : r->cellHeight;
    return total;
}
