// gl_device.h: the GPU device over OpenGL, as the engine's 3D path calls it. One device at a
// time, on the engine's window; every call is made on the display thread.
//
// Opening it is two steps, as the engine chooses a device before it commits to one:
// PlatformGlProbe makes a context on a hidden window of its own and reports what the GL is
// (so that a software rasteriser can be refused without touching the engine's window);
// PlatformGlOpen then moves the device onto the engine's window, which is re-created as a GL
// window when it is not one yet.
#pragma once

#include <cstdint>

struct PlatformWindow;

// What the GL says about itself.
struct PlatformGlInfo {
    char renderer[128];        // GL_RENDERER
    char version[128];         // GL_VERSION
    int32_t major, minor;      // context version
    int32_t maxTextureSize;    // GL_MAX_TEXTURE_SIZE
    int32_t textureBarrier;    // glTextureBarrier is there (4.5 or ARB/NV_texture_barrier)
    int32_t formatQuery;       // glGetInternalformativ can say which formats are supported
    int32_t redBits, greenBits, blueBits;  // the default framebuffer's colour channels
};

// True when the renderer name is one of Mesa's software rasterisers (llvmpipe, softpipe,
// swrast), compared without regard to case.
bool PlatformGlIsSoftwareRenderer(const char* renderer);

// Makes an OpenGL 3.3 core context on a hidden window and fills info. 0, or -1 when the video
// driver has no GL or no such context can be made (nothing is left open then). A probe stays
// open until PlatformGlOpen takes it over or PlatformGlClose drops it.
int PlatformGlProbe(PlatformGlInfo* info);

// What an earlier probe on the current video driver and display found, without making a
// context (the GL that renders them does not change while the program runs): 0 with info
// filled, -1 when that probe found no usable GL, 1 when no probe has run there yet.
int PlatformGlEarlierProbe(PlatformGlInfo* info);

// How many contexts probes have made since the program started (for tests).
int64_t PlatformGlProbeCount();

// Puts the probed context on the engine's window (re-creating the window as a GL window when
// needed) and makes it current there. 0 or -1 (the probe is closed on failure).
int PlatformGlOpen(PlatformWindow* window);

// Releases the context and any probe window. The engine's window stays a GL window.
void PlatformGlClose();

// A context is open on the engine's window.
bool PlatformGlIsOpen();

// Whether the context is still usable (false once the GL reports it lost).
bool PlatformGlContextLost();

// Texture internal formats the engine asks about (GL enum values).
constexpr uint32_t PLATFORM_GL_RGB565 = 0x8D62;
constexpr uint32_t PLATFORM_GL_RGB8 = 0x8051;
constexpr uint32_t PLATFORM_GL_RGBA4 = 0x8056;
constexpr uint32_t PLATFORM_GL_RGB5_A1 = 0x8057;
constexpr uint32_t PLATFORM_GL_RGBA8 = 0x8058;

// Whether a 2D texture of the internal format can be made and sampled. Without a format query
// (before 4.3) the formats GL 3.3 requires are reported as supported, and RGB565 only with
// ARB_ES2_compatibility (core from 4.1).
bool PlatformGlTextureFormatSupported(uint32_t internalFormat);

// Presents the back buffer of the engine's window (waits for the vertical blank when the swap
// interval is 1).
void PlatformGlSwap();
// 1: swaps wait for the vertical blank, 0: they do not. 0, or -1 when the GL cannot.
int PlatformGlSetSwapInterval(int32_t interval);
