// public_input.cpp: the locked public functions of joypads, the mouse, typed characters and
// the input method.
#include "vaskel.h"

#include "app/app_state.h"
#include "core/api_lock.h"
#include "input/char_buffer.h"
#include "input/char_input.h"
#include "input/joypad.h"
#include "input/mouse.h"
#include "support/string_encoding.h"

#include "platform/system/text_codec.h"
#include "platform/window/window.h"

#include <cstring>

// Answers a program's questions about pads, mouse, typed characters and the input method, each
// under the API lock. Typed characters and the composition string are held as CP932, so the text
// functions either copy them as they are or convert them to UTF-8 through one shared helper. Both
// paths cut only between characters and end the result with a zero byte. The two pad structures
// must have equal size because one is copied over the other as raw bytes.
static_assert(sizeof(JOYPAD_STATE) == sizeof(PlatformJoyState));

namespace {

// Copies the first whole characters of a terminated CP932 text that fit bufferSize - 1 bytes,
// with a terminator. Returns the bytes copied.
int32_t CopyWholeChars(const char* text, char* buffer, int32_t bufferSize) {
    int32_t at = 0;
    while (text[at] != '\0') {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Lead bytes 0x81-0x9F and 0xE0-0xFC start a two-byte character. A lead byte directly
        // before the terminator counts as one byte, so the loop cannot step over the end of the
        // text.
        const bool two = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) &&
                         text[at + 1] != '\0';
        const int32_t size = two ? 2 : 1;
        // One byte is kept for the terminator. With bufferSize 4 and two two-byte characters, the
        // first fits (0 + 2 <= 3), the second does not (2 + 2 > 3), and 2 is returned.
        if (at + size > bufferSize - 1) break;
        std::memcpy(buffer + at, text + at, size);
        at += size;
    }
    buffer[at] = '\0';
    return at;
}

// UTF-8 forms. Engine strings are CP932; the ...Utf8 functions always answer in UTF-8, and the
// composition string follows the program's string setting (SetUseUtf8Strings).
int32_t Cp932ToUtf8Whole(const char* text, int32_t length, char* buffer, int32_t bufferSize) {
    char converted[4096];
    int n = PlatformCp932ToUtf8(text, static_cast<size_t>(length), converted, sizeof(converted));
    if (n < 0) return -1;
    // Only whole UTF-8 characters are copied.
    int32_t at = 0;
    while (at < n) {
        const auto lead = static_cast<unsigned char>(converted[at]);
        // The lead byte alone gives the length, which is enough because the bytes come from the
        // converter. A three-byte character needs a bufferSize of 4; with 3 the loop stops at once
        // and the result is an empty string and 0.
        const int32_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (at + size > bufferSize - 1) break;
        at += size;
    }
    std::memcpy(buffer, converted, at);
    buffer[at] = '\0';
    return at;
}

}  // namespace

int32_t GetJoypadCount() {
    ApiLockScope lock;
    return GetJoypadCountInternal();
}

int32_t GetJoypadState(int32_t pad, JOYPAD_STATE* state) {
    ApiLockScope lock;
    if (state == nullptr) return -1;
    // Read into a local first, so the caller's structure is left untouched when the pad cannot be
    // read.
    PlatformJoyState read;
    if (GetJoypadStateInternal(pad, &read) != 0) return -1;
    std::memcpy(state, &read, sizeof(*state));
    return 0;
}

int32_t GetJoypadInputState(int32_t pad) {
    ApiLockScope lock;
    return GetJoypadInputStateInternal(pad);
}

int32_t StartJoypadVibration(int32_t pad, int32_t power, int32_t time) {
    ApiLockScope lock;
    return StartJoypadVibrationInternal(pad, power, time);
}

int32_t StopJoypadVibration(int32_t pad) {
    ApiLockScope lock;
    return StopJoypadVibrationInternal(pad);
}

int32_t GetMousePoint(int32_t* x, int32_t* y) {
    ApiLockScope lock;
    return GetMousePointInternal(x, y);
}

int32_t SetMousePoint(int32_t x, int32_t y) {
    ApiLockScope lock;
    return SetMousePointInternal(x, y);
}

int32_t GetMouseInput() {
    ApiLockScope lock;
    return GetMouseInputInternal();
}

int32_t GetMouseWheelMove() {
    ApiLockScope lock;
    return GetMouseWheelMoveInternal();
}

int32_t GetInputChar(int32_t consume) {
    ApiLockScope lock;
    uint8_t bytes[2];
    const int32_t n = ReadChar(bytes, consume);
    // A two-byte character is packed with its lead byte high: 0x82 0xA0 gives 0x82A0. With nothing
    // waiting the answer is 0.
    if (n == 2) return (bytes[0] << 8) | bytes[1];
    return n == 1 ? bytes[0] : 0;
}

int32_t GetInputCharUtf8(char* out, int32_t outSize, int32_t consume) {
    ApiLockScope lock;
    if (out == nullptr || outSize <= 0) return -1;
    uint8_t bytes[2];
    // Looks without consuming, since it is not yet known whether the converted character fits in
    // out.
    const int32_t n = ReadChar(bytes, 0);
    if (n == 0) {
        out[0] = '\0';
        return 0;
    }
    const int32_t written = Cp932ToUtf8Whole(reinterpret_cast<const char*>(bytes), n, out, outSize);
    // A character that does not fit stays in the buffer.
    if (written <= 0) {
        out[0] = '\0';
        return -1;
    }
    // Only now, with the character delivered, is it taken from the buffer. The lock has been held
    // since the first read, so another locked call cannot take it in between.
    if (consume) ReadChar(bytes, 1);
    return written;
}

int32_t ClearInputCharBuffer() {
    ApiLockScope lock;
    ClearCharBuffer();
    return 0;
}

int32_t SetImeEnabled(int32_t flag) {
    ApiLockScope lock;
    // The input method is switched per window, so there is nothing to act on until one exists.
    if (Core().window == nullptr) return -1;
    PlatformSetImeEnabled(Core().window, flag != 0);
    return 0;
}

int32_t GetImeCompositionString(char* buffer, int32_t bufferSize) {
    ApiLockScope lock;
    if (buffer == nullptr || bufferSize <= 0) return -1;
    if (ProgramStringsUtf8()) {
        const char* text = ImeComposition();
        return Cp932ToUtf8Whole(text, static_cast<int32_t>(std::strlen(text)), buffer, bufferSize);
    }
    // The CP932 form needs no conversion, only a cut at a character boundary; the return value is
    // the number of bytes without the terminator.
    return CopyWholeChars(ImeComposition(), buffer, bufferSize);
}

int32_t GetImeCompositionStringUtf8(char* buffer, int32_t bufferSize) {
    ApiLockScope lock;
    if (buffer == nullptr || bufferSize <= 0) return -1;
    const char* text = ImeComposition();
    return Cp932ToUtf8Whole(text, static_cast<int32_t>(std::strlen(text)), buffer, bufferSize);
}

int32_t GetImeCursorPosition() {
    ApiLockScope lock;
    return ImeCompositionCursor();
}

int32_t CheckImeComposing() {
    ApiLockScope lock;
    return ImeComposing();
}
