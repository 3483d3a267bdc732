// sound_system.cpp: sound output is not built yet; the engine runs without sound, which is
// also what it does on a machine without a sound device.
#include "sound/sound_system.h"

int32_t InitSoundSystem() { return 0; }
void EndSoundSystem() {}
void StopPlayingMusic() {}
void UpdateStreamingSounds() {}
void UpdateMusicState() {}
void HandleMusicNotify(uintptr_t, intptr_t) {}
