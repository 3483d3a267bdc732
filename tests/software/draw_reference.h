// draw_reference.h: a slow, literal version of the software drawing family for the tests. Every
// pixel walks the rules with plain ifs, channel by channel, so that the specialised loops and
// their vector forms can be compared with it byte for byte. Speed is no concern here.
#pragma once

#include "vaskel.h"

#include "software/memimg.h"
#include "software/software_draw.h"

#include <cstdint>

void ReferenceBlitImage(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src, int32_t x,
                        int32_t y, int32_t trans, const MEMIMG* blendGraphImage);
void ReferenceBlitImageScaled(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src,
                              const RECT* rect, int32_t trans, const MEMIMG* blendGraphImage);
void ReferenceDrawTexturedTriangle(const SoftwareDrawState& state, MEMIMG* dst, const MEMIMG* src,
                                   const TexturedVertex* vertices, int32_t trans,
                                   const MEMIMG* blendGraphImage);
void ReferenceFillImageRect(const SoftwareDrawState& state, MEMIMG* dst, const RECT* rect,
                            uint32_t colour);
