// font_cache_prepare.cpp: the font's draw screen, the 2D surface that anti-aliased and blended
// text is drawn through before it goes to the real draw screen. The graphics layer may delete
// it (a mode change); its lost flag makes the next preparation create it again.
#include "font/font_state.h"
#include "graphics/graph.h"
#include "graphics/surface_2d.h"
#include "hardware/screen_state.h"

namespace {

// The image kind the draw screen must have to be drawn onto the screens without conversion.
int32_t DrawScreenDepth() {
    const ScreenRecord& s = ScreenState();
    if (SoftwareModeActive() != 0) return SoftwareImageKind() == MEMIMG_KIND_RGB565 ? 16 : 32;
    return s.screenDepth == 32 || s.screenDepth == 24 ? 32 : 16;
}

}  // namespace

int32_t PrepareFontCacheRecord(FontRecord* r) {
    if (r->drawScreenLost == 0) return 0;
    r->drawScreenLost = 0;
    GraphAttributes a{};
    a.AlphaChFlag = (r->fontType & FONT_TYPE_ANTIALIASING) != 0 ? 1 : 0;
    a.DrawValid = 1;
    a.systemMemory = 1;  // the text is written by the software loops
    a.ColorBitDepth = static_cast<uint8_t>(DrawScreenDepth());
    const Handle screen =
        AddSurface2D(ScreenWidthOrDefault(), ScreenHeightOrDefault(), 0, 0, 0, -1, 0, 0, a);
    if (screen < 0) {
        r->drawScreen = -1;
        r->drawScreenLost = 1;
        return -1;
    }
    r->drawScreen = screen;
    SetSurface2DLostFlag(screen, &r->drawScreenLost);
    return 0;
}

int32_t PrepareFontCache(Handle handle) {
    FontRecord* r = GetFontRecord(handle);
    if (r == nullptr) return -1;
    return PrepareFontCacheRecord(r);
}
