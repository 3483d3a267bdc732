// gl_texture.h: textures of the GL device, filled from and read back into the engine's pixel
// layouts (the texture formats of the device's table), texel for texel.
#pragma once

#include <cstdint>

// Makes a width × height texture of one of the internal formats of gl_device.h, nearest
// sampling, clamped at its edges. 0 (no texture) on failure.
uint32_t PlatformGlCreateTexture(uint32_t internalFormat, int32_t width, int32_t height);
void PlatformGlDeleteTexture(uint32_t texture);

// Writes a rectangle of pixels in the format's engine layout (16-bit 5:6:5, 32-bit X8R8G8B8,
// 16-bit 1:5:5:5 and 4:4:4:4 with alpha on top, 32-bit A8R8G8B8, little-endian) into the
// texture at (x, y). pitch is in bytes. 0 or -1.
int PlatformGlWriteTexture(uint32_t texture, uint32_t internalFormat, int32_t x, int32_t y,
                           int32_t width, int32_t height, const void* pixels, int32_t pitch);
// Reads the whole texture back in the same layout (tightly packed rows of width pixels).
int PlatformGlReadTexture(uint32_t texture, uint32_t internalFormat, int32_t width,
                          int32_t height, void* pixels);
// Reads the whole texture back as R, G, B, A bytes (what a shader samples, in 8 bits).
int PlatformGlReadTextureRgba(uint32_t texture, int32_t width, int32_t height, uint8_t* rgba);
