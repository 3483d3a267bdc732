// screen_internal.h: helpers shared by the screen set-up files: the cooperative level, giving
// the display back and noting the display-mode changes the engine makes.
#pragma once

#include <cstdint>

// Sets the cooperative level for window (fullScreen 0) or full-screen use; a refusal ends the
// program. Returns the level set.
uint32_t SetScreenCooperativeLevel(int32_t fullScreen);
// Changes the display without a display device (hardware drawing disabled). 0 or -1.
int32_t ChangeDisplayWithoutDevice(int32_t width, int32_t height, int32_t depth,
                                   int32_t refreshRate, uint32_t flags);
// Puts the desktop's own mode back when the engine had changed it.
void GiveDisplayBack();
// A display-mode change was made: the window is told about it later (DisplayChangePending).
void NoteDisplayModeChange();
// The background colour the screens start with and are cleared to.
constexpr int32_t BACKGROUND_RED = 0;
constexpr int32_t BACKGROUND_GREEN = 0;
constexpr int32_t BACKGROUND_BLUE = 0;

// Rebuilds the screen after the rendering choice changed (graphs go, the mode is applied
// again, the back or front buffer stays selected). 0, -2 or -1.
int32_t RebuildScreenForRendering();
// Largest screen width or height a program may ask for.
constexpr int32_t SCREEN_SIZE_LIMIT = 8192;
