// mouse.h: the mouse as a game reads it: position, buttons and wheel.
#pragma once

#include <cstdint>

int32_t GetMousePointInternal(int32_t* x, int32_t* y);
int32_t SetMousePointInternal(int32_t x, int32_t y);
int32_t GetMouseInputInternal();
int32_t GetMouseWheelMoveInternal();
