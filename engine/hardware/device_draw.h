// device_draw.h: the screen of the 3D device: a render target the engine's draws go to, cleared,
// shown through the GL swap and read back.
#pragma once

#include <cstdint>
#include <vector>

struct PlatformGlTarget;

// Makes / drops the screen's render target (with the device, on 32-bit screens). 0 or -1.
int32_t OpenDeviceScreen(int32_t width, int32_t height);
void CloseDeviceScreen();
// The draw screen (front or back) is the device's render target.
bool DeviceDrawsScreen();
// The render target (null without one), and a number that changes whenever a new one is made
// (with a new context: textures of an older number are gone).
const PlatformGlTarget* DeviceScreenTarget();
uint32_t DeviceScreenGeneration();
int32_t ClearDeviceScreen();
// Shows the render target in the window and swaps (waiting for the vertical blank when asked).
int32_t PresentDeviceScreen(bool waitVsync);
// The render target as X8R8G8B8 words, top row first. 0 or -1.
int32_t ReadDeviceScreen(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
