// draw_settings.h: the draw settings kept with the graphs: transparent colour, blend mode and
// parameter, blend graph with its threshold table, bright colour, filtering mode. Every drawing
// path reads them at each call.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct DrawSettings {
    uint32_t transparentColour;   // 0x00RRGGBB that transparent drawing skips
    int32_t blendMode;            // BLEND_NONE .. BLEND_MUL
    int32_t blendParam;           // 0-255
    Handle blendGraph;            // -1 = none
    int32_t blendBorderParam;     // 0-255
    int32_t blendBorderRange;     // 0-255
    uint32_t drawBright;          // 0x00RRGGBB; white = no tint
    int32_t drawMode;             // texture filtering of the 3D path
    uint32_t diffuseColour;       // 0xAARRGGBB vertex colour of the 3D path
    uint8_t blendThresholdTable[256];  // T for each blend graph byte
};

// Back to the defaults (graphics-management initialisation).
void ResetDrawSettings();
const DrawSettings& GetDrawSettings();

// The engine operations behind the public setters (they wait while the window is inactive
// where the public function does).
int32_t SetDrawBlendModeInternal(int32_t mode, int32_t param);
int32_t SetDrawBrightInternal(int32_t red, int32_t green, int32_t blue);
int32_t SetDrawBrightPackedInternal(uint32_t colour);
int32_t SetDrawModeInternal(int32_t mode);
// Stores the blend graph (already validated, -1 = none) and its border settings, clamped to
// 0-255, and rebuilds the threshold table. 0, or -1 when nothing changed.
int32_t SetBlendGraphSettings(Handle graph, int32_t borderParam, int32_t borderRange);
void SetTransparentColourInternal(uint32_t colour);
