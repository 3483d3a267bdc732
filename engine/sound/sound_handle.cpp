// sound_handle.cpp: the sound table and the operations on one sound: play, stop, the playing
// check, volume (its own and the master volume over all sounds), pan, frequency, length and play
// position, and deletion. Loading is in sound_load.cpp, streaming in sound_stream.cpp.
#include "sound/sound_state.h"
#include "sound/sound_system.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include <cstddef>
#include <cstdint>

SoundSystemState& SoundState() {
    static SoundSystemState state{};
    static const bool bound = [] {
        InitHandleTable(&state.soundTable, HANDLE_KIND_SOUND, state.soundSlots, SOUND_SLOT_COUNT,
                        offsetof(SoundRecord, checkCounter));
        InitHandleTable(&state.musicTable, HANDLE_KIND_MUSIC, state.musicSlots, MUSIC_SLOT_COUNT,
                        offsetof(MusicRecord, checkCounter));
        return true;
    }();
    (void)bound;
    return state;
}

SoundRecord* FindSoundRecord(Handle handle) {
    SoundSystemState& s = SoundState();
    if (s.directSound == nullptr) return nullptr;
    return static_cast<SoundRecord*>(LookupHandle(&s.soundTable, handle));
}

namespace {

SoundRecord* Lookup(Handle handle) { return FindSoundRecord(handle); }

// Frames at the sound's own rate as milliseconds, rounded down.
int32_t FramesToMilliseconds(const SoundRecord* r, int64_t frames) {
    const int64_t rate = r->format.nSamplesPerSec;
    return rate > 0 ? static_cast<int32_t>(frames * 1000 / rate) : -1;
}

}  // namespace

int32_t ClampVolume(int64_t volume) {
    if (volume < DSBVOLUME_MIN) return DSBVOLUME_MIN;
    if (volume > DSBVOLUME_MAX) return DSBVOLUME_MAX;
    return static_cast<int32_t>(volume);
}

int32_t ApplySoundVolume(SoundRecord* r) {
    const SoundSystemState& s = SoundState();
    // Decibels add: one gain from the sum, so the result does not depend on rounding two gains.
    const int32_t master = r->music != 0 ? s.musicMasterVolume : s.soundMasterVolume;
    const int32_t volume = ClampVolume(static_cast<int64_t>(r->volume) + master);
    return PlatformSoundBufferSetVolume(r->buffer, volume) == SOUND_OK ? 0 : -1;
}

int32_t PlaySoundInternal(Handle handle, int32_t playType, int32_t fromStart) {
    SoundRecord* r = Lookup(handle);
    if (r == nullptr) return -1;
    const bool loop = playType == SOUND_PLAY_LOOP;
    if (r->streamed == 0) {
        if (fromStart != 0) PlatformSoundBufferSetCurrentPosition(r->buffer, 0);
        return PlatformSoundBufferPlay(r->buffer, loop ? DSBPLAY_LOOPING : 0) == SOUND_OK ? 0 : -1;
    }
    SoundStream* st = r->stream;
    st->loop = loop ? 1 : 0;
    if (CheckSoundPlayingInternal(handle) == 1 && fromStart == 0) return 0;
    // A stream starts over: the ring is refilled from the source position it resumes at.
    PlatformSoundBufferStop(r->buffer);
    SeekDecodedSound(&st->decoder, fromStart != 0 ? 0 : st->resumeFrame);
    if (StartSoundStream(r) != 0) return -1;
    return PlatformSoundBufferPlay(r->buffer, DSBPLAY_LOOPING) == SOUND_OK ? 0 : -1;
}

int32_t StopSoundInternal(Handle handle) {
    SoundRecord* r = Lookup(handle);
    if (r == nullptr) return -1;
    const bool wasPlaying = CheckSoundPlayingInternal(handle) == 1;
    PlatformSoundBufferStop(r->buffer);
    if (r->streamed != 0 && wasPlaying) {
        // Remember where the listener is, so a later play without restart goes on from there.
        AccountPlayedStream(r);
        r->stream->resumeFrame = PlayedSourceFrame(r);
    }
    return 0;
}

int32_t CheckSoundPlayingInternal(Handle handle) {
    SoundRecord* r = Lookup(handle);
    if (r == nullptr) return -1;
    uint32_t status = 0;
    PlatformSoundBufferGetStatus(r->buffer, &status);
    return (status & DSBSTATUS_PLAYING) != 0 ? 1 : 0;
}

int32_t SetSoundVolumeInternal(Handle handle, int32_t volume) {
    SoundRecord* r = Lookup(handle);
    if (r == nullptr) return -1;
    r->volume = ClampVolume(volume);
    return ApplySoundVolume(r);
}

int32_t SetSoundMasterVolumeInternal(int32_t volume) {
    SoundSystemState& s = SoundState();
    if (s.directSound == nullptr) return -1;
    s.soundMasterVolume = ClampVolume(volume);
    for (void* slot : s.soundSlots) {
        SoundRecord* r = static_cast<SoundRecord*>(slot);
        if (r != nullptr && r->music == 0) ApplySoundVolume(r);
    }
    return 0;
}

int32_t GetSoundTotalFramesInternal(Handle handle) {
    const SoundRecord* r = Lookup(handle);
    if (r == nullptr) return -1;
    if (r->streamed == 0) return r->bufferBytes / r->format.nBlockAlign;
    const int64_t total = r->stream->decoder.totalFrames;
    return total >= 0 && total <= INT32_MAX ? static_cast<int32_t>(total) : -1;
}

int32_t GetSoundTotalTimeInternal(Handle handle) {
    const int32_t frames = GetSoundTotalFramesInternal(handle);
    return frames < 0 ? -1 : FramesToMilliseconds(Lookup(handle), frames);
}

int32_t GetSoundCurrentFrameInternal(Handle handle) {
    SoundRecord* r = Lookup(handle);
    if (r == nullptr) return -1;
    if (r->streamed == 0) {
        // The play cursor is the next frame the mixer takes: it has mixed every frame before.
        uint32_t play = 0;
        if (PlatformSoundBufferGetCurrentPosition(r->buffer, &play, nullptr) != SOUND_OK) return -1;
        return static_cast<int32_t>(play / r->format.nBlockAlign);
    }
    if (CheckSoundPlayingInternal(handle) != 1) {
        return static_cast<int32_t>(r->stream->resumeFrame);
    }
    AccountPlayedStream(r);
    return static_cast<int32_t>(PlayedSourceFrame(r));
}

int32_t GetSoundCurrentTimeInternal(Handle handle) {
    const int32_t frames = GetSoundCurrentFrameInternal(handle);
    return frames < 0 ? -1 : FramesToMilliseconds(Lookup(handle), frames);
}

int32_t SetSoundPanInternal(Handle handle, int32_t pan) {
    SoundRecord* r = Lookup(handle);
    if (r == nullptr) return -1;
    if (pan < DSBPAN_LEFT) pan = DSBPAN_LEFT;
    if (pan > DSBPAN_RIGHT) pan = DSBPAN_RIGHT;
    return PlatformSoundBufferSetPan(r->buffer, pan) == SOUND_OK ? 0 : -1;
}

int32_t SetSoundFrequencyInternal(Handle handle, int32_t frequency) {
    SoundRecord* r = Lookup(handle);
    if (r == nullptr) return -1;
    // As volume and pan: a rate out of range is taken as the nearest one the mixer plays
    // (0 keeps its meaning, the sound's own rate).
    if (frequency != 0) {
        if (frequency < static_cast<int32_t>(DSBFREQUENCY_MIN)) frequency = DSBFREQUENCY_MIN;
        if (frequency > static_cast<int32_t>(DSBFREQUENCY_MAX)) frequency = DSBFREQUENCY_MAX;
    }
    return PlatformSoundBufferSetFrequency(r->buffer, static_cast<uint32_t>(frequency)) == SOUND_OK
               ? 0
               : -1;
}

int32_t DeleteSoundInternal(Handle handle) {
    SoundRecord* r = Lookup(handle);
    if (r == nullptr) return -1;
    StopSoundInternal(handle);
    PlatformSoundBufferRelease(r->buffer);
    r->buffer = nullptr;
    if (SoundStream* st = r->stream) {
        ReleaseSoundDecoder(&st->decoder);
        TrackedFree(st->sourceCopy);
        UnlinkSoundStream(r);
        TrackedFree(st);
        r->stream = nullptr;
    }
    return ReleaseHandleSlot(&SoundState().soundTable, HandleSlot(handle), r);
}

int32_t DeleteAllSoundsInternal() {
    SoundSystemState& s = SoundState();
    if (s.directSound == nullptr) return -1;
    return ReleaseAllOfKind(&s.soundTable, DeleteSoundInternal);
}
