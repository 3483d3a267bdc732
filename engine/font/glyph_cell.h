// glyph_cell.h: writing one glyph bitmap into its cache cell in the cell format of each font
// type, with the edge masks of edged fonts.
//
// Cell values: type 0, one bit per pixel (1 = ink); type 1, bytes 1 = ink, 2 = edge; type 2,
// bytes ink level - 1 (0 to 15); type 3, low nibble ink level - 1, high nibble edge level - 1.
#pragma once

#include <cstdint>

// The neighbours of an ink pixel that get edge, for edge size 1 to 5 and more.
struct EdgeMask {
    int32_t count;
    int8_t dx[121];
    int8_t dy[121];
};
// The mask of edge size 1 to 5; null for larger sizes, whose mask is the whole square of side
// 2 × size + 1 (walked directly rather than listed).
const EdgeMask* EdgeMaskFor(int32_t edgeSize);

// The glyph's bitmap as the font service gave it.
struct GlyphBitmap {
    const uint8_t* bits;  // rows of pitch bytes
    int32_t pitch;
    int32_t width, height;
    int32_t oneBit;  // 1: one bit per pixel, most significant first; 0: levels 0-16 per byte
};

// Writes bitmap into the cell (cellSide × cellSide, rows cellPitch bytes apart, already
// cleared) at (edge, edge), edge = edgeSize for edged types, else 0. The bitmap is cut to the
// part that fits, with room for its edge. Returns the width and height written (without edge).
void WriteGlyphToCell(uint8_t* cell, int32_t cellPitch, int32_t cellSide, int32_t fontType,
                      int32_t edgeSize, const GlyphBitmap& bitmap, int32_t* widthOut,
                      int32_t* heightOut);
