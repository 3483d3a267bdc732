// draw_state.cpp: the drawing family on the engine's current state: the draw screen's draw
// area and the blend settings kept with the graphs.
#include "draw/draw_state.h"

#include "vaskel.h"

#include "graphics/draw_settings.h"
#include "graphics/screen.h"
#include "software/memimg.h"

SoftwareDrawState DrawStateWithArea(const RECT& area) {
    const DrawSettings& settings = GetDrawSettings();
    SoftwareDrawState state{};
    state.drawArea = area;
    state.blendMode = settings.blendMode;
    state.blendParam = settings.blendParam;
    // 0x00RRGGBB is the blue-byte-0 layout the loops read.
    state.drawBright = settings.drawBright & DRAW_BRIGHT_WHITE;
    state.thresholdTable = settings.blendThresholdTable;
    return state;
}

namespace {

SoftwareDrawState CurrentDrawState() { return DrawStateWithArea(GetDrawArea()); }

}  // namespace

void BlitImage(MEMIMG* dst, const MEMIMG* src, int32_t x, int32_t y, int32_t trans,
               const MEMIMG* blendGraphImage) {
    BlitImageWith(CurrentDrawState(), dst, src, x, y, trans, blendGraphImage);
}

void BlitImageScaled(MEMIMG* dst, const MEMIMG* src, const RECT* rect, int32_t trans,
                     const MEMIMG* blendGraphImage) {
    BlitImageScaledWith(CurrentDrawState(), dst, src, rect, trans, blendGraphImage);
}

void DrawTexturedTriangle(MEMIMG* dst, const MEMIMG* src, const TexturedVertex* vertices,
                          int32_t trans, const MEMIMG* blendGraphImage) {
    DrawTexturedTriangleWith(CurrentDrawState(), dst, src, vertices, trans, blendGraphImage);
}

void FillImageRect(MEMIMG* dst, const RECT* rect, uint32_t colour) {
    FillImageRectWith(CurrentDrawState(), dst, rect, colour);
}
