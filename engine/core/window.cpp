// window.cpp: creating, styling and sizing the engine's window, the cursor rule, switching
// between window and full-screen mode, and the window's part of shutdown.
#include "core/window.h"

#include "core/api_lock.h"
#include "core/core_state.h"
#include "graphics/screen.h"
#include "support/log.h"

#include "platform/system/process.h"
#include "platform/thread/clock.h"
#include "platform/thread/thread.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstring>

namespace {

// Creates the engine's window, moves it between window and full-screen style, and takes it down at
// shutdown. The functions share EngineCore: the windowed flag picks style and position, clientRect
// holds the client area's place on the desktop, and cursorVisible mirrors the system's cursor
// state. A mode change first stores the new flag, then restyles the window and reapplies the
// screen mode while messages are pumped. Shutdown closes the window through its own message queue
// and clears the handle only after the message thread has been joined.
constexpr uint32_t WINDOW_MODE_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr uint32_t WINDOW_MODE_EX_STYLE = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
constexpr uint32_t FULL_SCREEN_STYLE = WS_POPUP;
constexpr uint32_t FULL_SCREEN_EX_STYLE = WS_EX_TOPMOST;

// Used both for measuring the frame and for styling the window. The two must agree, or the client
// area would not come out at the screen size.
uint32_t WindowModeStyle() {
    return WINDOW_MODE_STYLE | (Core().windowStyleVisible == 1 ? WS_VISIBLE : 0u);
}

// The window-mode rectangle: the screen size enlarged by the frame, centred on the desktop.
RECT CenteredWindowRect() {
    const SystemInfo& s = Core().systemInfo;
    RECT rect{0, 0, GetScreenWidth(), GetScreenHeight()};
    PlatformAdjustWindowRect(&rect, WindowModeStyle(), WINDOW_MODE_EX_STYLE);
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    int32_t x = rect.left + (s.desktopWidth - width) / 2;
    int32_t y = rect.top + (s.desktopHeight - height) / 2;
    return RECT{x, y, x + width, y + height};
}

}  // namespace

// Turns both corners from client to desktop coordinates in place. OnMove later shifts this
// rectangle and keeps its size.
void RecordClientRect() {
    EngineCore& c = Core();
    PlatformGetClientRect(c.window, &c.clientRect);
    PlatformClientToScreen(c.window, &c.clientRect.left, &c.clientRect.top);
    PlatformClientToScreen(c.window, &c.clientRect.right, &c.clientRect.bottom);
}

// Cut at a whole character so a two-byte CP932 character never loses its second byte.
int32_t SetWindowTitleInternal(const char* title) {
    if (title == nullptr) return -1;
    EngineCore& c = Core();
    size_t n = 0;
    while (title[n] != '\0') {
        const auto lead = static_cast<unsigned char>(title[n]);
        // A lead byte directly before the terminator counts as one byte, so the scan cannot step
        // over the end of the text.
        const size_t width = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) &&
                                     title[n + 1] != '\0'
                                 ? 2
                                 : 1;
        // Leaves room for the terminator. In an 8-byte buffer with 6 bytes taken, a one-byte
        // character still fits (7), while a two-byte one (8) stops the copy.
        if (n + width >= sizeof(c.windowTitle)) break;
        n += width;
    }
    std::memcpy(c.windowTitle, title, n);
    c.windowTitle[n] = '\0';
    if (c.window != nullptr) PlatformSetWindowTitle(c.window, c.windowTitle);
    return 0;
}

int32_t CreateEngineWindow() {
    EngineCore& c = Core();
    // While this is 1, OnActivate only records the active state, because messages can arrive
    // before the rest of start-up is done. It is still set when this function returns.
    c.creatingWindow = 1;
    LogWrite("ウインドウクラスを登録します... ");
    if (PlatformRegisterWindowClass(c.windowClassName, MainWindowProc) != 0) {
        return LogWrite("ウインドウクラスの登録に失敗しました\n");
    }
    LogWrite("登録に成功しました\n");
    // A title set before the window existed is already stored here and takes precedence over the
    // default.
    if (c.windowTitle[0] == '\0')
        std::snprintf(c.windowTitle, sizeof(c.windowTitle), "%s", DEFAULT_WINDOW_TITLE);

    uint32_t style, exStyle;
    RECT rect;
    if (c.windowed) {
        LogWrite("ウインドウモード起動用のウインドウを作成します\n");
        c.windowModeWindow = 1;
        style = WindowModeStyle();
        exStyle = WINDOW_MODE_EX_STYLE;
        rect = CenteredWindowRect();
    } else {
        LogWrite("フルスクリーンモード用のウインドウを作成します\n");
        c.windowModeWindow = 0;
        style = FULL_SCREEN_STYLE;
        exStyle = FULL_SCREEN_EX_STYLE;
        rect = RECT{0, 0, GetScreenWidth(), GetScreenHeight()};
    }
    c.window = PlatformCreateWindow(exStyle, c.windowClassName, c.windowTitle, style, rect.left,
                                    rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (c.window == nullptr) {
        // Undoes the registration above, so a failed creation leaves no window class behind.
        PlatformUnregisterWindowClass(c.windowClassName);
        return LogWrite("ウインドウの作成に失敗しました\n");
    }
    PlatformShowWindow(c.window, SW_SHOW);
    PlatformUpdateWindow(c.window);
    return 0;
}

// Resizes the window so that its client area matches the screen, keeping its top-left corner. The
// frame is the window size minus the client size: window 646x505 with client 640x480 has a frame
// of 6 and 25, so an 800x600 screen needs 806x625.
void FitWindowToScreen() {
    EngineCore& c = Core();
    if (c.window == nullptr) return;
    RECT window, client;
    PlatformGetWindowRect(c.window, &window);
    if (!PlatformGetClientRect(c.window, &client)) return;
    int32_t width = (window.right - window.left) - (client.right - client.left) + GetScreenWidth();
    int32_t height =
        (window.bottom - window.top) - (client.bottom - client.top) + GetScreenHeight();
    PlatformMoveWindow(c.window, window.left, window.top, width, height, true);
    if (c.windowed && c.windowStyleVisible == 0) {
        // Set before restyling because WindowModeStyle reads it to add WS_VISIBLE. It also keeps
        // this branch from running again when the restyling leads back here.
        c.windowStyleVisible = 1;
        ApplyWindowStyle();
    }
}

void StyleWindowForMode() {
    EngineCore& c = Core();
    if (c.window == nullptr) return;
    if (c.windowed) {
        LogWrite("ウインドウスタイルをウインドウモード用に変更します... ");
        PlatformSetWindowStyle(c.window, WindowModeStyle(), WINDOW_MODE_EX_STYLE);
        RECT rect = CenteredWindowRect();
        int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
        PlatformSetWindowPos(c.window, false, rect.left, rect.top, width, height, 0);
        // Has to follow the move above, since it reads the window's new position.
        RecordClientRect();
        // Keep the caption on the desktop: the client area then starts at its top-left corner.
        if (c.clientRect.left < 0 || c.clientRect.top < 0) {
            // Both axes shift even if only one is negative: a client corner at (-80, 30) gives dx
            // 80 and dy -30. The record and the window move by the same amount, so they stay in
            // step.
            int32_t dx = -c.clientRect.left, dy = -c.clientRect.top;
            c.clientRect = RECT{c.clientRect.left + dx, c.clientRect.top + dy,
                                c.clientRect.right + dx, c.clientRect.bottom + dy};
            PlatformSetWindowPos(c.window, false, rect.left + dx, rect.top + dy, width, height, 0);
        }
        UpdateCursorVisibility(1);
    } else {
        LogWrite("ウインドウスタイルをフルスクリーンモード用に変更します... ");
        PlatformSetWindowStyle(c.window, FULL_SCREEN_STYLE, FULL_SCREEN_EX_STYLE);
        // In full-screen mode the client area is the whole screen, so it is set directly and not
        // asked of the window.
        c.clientRect = RECT{0, 0, GetScreenWidth(), GetScreenHeight()};
        PlatformShowWindow(c.window, SW_SHOW);
        PlatformUpdateWindow(c.window);
        PlatformSetWindowPos(c.window, true, 0, 0, GetScreenWidth(), GetScreenHeight(),
                             SWP_NOREDRAW);
        UpdateCursorVisibility(0);
    }
    LogWrite("完了\n");
    PlatformSetActiveWindow(c.window);
    PlatformPostMessage(c.window, WM_SETCURSOR, reinterpret_cast<uintptr_t>(c.window), 0);
}

// Records the window kind even when the cursor already has the right state; only the cursor calls
// are skipped then.
void UpdateCursorVisibility(int32_t windowModeWindow) {
    EngineCore& c = Core();
    c.windowModeWindow = windowModeWindow;
    int32_t shown = windowModeWindow == 1 ? 1 : 0;
    if (shown == c.cursorVisible) return;
    if (shown) {
        // The system keeps a display count and shows the cursor from 0 upwards. From -3 the calls
        // return -2, -1 and 0, and the loop ends; hiding runs the other way, down to -1.
        while (PlatformShowCursor(true) < 0) {
        }
    } else {
        while (PlatformShowCursor(false) >= 0) {
        }
    }
    if (c.window != nullptr)
        PlatformPostMessage(c.window, WM_SETCURSOR, reinterpret_cast<uintptr_t>(c.window), 0);
    c.cursorVisible = shown;
}

int32_t ChangeWindowModeInternal(int32_t windowed) {
    EngineCore& c = Core();
    LogWrite("ChangeWindowMode実行 \n");
    if (windowed == c.windowed) return 0;
    c.windowStyleVisible = 1;
    c.windowed = windowed;
    LogWrite(windowed ? "ウインドウモードフラグが立てられました\n"
                      : "ウインドウモードフラグが倒されました\n");
    // Without a window the stored flag is enough, as CreateEngineWindow reads it later.
    if (c.window == nullptr) return 0;
    // Makes OnMove and OnDisplayChange leave the switch alone, since the code here sets the client
    // rectangle and display itself. displayChanged is cleared before the switch starts, so a
    // message arriving during it is not lost.
    c.changingMode = 1;
    c.displayChanged = 0;
    ApplyWindowStyle();
    int32_t result = ReapplyScreenMode();
    // Wait for the display-change message of the mode change; a switch that changed no
    // display mode produces none, so there is nothing to wait for then.
    while (ProcessMessageInternal() == 0 && c.displayChanged == 0 && DisplayChangePending()) {
    }
    c.changingMode = 0;
    return result;
}

void WindowShutdown() {
    EngineCore& c = Core();
    if (c.window == nullptr) return;
    PlatformSetScreenSaverActive(true);
    PlatformSetImeEnabled(c.window, true);
    while (PlatformShowCursor(true) < 0) {
    }
    c.cursorVisible = 1;
    // closeRequested is shared with RequestClose, so WM_CLOSE is posted once whichever side asks
    // first.
    if (c.closeRequested == 0) {
        c.closeRequested = 1;
        PlatformPostMessage(c.window, WM_CLOSE, 0, 0);
    }
    // The posted WM_CLOSE is handled in this loop; the window class may be unregistered only after
    // its window is destroyed.
    while (ProcessMessageInternal() == 0) {
    }
    PlatformUnregisterWindowClass(c.windowClassName);
    if (c.threadStarted) {
        // The thread may be queued for the lock this thread holds: wake it so that it sees
        // the quit flag now rather than at the end of its wait.
        ApiLockWakeQueued();
        while (c.threadEnded == 0) PlatformSleep(1);
        PlatformJoinThread(c.thread);
        c.thread = nullptr;
        c.threadStarted = 0;
    }
    c.window = nullptr;
    PlatformReleaseInstanceLock(c.instanceLock);
    c.instanceLock = nullptr;
    PlatformReleaseDisplay();
}
