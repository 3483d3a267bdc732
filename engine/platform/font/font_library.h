// font_library.h: the process's one FreeType library and the fontconfig configuration with the
// engine's own face aliases. Internal to the font service.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

// Null when FreeType could not be started.
FT_Library FontLibrary();
// Null when fontconfig could not be loaded.
FcConfig* FontConfig();
// FreeType faces are not thread-safe; every use of the library or a face holds this.
std::mutex& FontLibraryLock();
// True for an old face name (UTF-8) that our alias rules map onto an IPA face.
bool IsAliasedFaceName(const char* utf8Name);
