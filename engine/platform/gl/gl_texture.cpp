// gl_texture.cpp: device textures and the transfer of the engine's layouts into them. Every
// layout of the table is a packed type GL reads directly, so no texel is converted on the way.
#include "platform/gl/gl_texture.h"

#include "platform/gl/gl_device.h"

#include <epoxy/gl.h>

namespace {

struct Transfer {
    GLenum format;
    GLenum type;
    int32_t bytes;
};

// The engine layouts as GL client formats: A/X in the top bits of a little-endian word is
// BGRA with a reversed packed type.
bool TransferOf(uint32_t internalFormat, Transfer* out) {
    switch (internalFormat) {
        case PLATFORM_GL_RGB565:
            *out = {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
            return true;
        case PLATFORM_GL_RGB5_A1:
            *out = {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
            return true;
        case PLATFORM_GL_RGBA4:
            *out = {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
            return true;
        case PLATFORM_GL_RGB8:
        case PLATFORM_GL_RGBA8:
            *out = {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
            return true;
        default:
            return false;
    }
}

}  // namespace

uint32_t PlatformGlCreateTexture(uint32_t internalFormat, int32_t width, int32_t height) {
    Transfer t;
    if (!PlatformGlIsOpen() || !TransferOf(internalFormat, &t) || width <= 0 || height <= 0)
        return 0;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (width > largest || height > largest) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, t.format,
                 t.type, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

void PlatformGlDeleteTexture(uint32_t texture) {
    if (texture == 0 || !PlatformGlIsOpen()) return;
    GLuint name = texture;
    glDeleteTextures(1, &name);
}

int PlatformGlWriteTexture(uint32_t texture, uint32_t internalFormat, int32_t x, int32_t y,
                           int32_t width, int32_t height, const void* pixels, int32_t pitch) {
    Transfer t;
    if (texture == 0 || !PlatformGlIsOpen() || !TransferOf(internalFormat, &t) || pixels == nullptr ||
        width <= 0 || height <= 0 || pitch < width * t.bytes || pitch % t.bytes != 0)
        return -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / t.bytes);
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, t.format, t.type, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

namespace {

// Reads texture level 0 into a buffer of width × height texels in the given client format.
// The caller's buffer holds exactly that: a texture of another size is refused rather than
// written past it.
int ReadWhole(uint32_t texture, int32_t width, int32_t height, GLenum format, GLenum type,
              void* pixels) {
    if (texture == 0 || !PlatformGlIsOpen() || pixels == nullptr) return -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint realWidth = 0, realHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &realWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &realHeight);
    if (realWidth != width || realHeight != height) return -1;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    glGetTexImage(GL_TEXTURE_2D, 0, format, type, pixels);
    return glGetError() == GL_NO_ERROR ? 0 : -1;
}

}  // namespace

int PlatformGlReadTexture(uint32_t texture, uint32_t internalFormat, int32_t width,
                          int32_t height, void* pixels) {
    Transfer t;
    if (!TransferOf(internalFormat, &t)) return -1;
    return ReadWhole(texture, width, height, t.format, t.type, pixels);
}

int PlatformGlReadTextureRgba(uint32_t texture, int32_t width, int32_t height, uint8_t* rgba) {
    return ReadWhole(texture, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
