// mouse_position.h: where the mouse is in the engine's client coordinates, and moving it there.
#pragma once

#include <cstdint>

struct PlatformWindow;

// The position in the window's client coordinates: window pixels, or, while an emulated
// full-screen mode is shown, the mode's pixels (its picture is scaled to fit and centred, so
// window pixels are mapped back). The position may lie outside the client area. 0, or -1
// without a window.
int32_t PlatformGetCursorPos(PlatformWindow* window, int32_t* x, int32_t* y);
// Moves the mouse to a point in the same coordinates. 0, or -1 without a window.
int32_t PlatformSetCursorPos(PlatformWindow* window, int32_t x, int32_t y);
