// screen_state.h: the screen record (size, depth, rendering mode, output surfaces and their
// software images, the measurements of the last mode change) and the draw screen (the target
// every drawing call writes to and its clip rectangle).
#pragma once

#include "vaskel.h"

#include "software/memimg.h"

#include <cstdint>

struct DisplaySurface;

constexpr int32_t SCREEN_FORMAT_RGB565 = 0;
constexpr int32_t SCREEN_FORMAT_RGB555 = 1;
constexpr int32_t SCREEN_FORMAT_XRGB8888 = 2;
constexpr int32_t SCREEN_FORMAT_OTHER = 3;

struct ScreenRecord {
    int32_t screenWidth, screenHeight;  // 0 = not set (640 × 480)
    int32_t screenDepth;                // depth of the output surfaces
    int32_t modeDepth;                  // depth of the mode asked for; 0 until then (16)
    int32_t refreshRate;                // requested, 0 = the display's default
    int32_t softwareDepth;              // requested by the program; 0 until then (16)
    int32_t softwareRendering;          // the software drawing family draws
    int32_t hardwareDisabled;           // no display device surfaces at all; never back to 0
    int32_t displayModeChanged;         // the display runs in a mode the engine set
    uint32_t cooperativeLevel;
    int32_t multiThreaded;
    int32_t tempPrimaryMode;
    int32_t modeChangeCount;  // mode changes applied since start-up (0: the next is the first)

    DisplaySurface* primarySurface;
    DisplaySurface* backSurface;
    DisplaySurface* tempPrimarySurface;
    DisplaySurface* workSurface1;
    DisplaySurface* workSurface2;
    DisplaySurface* depthSurface;

    int32_t screensInSystemMemory;
    MEMIMG primaryImage;
    MEMIMG backImage;
    MEMIMG depthImage;
    int32_t backImageLocked;

    PixelFormatInfo screenFormat;
    DDPIXELFORMAT screenDDFormat;
    int32_t screenFormatCode;  // SCREEN_FORMAT_*
    int32_t useBitBltForCopies;
    int32_t measuredRefreshRate;  // Hz, -1 unknown
    int32_t frameTimeMs;          // -1 unknown
    int32_t vsyncLeadMs;          // -1 unknown
    int32_t scanLineCount;
    uint32_t lastModeChangeTime;
    int32_t displayChangePending;  // the engine changed the display mode; not reported back yet
    uint32_t displayChangeTime;
};

struct DrawScreenState {
    int32_t drawScreen;  // DRAW_SCREEN_BACK, DRAW_SCREEN_FRONT or a graph handle
    int32_t drawTargetWidth, drawTargetHeight;
    RECT drawArea;
    float drawAreaF[4];  // left, top, right, bottom for the 3D path
    RECT requestedDrawArea;
    int32_t drawAreaEmpty;
    RECT frontOffset;  // client rectangle on the desktop-wide primary, else all zero
    DisplaySurface* targetSurface;
    MEMIMG* targetImage;
    MEMIMG* targetDepthImage;
    int32_t targetOffsetX, targetOffsetY;
    int32_t targetInVideoMemory;
};

ScreenRecord& ScreenState();
DrawScreenState& DrawScreen();

// Screen size with the 640 × 480 default; the mode and software image depths with the 16
// default.
int32_t ScreenWidthOrDefault();
int32_t ScreenHeightOrDefault();
int32_t ModeDepthOrDefault();
int32_t SoftwareDepthOrDefault();
// 1 when the software drawing family draws the screens (software rendering, depth not 8).
int32_t SoftwareModeActive();
// MEMIMG kind of the software screen images.
int32_t SoftwareImageKind();

// Presentation: frames shown and the vertical-blank timing.
struct PresentState {
    uint64_t presentCount;
    uint32_t lastVsyncTime;
    int32_t waitVsync;
    int32_t lastPresentMs;
    double windowScale;
};
PresentState& Presentation();
void ResetFrameTiming();  // after every mode change
