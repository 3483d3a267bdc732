// pixel_format.h: describing pixel formats by their channel masks.
#pragma once

#include "vaskel.h"

#include <cstdint>

// Position of the lowest set bit of mask and the number of consecutive set bits from there
// (0 and 0 for an empty mask).
void MaskToLocWidth(uint32_t mask, uint8_t* loc, uint8_t* width);
