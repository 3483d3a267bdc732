// present.h: clearing the draw screen, presenting the back buffer and the vertical-blank waits.
#pragma once

#include <cstdint>

struct PresentState {
    uint64_t presentCount;
    uint32_t lastVsyncTime;
    int32_t waitVsync;
    int32_t lastPresentMs;
    double windowScale;
};
PresentState& Presentation();
void ResetFrameTiming();  // after every mode change

int32_t ClearScreenInternal();
int32_t ClearDrawScreen();
int32_t FlipScreenInternal();
int32_t PresentBackBuffer();
void WaitVsync();
int32_t WaitVerticalBlanks(int32_t count);
