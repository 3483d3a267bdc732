// char_buffer.h: the ring of typed byte codes a game reads characters from: printable bytes
// (both bytes of a two-byte character one after the other), a few control codes, and fixed
// codes for Delete and the arrow keys.
#pragma once

#include <cstdint>

constexpr int32_t CHAR_BUFFER_SLOTS = 1025;  // holds at most 1024 bytes

// Control codes placed in the buffer.
constexpr uint8_t CTRL_BACKSPACE = 8;
constexpr uint8_t CTRL_TAB = 9;
constexpr uint8_t CTRL_RETURN = 13;
constexpr uint8_t CTRL_DELETE = 16;
constexpr uint8_t CTRL_ESCAPE = 27;
constexpr uint8_t CTRL_RIGHT = 28;
constexpr uint8_t CTRL_LEFT = 29;
constexpr uint8_t CTRL_UP = 30;
constexpr uint8_t CTRL_DOWN = 31;

struct EditKeyCode {
    uint8_t virtualKey;
    uint8_t code;
};
// Editing keys that arrive as key presses rather than characters.
extern const EditKeyCode EDIT_KEY_CODES[5];

void ClearCharBuffer();
// 0, or -1 when the buffer is full (the code is dropped).
int32_t PushChar(uint8_t code);
// Bytes of the next character (1 or 2), or 0 when no complete character is waiting. out[0..1]
// receive its bytes (the second is 0 for a one-byte character); consume 0 leaves it in place.
int32_t ReadChar(uint8_t out[2], int32_t consume);
int32_t IsCharBufferFull();
// 1 for the codes of EDIT_KEY_CODES.
int32_t IsControlCode(uint8_t code);
// Characters that start before byteCount, stopping at the terminator.
int32_t CountChars(const char* text, int32_t byteCount);
