// present.h: clearing the draw screen, presenting the back buffer and the vertical-blank waits.
#pragma once

#include "hardware/screen_state.h"

#include <cstdint>

int32_t ClearScreenInternal();
int32_t ClearDrawScreen();
int32_t FlipScreenInternal();
int32_t PresentBackBuffer();
void WaitVsync();
int32_t WaitVerticalBlanks(int32_t count);
