// span_fill.h: runs of one repeated pixel value written at memset speed. Screen clears and
// colour fills are pure stores; a loop of single-pixel stores or a copy of a first row (which
// reads as much as it writes) runs at half that speed or less.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes count copies of the 2-byte value at dst (any alignment).
void FillSpan16(uint8_t* dst, size_t count, uint16_t value);
// Writes count copies of the 4-byte value at dst (any alignment).
void FillSpan32(uint8_t* dst, size_t count, uint32_t value);
