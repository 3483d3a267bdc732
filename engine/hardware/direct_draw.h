// direct_draw.h: the display device side of the engine: the device object, clipper and 8-bit
// palette, the video card report, the overlay test, the blend tables, colour conversions
// between the display format and RGB, and the device reset sequence.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct DisplayDevice;
struct DisplayClipper;
struct DisplayPalette;

struct DirectDrawState {
    DisplayDevice* directDraw;
    DisplayClipper* clipper;
    DisplayPalette* palette;
    uint8_t paletteEntries[256][4];  // red, green, blue, flags
    uint32_t caps[4];                // minimum and maximum overlay stretch, video memory
    int32_t overlayFormatIndex;      // -1 none
    int32_t drawingReady;
    int32_t tablesReady;
    // The video card report (filled only when Shift is held at creation).
    char videoDriver[512];
    char videoDescription[512];
    uint32_t videoMemoryTotal;
    uint32_t videoMemoryFree;
};

DirectDrawState& DirectDraw();
// 1 while a display device exists or hardware drawing is disabled (the software screens then
// stand in for it).
int32_t DisplayAvailable();

int32_t CreateDirectDrawObject(DisplayDevice** out);
void CreateClipperOrDie(const char* fatalText);  // a clipper on the window, or a fatal error
void ReleaseClipper();
void ReleaseDirectDrawDevice();  // the device object itself
void TestOverlays();             // fills caps and overlayFormatIndex

// 8-bit screens: the built-in palette; creation after a mode change and the reload after a
// restore (keeping the entries).
const uint8_t (*BuiltInPalette())[3];
void CreateScreenPalette();
void ReloadScreenPalette();
void ReleaseScreenPalette();

// The display format of the screen as a colour value, ignoring software mode (fills of display
// surfaces).
uint32_t ScreenSurfaceColour(int32_t r, int32_t g, int32_t b);

int32_t ConvertDDPixelFormat(const DDPIXELFORMAT* ddpf, PixelFormatInfo* info);
const DDPIXELFORMAT* GetMemImgDDPixelFormat(int32_t kind, int32_t hasAlpha, int32_t hasPalette);
uint32_t GetScreenColourInternal(int32_t r, int32_t g, int32_t b);
int32_t GetScreenColourRgb(uint32_t value, int32_t* r, int32_t* g, int32_t* b);
