// font_system.cpp: the font system's life cycle: start-up with the default font, rebuilding
// every font under its old handle after a restore, the default font settings, the on-screen
// log's font, and the hooks that tie all this to the graphics life cycle.
#include "font/font_state.h"
#include "graphics/font_hooks.h"
#include "hardware/direct_draw.h"
#include "support/log.h"
#include "support/text.h"

#include <cstring>

namespace {

// What a font is made from; enough to make it again.
struct FontParameters {
    char faceName[FONT_FACE_NAME_SIZE];
    int32_t size, thickness, fontType, charsetIndex, edgeSize, italic, charGap;
};

// Copies by value, face name included, so the result outlives the record. The values are those
// creation settled on: an edge asked for as -1 comes out as 1.
FontParameters ParametersOf(const FontRecord* r) {
    FontParameters p{};
    std::memcpy(p.faceName, r->faceName, sizeof(p.faceName));
    p.size = r->size;
    p.thickness = r->thickness;
    p.fontType = r->fontType;
    p.charsetIndex = r->charsetIndex;
    p.edgeSize = r->edgeSize;
    p.italic = r->italic;
    p.charGap = r->charGap;
    return p;
}

// Default size and thickness kept across a screen mode change.
struct SavedDefault {
    int32_t saved;
    int32_t size, thickness;
};

SavedDefault& Saved() {
    static SavedDefault saved{};
    return saved;
}

void DeleteAllFonts() {
    for (int32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        const Handle handle = FontHandleInSlot(slot);
        if (handle != -1) DeleteFont(handle);
    }
}

// Deletion has to precede the table reset, since it finds the records through their slots. The
// reset also sets defaultFont to -1, which sends InitFontSystem down its path for a first default
// font, with the same size 16 and thickness 6 as stored here.
void StartUp() {
    DeleteAllFonts();
    ResetFontTable();
    DefaultFontSettings& d = DefaultFont();
    d.size = 16;
    d.thickness = 6;
    InitFontSystem();
}

void ShutDown() { EndFontSystem(); }

void Rebuild() { RebuildAllFonts(); }

void SaveDefault() {
    SavedDefault& s = Saved();
    // Cleared first so that, with no valid default font, RestoreDefault does not bring back a size
    // kept from an earlier mode change.
    s.saved = 0;
    if (IsValidFont(Fonts().defaultFont) == 0) return;
    s.saved = 1;
    s.size = DefaultFont().size;
    s.thickness = DefaultFont().thickness;
}

void RestoreDefault() {
    SavedDefault& s = Saved();
    if (s.saved != 0) SetDefaultFontSizeInternal(s.size, s.thickness);
    s.saved = 0;
    // The log font went with every other font; it is made again as at start-up.
    FontState& f = Fonts();
    // A handle other than -1 shows that there was a log font, and the flag that it has since been
    // deleted. The handle is cleared first because CreateLogFont can return without assigning it.
    if (f.logFont != -1 && f.logFontLost != 0) {
        f.logFont = -1;
        CreateLogFont();
    }
}

}  // namespace

DefaultFontSettings& DefaultFont() {
    static DefaultFontSettings* settings = [] {
        static DefaultFontSettings storage{};
        storage.size = 16;
        storage.thickness = 6;
        storage.fontType = FONT_TYPE_NORMAL;
        storage.charsetIndex = -1;
        storage.edgeSize = -1;
        return &storage;
    }();
    return *settings;
}

Handle DefaultFontHandle() { return Fonts().defaultFont; }

int32_t FontSystemReady() { return DisplayAvailable(); }

int32_t InitFontSystem() {
    if (FontSystemReady() == 0) return -1;
    LogWrite("フォントの初期化を行います\n");
    IncreaseLogIndent();
    FontState& f = Fonts();
    FontParameters previous{};
    const FontRecord* current = GetFontRecord(f.defaultFont);
    const bool hadDefault = current != nullptr;
    // Copied before DeleteAllFonts, which takes away the record that current points to.
    if (hadDefault) previous = ParametersOf(current);
    DeleteAllFonts();
    if (hadDefault) {
        f.defaultFont = CreateFontToHandleInternal(
            previous.faceName, previous.size, previous.thickness, previous.fontType,
            previous.charsetIndex, previous.edgeSize, previous.italic, -1, -1);
    } else {
        f.defaultFont = CreateFontToHandleInternal("", 16, 6, -1, -1, -1, 0, -1, -1);
    }
    DecreaseLogIndent();
    LogWrite("フォントの初期化は正常に終了しました\n");
    return 0;
}

int32_t EndFontSystem() {
    InitFontSystem();
    FontState& f = Fonts();
    DeleteAllFonts();  // the default font and any the log font left behind
    f.defaultFont = -1;
    return 0;
}

// Each font is deleted and made again in the same slot with the same check counter, so a handle
// built from slot 3 and counter 7 stays good for whoever holds it. Deletion comes first because
// creation refuses an occupied slot.
int32_t RebuildAllFonts() {
    for (int32_t slot = 0; slot < FONT_SLOT_COUNT; ++slot) {
        const Handle handle = FontHandleInSlot(slot);
        const FontRecord* r = GetFontRecord(handle);
        if (r == nullptr) continue;
        const FontParameters p = ParametersOf(r);
        const int32_t counter = r->checkCounter;
        int32_t* lostFlag = r->lostFlag;
        // The lost-flag owner keeps its font: the flag is not raised by this deletion.
        FontRecord* live = GetFontRecord(handle);
        live->lostFlag = nullptr;
        DeleteFont(handle);
        const Handle again =
            CreateFontToHandleInternal(p.faceName, p.size, p.thickness, p.fontType, p.charsetIndex,
                                       p.edgeSize, p.italic, slot, counter);
        FontRecord* rebuilt = GetFontRecord(again);
        if (rebuilt != nullptr) {
            // Creation sets charGap to 0 and lostFlag to null, so both are put back afterwards.
            rebuilt->charGap = p.charGap;
            rebuilt->lostFlag = lostFlag;
        } else if (lostFlag != nullptr) {
            *lostFlag = 1;
        }
    }
    return 0;
}

int32_t RefreshDefaultFont() {
    FontState& f = Fonts();
    const DefaultFontSettings& d = DefaultFont();
    const FontRecord* r = GetFontRecord(f.defaultFont);
    // Settings left at -1 mean what creation makes of them.
    const int32_t charset = d.charsetIndex != -1 ? d.charsetIndex
                            : GetCodePageKind() == CODE_PAGE_KIND_KOREAN
                                ? FONT_CHARSET_INDEX_HANGEUL
                                : FONT_CHARSET_INDEX_SHIFTJIS;
    const int32_t edge = d.edgeSize != -1 ? d.edgeSize : 1;
    // The record stores resolved values, so the settings are compared resolved too: an edge of -1
    // is compared as 1. A raw -1 would never match, and the font would be remade on each call.
    if (r != nullptr && std::strcmp(r->faceName, d.faceName) == 0 && r->fontType == d.fontType &&
        r->size == d.size && r->thickness == d.thickness && r->charsetIndex == charset &&
        r->edgeSize == edge && r->italic == d.italic) {
        return 0;
    }
    if (r != nullptr) DeleteFont(f.defaultFont);
    // An edge size above 1 makes creation switch the edge bit on, so -1 is passed when fontType
    // lacks that bit; a leftover size of 3 would otherwise turn a plain font into an edged one.
    f.defaultFont = CreateFontToHandleInternal(
        d.faceName, d.size, d.thickness, d.fontType, d.charsetIndex,
        (d.fontType & FONT_TYPE_EDGE) != 0 ? d.edgeSize : -1, d.italic, -1, -1);
    SetFontCharGap(d.charGap, f.defaultFont);
    return 0;
}

int32_t SetDefaultFontSizeInternal(int32_t size, int32_t thickness) {
    if (FontSystemReady() == 0) return -1;
    DefaultFontSettings& d = DefaultFont();
    d.size = size == -1 ? 16 : size;
    d.thickness = thickness == -1 ? 6 : thickness;
    RefreshDefaultFont();
    // RefreshDefaultFont returns 0 even when creation is refused, as for size 0, so success is
    // judged by whether a valid default font exists.
    return IsValidFont(Fonts().defaultFont) != 0 ? 0 : -1;
}

void CreateLogFont() {
    FontState& f = Fonts();
    if (DirectDraw().directDraw == nullptr) return;
    // Type 1 is the edged bit, the edge of -1 becomes 1 pixel, and thickness 4 gives weight 400.
    f.logFont = CreateFontToHandleInternal(nullptr, 16, 4, 1, -1, -1, 0, -1, -1);
    SetFontLostFlag(f.logFont, &f.logFontLost);
}

void DeleteLogFont() {
    FontState& f = Fonts();
    if (f.logFont == -1) return;
    // With the flag set the font is already gone, and only the handle is left to forget.
    if (f.logFontLost == 0) DeleteFont(f.logFont);
    f.logFont = -1;
}

void RegisterFontSystem() {
    SetFontHooks(FontHooks{StartUp, ShutDown, Rebuild, SaveDefault, RestoreDefault});
}
