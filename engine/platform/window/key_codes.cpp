// key_codes.cpp: physical keys (SDL scancodes) to the two numberings the engine reads:
// virtual-key codes, assigned as on a Japanese 106/109-key layout (the layout the engine's
// key map was written for), and keyboard scan codes (set 1, as the buffered device reports).
#include "platform/window/window_internal.h"

#include <SDL.h>
#include <array>

namespace {

// Maps a physical key to two codes through one table indexed by SDL scancode. The table is built
// at compile time and never written afterwards, so both lookups read it without a lock or a set-up
// call. Entries start at 0, and a scancode outside the table also yields 0, so callers see one
// value for no code.
struct KeyCodes {
    uint8_t virtualKey;
    uint8_t keyCode;
};

constexpr std::array<KeyCodes, SDL_NUM_SCANCODES> BuildTable() {
    std::array<KeyCodes, SDL_NUM_SCANCODES> t{};
    // Letters: scan codes in keyboard-row order.
    constexpr uint8_t letterCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // letterCodes is indexed alphabetically, as SDL numbers its letters: i = 16 is Q, giving 0x51
    // and 0x10.
    for (int i = 0; i < 26; ++i)
        t[SDL_SCANCODE_A + i] = {static_cast<uint8_t>('A' + i), letterCodes[i]};
    for (int i = 0; i < 9; ++i)
        t[SDL_SCANCODE_1 + i] = {static_cast<uint8_t>('1' + i), static_cast<uint8_t>(0x02 + i)};
    // SDL places 0 after 9, but its character comes before '1', so the loop's formula would give
    // ':' here.
    t[SDL_SCANCODE_0] = {'0', 0x0B};
    t[SDL_SCANCODE_RETURN] = {0x0D, 0x1C};
    t[SDL_SCANCODE_ESCAPE] = {0x1B, 0x01};
    t[SDL_SCANCODE_BACKSPACE] = {0x08, 0x0E};
    t[SDL_SCANCODE_TAB] = {0x09, 0x0F};
    t[SDL_SCANCODE_SPACE] = {0x20, 0x39};
    // SDL names these keys after the US layout; the characters noted alongside are those of the
    // Japanese layout at the same position.
    t[SDL_SCANCODE_MINUS] = {0xBD, 0x0C};         // -
    t[SDL_SCANCODE_EQUALS] = {0xDE, 0x0D};        // ^
    t[SDL_SCANCODE_LEFTBRACKET] = {0xC0, 0x1A};   // @
    t[SDL_SCANCODE_RIGHTBRACKET] = {0xDB, 0x1B};  // [
    t[SDL_SCANCODE_BACKSLASH] = {0xDD, 0x2B};     // ]
    // Shares both codes with the backslash entry, so neither code can be turned back into a single
    // scancode.
    t[SDL_SCANCODE_NONUSHASH] = {0xDD, 0x2B};     // ]
    t[SDL_SCANCODE_SEMICOLON] = {0xBB, 0x27};     // ;
    t[SDL_SCANCODE_APOSTROPHE] = {0xBA, 0x28};    // :
    t[SDL_SCANCODE_GRAVE] = {0xF3, 0x29};         // half-width/full-width
    t[SDL_SCANCODE_COMMA] = {0xBC, 0x33};
    t[SDL_SCANCODE_PERIOD] = {0xBE, 0x34};
    t[SDL_SCANCODE_SLASH] = {0xBF, 0x35};
    t[SDL_SCANCODE_NONUSBACKSLASH] = {0xE2, 0x56};
    t[SDL_SCANCODE_INTERNATIONAL1] = {0xE2, 0x73};  // ro (\ _)
    t[SDL_SCANCODE_INTERNATIONAL2] = {0xF2, 0x70};  // kana
    t[SDL_SCANCODE_INTERNATIONAL3] = {0xDC, 0x7D};  // yen
    t[SDL_SCANCODE_INTERNATIONAL4] = {0x1C, 0x79};  // convert
    t[SDL_SCANCODE_INTERNATIONAL5] = {0x1D, 0x7B};  // no convert
    t[SDL_SCANCODE_CAPSLOCK] = {0x14, 0x3A};
    // F10 ends this run at 0x79 and 0x44. Scan code 0x45 belongs to Num Lock, so F11 onwards are
    // set one by one.
    for (int i = 0; i < 10; ++i)
        t[SDL_SCANCODE_F1 + i] = {static_cast<uint8_t>(0x70 + i), static_cast<uint8_t>(0x3B + i)};
    t[SDL_SCANCODE_F11] = {0x7A, 0x57};
    t[SDL_SCANCODE_F12] = {0x7B, 0x58};
    t[SDL_SCANCODE_F13] = {0x7C, 0x64};
    t[SDL_SCANCODE_F14] = {0x7D, 0x65};
    t[SDL_SCANCODE_F15] = {0x7E, 0x66};
    t[SDL_SCANCODE_PRINTSCREEN] = {0x2C, 0xB7};
    t[SDL_SCANCODE_SCROLLLOCK] = {0x91, 0x46};
    t[SDL_SCANCODE_PAUSE] = {0x13, 0xC5};
    // The navigation keys use the scan code of their keypad twin plus 0x80: Insert is 0xD2, keypad
    // 0 is 0x52.
    t[SDL_SCANCODE_INSERT] = {0x2D, 0xD2};
    t[SDL_SCANCODE_HOME] = {0x24, 0xC7};
    t[SDL_SCANCODE_PAGEUP] = {0x21, 0xC9};
    t[SDL_SCANCODE_DELETE] = {0x2E, 0xD3};
    t[SDL_SCANCODE_END] = {0x23, 0xCF};
    t[SDL_SCANCODE_PAGEDOWN] = {0x22, 0xD1};
    t[SDL_SCANCODE_RIGHT] = {0x27, 0xCD};
    t[SDL_SCANCODE_LEFT] = {0x25, 0xCB};
    t[SDL_SCANCODE_DOWN] = {0x28, 0xD0};
    t[SDL_SCANCODE_UP] = {0x26, 0xC8};
    t[SDL_SCANCODE_NUMLOCKCLEAR] = {0x90, 0x45};
    t[SDL_SCANCODE_KP_DIVIDE] = {0x6F, 0xB5};
    t[SDL_SCANCODE_KP_MULTIPLY] = {0x6A, 0x37};
    t[SDL_SCANCODE_KP_MINUS] = {0x6D, 0x4A};
    t[SDL_SCANCODE_KP_PLUS] = {0x6B, 0x4E};
    // Has the same virtual key as Return; only the scan code, 0x9C against 0x1C, tells them apart.
    t[SDL_SCANCODE_KP_ENTER] = {0x0D, 0x9C};
    // Keypad rows run from the bottom up, 1-3, 4-6, 7-9; the skipped 0x4A and 0x4E are minus and
    // plus.
    constexpr uint8_t padCodes[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    for (int i = 0; i < 9; ++i)
        t[SDL_SCANCODE_KP_1 + i] = {static_cast<uint8_t>(0x61 + i), padCodes[i]};
    t[SDL_SCANCODE_KP_0] = {0x60, 0x52};
    t[SDL_SCANCODE_KP_PERIOD] = {0x6E, 0x53};
    // Has a scan code but no virtual key, so the two lookups can disagree on whether a key is
    // mapped.
    t[SDL_SCANCODE_KP_EQUALS] = {0x00, 0x8D};
    t[SDL_SCANCODE_APPLICATION] = {0x5D, 0xDD};
    // Left and right modifiers get separate virtual keys, not one shared code per pair.
    t[SDL_SCANCODE_LCTRL] = {0xA2, 0x1D};
    t[SDL_SCANCODE_LSHIFT] = {0xA0, 0x2A};
    t[SDL_SCANCODE_LALT] = {0xA4, 0x38};
    t[SDL_SCANCODE_LGUI] = {0x5B, 0xDB};
    t[SDL_SCANCODE_RCTRL] = {0xA3, 0x9D};
    t[SDL_SCANCODE_RSHIFT] = {0xA1, 0x36};
    t[SDL_SCANCODE_RALT] = {0xA5, 0xB8};
    t[SDL_SCANCODE_RGUI] = {0x5C, 0xDC};
    return t;
}

constexpr std::array<KeyCodes, SDL_NUM_SCANCODES> kKeyTable = BuildTable();

}  // namespace

uint8_t ScancodeToVirtualKey(SDL_Scancode scancode) {
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? kKeyTable[scancode].virtualKey : 0;
}

uint8_t ScancodeToKeyCode(SDL_Scancode scancode) {
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? kKeyTable[scancode].keyCode : 0;
}
