// char_buffer.cpp: the character ring buffer and the counting of characters in engine text.
#include "input/char_buffer.h"

#include "support/text.h"

#include <cstring>

const EditKeyCode EDIT_KEY_CODES[5] = {
    {0x2E, CTRL_DELETE}, {0x25, CTRL_LEFT}, {0x27, CTRL_RIGHT}, {0x26, CTRL_UP}, {0x28, CTRL_DOWN}};

namespace {

struct CharBuffer {
    uint8_t chars[CHAR_BUFFER_SLOTS];  // the ring storage
    int32_t charReadPos;               // next slot to read
    int32_t charWritePos;              // next slot to write
};

CharBuffer charBuffer;

constexpr int32_t LAST_SLOT = CHAR_BUFFER_SLOTS - 1;

int32_t Next(int32_t pos) { return pos == LAST_SLOT ? 0 : pos + 1; }
int32_t Previous(int32_t pos) { return pos == 0 ? LAST_SLOT : pos - 1; }
bool IsEmpty() { return charBuffer.charReadPos == charBuffer.charWritePos; }

}  // namespace

void ClearCharBuffer() { std::memset(&charBuffer, 0, sizeof(charBuffer)); }

int32_t IsCharBufferFull() {
    const CharBuffer& b = charBuffer;
    return (b.charWritePos + 1 == b.charReadPos ||
            (b.charReadPos == 0 && b.charWritePos == LAST_SLOT))
               ? 1
               : 0;
}

int32_t PushChar(uint8_t code) {
    if (IsCharBufferFull()) return -1;
    charBuffer.chars[charBuffer.charWritePos] = code;
    charBuffer.charWritePos = Next(charBuffer.charWritePos);
    return 0;
}

int32_t ReadChar(uint8_t out[2], int32_t consume) {
    CharBuffer& b = charBuffer;
    out[0] = out[1] = 0;
    if (IsEmpty()) return 0;
    out[0] = b.chars[b.charReadPos];
    b.charReadPos = Next(b.charReadPos);
    int32_t result = 1;
    if (!IsControlCode(out[0]) && IsLeadByte(&out[0], GetCodePageKind())) {
        if (IsEmpty()) {
            // The trail byte has not arrived yet: the lead byte waits for it.
            b.charReadPos = Previous(b.charReadPos);
            return 0;
        }
        out[1] = b.chars[b.charReadPos];
        if (consume) b.charReadPos = Next(b.charReadPos);
        result = 2;
    }
    if (!consume) b.charReadPos = Previous(b.charReadPos);
    return result;
}

int32_t IsControlCode(uint8_t code) {
    for (const EditKeyCode& e : EDIT_KEY_CODES) {
        if (e.code == code) return 1;
    }
    return 0;
}

int32_t CountChars(const char* text, int32_t byteCount) {
    int32_t count = 0;
    const int32_t kind = GetCodePageKind();
    for (int32_t i = 0; i < byteCount && text[i] != '\0'; ++count) {
        // A lead byte whose trail is the terminator counts as one character of one byte.
        i += (IsLeadByte(text + i, kind) && text[i + 1] != '\0') ? 2 : 1;
    }
    return count;
}
