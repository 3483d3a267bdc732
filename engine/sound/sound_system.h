// sound_system.h: the sound entry points the engine core calls.
#pragma once

#include <cstdint>

int32_t InitSoundSystem();
void EndSoundSystem();
void StopPlayingMusic();
void UpdateStreamingSounds();  // per frame
void UpdateMusicState();       // per frame
void HandleMusicNotify(uintptr_t wParam, intptr_t lParam);
