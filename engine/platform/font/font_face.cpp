// font_face.cpp: making a font: the face name through fontconfig (with :lang=ja for the
// Japanese charset, :lang=ko for the Korean one), the face opened once and kept, and scaled to
// the height asked for: one em for a stand-in of an old face, else its Windows ascent plus
// descent.
#include "platform/font/font_internal.h"
#include "platform/system/text_codec.h"

#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Weights from 600 up are bold, as the old font mapper chose its bold faces.
constexpr int32_t kBoldWeight = 600;

struct FaceChoice {
    char file[512];
    char family[256];
    int32_t index;
    int32_t bold;    // the face is a bold style (read from the face once opened)
    int32_t italic;  // the face is an italic style
};

bool ChooseFace(const char* utf8Name, int32_t weight, int32_t italic, int32_t charset,
                FaceChoice* out) {
    FcConfig* config = FontConfig();
    if (config == nullptr) return false;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    if (utf8Name != nullptr && utf8Name[0] != '\0')
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8Name));
    if (charset == FONT_CHARSET_SHIFTJIS)
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    if (charset == FONT_CHARSET_HANGEUL)
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ko"));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        weight >= kBoldWeight ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    bool ok = false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr &&
        std::strlen(reinterpret_cast<char*>(file)) < sizeof(out->file)) {
        std::strcpy(out->file, reinterpret_cast<char*>(file));
        FcChar8* family = nullptr;
        out->family[0] = '\0';
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr)
            std::snprintf(out->family, sizeof(out->family), "%s", reinterpret_cast<char*>(family));
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out->index = index;
        ok = true;
    }
    FcPatternDestroy(match);
    return ok;
}

// Windows ascent and descent in font units, from OS/2 or, failing that, hhea.
void WindowsExtent(FT_Face face, int32_t* ascent, int32_t* descent) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        *ascent = os2->usWinAscent;
        *descent = os2->usWinDescent;
        return;
    }
    *ascent = face->ascender;
    *descent = -face->descender;
    if (*ascent + *descent <= 0) {
        *ascent = face->units_per_EM * 4 / 5;
        *descent = face->units_per_EM - *ascent;
    }
}

// The face's design ascent and descent in font units (typographic, else hhea): where the
// baseline lies in a cell of one em.
void DesignExtent(FT_Face face, int32_t* ascent, int32_t* descent) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF && os2->sTypoAscender > 0 &&
        os2->sTypoAscender - os2->sTypoDescender > 0) {
        *ascent = os2->sTypoAscender;
        *descent = -os2->sTypoDescender;
        return;
    }
    *ascent = face->ascender;
    *descent = -face->descender;
    if (*ascent <= 0 || *ascent + *descent <= 0) {
        *ascent = face->units_per_EM * 4 / 5;
        *descent = face->units_per_EM - *ascent;
    }
}

int32_t RoundPixels(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

PlatformFont* PlatformCreateFont(int32_t height, int32_t weight, int32_t italic, int32_t charset,
                                 const char* faceName) {
    if (height <= 0 || height > PLATFORM_FONT_MAX_HEIGHT || weight < 0 || weight > 1000)
        return nullptr;
    char utf8Name[1024] = "";
    if (faceName != nullptr && faceName[0] != '\0') {
        const size_t length = std::strlen(faceName);
        if (length >= 256 ||
            PlatformCp932ToUtf8Strict(faceName, length, utf8Name, sizeof(utf8Name)) < 0) {
            return nullptr;
        }
    }
    std::lock_guard<std::mutex> guard(FontLibraryLock());
    FT_Library library = FontLibrary();
    if (library == nullptr) return nullptr;
    FaceChoice choice{};
    if (!ChooseFace(utf8Name, weight, italic, charset, &choice)) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, choice.file, choice.index, &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    // A stand-in measures as the old face did: its cell is one em, so full-width characters are
    // as wide as the cell is high and half-width ones half that. Other faces keep the rule that
    // their Windows ascent plus descent fills the cell.
    const bool emCell = IsAliasedFaceName(utf8Name);
    int32_t ascent = 0, descent = 0;
    if (emCell) {
        DesignExtent(face, &ascent, &descent);
    } else {
        WindowsExtent(face, &ascent, &descent);
    }
    const double ppem = emCell ? static_cast<double>(height)
                               : static_cast<double>(height) * face->units_per_EM /
                                     static_cast<double>(ascent + descent);
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64.0)), 72, 72) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto* font = new (std::nothrow) PlatformFont{};
    if (font == nullptr) {
        FT_Done_Face(face);
        return nullptr;
    }
    font->face = face;
    // Whether the face itself is bold or italic; fontconfig reports a synthesised style too.
    choice.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 1 : 0;
    choice.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? 1 : 0;
    // The scale FreeType really uses (it may round the size for hinting).
    const double scale = static_cast<double>(face->size->metrics.y_scale) / 65536.0 / 64.0;
    const double xScale = static_cast<double>(face->size->metrics.x_scale) / 65536.0 / 64.0;
    const bool wantBold = weight >= kBoldWeight;
    if (wantBold && choice.bold == 0) {
        // One pixel wider per 24 pixels of em, at least one: what a fake bold adds.
        font->emboldenStrength = 64 * std::max<FT_Pos>(1, std::lround(ppem / 24.0));
    }
    font->shear = italic != 0 && choice.italic == 0 ? 1 : 0;

    FontTextMetrics& m = font->metrics;
    m.tmHeight = height;
    m.tmAscent = emCell ? RoundPixels(static_cast<double>(height) * ascent / (ascent + descent))
                        : std::min(height, RoundPixels(ascent * scale));
    m.tmDescent = height - m.tmAscent;
    m.tmMaxCharWidth = RoundPixels(face->max_advance_width * xScale) +
                       static_cast<int32_t>(font->emboldenStrength / 64);
    if (font->shear != 0) m.tmMaxCharWidth += RoundPixels(m.tmAscent * 0.2126);
    m.tmAveCharWidth = m.tmMaxCharWidth / 2;
    const FT_UInt x = FT_Get_Char_Index(face, 'x');
    if (x != 0 && FT_Load_Glyph(face, x, FT_LOAD_NO_BITMAP) == 0)
        m.tmAveCharWidth = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
    m.tmWeight = weight;
    m.tmItalic = italic != 0 ? 1 : 0;

    PlatformFontInfo& info = font->info;
    std::memcpy(info.file, choice.file, sizeof(info.file));
    std::memcpy(info.family, choice.family, sizeof(info.family));
    info.faceIndex = choice.index;
    info.syntheticBold = font->emboldenStrength != 0 ? 1 : 0;
    info.syntheticItalic = font->shear;
    info.pixelsPerEm = ppem;
    info.emCell = emCell ? 1 : 0;
    return font;
}

void PlatformDeleteFont(PlatformFont* font) {
    if (font == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(FontLibraryLock());
        FT_Done_Face(font->face);
    }
    delete font;
}

int32_t PlatformGetTextMetrics(PlatformFont* font, FontTextMetrics* out) {
    if (font == nullptr || out == nullptr) return -1;
    *out = font->metrics;
    return 0;
}

int32_t PlatformGetFontInfo(PlatformFont* font, PlatformFontInfo* out) {
    if (font == nullptr || out == nullptr) return -1;
    *out = font->info;
    return 0;
}
