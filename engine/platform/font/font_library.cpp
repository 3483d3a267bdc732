// font_library.cpp: one FreeType library for the process, and fontconfig loaded with the
// system's configuration plus our alias rules: fontconfig knows nothing of the face names old
// programs ask for, so they are mapped onto the IPA faces here.
#include "platform/font/font_library.h"

namespace {

// Old face names and the faces they become. The P faces are proportional.
const char kAliasRules[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
    "<fontconfig>\n"
    "  <alias binding=\"same\"><family>ＭＳ "
    "ゴシック</family><prefer><family>IPAGothic</family></prefer></alias>\n"
    "  <alias binding=\"same\"><family>MS "
    "Gothic</family><prefer><family>IPAGothic</family></prefer></alias>\n"
    "  <alias binding=\"same\"><family>ＭＳ "
    "Ｐゴシック</family><prefer><family>IPAPGothic</family></prefer></alias>\n"
    "  <alias binding=\"same\"><family>MS "
    "PGothic</family><prefer><family>IPAPGothic</family></prefer></alias>\n"
    "  <alias binding=\"same\"><family>ＭＳ "
    "明朝</family><prefer><family>IPAMincho</family></prefer></alias>\n"
    "  <alias binding=\"same\"><family>MS "
    "Mincho</family><prefer><family>IPAMincho</family></prefer></alias>\n"
    "  <alias binding=\"same\"><family>ＭＳ "
    "Ｐ明朝</family><prefer><family>IPAPMincho</family></prefer></alias>\n"
    "  <alias binding=\"same\"><family>MS "
    "PMincho</family><prefer><family>IPAPMincho</family></prefer></alias>\n"
    "</fontconfig>\n";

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
            FcConfigParseAndLoadFromMemory(l->config, reinterpret_cast<const FcChar8*>(kAliasRules),
                                           FcTrue);
        }
        return l;
    }();
    return *library;
}

}  // namespace

FT_Library FontLibrary() { return Instance().freetype; }
FcConfig* FontConfig() { return Instance().config; }
std::mutex& FontLibraryLock() { return Instance().lock; }
