// gl_device.cpp: the OpenGL context behind the engine's 3D device: probing what the GL is,
// putting the context on the engine's window, presenting, and the device facts the engine's
// device choice reads (renderer name, texture size, texture formats, texture barrier).
#include "platform/gl/gl_device.h"

#include "platform/gl/gl_draw.h"

#include "platform/window/window_internal.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct GlState {
    SDL_Window* probeWindow = nullptr;  // hidden window the context was made on
    SDL_GLContext context = nullptr;
    PlatformWindow* window = nullptr;   // the engine's window, once the device is open on it
    PlatformGlInfo info{};
    // The last probe's answer and where it was made (video driver and X display).
    std::string probedOn;
    int probeResult = 1;
    int64_t probeCount = 0;
    PlatformGlInfo probedInfo{};
};

GlState& Gl() {
    static GlState state;
    return state;
}

void CopyGlString(GLenum name, char* out, size_t size) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

void ReadInfo(PlatformGlInfo* info) {
    *info = PlatformGlInfo{};
    CopyGlString(GL_RENDERER, info->renderer, sizeof(info->renderer));
    CopyGlString(GL_VERSION, info->version, sizeof(info->version));
    info->major = epoxy_gl_version() / 10;
    info->minor = epoxy_gl_version() % 10;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    info->maxTextureSize = size;
    info->textureBarrier = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_texture_barrier") ||
                                   epoxy_has_gl_extension("GL_NV_texture_barrier")
                               ? 1
                               : 0;
    info->formatQuery =
        epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_internalformat_query2") ? 1 : 0;
    int r = 0, g = 0, b = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
    info->redBits = r;
    info->greenBits = g;
    info->blueBits = b;
}

std::string ProbePlace() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* display = std::getenv("DISPLAY");
    return std::string(driver != nullptr ? driver : "") + "|" + (display != nullptr ? display : "");
}

void RememberProbe(int result) {
    GlState& s = Gl();
    s.probedOn = ProbePlace();
    s.probeResult = result;
    s.probedInfo = s.info;
}

void DropProbe() {
    GlState& s = Gl();
    if (s.context != nullptr) {
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(s.context);
        s.context = nullptr;
    }
    if (s.probeWindow != nullptr) {
        SDL_DestroyWindow(s.probeWindow);
        s.probeWindow = nullptr;
    }
}

}  // namespace

bool PlatformGlIsSoftwareRenderer(const char* renderer) {
    if (renderer == nullptr) return false;
    std::string lower(renderer);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
        if (lower.find(name) != std::string::npos) return true;
    }
    return false;
}

int PlatformGlProbe(PlatformGlInfo* info) {
    GlState& s = Gl();
    if (s.context != nullptr || !EnsureDisplay()) return -1;
    // Loading says whether the video driver has GL at all. The reference is handed back once the
    // probe window holds its own: SDL then unloads GL, and frees its loader state, with the last
    // GL window, instead of keeping both for the life of the process.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {  // the video driver has no GL
        RememberProbe(-1);
        return -1;
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    // Depth is not used: the engine's depth value only orders nothing within a 2D frame.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    s.probeWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GL_UnloadLibrary();
    if (s.probeWindow != nullptr) s.context = SDL_GL_CreateContext(s.probeWindow);
    if (s.context == nullptr) {
        DropProbe();
        RememberProbe(-1);
        return -1;
    }
    ++s.probeCount;
    ReadInfo(&s.info);
    RememberProbe(0);
    if (info != nullptr) *info = s.info;
    return 0;
}

int64_t PlatformGlProbeCount() { return Gl().probeCount; }

int PlatformGlEarlierProbe(PlatformGlInfo* info) {
    GlState& s = Gl();
    if (!EnsureDisplay() || s.probeResult == 1 || s.probedOn != ProbePlace()) return 1;
    if (s.probeResult == 0 && info != nullptr) *info = s.probedInfo;
    return s.probeResult;
}

int PlatformGlOpen(PlatformWindow* window) {
    GlState& s = Gl();
    if (s.context == nullptr || window == nullptr) return -1;
    if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL) == 0 && !RecreateWindowForGl(window)) {
        DropProbe();
        return -1;
    }
    if (SDL_GL_MakeCurrent(window->sdl, s.context) != 0) {
        DropProbe();
        return -1;
    }
    SDL_DestroyWindow(s.probeWindow);
    s.probeWindow = nullptr;
    s.window = window;
    return 0;
}

void PlatformGlClose() {
    GlState& s = Gl();
    if (s.context != nullptr) PlatformGlReleaseDraw();  // its objects die with the context
    DropProbe();
    s.window = nullptr;
}

bool PlatformGlIsOpen() { return Gl().window != nullptr && Gl().context != nullptr; }

bool PlatformGlContextLost() {
    if (!PlatformGlIsOpen()) return true;
    // Contexts made without robustness never report a reset; a status other than "no error"
    // means the GL lost what it held.
    if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_robustness"))
        return glGetGraphicsResetStatus() != GL_NO_ERROR;
    return false;
}

bool PlatformGlTextureFormatSupported(uint32_t internalFormat) {
    GlState& s = Gl();
    if (s.context == nullptr) return false;
    if (s.info.formatQuery) {
        GLint supported = GL_FALSE;
        glGetInternalformativ(GL_TEXTURE_2D, internalFormat, GL_INTERNALFORMAT_SUPPORTED, 1,
                              &supported);
        return supported == GL_TRUE;
    }
    if (internalFormat == PLATFORM_GL_RGB565)
        return epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_ES2_compatibility");
    return internalFormat == PLATFORM_GL_RGB8 || internalFormat == PLATFORM_GL_RGBA4 ||
           internalFormat == PLATFORM_GL_RGB5_A1 || internalFormat == PLATFORM_GL_RGBA8;
}

void PlatformGlSwap() {
    GlState& s = Gl();
    if (s.window != nullptr) SDL_GL_SwapWindow(s.window->sdl);
}

int PlatformGlSetSwapInterval(int32_t interval) {
    if (!PlatformGlIsOpen()) return -1;
    return SDL_GL_SetSwapInterval(interval) == 0 ? 0 : -1;
}

int PlatformGlPresentTarget(const PlatformGlTarget* target) {
    GlState& s = Gl();
    if (s.window == nullptr || target == nullptr || target->framebuffer == 0) return -1;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(s.window->sdl, &width, &height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The target keeps the picture's top row first; the window's framebuffer has it last.
    glBlitFramebuffer(0, 0, target->width, target->height, 0, height, target->width,
                      height - target->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const bool ok = glGetError() == GL_NO_ERROR;
    SDL_GL_SwapWindow(s.window->sdl);
    return ok ? 0 : -1;
}
