// screen.h: the screen mode settings and the graphics entry points the core calls.
#pragma once

#include "core/vaskel.h"

#include <cstdint>

struct PlatformWindow;

// Screen mode as chosen with SetScreenMode (640 × 480 × 16 when none was chosen).
int32_t GetScreenWidth();
int32_t GetScreenHeight();
int32_t GetRequestedDepth();
int32_t GetScreenDepth();  // depth of the output surfaces (the requested depth until they exist)
RECT GetDrawArea();        // clip rectangle of every drawing call
int32_t SetScreenModeInternal(int32_t width, int32_t height, int32_t depth, int32_t refreshRate);
// Re-applies the current mode after the window changed between window and full screen.
int32_t ReapplyScreenMode();
// 1 while a display-mode change made by the engine has not been reported back yet.
int32_t DisplayChangePending();

const DDPIXELFORMAT* GetScreenPixelFormatInternal();
int32_t SelectDrawTargetInternal(int32_t target);
int32_t ClearScreenInternal();
int32_t FlipScreenInternal();
Handle LoadImageToGraphInternal(const char* path, int32_t flag);
int32_t DrawImageInternal(int32_t x, int32_t y, Handle graph, int32_t transparent);

// Graphics life cycle as seen from start-up, shutdown and the window procedure.
int32_t SoftwareRenderingActive();
void SwitchToSoftwareRendering();
void ApplySoftwareRenderingSetting();  // a switch to software rendering made before start-up
void ResetGraphRestoreFunction();
int32_t InitGraphicsWithWindow();  // display objects, screen, graphics tables, default font
void EndGraphics();
int32_t GraphicsInitialised();
int32_t DisplayObjectExists();
void EnableVsyncWait();
void CreateLogFont();
void DeleteLogFont();
void GraphicsWarmUp();
void RestoreAfterActivation(int32_t fullScreenRestore);  // lost surfaces, screen and graphs
void ReleaseDisplayExclusively(PlatformWindow* window);  // full-screen deactivation
void PresentForPaint();                                  // WM_PAINT in window mode
void FrontBufferMoved();                                 // WM_MOVE in window mode
void RestoreDisplayAfterChange();  // movies' streams, screen format and device reset after a
                                   // desktop change
int32_t DrawScreenIsFront();
int32_t DrawScreenIsBack();
