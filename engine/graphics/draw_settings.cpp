// draw_settings.cpp: the draw settings kept with the graphs, and the setters behind the public
// functions. Setters compare the clamped values with the stored ones, so a call that would
// change nothing does nothing (and does not wait for the window).
#include "graphics/draw_settings.h"

#include "app/app_state.h"
#include "software/software_draw.h"

#include <cstring>

namespace {

int32_t ClampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The 3D path's vertex colour: the bright colour, with the blend parameter as alpha while a
// blend mode is set.
uint32_t DiffuseColour(const DrawSettings& s) {
    const uint32_t alpha = s.blendMode != BLEND_NONE ? static_cast<uint32_t>(s.blendParam) : 255u;
    return (s.drawBright & 0xFFFFFFu) | alpha << 24;
}

void SetDefaults(DrawSettings* s) {
    std::memset(s, 0, sizeof(*s));
    s->transparentColour = 0;
    s->blendMode = BLEND_NONE;
    s->blendParam = 0;
    s->blendGraph = -1;
    s->blendBorderParam = 0;
    s->blendBorderRange = 0;
    s->drawBright = 0xFFFFFF;
    s->drawMode = 0;
    s->diffuseColour = DiffuseColour(*s);
    BuildBlendThresholdTable(0, 0, s->blendThresholdTable);
}

DrawSettings& Settings() {
    static DrawSettings settings = [] {
        DrawSettings s;
        SetDefaults(&s);
        return s;
    }();
    return settings;
}

}  // namespace

void ResetDrawSettings() { SetDefaults(&Settings()); }

const DrawSettings& GetDrawSettings() { return Settings(); }

int32_t SetDrawBlendModeInternal(int32_t mode, int32_t param) {
    DrawSettings& s = Settings();
    param = ClampByte(param);
    if (mode == s.blendMode && param == s.blendParam) return 0;
    WaitWhileInactive();
    s.blendMode = mode;
    s.blendParam = param;
    s.diffuseColour = DiffuseColour(s);
    return 0;
}

int32_t SetDrawBrightInternal(int32_t red, int32_t green, int32_t blue) {
    DrawSettings& s = Settings();
    const uint32_t bright = static_cast<uint32_t>(ClampByte(red)) << 16 |
                            static_cast<uint32_t>(ClampByte(green)) << 8 |
                            static_cast<uint32_t>(ClampByte(blue));
    if (bright == s.drawBright) return 0;
    s.drawBright = bright;
    s.diffuseColour = DiffuseColour(s);
    return 0;
}

int32_t SetDrawBrightPackedInternal(uint32_t colour) {
    DrawSettings& s = Settings();
    colour &= 0xFFFFFFu;
    if (colour == s.drawBright) return 0;
    s.drawBright = colour;
    s.diffuseColour = DiffuseColour(s);
    return 0;
}

int32_t SetDrawModeInternal(int32_t mode) {
    Settings().drawMode = mode;
    return 0;
}

int32_t SetBlendGraphSettings(Handle graph, int32_t borderParam, int32_t borderRange) {
    DrawSettings& s = Settings();
    borderParam = ClampByte(borderParam);
    borderRange = ClampByte(borderRange);
    if (graph == s.blendGraph && borderParam == s.blendBorderParam &&
        borderRange == s.blendBorderRange) {
        return -1;
    }
    s.blendGraph = graph;
    s.blendBorderParam = borderParam;
    s.blendBorderRange = borderRange;
    BuildBlendThresholdTable(borderParam, borderRange, s.blendThresholdTable);
    return 0;
}

void SetTransparentColourInternal(uint32_t colour) { Settings().transparentColour = colour; }
