// core_state.h: the engine core's module state: the window, the message loop, the run flags
// and the system information, with the functions that work on them.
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

// Core initialisation: resets the core state (keeping what must survive), checks the timer,
// seeds the random generator, checks for a second start and creates the window.
int32_t InitCore();

// Whether start-up must refuse the colour depth: a 24-bit desktop for a window, or 24 bits
// requested for the screen.
bool RefusesColourDepth(int32_t desktopBits, int32_t windowed, int32_t requestedDepth);

// Start-up and shutdown sequences behind the public InitEngine and EndEngine.
int32_t InitEngineSequence();
int32_t EndEngineSequence();

// Writes the system information to the log.
int32_t LogSystemInfo();

// Ends the process after logging text and shutting the engine down.
[[noreturn]] void FatalError(const char* text);
[[noreturn]] void FatalErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Brings the window to the foreground (and above all others when topmost is 1).
void ForceForeground(PlatformWindow* window, int32_t topmost);
