// font_glyph.cpp: glyph bitmaps in the old layouts. FreeType's monochrome renderer gives the
// 1-bit form; its 8-bit coverage is mapped onto the 17 grey levels. Synthetic bold and italic
// are applied to the outline before rendering.
#include "platform/font/font_internal.h"

#include FT_OUTLINE_H

#include <cstring>

namespace {

// Italic shear of the old font mapper: about 12 degrees.
constexpr FT_Fixed kShear = 0x0366A;

// Both forms round a row up to a multiple of 4 bytes. At 1 bit per pixel a width of 33 takes 8
// bytes; at one byte per pixel a width of 5 also takes 8.
uint32_t RowBytes(uint32_t format, uint32_t width) {
    return format == GGO_BITMAP ? ((width + 31) / 32) * 4 : (width + 3) & ~3u;
}

}  // namespace

namespace {

// Renders the glyph of character into font->last*. 0 or -1.
int32_t RenderGlyph(PlatformFont* font, uint32_t character, uint32_t format) {
    // Cleared first and set again only at the end, so a failure part way never leaves a
    // half-updated glyph to be served as the last one.
    font->lastValid = 0;
    const bool verticalForm = (format & GGO_VERTICAL_FORM) != 0;
    const uint32_t layout = format & ~GGO_VERTICAL_FORM;
    const bool mono = layout == GGO_BITMAP;
    FT_Face face = font->face;
    const uint32_t unicode = PlatformCp932ToUnicode(character);
    // A code without a character, or a character the face lacks, is glyph 0: the missing box.
    FT_UInt index = unicode != 0 ? FT_Get_Char_Index(face, unicode) : 0;
    if (verticalForm) {
        // The search runs once per font and needs the library lock, which PlatformGetGlyphOutline
        // holds around this call. The map is keyed by the CP932 code, not by the Unicode value.
        if (font->verticalFormsFound == 0) FindVerticalForms(font);
        const auto found = font->verticalForms.find(character);
        if (found != font->verticalForms.end()) index = found->second;
    }
    const FT_Int32 load = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, index, load) != 0) return -1;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return -1;
    FT_Pos advance = slot->advance.x;
    if (font->shear != 0) {
        // x grows by about 0.2126 × y, so a point 10 pixels above the baseline moves about 2.1
        // pixels right and the baseline itself stays put.
        FT_Matrix shear{0x10000, kShear, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    if (font->emboldenStrength != 0) {
        // Only the width grows; the vertical strength is 0, so the glyph keeps its height. The
        // advance was copied out earlier and has to be widened by hand.
        FT_Outline_EmboldenXY(&slot->outline, font->emboldenStrength, 0);
        advance += font->emboldenStrength;
    }
    if (layout != GGO_METRICS &&
        FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return -1;
    GlyphMetrics& m = font->lastMetrics;
    m = GlyphMetrics{};
    // Rounds 26.6 units to whole pixels: 544, which is 8.5 pixels, gives 9.
    m.gmCellIncX = static_cast<int16_t>((advance + 32) >> 6);
    font->lastBits.clear();
    if (layout != GGO_METRICS) {
        const FT_Bitmap& bitmap = slot->bitmap;
        m.gmBlackBoxX = bitmap.width;
        m.gmBlackBoxY = bitmap.rows;
        m.gmptGlyphOriginX = slot->bitmap_left;
        m.gmptGlyphOriginY = slot->bitmap_top;
        const uint32_t rowBytes = RowBytes(layout, bitmap.width);
        const uint64_t size = static_cast<uint64_t>(rowBytes) * bitmap.rows;
        // The size is returned to the caller as an int32_t, where negative means failure.
        if (size > 0x7FFFFFFF) return -1;
        font->lastBits.assign(static_cast<size_t>(size), 0);
        for (uint32_t y = 0; y < bitmap.rows; ++y) {
            // FreeType's pitch and our padded row length can differ, so rows are copied one by
            // one; the padding keeps the zeros from assign.
            const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            uint8_t* dst = font->lastBits.data() + static_cast<size_t>(y) * rowBytes;
            if (mono) {
                std::memcpy(dst, src, (bitmap.width + 7) / 8);
            } else {
                // Coverage 0 to 255 becomes 0 to 16, rounded: 7 gives 0, 8 gives 1, 128 gives 8
                // and 255 gives 16.
                for (uint32_t x = 0; x < bitmap.width; ++x)
                    dst[x] = static_cast<uint8_t>((src[x] * 16 + 127) / 255);
            }
        }
    }
    font->lastCharacter = character;
    font->lastFormat = format;
    font->lastValid = 1;
    return 0;
}

}  // namespace

int32_t PlatformGetGlyphOutline(PlatformFont* font, uint32_t character, uint32_t format,
                                GlyphMetrics* metrics, uint32_t bufferSize, void* buffer) {
    if (font == nullptr || metrics == nullptr) return -1;
    const uint32_t layout = format & ~GGO_VERTICAL_FORM;
    if (layout != GGO_BITMAP && layout != GGO_GRAY4_BITMAP && layout != GGO_METRICS) return -1;
    std::lock_guard<std::mutex> guard(FontLibraryLock());
    // The format is compared whole, including the vertical flag, so upright and vertical forms of
    // one character are not mixed up.
    if (font->lastValid == 0 || font->lastCharacter != character || font->lastFormat != format) {
        if (RenderGlyph(font, character, format) != 0) return -1;
    }
    *metrics = font->lastMetrics;
    const auto size = static_cast<uint32_t>(font->lastBits.size());
    if (buffer == nullptr || bufferSize == 0) return static_cast<int32_t>(size);
    // The rendered glyph stays in the font, so a repeat call with a larger buffer needs no new
    // rendering.
    if (bufferSize < size) return -1;
    if (size > 0) std::memcpy(buffer, font->lastBits.data(), size);
    return static_cast<int32_t>(size);
}
