// font_library.cpp: one FreeType library for the process, and fontconfig loaded with the
// system's configuration plus our alias rules: fontconfig knows nothing of the face names old
// programs ask for, so they are mapped onto the IPA faces here.
#include "platform/font/font_library.h"

#include <string>

namespace {

// Old face names and the faces they become. The P faces are proportional.
struct FaceAlias {
    const char* name;
    const char* face;
};
const FaceAlias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"}, {"MS Gothic", "IPAGothic"},   {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"MS PGothic", "IPAPGothic"},   {"ＭＳ 明朝", "IPAMincho"},   {"MS Mincho", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"MS PMincho", "IPAPMincho"},
};

std::string AliasRules() {
    std::string rules =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
        "<fontconfig>\n";
    for (const FaceAlias& a : kAliases) {
        rules += "  <alias binding=\"same\"><family>";
        rules += a.name;
        rules += "</family><prefer><family>";
        rules += a.face;
        rules += "</family></prefer></alias>\n";
    }
    rules += "</fontconfig>\n";
    return rules;
}

struct Library {
    FT_Library freetype = nullptr;
    FcConfig* config = nullptr;
    std::mutex lock;
};

Library& Instance() {
    static Library* library = [] {
        auto* l = new Library;  // kept for the life of the process
        if (FT_Init_FreeType(&l->freetype) != 0) l->freetype = nullptr;
        l->config = FcInitLoadConfigAndFonts();
        if (l->config != nullptr) {
            const std::string rules = AliasRules();
            FcConfigParseAndLoadFromMemory(l->config,
                                           reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue);
        }
        return l;
    }();
    return *library;
}

}  // namespace

FT_Library FontLibrary() { return Instance().freetype; }
FcConfig* FontConfig() { return Instance().config; }
std::mutex& FontLibraryLock() { return Instance().lock; }

namespace {

// Family names compared as fontconfig compares them: ASCII case and blanks do not count, so the
// names that reach an alias are the names recognised here.
bool SameFamily(const char* a, const char* b) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;;) {
        while (*a == ' ') ++a;
        while (*b == ' ') ++b;
        if (*a == '\0' || *b == '\0') return *a == *b;
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
            return false;
        ++a;
        ++b;
    }
}

}  // namespace

bool IsAliasedFaceName(const char* utf8Name) {
    if (utf8Name == nullptr || utf8Name[0] == '\0') return false;
    for (const FaceAlias& a : kAliases) {
        if (SameFamily(utf8Name, a.name)) return true;
    }
    return false;
}
