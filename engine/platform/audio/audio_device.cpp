// audio_device.cpp: the device object over SDL audio: starting the driver, opening the default
// output, the capabilities the engine reports, the device list and the primary buffer's format.
#include "platform/audio/audio_internal.h"

#include <cstring>
#include <new>

namespace {

PlatformSound* gCurrent = nullptr;  // the one device object; the MIDI synthesiser attaches here
int32_t gOpens = 0;                 // devices opened since the program started

// A pass of 256 frames (5.8 ms at 44.1 kHz): a sound starts at most one pass after it is played,
// and the device holds about one pass more, so a sound is heard within about 12 ms.
constexpr Uint16 DEVICE_FRAMES = 256;

// The primary format the engine sets on a device that can play it (16-bit stereo at 44.1 kHz):
// the device opens in it from the start, so that setting it does not open the device again.
constexpr int USUAL_RATE = 44100;

}  // namespace

AudioDeviceLock::AudioDeviceLock(PlatformSound* sound)
    : device_(sound != nullptr ? sound->device : 0) {
    if (device_ != 0) SDL_LockAudioDevice(device_);
}

AudioDeviceLock::~AudioDeviceLock() {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

PlatformSound* AudioCurrentDevice() { return gCurrent; }

bool AudioOpenDevice(PlatformSound* sound, int freq, SDL_AudioFormat format, int channels,
                     bool allowChanges) {
    AudioCloseDevice(sound);
    SDL_AudioSpec want{};
    want.freq = freq;
    want.format = format;
    want.channels = static_cast<Uint8>(channels);
    want.samples = DEVICE_FRAMES;
    want.callback = AudioMixCallback;
    want.userdata = sound;
    const int changes =
        allowChanges ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE : 0;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
    if (id == 0) return false;
    ++gOpens;
    if (have.channels < 1 || have.channels > 2 || have.freq <= 0 || have.samples == 0) {
        // The mixer writes mono or stereo only; ask again with the channels fixed.
        SDL_CloseAudioDevice(id);
        if (!allowChanges) return false;
        return AudioOpenDevice(sound, freq, format, channels, false);
    }
    sound->opened = have;
    try {
        sound->mix.assign(static_cast<size_t>(have.samples) * have.channels, 0);
        sound->renderScratch.assign(static_cast<size_t>(have.samples) * 2, 0);
    } catch (const std::bad_alloc&) {
        SDL_CloseAudioDevice(id);
        return false;
    }
    sound->device = id;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void AudioCloseDevice(PlatformSound* sound) {
    if (sound->device == 0) return;
    SDL_CloseAudioDevice(sound->device);  // waits for the callback to finish
    sound->device = 0;
}

int32_t PlatformSoundCreate(PlatformSound** out) {
    if (out == nullptr) return SOUND_ERR_INVALID_PARAM;
    *out = nullptr;
    if (gCurrent != nullptr) return SOUND_ERR_INVALID_CALL;
    AudioQuietAlsaMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SOUND_ERR_NO_DRIVER;
    PlatformSound* sound = new (std::nothrow) PlatformSound{};
    if (sound == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return SOUND_ERR_OUT_OF_MEMORY;
    }
    sound->driverStarted = true;
    gCurrent = sound;
    *out = sound;
    return SOUND_OK;
}

int32_t PlatformSoundInitialize(PlatformSound* sound) {
    if (sound == nullptr || sound->initialized) return SOUND_ERR_INVALID_CALL;
    // Let the device choose its own rate and channels: the capabilities describe what it chose.
    if (!AudioOpenDevice(sound, USUAL_RATE, AUDIO_S16SYS, 2, true)) return SOUND_ERR_NO_DEVICE;
    sound->initialized = true;
    return SOUND_OK;
}

int32_t PlatformSoundSetCooperativeLevel(PlatformSound* sound, int32_t level) {
    if (sound == nullptr || !sound->initialized) return SOUND_ERR_INVALID_CALL;
    if (level < DSSCL_NORMAL || level > 4) return SOUND_ERR_INVALID_PARAM;
    sound->cooperativeLevel = level;
    return SOUND_OK;
}

int32_t PlatformSoundGetCaps(PlatformSound* sound, DSCAPS* caps) {
    if (sound == nullptr || caps == nullptr) return SOUND_ERR_INVALID_PARAM;
    if (!sound->initialized || sound->device == 0) return SOUND_ERR_INVALID_CALL;
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = sizeof(*caps);
    const SDL_AudioSpec& s = sound->opened;
    // The primary format is what SDL opened; secondary buffers are converted by the mixer,
    // so they take both depths and both channel counts.
    uint32_t flags = DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                     DSCAPS_SECONDARY16BIT | DSCAPS_PRIMARYMONO | DSCAPS_PRIMARY8BIT;
    if (SDL_AUDIO_BITSIZE(s.format) >= 16) flags |= DSCAPS_PRIMARY16BIT;
    if (s.channels >= 2) flags |= DSCAPS_PRIMARYSTEREO;
    caps->dwFlags = flags;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = static_cast<uint32_t>(s.freq);
    return SOUND_OK;
}

int32_t PlatformSoundEnumerate(PlatformSoundEnumCallback found, void* context) {
    if (found == nullptr) return SOUND_ERR_INVALID_PARAM;
    const char* driver = SDL_GetCurrentAudioDriver();
    const int count = SDL_GetNumAudioDevices(0);
    if (driver == nullptr || count < 0) return SOUND_ERR_UNSUPPORTED;
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!found(name != nullptr ? name : "", driver, context)) break;
    }
    return SOUND_OK;
}

void PlatformSoundRelease(PlatformSound* sound) {
    if (sound == nullptr) return;
    AudioCloseDevice(sound);
    for (PlatformSoundBuffer* b : sound->buffers) {
        b->playing = false;
        b->device = nullptr;
    }
    sound->buffers.clear();
    if (sound->primaryBuffer != nullptr) sound->primaryBuffer->device = nullptr;
    if (sound->driverStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (gCurrent == sound) gCurrent = nullptr;
    delete sound;
}

int32_t PlatformSoundDeviceFrames(PlatformSound* sound) {
    return sound != nullptr && sound->device != 0 ? sound->opened.samples : 0;
}

int32_t PlatformSoundDeviceOpens() { return gOpens; }

int64_t PlatformSoundFramesPlayed(PlatformSound* sound) {
    if (sound == nullptr) return 0;
    AudioDeviceLock lock(sound);
    return sound->framesMixed;
}

int32_t PlatformSoundDeviceRate(PlatformSound* sound) {
    return sound != nullptr && sound->device != 0 ? sound->opened.freq : 0;
}

int32_t PlatformSoundBufferSetFormat(PlatformSoundBuffer* buffer, const WAVEFORMATEX* format) {
    if (buffer == nullptr || format == nullptr) return SOUND_ERR_INVALID_PARAM;
    if (!buffer->primary || buffer->device == nullptr) return SOUND_ERR_INVALID_CALL;
    const bool bitsOk = format->wBitsPerSample == 8 || format->wBitsPerSample == 16;
    const bool channelsOk = format->nChannels == 1 || format->nChannels == 2;
    if (format->wFormatTag != WAVE_FORMAT_PCM || !bitsOk || !channelsOk ||
        format->nSamplesPerSec < DSBFREQUENCY_MIN || format->nSamplesPerSec > DSBFREQUENCY_MAX ||
        format->nBlockAlign != format->wBitsPerSample / 8 * format->nChannels) {
        return SOUND_ERR_INVALID_PARAM;
    }
    PlatformSound* sound = buffer->device;
    const SDL_AudioSpec previous = sound->opened;
    const SDL_AudioFormat sdlFormat = format->wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    if (sound->device != 0 && previous.freq == static_cast<int>(format->nSamplesPerSec) &&
        previous.format == sdlFormat && previous.channels == format->nChannels) {
        // Already playing in this format: reopening would only interrupt the output.
        buffer->format = *format;
        buffer->format.cbSize = 0;
        return SOUND_OK;
    }
    // SDL converts to whatever the hardware wants, so this format is what the mixer produces.
    if (!AudioOpenDevice(sound, static_cast<int>(format->nSamplesPerSec), sdlFormat,
                         format->nChannels, false)) {
        AudioOpenDevice(sound, previous.freq, previous.format, previous.channels, false);
        return SOUND_ERR_NO_DEVICE;
    }
    buffer->format = *format;
    buffer->format.cbSize = 0;
    // The device's rate has changed: each buffer needs the filter for its rate on the new one.
    for (PlatformSoundBuffer* b : sound->buffers) AudioSetBufferRate(b, b->frequency);
    return SOUND_OK;
}

int32_t PlatformSoundBufferGetFormat(PlatformSoundBuffer* buffer, WAVEFORMATEX* format) {
    if (buffer == nullptr || format == nullptr) return SOUND_ERR_INVALID_PARAM;
    if (buffer->primary && buffer->device != nullptr) {
        const SDL_AudioSpec& s = buffer->device->opened;
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = s.channels;
        f.nSamplesPerSec = static_cast<uint32_t>(s.freq);
        f.wBitsPerSample = static_cast<uint16_t>(SDL_AUDIO_BITSIZE(s.format));
        f.nBlockAlign = static_cast<uint16_t>(f.wBitsPerSample / 8 * f.nChannels);
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        *format = f;
        return SOUND_OK;
    }
    *format = buffer->format;
    return SOUND_OK;
}
