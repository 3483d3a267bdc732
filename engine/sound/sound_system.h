// sound_system.h: the sound system's entry points: start-up and shutdown, the per-frame work,
// the music notification from the window procedure, and the sound and music operations behind
// the public functions.
#pragma once

#include "vaskel.h"

#include <cstdint>

// Start-up and shutdown. InitSound: 0, or -1 when already up or no device can be used (the
// engine then runs without sound). EndSound: 0, or -1 when the system is down.
int32_t InitSound();
int32_t EndSound();
int32_t SoundSystemUp();  // 1 while the device is up

// Per frame, from ProcessMessage.
void ServiceSoundStreams();
void PollMusicSegments();
// The window procedure's MM_MCINOTIFY, also called by StopMusic.
void HandleMciNotify();
// Engine shutdown: stops the music that is playing, if any.
void StopPlayingMusic();

// The engine core lends the sound system its message pump (StopMusic lets the MIDI device
// close by pumping messages) and its main window (where the end of a MIDI play is reported).
struct PlatformWindow;
using SoundMessagePump = int32_t (*)();
using SoundMainWindow = PlatformWindow* (*)();
void SetSoundCoreFunctions(SoundMessagePump pump, SoundMainWindow mainWindow);

// 0: DirectSound mode (the default); 1: DirectMusic mode, which falls back to DirectSound mode
// at start-up when DirectMusic is not available (it never is here).
void SetMusicMode(int32_t mode);
int32_t GetMusicMode();

// Sound handles.
Handle LoadSoundInternal(const char* path, int32_t loadMode);
Handle LoadSoundFromMemoryInternal(const void* data, int32_t size, int32_t loadMode);
int32_t PlaySoundInternal(Handle handle, int32_t playType, int32_t fromStart);
int32_t StopSoundInternal(Handle handle);
int32_t CheckSoundPlayingInternal(Handle handle);
int32_t SetSoundVolumeInternal(Handle handle, int32_t volume);
int32_t SetSoundMasterVolumeInternal(int32_t volume);
int32_t GetSoundTotalFramesInternal(Handle handle);
int32_t GetSoundTotalTimeInternal(Handle handle);
int32_t GetSoundCurrentFrameInternal(Handle handle);
int32_t GetSoundCurrentTimeInternal(Handle handle);
int32_t SetSoundPanInternal(Handle handle, int32_t pan);
int32_t SetSoundFrequencyInternal(Handle handle, int32_t frequency);
int32_t DeleteSoundInternal(Handle handle);
int32_t DeleteAllSoundsInternal();

// Music handles.
Handle LoadMusicInternal(const char* path);
int32_t PlayMusicInternal(Handle handle, int32_t playType);
int32_t StopMusicInternal(Handle handle);
int32_t CheckMusicPlayingInternal(Handle handle);
int32_t DeleteMusicInternal(Handle handle);
int32_t DeleteAllMusicInternal();
int32_t SetMusicVolumeInternal(Handle handle, int32_t volume);
int32_t SetMusicMasterVolumeInternal(int32_t volume);
int32_t SetMidiSoundFontInternal(const char* path);
