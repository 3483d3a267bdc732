// char_input.cpp: the character buffer does not exist yet; characters and compositions are
// passed on to the default handling.
#include "input/char_input.h"

#include "platform/window/message_queue.h"

int32_t InitCharBuffer() { return 0; }
void HandleCharMessage(uint32_t, uintptr_t, intptr_t) {}
intptr_t HandleImeMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                          intptr_t lParam) {
    return PlatformDefWindowProc(window, message, wParam, lParam);
}
void ReleaseAllKeyInputs() {}
