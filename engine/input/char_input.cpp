// char_input.cpp: typed characters and editing keys into the character buffer, and the
// start-up of character input.
#include "input/char_input.h"

#include "input/char_buffer.h"
#include "input/ime.h"
#include "support/log.h"

#include "platform/window/message_queue.h"

namespace {

int32_t droppedLogged;  // a typed character CP932 cannot hold was logged

}  // namespace

int32_t InitCharInput() {
    LogWrite("文字コードバッファの初期化を行います... ");
    droppedLogged = 0;
    ClearCharBuffer();
    ClearImeState();
    LogWrite("完了しました\n");
    return 0;
}

void HandleCharMessage(uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == WM_CHAR) {
        if (wParam == 10) {
            PushChar(CTRL_RETURN);
        } else if (wParam >= 32) {
            // Each byte of a two-byte character arrives as its own WM_CHAR.
            PushChar(static_cast<uint8_t>(wParam));
        } else if (wParam == CTRL_BACKSPACE || wParam == CTRL_TAB || wParam == CTRL_RETURN ||
                   wParam == CTRL_DELETE || wParam == CTRL_ESCAPE) {
            PushChar(static_cast<uint8_t>(wParam));
        }
        return;
    }
    if (message == WM_KEYDOWN && !IsCharBufferFull()) {
        for (const EditKeyCode& e : EDIT_KEY_CODES) {
            if (e.virtualKey == wParam) {
                PushChar(e.code);
                return;
            }
        }
    }
}

void NoteDroppedChars() {
    if (droppedLogged != 0) return;
    droppedLogged = 1;
    LogWrite("入力された文字に使用できない文字が含まれていたため取り除きました\n");
}

// No operation creates a key-input record, so there is none to release.
void ReleaseAllKeyInputs() {}
