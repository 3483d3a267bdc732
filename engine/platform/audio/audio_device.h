// audio_device.h: the sound device as the engine's sound code drives it. One device object
// over the default SDL audio output; a primary buffer whose format is the format the device
// plays; secondary buffers of PCM that are locked in two parts, unlocked, played once or in a
// loop and stopped, with volume, pan and frequency, and play and write cursors that follow
// what the mixer has really consumed. The mixer runs in SDL's audio callback.
//
// Every call returns SOUND_OK (0) or one of the SOUND_ERR_* codes unless its comment says
// otherwise. Calls may come from any thread; the mixer is locked out while they run.
#pragma once

#include <cstdint>

// PCM format of a buffer (wFormatTag 1), laid out as the 18-byte wave format record.
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
constexpr uint16_t WAVE_FORMAT_PCM = 1;

// What the device can do: the capability flags and rates the engine's report logs.
struct DSCAPS {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwMinSecondarySampleRate;
    uint32_t dwMaxSecondarySampleRate;
    uint32_t dwTotalHwMemBytes;  // the mixer is software: 0
    uint32_t dwFreeHwMemBytes;
};
constexpr uint32_t DSCAPS_PRIMARYMONO = 0x00000001;
constexpr uint32_t DSCAPS_PRIMARYSTEREO = 0x00000002;
constexpr uint32_t DSCAPS_PRIMARY8BIT = 0x00000004;
constexpr uint32_t DSCAPS_PRIMARY16BIT = 0x00000008;
constexpr uint32_t DSCAPS_SECONDARYMONO = 0x00000100;
constexpr uint32_t DSCAPS_SECONDARYSTEREO = 0x00000200;
constexpr uint32_t DSCAPS_SECONDARY8BIT = 0x00000400;
constexpr uint32_t DSCAPS_SECONDARY16BIT = 0x00000800;

// Description of a buffer to create.
struct DSBUFFERDESC {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwBufferBytes;           // 0 for the primary buffer
    const WAVEFORMATEX* lpwfxFormat;  // null for the primary buffer
};
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr uint32_t DSBCAPS_STATIC = 0x00000002;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;

constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;
constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr int32_t DSSCL_NORMAL = 1;
constexpr int32_t DSSCL_PRIORITY = 2;

// Limits of the buffer controls.
constexpr int32_t DSBVOLUME_MIN = -10000;  // hundredths of a decibel
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_RIGHT = 10000;
constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 200000;
constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

constexpr int32_t SOUND_OK = 0;
constexpr int32_t SOUND_ERR_NO_DRIVER = -1;      // no audio driver could be started
constexpr int32_t SOUND_ERR_NO_DEVICE = -2;      // the output device could not be opened
constexpr int32_t SOUND_ERR_INVALID_PARAM = -3;  // a format, size, offset or value out of range
constexpr int32_t SOUND_ERR_INVALID_CALL = -4;   // not possible on this buffer or in this state
constexpr int32_t SOUND_ERR_OUT_OF_MEMORY = -5;
constexpr int32_t SOUND_ERR_UNSUPPORTED = -6;  // the enumeration is not available

struct PlatformSound;
struct PlatformSoundBuffer;

// Starts the audio driver and makes the device object (no device is open yet).
int32_t PlatformSoundCreate(PlatformSound** out);
// Opens the default output device and starts its callback.
int32_t PlatformSoundInitialize(PlatformSound* sound);
int32_t PlatformSoundSetCooperativeLevel(PlatformSound* sound, int32_t level);
// The capabilities of the device as it was opened.
int32_t PlatformSoundGetCaps(PlatformSound* sound, DSCAPS* caps);
// dwFlags with DSBCAPS_PRIMARYBUFFER: the device's primary buffer (one per device); otherwise
// a secondary buffer of dwBufferBytes (DSBSIZE_MIN…DSBSIZE_MAX) in the PCM format given
// (8 or 16 bits, 1 or 2 channels, DSBFREQUENCY_MIN…DSBFREQUENCY_MAX), filled with silence.
int32_t PlatformSoundCreateBuffer(PlatformSound* sound, const DSBUFFERDESC* desc,
                                  PlatformSoundBuffer** out);
// Closes the device and stops the driver; buffers still alive stop playing.
void PlatformSoundRelease(PlatformSound* sound);

// Calls found(description, module, context) for each output device of the running driver
// (module: the driver's name) until it returns false. SOUND_ERR_UNSUPPORTED when the driver
// cannot list its devices.
using PlatformSoundEnumCallback = bool (*)(const char* description, const char* module,
                                           void* context);
int32_t PlatformSoundEnumerate(PlatformSoundEnumCallback found, void* context);

// Primary buffer only: reopens the device in this PCM format, which the mixer then produces.
int32_t PlatformSoundBufferSetFormat(PlatformSoundBuffer* buffer, const WAVEFORMATEX* format);
int32_t PlatformSoundBufferGetFormat(PlatformSoundBuffer* buffer, WAVEFORMATEX* format);
// Locks bytes at offset (with DSBLOCK_ENTIREBUFFER: the whole buffer); the region wraps at the
// end of the buffer, so it comes in up to two parts (the second null with size 0 when it does
// not wrap). The parts hold the buffer's current bytes; what is written into them reaches the
// buffer at Unlock, which takes back exactly the parts Lock gave.
int32_t PlatformSoundBufferLock(PlatformSoundBuffer* buffer, uint32_t offset, uint32_t bytes,
                                void** part1, uint32_t* size1, void** part2, uint32_t* size2,
                                uint32_t flags);
int32_t PlatformSoundBufferUnlock(PlatformSoundBuffer* buffer, void* part1, uint32_t size1,
                                  void* part2, uint32_t size2);
// Starts playing at the play cursor (flags: DSBPLAY_LOOPING). A buffer that is playing only
// changes its looping.
int32_t PlatformSoundBufferPlay(PlatformSoundBuffer* buffer, uint32_t flags);
int32_t PlatformSoundBufferStop(PlatformSoundBuffer* buffer);  // keeps the play cursor
// Play cursor: offset of the next byte the mixer takes. Write cursor: the first byte that is
// safe to write, past what the mixer will take in its next pass. Either may be null.
int32_t PlatformSoundBufferGetCurrentPosition(PlatformSoundBuffer* buffer, uint32_t* play,
                                              uint32_t* write);
int32_t PlatformSoundBufferSetCurrentPosition(PlatformSoundBuffer* buffer, uint32_t offset);
int32_t PlatformSoundBufferGetStatus(PlatformSoundBuffer* buffer, uint32_t* status);
int32_t PlatformSoundBufferSetVolume(PlatformSoundBuffer* buffer, int32_t volume);
int32_t PlatformSoundBufferGetVolume(PlatformSoundBuffer* buffer, int32_t* volume);
int32_t PlatformSoundBufferSetPan(PlatformSoundBuffer* buffer, int32_t pan);
int32_t PlatformSoundBufferGetPan(PlatformSoundBuffer* buffer, int32_t* pan);
// DSBFREQUENCY_ORIGINAL returns to the rate of the buffer's format.
int32_t PlatformSoundBufferSetFrequency(PlatformSoundBuffer* buffer, uint32_t frequency);
int32_t PlatformSoundBufferGetFrequency(PlatformSoundBuffer* buffer, uint32_t* frequency);
void PlatformSoundBufferRelease(PlatformSoundBuffer* buffer);

// Frames the mixer asks for in one pass and the rate it plays at (0 while no device is open);
// the latency measurement and the streaming unit size use them.
int32_t PlatformSoundDeviceFrames(PlatformSound* sound);
int32_t PlatformSoundDeviceRate(PlatformSound* sound);
// Frames the device has been given since the object was made: the clock of what it has played.
int64_t PlatformSoundFramesPlayed(PlatformSound* sound);
// How many times an output device has been opened since the program started.
int32_t PlatformSoundDeviceOpens();
