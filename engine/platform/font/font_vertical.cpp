// font_vertical.cpp: the vertical forms of a face. Japanese vertical text sets full-width
// characters upright, but some of them take another shape there: 、。 move to the top right of
// their cell, brackets and the long vowel mark turn, small kana move up. The face carries these
// shapes as OpenType substitutions under the vert and vrt2 features; HarfBuzz applies them.
#include "platform/font/font_internal.h"

#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

namespace {

// The glyph HarfBuzz sets for one character in top-to-bottom Japanese text.
hb_codepoint_t ShapeVertical(hb_font_t* font, uint32_t unicode) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_codepoints(buffer, &unicode, 1, 0, 1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_set_script(buffer, HB_SCRIPT_HAN);
    hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
    const hb_feature_t features[] = {
        {HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('v', 'r', 't', '2'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    hb_shape(font, buffer, features, 2);
    unsigned int count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_codepoint_t glyph = count == 1 ? info[0].codepoint : 0;
    hb_buffer_destroy(buffer);
    return glyph;
}

}  // namespace

void FindVerticalForms(PlatformFont* font) {
    font->verticalFormsFound = 1;
    font->verticalForms.clear();
    FT_Face face = font->face;
    hb_face_t* hbFace = hb_ft_face_create_referenced(face);
    hb_font_t* hbFont = hb_font_create(hbFace);
    // Only glyphs that a vert or vrt2 lookup takes as input can change; shaping each such
    // character once tells what it becomes.
    const hb_tag_t features[] = {HB_TAG('v', 'e', 'r', 't'), HB_TAG('v', 'r', 't', '2'),
                                 HB_TAG_NONE};
    hb_set_t* lookups = hb_set_create();
    hb_ot_layout_collect_lookups(hbFace, HB_OT_TAG_GSUB, nullptr, nullptr, features, lookups);
    hb_set_t* inputs = hb_set_create();
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups, &lookup);)
        hb_ot_layout_lookup_collect_glyphs(hbFace, HB_OT_TAG_GSUB, lookup, nullptr, inputs, nullptr,
                                           nullptr);
    if (!hb_set_is_empty(inputs)) {
        for (uint32_t code = 0; code <= 0xFFFF; ++code) {
            const uint32_t unicode = PlatformCp932ToUnicode(code);
            if (unicode == 0) continue;
            const FT_UInt glyph = FT_Get_Char_Index(face, unicode);
            if (glyph == 0 || !hb_set_has(inputs, glyph)) continue;
            const hb_codepoint_t vertical = ShapeVertical(hbFont, unicode);
            if (vertical != 0 && vertical != glyph) font->verticalForms[code] = vertical;
        }
    }
    hb_set_destroy(inputs);
    hb_set_destroy(lookups);
    hb_font_destroy(hbFont);
    hb_face_destroy(hbFace);
}

int32_t PlatformHasVerticalForm(PlatformFont* font, uint32_t character) {
    if (font == nullptr) return 0;
    std::lock_guard<std::mutex> guard(FontLibraryLock());
    if (font->verticalFormsFound == 0) FindVerticalForms(font);
    return font->verticalForms.count(character) != 0 ? 1 : 0;
}
