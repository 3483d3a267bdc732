// draw_state.h: the drawing family on the engine's current state: the draw screen's draw area
// and the blend settings kept with the graphs.
#pragma once

#include "software/software_draw.h"

// The engine's current blend settings with area as the clip rectangle.
SoftwareDrawState DrawStateWithArea(const RECT& area);

// The family on the engine's current state (draw area of the draw screen, blend settings).
void BlitImage(MEMIMG* dst, const MEMIMG* src, int32_t x, int32_t y, int32_t trans,
               const MEMIMG* blendGraphImage);
void BlitImageScaled(MEMIMG* dst, const MEMIMG* src, const RECT* rect, int32_t trans,
                     const MEMIMG* blendGraphImage);
void DrawTexturedTriangle(MEMIMG* dst, const MEMIMG* src, const TexturedVertex* vertices,
                          int32_t trans, const MEMIMG* blendGraphImage);
void FillImageRect(MEMIMG* dst, const RECT* rect, uint32_t colour);
