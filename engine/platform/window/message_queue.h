// message_queue.h: window and thread messages with the engine's old semantics: messages are
// posted to the queue of the thread that owns their window, only that thread can take them,
// and window events arrive as messages when that thread peeks.
#pragma once

#include <cstdint>

struct PlatformWindow;

// Message ids.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOVING = 0x0216;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;
constexpr uint32_t MM_MCINOTIFY = 0x03B9;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;
// Typed text held characters the engine's code page cannot hold; wParam: how many were left
// out.
constexpr uint32_t WM_CHARS_DROPPED = WM_APP + 1;

// Parameter values.
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;
constexpr uint32_t SC_SCREENSAVE = 0xF140;
constexpr uint32_t SC_MONITORPOWER = 0xF170;
constexpr uint32_t DBT_DEVNODES_CHANGED = 0x0007;  // WM_DEVICECHANGE: a device came or went

struct PlatformMessage {
    PlatformWindow* window;  // null for a thread message
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Filter for PlatformPeekMessage: only messages posted to the thread itself.
inline PlatformWindow* const PLATFORM_THREAD_MESSAGES = reinterpret_cast<PlatformWindow*>(-1);

// Posts to the queue of the window's owner thread (or, with a null window, the calling
// thread's own queue). Returns 0, or -1 when the window does not exist.
int PlatformPostMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam);
// Removes the messages posted to window with this id and wParam that no thread has taken yet
// (the events of a socket that is being closed). Returns how many were removed.
int32_t PlatformRemoveMessages(PlatformWindow* window, uint32_t message, uintptr_t wParam);
// Posts WM_QUIT with the exit code to the calling thread.
void PlatformPostQuitMessage(int32_t exitCode);

// Looks at the calling thread's queue (filter: null for any message of the thread, a window
// for that window's messages, PLATFORM_THREAD_MESSAGES for thread messages). On the thread
// that drives the display this first turns pending window-system events into messages.
// Returns false when there is no message; with remove the message leaves the queue.
bool PlatformPeekMessage(PlatformMessage* out, PlatformWindow* filter, bool remove);
void PlatformTranslateMessage(const PlatformMessage* message);
intptr_t PlatformDispatchMessage(const PlatformMessage* message);
// Calls the window procedure directly.
intptr_t PlatformSendMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);
// Default handling of the messages the engine passes on.
intptr_t PlatformDefWindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam);
