// public_sound.cpp: the locked public functions of sound and music handles.
#include "vaskel.h"

#include "core/api_lock.h"
#include "sound/sound_system.h"

// Opens the sound system to a program: every function takes the API lock, forwards its arguments
// unchanged to an internal function and returns that function's answer. Nothing is checked or
// clamped at this level, so rules about handles, ranges and start-up belong to the internal
// functions. Sounds and music have separate sets of calls for loading, playing, volume and
// deletion. No state is kept here.
Handle LoadSound(const char* path, int32_t loadMode) {
    ApiLockScope lock;
    return LoadSoundInternal(path, loadMode);
}

Handle LoadSoundFromMemory(const void* data, int32_t size, int32_t loadMode) {
    ApiLockScope lock;
    // The lock is held for the whole load, so other locked engine calls wait until it returns.
    return LoadSoundFromMemoryInternal(data, size, loadMode);
}

int32_t PlaySound(Handle sound, int32_t playType, int32_t fromStart) {
    ApiLockScope lock;
    // Both playType and fromStart go on as given; fromStart has no counterpart in PlayMusic.
    return PlaySoundInternal(sound, playType, fromStart);
}

int32_t StopSound(Handle sound) {
    ApiLockScope lock;
    return StopSoundInternal(sound);
}

int32_t CheckSoundPlaying(Handle sound) {
    ApiLockScope lock;
    return CheckSoundPlayingInternal(sound);
}

int32_t SetSoundVolume(Handle sound, int32_t volume) {
    ApiLockScope lock;
    // The volume is not limited here, so a change to the accepted range belongs in the internal
    // function.
    return SetSoundVolumeInternal(sound, volume);
}

int32_t SetSoundPan(Handle sound, int32_t pan) {
    ApiLockScope lock;
    return SetSoundPanInternal(sound, pan);
}

int32_t SetSoundFrequency(Handle sound, int32_t hz) {
    ApiLockScope lock;
    return SetSoundFrequencyInternal(sound, hz);
}

int32_t DeleteSound(Handle sound) {
    ApiLockScope lock;
    return DeleteSoundInternal(sound);
}

int32_t DeleteAllSounds() {
    ApiLockScope lock;
    return DeleteAllSoundsInternal();
}

Handle LoadMusic(const char* path) {
    ApiLockScope lock;
    return LoadMusicInternal(path);
}

int32_t PlayMusic(Handle music, int32_t playType) {
    ApiLockScope lock;
    return PlayMusicInternal(music, playType);
}

int32_t StopMusic(Handle music) {
    ApiLockScope lock;
    return StopMusicInternal(music);
}

int32_t CheckMusicPlaying(Handle music) {
    ApiLockScope lock;
    return CheckMusicPlayingInternal(music);
}

int32_t DeleteMusic(Handle music) {
    ApiLockScope lock;
    return DeleteMusicInternal(music);
}

int32_t DeleteAllMusic() {
    ApiLockScope lock;
    return DeleteAllMusicInternal();
}

int32_t SetMidiSoundFont(const char* path) {
    ApiLockScope lock;
    // The path goes on as the program gave it, without a PublicString at this level.
    return SetMidiSoundFontInternal(path);
}

int32_t SetSoundMasterVolume(int32_t volume) {
    ApiLockScope lock;
    return SetSoundMasterVolumeInternal(volume);
}

int32_t SetMusicMasterVolume(int32_t volume) {
    ApiLockScope lock;
    return SetMusicMasterVolumeInternal(volume);
}

int32_t SetMusicVolume(Handle music, int32_t volume) {
    ApiLockScope lock;
    return SetMusicVolumeInternal(music, volume);
}

int32_t GetSoundTotalFrames(Handle sound) {
    ApiLockScope lock;
    // Length and position can each be asked for in frames or as a time, and each form has its own
    // internal function; no conversion between them is done here.
    return GetSoundTotalFramesInternal(sound);
}

int32_t GetSoundTotalTime(Handle sound) {
    ApiLockScope lock;
    return GetSoundTotalTimeInternal(sound);
}

int32_t GetSoundCurrentFrame(Handle sound) {
    ApiLockScope lock;
    return GetSoundCurrentFrameInternal(sound);
}

int32_t GetSoundCurrentTime(Handle sound) {
    ApiLockScope lock;
    return GetSoundCurrentTimeInternal(sound);
}
