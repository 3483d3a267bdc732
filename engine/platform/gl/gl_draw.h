// gl_draw.h: drawing textured rectangles into a render target with the software family's
// integer pixel rules. The fragment shader reads the destination texel itself (texelFetch on the
// target) and writes the rule's result, so no fixed-function blending rounds anything; a
// texture barrier is issued before every batch so that a batch sees what the previous wrote.
// Every call is made on the display thread with the device's context current.
#pragma once

#include <cstdint>

// A colour render target: an RGBA8 texture with a framebuffer object. Row y of the texture is
// row y of the engine's picture (top row first).
struct PlatformGlTarget {
    uint32_t texture;
    uint32_t framebuffer;
    int32_t width, height;
};

// 0, or -1 when the GL cannot make it (nothing is left allocated then).
int PlatformGlCreateTarget(int32_t width, int32_t height, PlatformGlTarget* target);
void PlatformGlDeleteTarget(PlatformGlTarget* target);
// Fills the whole target with an X8R8G8B8 colour (the fourth byte is kept as alpha).
void PlatformGlClearTarget(const PlatformGlTarget* target, uint32_t argb);
// Writes / reads the whole target as A8R8G8B8 words, rows of width pixels, top row first.
int PlatformGlWriteTarget(const PlatformGlTarget* target, const uint32_t* argb);
int PlatformGlReadTarget(const PlatformGlTarget* target, uint32_t* argb);

// Copies the target to the top-left of the engine's window, pixel for pixel, and swaps. 0 or -1.
int PlatformGlPresentTarget(const PlatformGlTarget* target);

// The pixel rule of a batch, as the software family's settings give it.
struct PlatformGlRule {
    int32_t blendMode;     // 0 no blend, 1 alpha blend; others are not drawn by the GL yet
    int32_t blendParam;    // 0-255
    uint32_t bright;       // blue byte 0, green byte 1, red byte 2; 0xFFFFFF = no tint
    int32_t trans;         // skip texels of alpha 0 (key texels carry alpha 0 in the texture)
    int32_t alphaSource;   // the texture's alpha weighs the source
};

// A destination rectangle [x0, x1) × [y0, y1) in target pixels and the texel rectangle of the
// texture that lands on it (the same size for an unscaled draw).
struct PlatformGlQuad {
    int32_t x0, y0, x1, y1;
    int32_t u0, v0, u1, v1;
};

// Draws the quads with the texture under the rule. Quads go into the vertex buffer in order; a
// batch is sent when the next quad overlaps one already in it or the buffer is full. 0, or -1
// when the rule is one the GL does not draw yet, the GL has no texture barrier, or the shader
// could not be made.
int PlatformGlDrawQuads(const PlatformGlTarget* target, uint32_t texture,
                        const PlatformGlRule& rule, const PlatformGlQuad* quads, int32_t count);
// The GL has what the rule shader needs (a texture barrier) and the shader is made.
bool PlatformGlCanDrawRules();
// How many batches PlatformGlDrawQuads has sent since the program started (for tests).
int64_t PlatformGlDrawBatchCount();

// Drops the shader program and buffers (before the context goes away).
void PlatformGlReleaseDraw();
