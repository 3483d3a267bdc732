// app_state.h: the application's shared state: the window and its mode, the run flags and the
// system information, read by every layer; and the few services of the top layer (one pass of
// the message loop, the wait while inactive, the window style, the fatal exit) that lower
// layers call. The top layer registers those with SetAppHooks; until it has, they behave as
// when no window exists.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct PlatformWindow;
struct PlatformThread;
struct PlatformInstanceLock;

// Operating-system codes. The NT family has 0x100 set; Linux has a code of its own above
// the old codes' range that never equals the one other code paths test for.
constexpr int32_t OS_WIN31 = 0;
constexpr int32_t OS_WIN95 = 1;
constexpr int32_t OS_WIN98 = 2;
constexpr int32_t OS_WINME = 3;
constexpr int32_t OS_WINNT351 = 0x104;
constexpr int32_t OS_WINNT4 = 0x105;
constexpr int32_t OS_WIN2000 = 0x106;
constexpr int32_t OS_WINXP = 0x107;
constexpr int32_t OS_WINVISTA = 0x108;
constexpr int32_t OS_LINUX = 0x110;

constexpr const char* VASKEL_VERSION = "2.24c";
constexpr const char* DEFAULT_WINDOW_CLASS = "V123987K";
constexpr const char* DEFAULT_WINDOW_TITLE = "Vaskel";

struct SystemInfo {
    char osDescription[512];  // "%s ( Build %d %s )"
    char cpuName[256];        // processor brand string, empty when none
    int32_t cpuMHz;           // measured clock, 0 when not measured
    uint64_t freeMemory;      // bytes available at initialisation (64-bit: machines exceed 4 GiB)
    uint64_t totalMemory;     // bytes of physical memory
    int32_t osCode;           // OS_*
    int32_t directXVersion;   // 0x70000: the display interfaces the engine speaks
    int32_t useMMX;           // processor has MMX
    int32_t hasTSC;           // processor has a time-stamp counter
    int32_t desktopWidth, desktopHeight, desktopBits;
};

struct EngineCore {
    // Run flags.
    int32_t initialising;    // inside InitEngine
    int32_t initialised;     // from the character-buffer stage until EndEngine
    int32_t quitting;        // the window is gone, WM_QUIT was seen or start-up was refused
    int32_t comInitialised;  // the component system was started

    // Window state.
    PlatformWindow* window;
    uint32_t mainThreadId;  // only this thread pumps the window's messages
    int32_t windowed;       // window mode (non-zero) or full screen (0)
    char windowTitle[256];
    char windowClassName[256];
    int32_t active;              // the window is the active window
    int32_t closeRequested;      // the engine itself posted WM_CLOSE
    int32_t creatingWindow;      // from class registration to the end of core initialisation
    int32_t changingMode;        // ChangeWindowMode is switching an existing window
    int32_t displayChanged;      // WM_DISPLAYCHANGE was handled
    int32_t windowStyleVisible;  // the window-mode style includes WS_VISIBLE
    int32_t windowModeWindow;    // the window was last created or styled for window mode
    int32_t cursorVisible;       // current decision about the mouse cursor
    int32_t painting;            // WM_PAINT is being handled in window mode
    RECT clientRect;             // client area in desktop coordinates (window mode)
    PlatformThread* thread;      // the ProcessMessage thread
    uint32_t threadId;
    volatile int32_t threadEnded;
    int32_t threadStarted;
    PlatformInstanceLock* instanceLock;  // held while the window exists (double-start check)

    SystemInfo systemInfo;
};

EngineCore& Core();

// Ends the process after logging text and shutting the engine down.
[[noreturn]] void FatalError(const char* text);
[[noreturn]] void FatalErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One pass of the message loop: -1 once the engine is quitting.
int32_t ProcessMessageInternal();
// Pumps messages until the window is active again (nothing to do while it is active).
void WaitWhileInactive();
// Styles the window for the current window or full-screen mode.
void ApplyWindowStyle();

// The top layer's implementations of the services above.
struct AppHooks {
    int32_t (*processMessage)();
    void (*waitWhileInactive)();
    void (*applyWindowStyle)();
    void (*shutdownForFatalError)();  // the whole shutdown sequence, before the process ends
};
void SetAppHooks(const AppHooks& hooks);
