// window_events.cpp: SDL events become the messages and key state the engine expects.
#include "platform/thread/clock.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_internal.h"

#include <SDL.h>
#include <cstring>
#include <string>

namespace {

intptr_t PackPoint(int32_t low, int32_t high) {
    return static_cast<intptr_t>((static_cast<uint32_t>(high & 0xFFFF) << 16) |
                                 static_cast<uint32_t>(low & 0xFFFF));
}

void Post(PlatformWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    QueueMessage(window->ownerThread, PlatformMessage{window, message, wParam, lParam});
}

struct DesktopSeen {
    bool known = false;
    int w = 0, h = 0, bytes = 0;
};

// SDL reports no event when the desktop's mode changes; compare with the last mode seen.
void CheckDesktopChange(DesktopSeen& seen) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
    int bytes = SDL_BYTESPERPIXEL(mode.format);
    if (seen.known && (mode.w != seen.w || mode.h != seen.h || bytes != seen.bytes)) {
        std::lock_guard<std::mutex> guard(WindowLock());
        PostToAllWindows(WM_DISPLAYCHANGE, static_cast<uintptr_t>(bytes * 8),
                         PackPoint(mode.w, mode.h));
    }
    seen = DesktopSeen{true, mode.w, mode.h, bytes};
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
    std::lock_guard<std::mutex> guard(WindowLock());
    PlatformWindow* window = FindWindowBySdlId(e.windowID);
    if (window == nullptr) return;
    bool minimized = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
    uintptr_t minimizedWord = minimized ? (1u << 16) : 0u;
    switch (e.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
            window->needsPaint = true;
            window->shownSerial += 1;
            break;
        case SDL_WINDOWEVENT_MOVED:
            Post(window, WM_MOVE, 0, PackPoint(e.data1, e.data2));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            Post(window, WM_SIZE, SIZE_RESTORED, PackPoint(e.data1, e.data2));
            window->needsPaint = true;
            window->shownSerial += 1;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            Post(window, WM_SIZE, SIZE_MAXIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED: {
            int w = 0, h = 0;
            SDL_GetWindowSize(window->sdl, &w, &h);
            Post(window, WM_SIZE, SIZE_RESTORED, PackPoint(w, h));
            window->needsPaint = true;
            window->shownSerial += 1;
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Post(window, WM_ACTIVATEAPP, 1, 0);
            Post(window, WM_ACTIVATE, WA_ACTIVE | minimizedWord, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Post(window, WM_ACTIVATE, WA_INACTIVE | minimizedWord, 0);
            Post(window, WM_ACTIVATEAPP, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Post(window, WM_CLOSE, 0, 0);
            break;
        default:
            break;
    }
}

// Modifiers as of the last key event: the text a key types follows its key event.
uint16_t& TypingModifiers() {
    static uint16_t modifiers = KMOD_NONE;
    return modifiers;
}

// The control character a key press produces besides its key message, as the old platform's
// message translation did: Backspace, Tab, Return, Escape and Ctrl+letter, which the window
// system's text input never reports. Printable characters come from the text input, which
// knows the keyboard layout (shift levels, dead keys, kana); 0 for every other key.
uint8_t KeyControlCharacter(const SDL_KeyboardEvent& e) {
    SDL_Keycode key = e.keysym.sym != 0 ? e.keysym.sym : SDL_GetKeyFromScancode(e.keysym.scancode);
    switch (e.keysym.scancode) {
        case SDL_SCANCODE_BACKSPACE:
            return 8;
        case SDL_SCANCODE_TAB:
            return 9;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return 13;
        case SDL_SCANCODE_ESCAPE:
            return 27;
        default:
            break;
    }
    if ((e.keysym.mod & KMOD_CTRL) && key >= 'a' && key <= 'z')
        return static_cast<uint8_t>(key - 'a' + 1);
    return 0;
}

// Key messages carry the virtual key in wParam and, as of old, the repeat count, the scan
// code and the transition bits in lParam.
void TranslateKeyEvent(const SDL_KeyboardEvent& e) {
    bool down = e.type == SDL_KEYDOWN;
    RecordKeyEvent(e.keysym.scancode, down);
    std::lock_guard<std::mutex> guard(WindowLock());
    PlatformWindow* window = FindWindowBySdlId(e.windowID);
    if (window == nullptr) return;
    uint32_t lParam = 1u | (static_cast<uint32_t>(ScancodeToKeyCode(e.keysym.scancode)) << 16);
    if (e.repeat) lParam |= 1u << 30;
    if (!down) lParam |= (1u << 30) | (1u << 31);
    Post(window, down ? WM_KEYDOWN : WM_KEYUP, ScancodeToVirtualKey(e.keysym.scancode),
         static_cast<intptr_t>(lParam));
    TypingModifiers() = e.keysym.mod;
    uint8_t character = down ? KeyControlCharacter(e) : 0;
    if (character != 0) Post(window, WM_CHAR, character, static_cast<intptr_t>(lParam));
}

// Text arrives as UTF-8. Text that ends a composition is the input method's result; other
// text is what the keyboard layout typed and becomes one WM_CHAR per CP932 byte. With Ctrl or
// the left Alt held a key types nothing (those are shortcuts; AltGr is the right Alt and
// chooses characters on many layouts).
void TranslateTextEvent(const SDL_TextInputEvent& e) {
    std::lock_guard<std::mutex> guard(WindowLock());
    PlatformWindow* window = FindWindowBySdlId(e.windowID);
    if (window == nullptr || ImeCommit(window, e.text)) return;
    if ((TypingModifiers() & (KMOD_CTRL | KMOD_LALT)) != 0) return;
    int32_t dropped = 0;
    const std::string bytes = TypedTextToCp932(e.text, &dropped);
    for (char byte : bytes) Post(window, WM_CHAR, static_cast<uint8_t>(byte), 1);
    if (dropped > 0) Post(window, WM_CHARS_DROPPED, static_cast<uintptr_t>(dropped), 0);
}

void TranslateEditingEvent(uint32_t windowId, const char* text, int32_t start, int32_t length) {
    std::lock_guard<std::mutex> guard(WindowLock());
    PlatformWindow* window = FindWindowBySdlId(windowId);
    if (window != nullptr) ImeEditing(window, text, start, length);
}

uint32_t ButtonMessage(uint8_t button, bool down) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case SDL_BUTTON_RIGHT:
            return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        case SDL_BUTTON_MIDDLE:
            return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        default:
            return WM_NULL;
    }
}

void TranslateMouseEvent(const SDL_Event& e) {
    std::lock_guard<std::mutex> guard(WindowLock());
    if (e.type == SDL_MOUSEMOTION) {
        RecordMouseMotion(e.motion.xrel, e.motion.yrel);
        if (PlatformWindow* w = FindWindowBySdlId(e.motion.windowID))
            Post(w, WM_MOUSEMOVE, 0, PackPoint(e.motion.x, e.motion.y));
    } else if (e.type == SDL_MOUSEWHEEL) {
        RecordMouseWheel(e.wheel.y * 120);
    } else {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        RecordMouseButton(e.button.button, down);
        uint32_t message = ButtonMessage(e.button.button, down);
        PlatformWindow* w = FindWindowBySdlId(e.button.windowID);
        if (w != nullptr && message != WM_NULL)
            Post(w, message, 0, PackPoint(e.button.x, e.button.y));
    }
}

void CloseAllWindows() {
    std::lock_guard<std::mutex> guard(WindowLock());
    PostToAllWindows(WM_CLOSE, 0, 0);
}

}  // namespace

void PumpWindowEvents() {
    static DesktopSeen desktop;
    static uint64_t lastAsked = 0;
    // Asking the window system for new events costs a round of system calls, and the message
    // loop looks for messages several times per pass: ask at most once per millisecond and in
    // between take only what SDL already holds.
    const uint64_t now = PlatformCounter();
    const bool ask = lastAsked == 0 || now - lastAsked >= PlatformCounterFrequency() / 1000;
    if (ask) {
        SDL_PumpEvents();
        lastAsked = now;
    }
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
            case SDL_WINDOWEVENT:
                TranslateWindowEvent(e.window);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                TranslateKeyEvent(e.key);
                break;
            case SDL_TEXTINPUT:
                TranslateTextEvent(e.text);
                break;
            case SDL_TEXTEDITING:
                TranslateEditingEvent(e.edit.windowID, e.edit.text, e.edit.start, e.edit.length);
                break;
            case SDL_TEXTEDITING_EXT:
                TranslateEditingEvent(e.editExt.windowID, e.editExt.text, e.editExt.start,
                                      e.editExt.length);
                SDL_free(e.editExt.text);
                break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEWHEEL:
                TranslateMouseEvent(e);
                break;
            case SDL_JOYDEVICEADDED:
            case SDL_JOYDEVICEREMOVED: {
                std::lock_guard<std::mutex> guard(WindowLock());
                PostToAllWindows(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
                break;
            }
            case SDL_JOYAXISMOTION:
            case SDL_JOYHATMOTION:
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP:
                RecordJoypadEvent(e.jaxis.which);
                break;
            case SDL_QUIT:  // SIGTERM or SIGINT: close the windows so the program ends normally
                CloseAllWindows();
                break;
            default:
                break;
        }
    }
    if (ask) CheckDesktopChange(desktop);
}
