// palette.cpp: the 8-bit screen's palette: the built-in colours, the device palette made
// after a mode change and its reload (keeping the entries) after a device reset.
#include "app/app_state.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "support/log.h"

#include "platform/display/display.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct BuiltIn {
    uint8_t entries[256][3];
};

// A 3-3-2 colour cube ordered by brightness: black first, white last, and every hue at a few
// levels in between so that the nearest-colour search finds something close.
BuiltIn MakeBuiltIn() {
    std::array<int32_t, 256> order{};
    auto channel = [](int32_t value, int32_t levels) { return value * 255 / (levels - 1); };
    auto rgb = [&](int32_t i, int32_t* r, int32_t* g, int32_t* b) {
        *r = channel((i >> 5) & 7, 8);
        *g = channel((i >> 2) & 7, 8);
        *b = channel(i & 3, 4);
    };
    auto brightness = [&](int32_t i) {
        int32_t r, g, b;
        rgb(i, &r, &g, &b);
        return 299 * r + 587 * g + 114 * b;
    };
    for (int32_t i = 0; i < 256; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return brightness(a) < brightness(b); });
    BuiltIn table{};
    for (int32_t i = 0; i < 256; ++i) {
        int32_t r, g, b;
        rgb(order[i], &r, &g, &b);
        table.entries[i][0] = static_cast<uint8_t>(r);
        table.entries[i][1] = static_cast<uint8_t>(g);
        table.entries[i][2] = static_cast<uint8_t>(b);
    }
    return table;
}

// The palette goes on the primary, and on the back buffer: attached to the primary in full
// screen, a surface of its own in a window; either way it is backSurface.
void AttachPalette(DisplayPalette* palette) {
    const ScreenRecord& s = ScreenState();
    if (s.primarySurface != nullptr) PlatformSetSurfacePalette(s.primarySurface, palette);
    if (s.backSurface != nullptr) PlatformSetSurfacePalette(s.backSurface, palette);
}

void MakePalette() {
    DirectDrawState& d = DirectDraw();
    if (PlatformCreatePalette(d.directDraw, DDPCAPS_8BIT | DDPCAPS_ALLOW256, d.paletteEntries,
                              &d.palette) != DD_OK) {
        d.palette = nullptr;
        FatalError("パレットの作成に失敗しました");
    }
    AttachPalette(d.palette);
}

}  // namespace

const uint8_t (*BuiltInPalette())[3] {
    static const BuiltIn table = MakeBuiltIn();
    return table.entries;
}

void CreateScreenPalette() {
    DirectDrawState& d = DirectDraw();
    if (d.palette != nullptr || d.directDraw == nullptr) return;
    const uint8_t(*builtIn)[3] = BuiltInPalette();
    for (int32_t i = 0; i < 256; ++i) {
        d.paletteEntries[i][0] = builtIn[i][0];
        d.paletteEntries[i][1] = builtIn[i][1];
        d.paletteEntries[i][2] = builtIn[i][2];
        d.paletteEntries[i][3] = 0;
    }
    MakePalette();
}

void ReloadScreenPalette() {
    DirectDrawState& d = DirectDraw();
    if (d.directDraw == nullptr) return;
    uint8_t saved[256][4];
    std::memcpy(saved, d.paletteEntries, sizeof(saved));
    ReleaseScreenPalette();
    MakePalette();
    PlatformSetPaletteEntries(d.palette, 0, 256, saved);
    PlatformGetPaletteEntries(d.palette, 0, 256, d.paletteEntries);
}

void ReleaseScreenPalette() {
    DirectDrawState& d = DirectDraw();
    if (d.palette == nullptr) return;
    AttachPalette(nullptr);
    PlatformReleasePalette(d.palette);
    d.palette = nullptr;
}
