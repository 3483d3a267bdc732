// window_proc.cpp: MainWindowProc, what the engine does with each message of its window.
#include "core/core_state.h"
#include "core/window.h"
#include "graphics/screen.h"
#include "input/char_input.h"
#include "input/joypad.h"
#include "input/keyboard.h"
#include "movie/movie_system.h"
#include "network/network_system.h"
#include "sound/sound_system.h"
#include "support/log.h"

#include "platform/window/message_queue.h"
#include "platform/window/window.h"

namespace {

// Handles the messages of the engine's window and passes on to the default procedure those it does
// not answer itself. MainWindowProc sorts them; the helpers turn activation, movement, painting
// and desktop changes into updates of EngineCore and calls to the display, movie and input parts.
// The flags creatingWindow, changingMode and closeRequested tell them when another function is in
// charge and they should hold back. Closing takes two steps: WM_CLOSE destroys the window, and
// WM_DESTROY then posts the quit message and sets quitting.
constexpr uint32_t WM_SOCKET_NOTIFY = WM_USER + 0x105;

int32_t LowWord(uintptr_t v) { return static_cast<int32_t>(v & 0xFFFF); }
int32_t HighWord(uintptr_t v) { return static_cast<int32_t>((v >> 16) & 0xFFFF); }
// Positions can be negative on a desktop with several monitors: a low word of 0xFFF6 is -10 here,
// where LowWord would give 65526.
int32_t SignedLow(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int32_t SignedHigh(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

void OnActivate(uintptr_t wParam) {
    EngineCore& c = Core();
    c.active = LowWord(wParam) != 0 ? 1 : 0;
    if (c.creatingWindow == 1) return;
    if (c.active) {
        if (!c.windowed && c.initialised) {
            // For WM_ACTIVATE the high word is non-zero while the window is minimised, so
            // full-screen mode passes 1 only for a window that is really open.
            RestoreAfterActivation(HighWord(wParam) == 0 ? 1 : 0);
            ReacquireInputDevices();
        } else {
            RestoreAfterActivation(0);
            ResumeAllMovies();
            ReacquireInputDevices();
        }
        return;
    }
    if (c.windowed) {
        PauseAllMovies();
        ReacquireInputDevices();
        return;
    }
    ReleaseDisplayExclusively(c.window);
    // Movies and input are touched here only if no display object exists after the release.
    if (!DisplayObjectExists()) {
        PauseAllMovies();
        ReacquireInputDevices();
    }
}

// Takes over the new position and keeps the recorded size. Full-screen mode is skipped because its
// rectangle stays at the desktop origin.
void OnMove(intptr_t lParam) {
    EngineCore& c = Core();
    if (!c.windowed || c.changingMode) return;
    int32_t width = c.clientRect.right - c.clientRect.left;
    int32_t height = c.clientRect.bottom - c.clientRect.top;
    c.clientRect.left = SignedLow(lParam);
    c.clientRect.top = SignedHigh(lParam);
    c.clientRect.right = c.clientRect.left + width;
    c.clientRect.bottom = c.clientRect.top + height;
    FrontBufferMoved();
}

// Begin and end of painting are paired on every path, as the area would otherwise stay invalid and
// bring further WM_PAINT messages. Once initialised, a front draw screen is not repainted here.
void OnPaint(PlatformWindow* window) {
    EngineCore& c = Core();
    RECT area;
    PlatformBeginPaint(window, &area);
    if (c.windowed) {
        c.painting = 1;
        if (c.initialised && DrawScreenIsBack()) {
            PresentForPaint();
        } else if (!c.initialised) {
            PlatformFillWindowRectBlack(window, &area);
        }
        c.painting = 0;
    }
    PlatformEndPaint(window);
}

// Posts the close request and does not destroy the window here, so the running handler finishes
// first.
void RequestClose() {
    EngineCore& c = Core();
    if (c.closeRequested) return;
    c.closeRequested = 1;
    PlatformPostMessage(c.window, WM_CLOSE, 0, 0);
}

// A desktop the screen can no longer live on ends the program; otherwise the display
// objects are rebuilt for the new desktop.
void OnDisplayChange(uintptr_t wParam, intptr_t lParam) {
    EngineCore& c = Core();
    int32_t bits = static_cast<int32_t>(wParam);
    int32_t width = LowWord(static_cast<uintptr_t>(lParam));
    int32_t height = HighWord(static_cast<uintptr_t>(lParam));
    if (c.windowed && !c.changingMode &&
        (bits != GetScreenDepth() || width != GetScreenWidth() || height != GetScreenHeight())) {
        // For a 16-bit 640x480 screen, a 1024x768 desktop at 32 bits is kept, while 24 bits, 8
        // bits or a smaller size ends the program.
        bool depthLost = bits == 24 || (bits == 8 && GetScreenDepth() != 8);
        if (depthLost || width < GetScreenWidth() || height < GetScreenHeight()) {
            LogWrite(
                "復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します"
                "\n");
            LogWrite(
                "またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
            RequestClose();
            return;
        }
        // Movies let go of their decoders first and pick up from the same place afterwards.
        ReleaseAllMovieStreams();
        RestoreDisplayAfterChange();
        ResumeAllMovies();
    }
    // Ends the wait in ChangeWindowModeInternal. It is also set when the checks above were
    // skipped, as during a mode change.
    c.displayChanged = 1;
}

}  // namespace

// Cases that break still reach the default procedure; those that return have given the final
// answer.
intptr_t MainWindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
    EngineCore& c = Core();
    switch (message) {
        case WM_DESTROY:
            LogWrite("ウインドウが破棄されようとしています\n");
            LogWrite("ソフトを終了する準備が整いました\n");
            PlatformPostQuitMessage(0);
            c.quitting = 1;
            break;
        case WM_MOVE:
            OnMove(lParam);
            break;
        case WM_SIZE:
            // A maximised window is left at the size the system gave it.
            if (wParam != SIZE_MAXIMIZED) FitWindowToScreen();
            break;
        case WM_ACTIVATE:
            OnActivate(wParam);
            break;
        case WM_ACTIVATEAPP:
            // Only losing activation is taken from this message; gaining it is handled through
            // WM_ACTIVATE.
            if (wParam == 0) OnActivate(wParam);
            break;
        case WM_PAINT:
            OnPaint(window);
            return 0;
        case WM_CLOSE:
            LogWrite("ウインドウを閉じようとしています\n");
            PlatformDestroyWindow(window);
            // Returning here keeps the default procedure from destroying the window a second time.
            return 0;
        case WM_SETCURSOR:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            // Hides the cursor again if something else has raised the display count meanwhile.
            if (c.cursorVisible == 0) {
                PlatformSetCursorHidden();
                while (PlatformShowCursor(false) >= 0) {
                }
            }
            break;
        case WM_DISPLAYCHANGE:
            OnDisplayChange(wParam, lParam);
            break;
        case WM_KEYDOWN:
        case WM_CHAR:
            HandleCharMessage(message, wParam, lParam);
            break;
        case WM_CHARS_DROPPED:
            NoteDroppedChars();
            return 0;
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_SETCONTEXT:
        case WM_IME_NOTIFY:
            return ImeWindowProc(window, message, wParam, lParam);
        case WM_DEVICECHANGE:
            HandleDeviceChange();
            break;
        case WM_SYSCOMMAND:
            // Not passing these on keeps the screen saver and monitor power-down from starting.
            if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 1;
            break;
        case WM_MOVING:
            // lParam points at the proposed rectangle. Overwriting it with the current one pins
            // the full-screen window in place.
            if (!c.windowed && lParam != 0)
                PlatformGetWindowRect(window, reinterpret_cast<RECT*>(lParam));
            break;
        case MM_MCINOTIFY:
            HandleMciNotify();
            break;
        case WM_SOCKET_NOTIFY:
            return HandleSocketNotify(lParam, static_cast<intptr_t>(wParam));
        default:
            break;
    }
    return PlatformDefWindowProc(window, message, wParam, lParam);
}
