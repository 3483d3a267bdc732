// core_state.h: the start-up and shutdown sequences and the core's own helpers; the state they
// work on is the application state (app/app_state.h).
#pragma once

#include "app/app_state.h"

#include <cstdint>

// Core initialisation: resets the core state (keeping what must survive), checks the timer,
// seeds the random generator, checks for a second start and creates the window.
int32_t InitCore();

// Whether start-up must refuse the colour depth: a 24-bit desktop for a window, or 24 bits
// requested for the screen.
bool RefusesColourDepth(int32_t desktopBits, int32_t windowed, int32_t requestedDepth);

// Start-up and shutdown sequences behind the public InitEngine and EndEngine.
int32_t InitEngineSequence();
int32_t EndEngineSequence();
// The shutdown sequence of a fatal exit (FatalError ends the process after it).
void ShutdownForFatalError();

// Writes the system information to the log.
int32_t LogSystemInfo();

// Brings the window to the foreground (and above all others when topmost is 1).
void ForceForeground(PlatformWindow* window, int32_t topmost);
