// joypad.h: the joypad entry points the keyboard's start-up and shutdown call.
#pragma once

#include <cstdint>

void EnumerateJoypads();
int32_t CountSystemJoysticks();
void ReacquireJoypads(bool active);
void ReleaseAllJoypads();
