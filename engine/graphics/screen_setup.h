// screen_setup.h: screen mode changes, the output surfaces, the draw screen and the draw area.
#pragma once

#include "vaskel.h"

#include <cstdint>

// The public SetScreenMode: 0, -2 (the 640 × 480 × 16 fallback was used) or -1.
int32_t SetScreenModeInternal(int32_t width, int32_t height, int32_t depth, int32_t refreshRate);
// useHardware 0 switches to software rendering for good (no display device surfaces).
void SetSoftwareRendering(int32_t useHardware);
// -1 arguments keep the current values; force 1 re-applies an unchanged mode. 0, -2 or -1.
int32_t ChangeScreenMode(int32_t width, int32_t height, int32_t depth, int32_t force,
                         int32_t refreshRate);
int32_t SetUpDisplayMode(int32_t desktopWidth, int32_t desktopHeight, int32_t width, int32_t height,
                         int32_t depth, int32_t windowed);
int32_t RestoreScreenMode();
void ReadScreenFormat();
int32_t CreateScreenSurfaces();
int32_t ReleaseScreenSurfaces();
void RestoreLostScreenSurfaces();
// Copy-method test and refresh/frame-time measurement run after a mode change.
void MeasureCopyMethods();
void MeasureRefreshRate();
// The frame time of a series of samples: the first sample that recurs later, or -1.
int32_t FrameTimeFromSamples(const int32_t* samples, int32_t count);
// The frame time the vertical-blank wait paces by: the measured one when it is one refresh
// period of the display (refreshRate, 60 Hz when unknown) in whole milliseconds, else that
// period rounded. A sample can only come out long (a late wake-up spans two blanks), so a
// longer frame time, or none, says nothing about the display.
int32_t ChooseFrameTime(int32_t measuredMs, int32_t refreshRate);
// How long the vertical-blank wait sleeps before it polls: (frame time × 2 − 4) / 3, or -1.
int32_t VsyncLeadFromFrameTime(int32_t frameTimeMs);
// Refresh rate in Hz from the mean of the sampled frame durations, rounded as the measurement
// rounds it; -1 without samples.
int32_t RefreshRateFromMicros(uint64_t totalMicros, int32_t sampleCount);
// Milliseconds a mode change sleeps first: until 2060 ms after a change less than 2 s ago,
// otherwise 60.
uint32_t ModeChangeWaitMs(uint32_t now, uint32_t lastModeChange);

int32_t SelectDrawTargetInternal(int32_t screen);
int32_t SetDrawTargetSurfaces(int32_t screen, int32_t previous);
int32_t SetDrawAreaInternal(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Re-applies the requested draw area (window moved, mode switched).
void ReapplyDrawArea();
RECT GetDrawArea();
