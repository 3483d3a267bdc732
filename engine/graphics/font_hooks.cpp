// font_hooks.cpp: the registered font life-cycle functions.
#include "graphics/font_hooks.h"

namespace {

FontHooks& Hooks() {
    static FontHooks hooks{};
    return hooks;
}

}  // namespace

void SetFontHooks(const FontHooks& hooks) { Hooks() = hooks; }
const FontHooks& GetFontHooks() { return Hooks(); }
