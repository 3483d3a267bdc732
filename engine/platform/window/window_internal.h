// window_internal.h: what the window, message-queue and input files of the platform share.
// Not for use outside engine/platform/.
#pragma once

#include "platform/window/message_queue.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <cstdint>
#include <mutex>
#include <string>

struct PlatformWindow {
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    PlatformWindowProc proc = nullptr;
    uint32_t ownerThread = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    bool needsPaint = false;  // part of the client area must be painted (WM_PAINT pending)
    // Counts what can make the server's copy of the client area differ from what the window's
    // surface was last known to show: every show of the surface, and every expose or resize.
    uint32_t shownSerial = 0;
    std::string className;
};

// The one lock over window bookkeeping and message queues. SDL calls themselves happen only
// on the display thread and are not under it.
std::mutex& WindowLock();

// Puts rectangles of the window's surface on screen; every show goes through here, so that
// shownSerial counts it. Display thread only.
void ShowWindowSurfaceRects(PlatformWindow* window, const SDL_Rect* rects, int count);
void ShowWholeWindowSurface(PlatformWindow* window);

// Replaces the window's SDL window by an OpenGL-capable one with the same title, place, size
// and flags (a GL context can only be made current on such a window). False on failure, the
// old window kept.
bool RecreateWindowForGl(PlatformWindow* window);

// Opens the display on first use and remembers the calling thread as the display thread.
bool EnsureDisplay();
bool IsDisplayThread();

// Window bookkeeping (callers hold WindowLock).
bool IsLiveWindow(PlatformWindow* window);
PlatformWindow* FindWindowBySdlId(uint32_t id);
PlatformWindow* FirstWindowNeedingPaint(uint32_t ownerThread);
void RegisterMessageWindow(PlatformWindow* window);

// Appends a message to the owner thread's queue (callers hold WindowLock).
void QueueMessage(uint32_t thread, const PlatformMessage& message);
// Posts a message to every window (callers hold WindowLock).
void PostToAllWindows(uint32_t message, uintptr_t wParam, intptr_t lParam);
// Drops every queued message of a window that is being destroyed (callers hold WindowLock).
void DropWindowMessages(PlatformWindow* window);

// Turns pending SDL events into posted messages and key state (display thread only).
void PumpWindowEvents();

// Key and mouse bookkeeping fed by the event pump.
void RecordKeyEvent(SDL_Scancode scancode, bool down);
void RecordMouseMotion(int32_t dx, int32_t dy);
void RecordMouseWheel(int32_t dz);
void RecordMouseButton(int32_t button, bool down);
// A joypad's state changed (SDL instance id).
void RecordJoypadEvent(int32_t instanceId);
uint8_t ScancodeToVirtualKey(SDL_Scancode scancode);

// Input method events (callers hold WindowLock). ImeEditing announces a composition (an
// empty text ends it); ImeCommit turns committed text into a result and returns false when
// no composition was in progress (the text is then plain characters).
void ImeEditing(PlatformWindow* window, const char* utf8, int32_t start, int32_t length);
bool ImeCommit(PlatformWindow* window, const char* utf8);
// Typed text (UTF-8) as CP932, character by character: characters CP932 cannot hold and
// malformed bytes are left out and counted in *dropped.
std::string TypedTextToCp932(const char* utf8, int32_t* dropped);
// The message is about to reach the window procedure (callers hold WindowLock).
void ImeMessageDispatched(uint32_t message);
void ImeWindowDestroyed();
// Records whether the input method is on; true when that changed.
bool ImeSetOpen(bool open);
uint8_t ScancodeToKeyCode(SDL_Scancode scancode);
