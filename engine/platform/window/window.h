// window.h: the engine's one top-level window and the desktop it lives on, over SDL2.
// Styles, show commands and positions use the values the engine's window code was written
// for; the platform maps them onto an SDL window (there is no separate frame: the window
// manager draws decoration outside the client area, so window and client rectangles match).
#pragma once

#include "vaskel.h"

#include <cstdint>

struct PlatformWindow;

// Window procedure: receives every message dispatched or sent to the window.
using PlatformWindowProc = intptr_t (*)(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                                        intptr_t lParam);

// Styles.
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100u;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200u;

// Show commands.
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOW = 5;
constexpr int32_t SW_MINIMIZE = 6;
constexpr int32_t SW_RESTORE = 9;

// SetWindowPos flags.
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOREDRAW = 0x0008;

// Class registration: 0, or -1 when the name is empty or already registered.
int PlatformRegisterWindowClass(const char* className, PlatformWindowProc proc);
int PlatformUnregisterWindowClass(const char* className);

// Creates a window of a registered class; x, y, width, height are the outer rectangle on the
// desktop. Null on failure. The calling thread owns the window and is the only one that can
// take its messages.
PlatformWindow* PlatformCreateWindow(uint32_t exStyle, const char* className, const char* title,
                                     uint32_t style, int32_t x, int32_t y, int32_t width,
                                     int32_t height);
// A window that only receives messages: nothing on the desktop, no window-system events.
// The calling thread owns it. Null on failure.
PlatformWindow* PlatformCreateMessageWindow(PlatformWindowProc proc);
// Sends WM_DESTROY to the window procedure, then destroys the window.
int PlatformDestroyWindow(PlatformWindow* window);

void PlatformShowWindow(PlatformWindow* window, int32_t command);
// Sends WM_PAINT at once when part of the window needs painting.
void PlatformUpdateWindow(PlatformWindow* window);
bool PlatformIsWindowMinimized(PlatformWindow* window);

// Geometry (desktop coordinates; the client rectangle is relative to the client origin).
void PlatformAdjustWindowRect(RECT* rect, uint32_t style, uint32_t exStyle);
bool PlatformGetWindowRect(PlatformWindow* window, RECT* out);
bool PlatformGetClientRect(PlatformWindow* window, RECT* out);
// Stays the same while nothing but the caller's own shows has reached the window's pixels or its
// picture on screen since the caller last read it (every show, expose, resize or new surface
// changes it): a presenter that remembers its last frame may then show only what changed.
uint64_t PlatformWindowShownTag(PlatformWindow* window);
void PlatformClientToScreen(PlatformWindow* window, int32_t* x, int32_t* y);
void PlatformMoveWindow(PlatformWindow* window, int32_t x, int32_t y, int32_t width, int32_t height,
                        bool repaint);
void PlatformSetWindowPos(PlatformWindow* window, bool topmost, int32_t x, int32_t y, int32_t width,
                          int32_t height, uint32_t flags);
// Restyles an existing window (both style words at once).
void PlatformSetWindowStyle(PlatformWindow* window, uint32_t style, uint32_t exStyle);
void PlatformSetWindowTitle(PlatformWindow* window, const char* title);  // CP932 title
uint32_t PlatformGetWindowStyle(PlatformWindow* window);
void PlatformSetActiveWindow(PlatformWindow* window);
void PlatformBringWindowToTop(PlatformWindow* window);

// Painting: BeginPaint returns the region that needs painting and marks it valid.
void PlatformBeginPaint(PlatformWindow* window, RECT* updateRect);
void PlatformEndPaint(PlatformWindow* window);
void PlatformFillWindowRectBlack(PlatformWindow* window, const RECT* rect);
void PlatformInvalidateWindow(PlatformWindow* window);

// The mouse cursor: a display counter as the engine knows it (shown while >= 0).
int32_t PlatformShowCursor(bool show);
void PlatformSetCursorHidden();  // takes the cursor image away until the counter shows it again

void PlatformSetScreenSaverActive(bool active);

// Desktop mode. bitsPerPixel is 8 × bytes per pixel (a 4-byte XRGB desktop is 32-bit);
// refreshRate is 60 when the display does not report one. Returns 0, or -1 without a display.
int PlatformGetDesktopMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel,
                           int32_t* refreshRate);

// Releases the display connection once no window or class is left (the next call that needs
// the display opens it again).
void PlatformReleaseDisplay();

// Switches the input method on or off for the window (text input through it, with
// compositions). Plain characters keep arriving as WM_CHAR either way; a change of state
// posts WM_IME_NOTIFY with IMN_SETOPENSTATUS.
void PlatformSetImeEnabled(PlatformWindow* window, bool enabled);
