// window.cpp: window classes, the engine's SDL window, its geometry and painting, the cursor
// and the desktop mode.
#include "platform/window/window.h"

#include "platform/display/display.h"
#include "platform/system/text_codec.h"
#include "platform/thread/thread.h"
#include "platform/window/ime_context.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_internal.h"

#include <SDL.h>
#include <algorithm>
#include <map>
#include <vector>

namespace {

// Maps the engine's window calls onto SDL around one process-wide state: registered classes, the
// window list and the cursor counter. The video subsystem opens on demand through EnsureDisplay,
// and the thread that opens it becomes the display thread. A window counts as live while it is in
// the list, which creation adds it to and destruction removes it from. The lookup helpers take no
// lock, so their callers must hold WindowLock(). Painting runs on the needsPaint flag: changes set
// it, the message queue reports it as WM_PAINT, and PlatformBeginPaint clears it.
struct DisplayState {
    bool open = false;
    uint32_t thread = 0;
    std::map<std::string, PlatformWindowProc> classes;
    std::vector<PlatformWindow*> windows;
    int32_t cursorCount = 0;  // shown while >= 0
    bool cursorImageHidden = false;
};

DisplayState& Display() {
    static DisplayState state;
    return state;
}

// Window titles and class names are CP932; SDL wants UTF-8.
std::string ToUtf8(const char* text) {
    char buffer[1024];
    size_t length = SDL_strlen(text);
    // If the conversion fails, the original bytes are passed on unconverted rather than losing the
    // text.
    if (PlatformCp932ToUtf8(text, length, buffer, sizeof(buffer)) < 0) return std::string(text);
    return std::string(buffer);
}

void ApplyCursor() {
    DisplayState& d = Display();
    if (!d.open) return;
    // Both conditions must hold: a counter of 0 still gives no cursor while the image is hidden.
    SDL_ShowCursor(d.cursorCount >= 0 && !d.cursorImageHidden ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

// A plain mutex, not a recursive one: a thread holding it must not call a function that takes it
// again. That is why window procedures are called with it released.
std::mutex& WindowLock() {
    static std::mutex lock;
    return lock;
}

bool EnsureDisplay() {
    DisplayState& d = Display();
    if (d.open) return true;
    // A window closed by the user must reach the engine as WM_CLOSE only, not as a second
    // request to quit the whole program.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The window's own surface is the primary: present it through the window system's image
    // transfer. SDL would otherwise put an OpenGL texture behind it on X11, which costs about
    // ten times as much per frame here (software GL) and loads a GL driver into the process.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Compositions longer than 32 bytes arrive whole rather than in pieces.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // On failure open stays false, so the next call that needs the display tries again.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    d.open = true;
    // PlatformPeekMessage pumps window events on this thread alone.
    d.thread = PlatformThreadId();
    return true;
}

bool IsDisplayThread() {
    DisplayState& d = Display();
    return d.open && d.thread == PlatformThreadId();
}

// Only compares pointer values and never dereferences window, so it can be asked about a pointer
// whose window has already been deleted.
bool IsLiveWindow(PlatformWindow* window) {
    auto& w = Display().windows;
    return window != nullptr && std::find(w.begin(), w.end(), window) != w.end();
}

// Ids are not permanent: RecreateWindowForGl gives a window a new one, after which the old id
// finds nothing.
PlatformWindow* FindWindowBySdlId(uint32_t id) {
    for (PlatformWindow* w : Display().windows) {
        if (w->sdlId == id) return w;
    }
    return nullptr;
}

// Searches in the order windows were added, so an earlier window that never clears its flag keeps
// later ones of the same thread from being reported.
PlatformWindow* FirstWindowNeedingPaint(uint32_t ownerThread) {
    for (PlatformWindow* w : Display().windows) {
        if (w->ownerThread == ownerThread && w->needsPaint) return w;
    }
    return nullptr;
}

void RegisterMessageWindow(PlatformWindow* window) { Display().windows.push_back(window); }

// Queues one message per window, not per thread: a thread that owns two windows gets two.
// Message-only windows are in the list and get one as well.
void PostToAllWindows(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    for (PlatformWindow* w : Display().windows)
        QueueMessage(w->ownerThread, PlatformMessage{w, message, wParam, lParam});
}

void PlatformReleaseDisplay() {
    DisplayState& d = Display();
    // Message-only windows share the list, so one of them is enough to keep the display open.
    if (!d.open || !d.windows.empty() || !d.classes.empty()) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // SDL keeps helpers such as its D-Bus connection until SDL_Quit; once nothing else of SDL
    // is in use, let it release them too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    // The next EnsureDisplay then initialises video again, and whichever thread calls it becomes
    // the display thread.
    d.open = false;
    d.thread = 0;
}

int PlatformRegisterWindowClass(const char* className, PlatformWindowProc proc) {
    if (className == nullptr || className[0] == '\0' || proc == nullptr) return -1;
    std::lock_guard<std::mutex> guard(WindowLock());
    // emplace leaves an existing entry alone, so a second registration under the same name returns
    // -1 and the first procedure stays.
    return Display().classes.emplace(className, proc).second ? 0 : -1;
}

int PlatformUnregisterWindowClass(const char* className) {
    std::lock_guard<std::mutex> guard(WindowLock());
    DisplayState& d = Display();
    for (PlatformWindow* w : d.windows) {
        if (w->className == className) return -1;  // still in use
    }
    return d.classes.erase(className) == 1 ? 0 : -1;
}

PlatformWindow* PlatformCreateWindow(uint32_t exStyle, const char* className, const char* title,
                                     uint32_t style, int32_t x, int32_t y, int32_t width,
                                     int32_t height) {
    PlatformWindowProc proc;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        auto it = Display().classes.find(className);
        if (it == Display().classes.end()) return nullptr;
        // Copied out so that the lock need not be held during the SDL calls below.
        proc = it->second;
    }
    if (!EnsureDisplay() || width <= 0 || height <= 0) return nullptr;
    // Created hidden so that nothing appears before the window is in the list; WS_VISIBLE is
    // honoured at the end through PlatformShowWindow, which also requests the first paint.
    uint32_t flags = SDL_WINDOW_HIDDEN;
    // WS_CAPTION is two bits, so both are compared: a style with only 0x00800000 set is non-zero
    // under the mask but still gets no border.
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* sdl = SDL_CreateWindow(ToUtf8(title).c_str(), x, y, width, height, flags);
    if (sdl == nullptr) return nullptr;

    auto* window = new PlatformWindow;
    window->sdl = sdl;
    window->sdlId = SDL_GetWindowID(sdl);
    window->proc = proc;
    window->ownerThread = PlatformThreadId();
    window->style = style;
    window->exStyle = exStyle;
    window->className = className;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        // Added only once its fields are filled in, because from here on other threads can find it
        // through the list.
        Display().windows.push_back(window);
    }
    if (style & WS_VISIBLE) PlatformShowWindow(window, SW_SHOW);
    return window;
}

// Replaces the SDL window underneath while the PlatformWindow stays the same object, so pointers
// to it, its queued messages and its styles remain valid. Position, size, title and the kept flags
// are carried over.
bool RecreateWindowForGl(PlatformWindow* window) {
    SDL_Window* old = window->sdl;
    const uint32_t kept = SDL_WINDOW_HIDDEN | SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS |
                          SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_FULLSCREEN_DESKTOP |
                          SDL_WINDOW_MINIMIZED;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(old, &x, &y);
    SDL_GetWindowSize(old, &w, &h);
    const std::string title = SDL_GetWindowTitle(old);
    const uint32_t flags = (SDL_GetWindowFlags(old) & kept) | SDL_WINDOW_OPENGL;
    // The new window is made before the old one goes, so a failure here leaves the old one in use.
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
    if (sdl == nullptr) return false;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        window->sdl = sdl;
        window->sdlId = SDL_GetWindowID(sdl);
        window->needsPaint = true;
        // Changes the value of PlatformWindowShownTag, so a presenter does not take its last frame
        // as still being on screen.
        ++window->shownSerial;
    }
    // Comes after the swap, so window->sdl never refers to a destroyed SDL window.
    SDL_DestroyWindow(old);
    return true;
}

int PlatformDestroyWindow(PlatformWindow* window) {
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        if (!IsLiveWindow(window)) return -1;
    }
    // Sent while the window is still in the list and with the lock released, so the procedure can
    // still post to the window and use it.
    window->proc(window, WM_DESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        auto& w = Display().windows;
        // Leaving the list and dropping the messages share one hold of the lock.
        // PlatformPostMessage checks the list under the same lock, so it cannot queue anything for
        // this window afterwards.
        w.erase(std::remove(w.begin(), w.end(), window), w.end());
        DropWindowMessages(window);
        ImeWindowDestroyed();
    }
    // Message-only windows have no SDL window.
    if (window->sdl != nullptr) SDL_DestroyWindow(window->sdl);
    delete window;
    return 0;
}

void PlatformShowWindow(PlatformWindow* window, int32_t command) {
    switch (command) {
        case SW_HIDE:
            SDL_HideWindow(window->sdl);
            break;
        case SW_MINIMIZE:
            SDL_MinimizeWindow(window->sdl);
            break;
        case SW_RESTORE:
            SDL_RestoreWindow(window->sdl);
            window->needsPaint = true;
            break;
        // Takes SW_SHOW and any value not listed above.
        default:
            SDL_ShowWindow(window->sdl);
            window->needsPaint = true;
            break;
    }
}

void PlatformUpdateWindow(PlatformWindow* window) {
    // Calls the procedure directly, past the queue. The flag is not cleared here, so a procedure
    // that skips PlatformBeginPaint is asked to paint again.
    if (window->needsPaint) window->proc(window, WM_PAINT, 0, 0);
}

bool PlatformIsWindowMinimized(PlatformWindow* window) {
    return (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

// The window manager draws any frame outside the client area, so the outer rectangle the
// engine computes is the client rectangle itself.
void PlatformAdjustWindowRect(RECT*, uint32_t, uint32_t) {}

bool PlatformGetWindowRect(PlatformWindow* window, RECT* out) {
    // While a mode is emulated, the rectangle comes from the emulation and not from SDL.
    if (PlatformEmulatedModeRect(window, out)) return true;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    // Right and bottom are exclusive edges: a 640 by 480 window at 100,50 gives 100,50,740,530.
    SDL_GetWindowSize(window->sdl, &w, &h);
    *out = RECT{x, y, x + w, y + h};
    return true;
}

bool PlatformGetClientRect(PlatformWindow* window, RECT* out) {
    if (PlatformEmulatedModeRect(window, out)) return true;
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    *out = RECT{0, 0, w, h};
    return true;
}

void PlatformClientToScreen(PlatformWindow* window, int32_t* x, int32_t* y) {
    // The null rectangle only asks whether a mode is emulated; if so, client and screen
    // coordinates are treated as equal. Otherwise client point 10,20 in a window at 100,50 becomes
    // 110,70.
    if (PlatformEmulatedModeRect(window, nullptr)) return;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window->sdl, &wx, &wy);
    *x += wx;
    *y += wy;
}

void PlatformMoveWindow(PlatformWindow* window, int32_t x, int32_t y, int32_t width, int32_t height,
                        bool repaint) {
    // An emulated mode ignores the requested position and size, but the repaint request still
    // counts.
    if (PlatformEmulatedModeRect(window, nullptr)) {
        if (repaint) window->needsPaint = true;
        return;
    }
    SDL_SetWindowPosition(window->sdl, x, y);
    // A zero or negative size moves the window without resizing it.
    if (width > 0 && height > 0) SDL_SetWindowSize(window->sdl, width, height);
    if (repaint) window->needsPaint = true;
}

void PlatformSetWindowPos(PlatformWindow* window, bool topmost, int32_t x, int32_t y, int32_t width,
                          int32_t height, uint32_t flags) {
    SDL_SetWindowAlwaysOnTop(window->sdl, topmost ? SDL_TRUE : SDL_FALSE);
    // Folding the emulated case into the flags blocks only the move and resize; the topmost state
    // and the repaint below still apply.
    if (PlatformEmulatedModeRect(window, nullptr)) flags |= SWP_NOMOVE | SWP_NOSIZE;
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(window->sdl, x, y);
    if (!(flags & SWP_NOSIZE) && width > 0 && height > 0)
        SDL_SetWindowSize(window->sdl, width, height);
    if (!(flags & SWP_NOREDRAW)) window->needsPaint = true;
}

void PlatformSetWindowTitle(PlatformWindow* window, const char* title) {
    SDL_SetWindowTitle(window->sdl, ToUtf8(title).c_str());
}

void PlatformSetWindowStyle(PlatformWindow* window, uint32_t style, uint32_t exStyle) {
    window->style = style;
    window->exStyle = exStyle;
    SDL_SetWindowBordered(window->sdl, (style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window->sdl, (exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    // Works one way only: a style without WS_VISIBLE does not hide a window that is showing.
    if (style & WS_VISIBLE) SDL_ShowWindow(window->sdl);
}

uint32_t PlatformGetWindowStyle(PlatformWindow* window) { return window->style; }

void PlatformSetActiveWindow(PlatformWindow* window) { SDL_RaiseWindow(window->sdl); }

void PlatformBringWindowToTop(PlatformWindow* window) { SDL_RaiseWindow(window->sdl); }

void PlatformBeginPaint(PlatformWindow* window, RECT* updateRect) {
    // No partial update region is tracked, so the whole client rectangle is reported.
    PlatformGetClientRect(window, updateRect);
    window->needsPaint = false;
}

void PlatformEndPaint(PlatformWindow*) {}

void PlatformFillWindowRectBlack(PlatformWindow* window, const RECT* rect) {
    SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
    if (surface == nullptr) return;
    // SDL takes a size where RECT has edges: 10,20,110,70 becomes position 10,20 and size 100 by
    // 50.
    SDL_Rect area{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
    SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, 0, 0, 0));
    ShowWindowSurfaceRects(window, &area, 1);
}

void ShowWindowSurfaceRects(PlatformWindow* window, const SDL_Rect* rects, int count) {
    // Raised even when count is 0, so the shown tag changes although nothing is copied to the
    // screen.
    window->shownSerial += 1;
    if (count > 0) SDL_UpdateWindowSurfaceRects(window->sdl, rects, count);
}

uint64_t PlatformWindowShownTag(PlatformWindow* window) {
    if (window == nullptr || window->sdl == nullptr) return 0;
    SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
    const auto pixels =
        surface != nullptr ? reinterpret_cast<uintptr_t>(surface->pixels) : uintptr_t{0};
    // The shift binds tighter than the XOR, so the serial lands in the upper 32 bits: serial 3
    // with pixels at 0x1000 gives 0x300001000. Address bits above 32 mix into the serial's half. A
    // new surface usually changes the address, and so the tag.
    return static_cast<uint64_t>(window->shownSerial) << 32 ^ static_cast<uint64_t>(pixels);
}

void ShowWholeWindowSurface(PlatformWindow* window) {
    window->shownSerial += 1;
    SDL_UpdateWindowSurface(window->sdl);
}

void PlatformInvalidateWindow(PlatformWindow* window) { window->needsPaint = true; }

int32_t PlatformShowCursor(bool show) {
    DisplayState& d = Display();
    // Calls add up: from 0, two hides give -2, and it takes two shows to reach 0 and bring the
    // cursor back.
    d.cursorCount += show ? 1 : -1;
    // Only a show that ends at 0 or above restores the image; a hide leaves cursorImageHidden as
    // it was.
    if (show && d.cursorCount >= 0) d.cursorImageHidden = false;
    ApplyCursor();
    return d.cursorCount;
}

void PlatformSetCursorHidden() {
    // The counter is left alone, so later PlatformShowCursor calls still balance.
    Display().cursorImageHidden = true;
    ApplyCursor();
}

void PlatformSetScreenSaverActive(bool active) {
    if (!EnsureDisplay()) return;
    if (active) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
}

int PlatformGetDesktopMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel,
                           int32_t* refreshRate) {
    if (!EnsureDisplay()) return -1;
    SDL_DisplayMode mode;
    // Asks about display index 0 only. On either failure the output values are left unwritten.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return -1;
    *width = mode.w;
    *height = mode.h;
    // Depth by bytes: a 4-byte XRGB desktop reports 24 significant bits but is a 32-bit desktop.
    *bitsPerPixel = SDL_BYTESPERPIXEL(mode.format) * 8;
    *refreshRate = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    return 0;
}

void PlatformSetImeEnabled(PlatformWindow* window, bool enabled) {
    // With text input on, keys go through the input method, which composes and commits text.
    // With it off there are no compositions, but the text each key types stays on: only the
    // window system knows what the keyboard layout makes of a key (shift levels, AltGr, dead
    // keys, kana, characters typed by other programs).
    if (!EnsureDisplay()) return;
    if (enabled) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
        // Has to follow SDL_StopTextInput, which turns these events off itself.
        SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
    }
    std::lock_guard<std::mutex> guard(WindowLock());
    // ImeSetOpen comes first in the condition so that the state is updated even when the window is
    // not live; the notification is queued only if it returns true and the window is live.
    if (ImeSetOpen(enabled) && IsLiveWindow(window))
        QueueMessage(window->ownerThread,
                     PlatformMessage{window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0});
}
