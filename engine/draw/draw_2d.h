// draw_2d.h: what the 2D renderers share: the draw screen's image as the drawing family
// addresses it, and the blend graph's mask.
#pragma once

#include "vaskel.h"

#include "software/software_draw.h"

struct MEMIMG;

// The draw screen's MEMIMG in draw-screen coordinates (a view in viewStore when the target lies
// at an offset inside a larger image); null when the draw screen has no usable image.
MEMIMG* DrawScreenImage(MEMIMG* viewStore);
// The blend graph's mask image, or null when no blend graph is set or its storage is not a mask
// the drawing family can read.
const MEMIMG* CurrentBlendGraphImage();
// Float coordinates truncated toward zero, saturated so that no value is out of range.
int32_t TruncateCoordinate(float value);
