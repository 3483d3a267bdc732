// sound_state.h: the sound system's module record, and the sound and music records its handle
// tables hold.
#pragma once

#include "sound/sound_decoder.h"
#include "support/handle.h"

#include "platform/audio/audio_device.h"

#include <cstdint>

constexpr int32_t SOUND_SLOT_COUNT = 4096;
constexpr int32_t MUSIC_SLOT_COUNT = 256;

// A streamed sound: a six-unit ring refilled from its decoder.
struct SoundStream {
    SoundDecoder decoder;
    void* sourceCopy;       // the block a sound loaded from memory decodes from, or null
    int32_t unitBytes;      // one unit of the ring; the buffer holds six
    int32_t writePosition;  // next byte to write in the ring; -1 before the first fill
    int32_t loop;           // the source starts again at its end
    uint32_t lastPlay;      // play cursor at the last service
    int64_t writtenTotal;   // bytes written since play began
    int64_t playedTotal;    // bytes the device has taken since play began
    int64_t dataEndTotal;   // writtenTotal where the source ended (silence after), or -1
    int64_t resumeFrame;    // source frame a play without restart begins at
};

struct SoundRecord {
    int32_t checkCounter;  // HandleRecordHeader's first field
    Handle handle;
    int32_t streamed;
    PlatformSoundBuffer* buffer;
    WAVEFORMATEX format;
    int32_t bufferBytes;
    int32_t volume;           // its own volume; the buffer plays it plus the master volume
    int32_t music;            // 1: played for a music handle, under the music master volume
    SoundStream* stream;      // streamed sounds only
    SoundRecord* nextStream;  // streamList links
    SoundRecord* previousStream;
};

struct MusicRecord {
    int32_t checkCounter;
    int32_t kind;       // MUSIC_KIND_*
    int32_t playing;    // marked playing (PollMusicSegments / the MCI notification clear it)
    uint8_t* midiData;  // MIDI file bytes (MUSIC_KIND_MIDI)
    int32_t midiSize;
    Handle sound;  // the streamed sound that plays it (MUSIC_KIND_STREAM)
    int32_t volume;  // its own volume; it plays at this plus the music master volume
};
constexpr int32_t MUSIC_KIND_MIDI = 0;
constexpr int32_t MUSIC_KIND_STREAM = 1;

struct SoundSystemState {
    PlatformSound* directSound;  // null while the system is down
    PlatformSoundBuffer* primaryBuffer;
    PlatformSoundBuffer* silentBuffer;  // the looping silent buffer, or null
    int32_t musicMode;                  // 0 DirectSound mode, 1 DirectMusic mode
    HandleTable soundTable;
    void* soundSlots[SOUND_SLOT_COUNT];
    HandleTable musicTable;
    void* musicSlots[MUSIC_SLOT_COUNT];
    SoundRecord* streamList;  // streamed sounds
    int32_t musicLoop;        // music played through the MIDI device
    int32_t musicPlaying;
    uint32_t musicDeviceId;  // the open MIDI device, 0 for none
    Handle musicHandle;      // the music the MIDI device plays
    int32_t soundMasterVolume;  // added to every sound's own volume (0 after start-up)
    int32_t musicMasterVolume;  // added to every music handle's own volume
};

SoundSystemState& SoundState();

// The record of a valid sound handle while the system is up, else null.
SoundRecord* FindSoundRecord(Handle handle);
// A volume in hundredths of a decibel held to DSBVOLUME_MIN…DSBVOLUME_MAX.
int32_t ClampVolume(int64_t volume);
// Gives the sound's buffer its own volume plus the master volume it plays under.
int32_t ApplySoundVolume(SoundRecord* record);

// Streaming (sound_stream.cpp).
int32_t StartSoundStream(SoundRecord* record);  // first four units; 0 or -1
void RefillSoundStream(SoundRecord* record);
void AccountPlayedStream(SoundRecord* record);  // adds what the device took since last time
void LinkSoundStream(SoundRecord* record);
void UnlinkSoundStream(SoundRecord* record);
// The play position of the source that the device has reached, in frames.
int64_t PlayedSourceFrame(const SoundRecord* record);

// The ring's bytes to write now at writePosition; returns the count (0: nothing this time) and
// the offset where to write. writePosition -1 means the stream has just started.
int32_t ComputeStreamRefill(uint32_t playPosition, int32_t writePosition, int32_t unitBytes,
                            int32_t blockAlign, int32_t* writeOffset);

// The primary buffer's format for a device with these capabilities.
WAVEFORMATEX PrimaryFormatFromCaps(const DSCAPS& caps);
