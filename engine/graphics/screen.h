// screen.h: the graphics entry points the core calls: the screen mode, drawing and presenting,
// and the graphics life cycle as seen from start-up, shutdown and the window procedure.
#pragma once

#include "vaskel.h"

#include "graphics/screen_setup.h"

#include <cstdint>

struct PlatformWindow;

// Screen mode as chosen with SetScreenMode (640 × 480 × 16 when none was chosen).
int32_t GetScreenWidth();
int32_t GetScreenHeight();
int32_t GetRequestedDepth();
int32_t GetScreenDepth();  // depth of the output surfaces (the requested depth until they exist)
// Re-applies the current mode after the window changed between window and full screen.
int32_t ReapplyScreenMode();
// 1 while a display-mode change made by the engine has not been reported back yet.
int32_t DisplayChangePending();

const DDPIXELFORMAT* GetScreenPixelFormatInternal();
Handle LoadImageToGraphInternal(const char* path, int32_t flag);
// A picture file held in memory (read during the call only) into a new graph; -1 when it does
// not decode. Such a graph has no file to reload from after the display loses its storage.
Handle LoadImageToGraphFromMemoryInternal(const void* data, int32_t size, int32_t flag);

// Graphics life cycle as seen from start-up, shutdown and the window procedure.
int32_t SoftwareRenderingActive();
void SwitchToSoftwareRendering();
void ApplySoftwareRenderingSetting();  // a rendering choice made before start-up
// The public SetDrawingMethod: DRAWING_METHOD_* of vaskel.h. Before start-up it is stored;
// afterwards the screen is rebuilt for it. Leaving a GDI choice is refused (-1).
int32_t SetDrawingMethodInternal(int32_t method);
int32_t InitGraphicsWithWindow();  // display objects, screen, graphics tables, default font
void EndGraphicsWithWindow();      // graphics shutdown
int32_t DisplayObjectExists();
void EnableVsyncWait();
void GraphicsWarmUp();
void RestoreAfterActivation(int32_t fullScreenRestore);  // lost surfaces, screen and graphs
void ReleaseDisplayExclusively(PlatformWindow* window);  // full-screen deactivation
void PresentForPaint();                                  // WM_PAINT in window mode
void FrontBufferMoved();                                 // WM_MOVE in window mode
void RestoreDisplayAfterChange();  // movies' streams, screen format and device reset after a
                                   // desktop change
int32_t DrawScreenIsFront();
int32_t DrawScreenIsBack();
