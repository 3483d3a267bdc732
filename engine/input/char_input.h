// char_input.h: character input and the input method, as the window procedure feeds them.
#pragma once

#include <cstdint>

struct PlatformWindow;

int32_t InitCharBuffer();
void HandleCharMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);  // WM_KEYDOWN, WM_CHAR
intptr_t HandleImeMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                          intptr_t lParam);
void ReleaseAllKeyInputs();
