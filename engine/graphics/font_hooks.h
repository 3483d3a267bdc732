// font_hooks.h: where the graphics life cycle reaches the font system, which lives above it and
// registers these functions at start-up. Without registration nothing is called.
#pragma once

#include <cstdint>

struct FontHooks {
    void (*startUp)();         // graphics start-up: empty font table, default settings, fonts
    void (*shutDown)();        // graphics shutdown: every font deleted
    void (*rebuild)();         // after a restore: every font made again under its handle
    void (*saveDefault)();     // before a screen mode change
    void (*restoreDefault)();  // after it
};

void SetFontHooks(const FontHooks& hooks);
const FontHooks& GetFontHooks();
