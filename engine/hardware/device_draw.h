// device_draw.h: the engine's drawing on the 3D device: the screen as a render target, texture
// graphs drawn from their pieces, clearing, presenting and reading the screen back.
#pragma once

#include <cstdint>
#include <vector>

struct GraphRecord;

// Makes / drops the screen's render target (with the device, on 32-bit screens). 0 or -1.
int32_t OpenDeviceScreen(int32_t width, int32_t height);
void CloseDeviceScreen();
// The draw screen (front or back) is the device's render target.
bool DeviceDrawsScreen();
// Draws a texture graph at (x, y) of the screen target under the draw settings: each piece's
// texture is brought up to date with its kept texels first. 0, or -1 when the settings or the
// graph's texture layout are ones the device does not draw yet.
int32_t DrawGraph3D(int32_t x, int32_t y, const GraphRecord* record, int32_t trans);
int32_t ClearDeviceScreen();
// Shows the render target in the window and swaps (waiting for the vertical blank when asked).
int32_t PresentDeviceScreen(bool waitVsync);
// The render target as X8R8G8B8 words, top row first. 0 or -1.
int32_t ReadDeviceScreen(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
