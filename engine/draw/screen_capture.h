// screen_capture.h: saving what a screen or a graph holds as a PNG file, in every way of
// drawing, so programs and their tests can capture frames without a display.
#pragma once

#include "vaskel.h"

#include <cstdint>

// target: DRAW_SCREEN_FRONT (what the window shows), DRAW_SCREEN_BACK or a graph handle.
// 0, or -1 (invalid target, texture graph, no screen yet, the file could not be written).
int32_t SaveGraphToPngInternal(const char* path, int32_t target);
