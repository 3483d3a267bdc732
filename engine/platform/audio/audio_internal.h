// audio_internal.h: the device and buffer records shared by the device, buffer and mixer files.
#pragma once

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_resampler.h"

#include <SDL.h>
#include <cstdint>
#include <vector>

// A source the mixer pulls from besides buffers (the MIDI synthesiser): it renders frames of
// 16-bit stereo at the device rate. Called in the audio callback.
using AudioRenderFunction = void (*)(void* context, int16_t* stereo, int32_t frames);

struct PlatformSoundBuffer {
    PlatformSound* device;
    bool primary;
    WAVEFORMATEX format;
    std::vector<uint8_t> data;  // secondary buffers only
    uint32_t frames;            // data.size() / nBlockAlign
    // Mixer state, touched under the device lock.
    bool playing;
    bool looping;
    uint64_t position;             // source frames, 32.32 fixed point
    uint32_t frequency;            // current playback rate
    const ResampleFilter* filter;  // for this rate on the device's, null when they are equal
    int32_t volume;                // hundredths of a decibel
    int32_t pan;
    int32_t gainLeft;  // volume and pan as Q16 gains
    int32_t gainRight;
    // The open lock: a copy of the locked bytes that Unlock writes back.
    std::vector<uint8_t> lockCopy;
    uint32_t lockOffset;
    bool locked;
};

struct PlatformSound {
    SDL_AudioDeviceID device;  // 0 while closed
    SDL_AudioSpec opened;      // what SDL opened
    bool driverStarted;
    bool initialized;
    int32_t cooperativeLevel;
    PlatformSoundBuffer* primaryBuffer;
    std::vector<PlatformSoundBuffer*> buffers;  // every live secondary buffer
    std::vector<int32_t> mix;                   // 32-bit accumulator of one pass
    AudioRenderFunction render;                 // extra source, or null
    void* renderContext;
    std::vector<int16_t> renderScratch;
    int64_t framesMixed;  // frames the mixer has produced since the device opened
};

// Opens SDL's default output in this format (allowChanges: let the device choose rate and
// channels) with the mixer as its callback; closes what was open first. true on success.
bool AudioOpenDevice(PlatformSound* sound, int freq, SDL_AudioFormat format, int channels,
                     bool allowChanges);
void AudioCloseDevice(PlatformSound* sound);

// The SDL callback.
void AudioMixCallback(void* userdata, Uint8* stream, int len);

// The mixer's loop for one voice: adds frames of the buffer, from its position on, into the
// accumulator at its gains, moving with step (32.32 source frames an output frame); returns the
// frames written (fewer when a buffer that does not loop reaches its end).
using AudioMixFunction = int32_t (*)(PlatformSoundBuffer* buffer, uint64_t step, int32_t* out,
                                     int32_t frames);
#if defined(__x86_64__)
// The resampling loops with AVX2 dot products (audio_mixer_avx2.cpp), for 8- or 16-bit buffers
// of 1 or 2 channels on a device of 1 or 2, with rows of the buffer's filter's taps.
// Only for a processor that has AVX2 (PlatformHasAvx2).
AudioMixFunction AudioChooseFilteredMixAvx2(int bits, int srcChannels, int outChannels, int taps);
#endif

// Locks out the mixer (no-op while no device is open).
class AudioDeviceLock {
public:
    explicit AudioDeviceLock(PlatformSound* sound);
    ~AudioDeviceLock();
    AudioDeviceLock(const AudioDeviceLock&) = delete;
    AudioDeviceLock& operator=(const AudioDeviceLock&) = delete;

private:
    SDL_AudioDeviceID device_;
};

// Chooses the buffer's resampling filter for its frequency on the device's rate (outside the
// mixer: building one takes time) and sets frequency and filter together under the device lock.
void AudioSetBufferRate(PlatformSoundBuffer* buffer, uint32_t frequency);

// Q16 gains of a volume (hundredths of a decibel) and pan.
void AudioComputeGains(int32_t volume, int32_t pan, int32_t* left, int32_t* right);

// Registers (or with null clears) the extra source the mixer adds to its output.
void AudioSetRenderSource(PlatformSound* sound, AudioRenderFunction render, void* context);
// Sends ALSA's error reports nowhere instead of stderr (before the audio driver starts).
void AudioQuietAlsaMessages();

// The device object while one exists (the MIDI synthesiser attaches to it), else null.
PlatformSound* AudioCurrentDevice();
