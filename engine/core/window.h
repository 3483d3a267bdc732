// window.h: the engine's window, its procedure and the message loop.
#pragma once

#include "app/app_state.h"

#include <cstdint>

struct PlatformWindow;

int32_t CreateEngineWindow();
// The title (CP932) of the window, kept for a window made later and shown at once on one that
// exists. Also names the single-instance lock when set before InitEngine.
int32_t SetWindowTitleInternal(const char* title);
// Whether InitEngine lets a second copy of the program run (off: the second copy is refused).
void SetSecondInstanceAllowed(int32_t allowed);
void StyleWindowForMode();  // behind ApplyWindowStyle
void FitWindowToScreen();
// Records the client area in desktop coordinates (window mode).
void RecordClientRect();
void UpdateCursorVisibility(int32_t windowModeWindow);
int32_t ChangeWindowModeInternal(int32_t windowed);
void WindowShutdown();

intptr_t MainWindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam);

int32_t RunMessagePass();  // behind ProcessMessageInternal
void WaitForActivation();  // behind WaitWhileInactive
int32_t StartProcessMessageThread();
