// render_string.h: laying out a string from the glyph cache, measuring it or writing it into a
// target, and the draw entry points that choose the target.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct MEMIMG;

// A target's pixels for the text loops.
struct TextTarget {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width, height;
    int32_t encoding;  // TEXT_TARGET_*
};

// Describes a MEMIMG as a text target; false for kinds text cannot be written into.
bool TextTargetOfImage(MEMIMG* image, TextTarget* out);

struct RenderStringArgs {
    int32_t mode;  // 0 measure, 1 draw
    int32_t x, y;
    const char* string;
    uint32_t colour, edgeColour;  // screen colour codes
    uint32_t bright;              // 0x00RRGGBB tint of both colours
    const TextTarget* target;     // draw mode
    RECT clip;                    // in target coordinates
    int32_t keep;                 // 1: empty pixels keep the target's value
    Handle font;
    int32_t length;    // -1 = the whole string
    int32_t vertical;  // 1: top to bottom
};

// Total pen advance (truncated), or -1 for an invalid font or no graphics. sizeOut (may be
// null) gets the advance and the cell height, swapped for vertical text.
int32_t RenderString(const RenderStringArgs& args, int32_t* widthOut, int32_t* heightOut);

int32_t DrawStringToHandleInternal(int32_t x, int32_t y, const char* string, uint32_t colour,
                                   Handle font, uint32_t edgeColour, int32_t vertical);
int32_t DrawStringSoftware(int32_t x, int32_t y, const char* string, uint32_t colour, Handle font,
                           uint32_t edgeColour, int32_t vertical);
int32_t DrawStringTexture(int32_t x, int32_t y, const char* string, uint32_t colour, Handle font,
                          uint32_t edgeColour, int32_t vertical);
// Width of the first length bytes of string (-1 = all) in the font, or -1.
int32_t GetDrawStringWidthInternal(const char* string, int32_t length, Handle font,
                                   int32_t vertical);
