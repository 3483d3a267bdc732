// haptic_internal.h: the translation of an effect description into SDL's haptic effect,
// shared with the tests. Not for use outside engine/platform/ and its tests.
#pragma once

#include "platform/input/haptic_effect.h"

#include <SDL.h>

// Fills out from desc: levels scaled from 0 … 10000 to SDL's 0 … 32767, times from µs to ms
// (an infinite duration stays infinite). False for a description SDL cannot express.
bool BuildHapticEffect(const PlatformEffectDesc& desc, SDL_HapticEffect* out);
