// audio_buffer.cpp: primary and secondary buffers: creation, two-part locks, play and stop,
// cursors, volume, pan and frequency. Every change of what the mixer reads is made under the
// device lock; a lock hands out a copy, so the caller never writes bytes the mixer is reading.
#include "platform/audio/audio_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Accepts PCM in 8 or 16 bits, mono or stereo, within the permitted rates. The block size must
// agree with the rest, so 16-bit stereo has to give 16 / 8 * 2 = 4. An accepted format therefore
// has a block of 1, 2 or 4 bytes, and the code below can divide by it without testing for zero.
bool ValidSecondaryFormat(const WAVEFORMATEX* f) {
    if (f == nullptr || f->wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
    if (f->nChannels != 1 && f->nChannels != 2) return false;
    if (f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    return f->nBlockAlign == f->wBitsPerSample / 8 * f->nChannels;
}

// Frames the mixer reads from this buffer in one pass at its current rate: the frames it moves
// over, and the half of a filter row that reaches ahead of them when it resamples.
uint32_t FramesPerPass(const PlatformSoundBuffer* b) {
    const PlatformSound* s = b->device;
    if (s == nullptr || s->device == 0 || s->opened.freq <= 0) return 0;
    // Scales the device's pass to this buffer's rate, rounding up so that a partly used frame
    // counts. With 256 device frames at 44100 Hz, a 48000 Hz buffer gives 278.6, so 279. The
    // product is taken in 64 bits because it can pass 32.
    uint64_t frames =
        (static_cast<uint64_t>(s->opened.samples) * b->frequency + s->opened.freq - 1) /
        static_cast<uint64_t>(s->opened.freq);
    if (b->filter != nullptr) frames += static_cast<uint64_t>(b->filter->taps / 2);
    // A pass can cover more than a short buffer holds; the cap keeps the distance to one trip
    // round it.
    return static_cast<uint32_t>(std::min<uint64_t>(frames, b->frames));
}

}  // namespace

// Gains are 16.16 fixed point, with 65536 as unity. The volume's gain is multiplied by each side's
// pan gain in 64 bits, since 65536 * 65536 does not fit in 32. Volume -600 with pan 600 gives
// 32846 for the volume and 32846 for the left side, so left is 16462 and right stays at 32846.
void AudioComputeGains(int32_t volume, int32_t pan, int32_t* left, int32_t* right) {
    // Hundredths of a decibel: gain = 10^(v / 2000). Pan attenuates the far side only.
    auto gain = [](int32_t hundredths) {
        // The power never reaches zero by itself, so the bottom of the range is mapped to exact
        // silence.
        if (hundredths <= DSBVOLUME_MIN) return 0;
        if (hundredths >= 0) return 65536;
        return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, hundredths / 2000.0)));
    };
    const int32_t g = gain(volume);
    const int32_t l = pan > 0 ? gain(-pan) : 65536;
    const int32_t r = pan < 0 ? gain(pan) : 65536;
    *left = static_cast<int32_t>((static_cast<int64_t>(g) * l) >> 16);
    *right = static_cast<int32_t>((static_cast<int64_t>(g) * r) >> 16);
}

// Makes either the device's single primary buffer, which has no samples of its own, or a secondary
// buffer that owns its sample data. The out pointer is cleared first, so it is null after any
// later failure. The caller gives the buffer back through PlatformSoundBufferRelease.
int32_t PlatformSoundCreateBuffer(PlatformSound* sound, const DSBUFFERDESC* desc,
                                  PlatformSoundBuffer** out) {
    if (out == nullptr) return SOUND_ERR_INVALID_PARAM;
    *out = nullptr;
    if (sound == nullptr || desc == nullptr) return SOUND_ERR_INVALID_PARAM;
    if (!sound->initialized) return SOUND_ERR_INVALID_CALL;
    const bool primary = (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
    if (primary) {
        // A primary buffer takes its format from the opened device, so a description that brings a
        // size or a format is refused, as is a second primary.
        if (sound->primaryBuffer != nullptr || desc->dwBufferBytes != 0 ||
            desc->lpwfxFormat != nullptr) {
            return SOUND_ERR_INVALID_CALL;
        }
    } else if (!ValidSecondaryFormat(desc->lpwfxFormat) || desc->dwBufferBytes < DSBSIZE_MIN ||
               desc->dwBufferBytes > DSBSIZE_MAX) {
        return SOUND_ERR_INVALID_PARAM;
    }
    PlatformSoundBuffer* b = new (std::nothrow) PlatformSoundBuffer{};
    if (b == nullptr) return SOUND_ERR_OUT_OF_MEMORY;
    b->device = sound;
    b->primary = primary;
    b->gainLeft = b->gainRight = 65536;
    if (primary) {
        sound->primaryBuffer = b;
        // Reads the format from the opened device, which works because device and primary were set
        // above.
        PlatformSoundBufferGetFormat(b, &b->format);
        *out = b;
        return SOUND_OK;
    }
    b->format = *desc->lpwfxFormat;
    b->format.cbSize = 0;
    // Whole frames only: a trailing partial frame can never be played.
    const uint32_t bytes = desc->dwBufferBytes - desc->dwBufferBytes % b->format.nBlockAlign;
    // A request smaller than one frame rounds down to nothing. Refusing it also keeps the frame
    // count above zero, which the cursor code relies on when it takes a remainder.
    if (bytes == 0) {
        delete b;
        return SOUND_ERR_INVALID_PARAM;
    }
    try {
        // Silence is the middle value 0x80 in unsigned 8-bit PCM and zero in signed 16-bit PCM.
        b->data.assign(bytes, b->format.wBitsPerSample == 8 ? 0x80 : 0);
        AudioDeviceLock lock(sound);
        // Either this or the assignment above may throw. In both cases the buffer is not in the
        // list yet, so deleting it is the whole clean-up.
        sound->buffers.push_back(b);
    } catch (const std::bad_alloc&) {
        delete b;
        return SOUND_ERR_OUT_OF_MEMORY;
    }
    b->frames = bytes / b->format.nBlockAlign;
    // Sets the starting rate and also picks the filter needed when it differs from the device's.
    AudioSetBufferRate(b, b->format.nSamplesPerSec);
    *out = b;
    return SOUND_OK;
}

void PlatformSoundBufferRelease(PlatformSoundBuffer* buffer) {
    if (buffer == nullptr) return;
    // The device is null once PlatformSoundRelease has detached its buffers; such a buffer is
    // simply deleted.
    if (PlatformSound* sound = buffer->device) {
        AudioDeviceLock lock(sound);
        if (buffer->primary) {
            sound->primaryBuffer = nullptr;
        } else {
            auto& list = sound->buffers;
            list.erase(std::remove(list.begin(), list.end(), buffer), list.end());
        }
    }
    // Deleted after it has left the device's list and the lock is gone, so the mixer can no longer
    // find it there.
    delete buffer;
}

// Hands out a range that may run past the end and continue at the start. In a buffer of 1000
// bytes, offset 900 with 300 bytes gives a first part of 100 and a second of 200 from offset 0.
// Both parts lie one after the other in lockCopy.
int32_t PlatformSoundBufferLock(PlatformSoundBuffer* buffer, uint32_t offset, uint32_t bytes,
                                void** part1, uint32_t* size1, void** part2, uint32_t* size2,
                                uint32_t flags) {
    if (buffer == nullptr || part1 == nullptr || size1 == nullptr) return SOUND_ERR_INVALID_PARAM;
    *part1 = nullptr;
    *size1 = 0;
    if (part2 != nullptr) *part2 = nullptr;
    if (size2 != nullptr) *size2 = 0;
    // There is one lockCopy per buffer, so a second lock has to wait for the unlock.
    if (buffer->primary || buffer->locked) return SOUND_ERR_INVALID_CALL;
    const uint32_t total = static_cast<uint32_t>(buffer->data.size());
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) {
        offset = 0;
        bytes = total;
    }
    if (offset >= total || bytes == 0 || bytes > total) return SOUND_ERR_INVALID_PARAM;
    const uint32_t first = std::min(bytes, total - offset);
    const uint32_t second = bytes - first;
    // A range that wraps needs somewhere to report its second part; without that the lock fails
    // rather than being cut short.
    if (second != 0 && (part2 == nullptr || size2 == nullptr)) return SOUND_ERR_INVALID_PARAM;
    try {
        buffer->lockCopy.resize(bytes);
    } catch (const std::bad_alloc&) {
        return SOUND_ERR_OUT_OF_MEMORY;
    }
    {
        AudioDeviceLock lock(buffer->device);
        // The copy starts with the current samples, so bytes the caller leaves alone go back
        // unchanged.
        std::memcpy(buffer->lockCopy.data(), buffer->data.data() + offset, first);
        if (second != 0) std::memcpy(buffer->lockCopy.data() + first, buffer->data.data(), second);
    }
    // Marked as locked after the last step that can fail, so a failed call needs no unlock.
    buffer->locked = true;
    buffer->lockOffset = offset;
    *part1 = buffer->lockCopy.data();
    *size1 = first;
    if (second != 0) {
        *part2 = buffer->lockCopy.data() + first;
        *size2 = second;
    }
    return SOUND_OK;
}

// Writes the caller's changes back into the sample data. The sizes may be smaller than those
// handed out, and then just the start of each part is stored. Wrong arguments leave the buffer
// locked, so the caller can try again.
int32_t PlatformSoundBufferUnlock(PlatformSoundBuffer* buffer, void* part1, uint32_t size1,
                                  void* part2, uint32_t size2) {
    if (buffer == nullptr || !buffer->locked) return SOUND_ERR_INVALID_CALL;
    uint8_t* copy = buffer->lockCopy.data();
    const uint32_t total = static_cast<uint32_t>(buffer->data.size());
    // Works out the same split as the lock did, from the copy's size and the remembered offset.
    const uint32_t first =
        std::min(static_cast<uint32_t>(buffer->lockCopy.size()), total - buffer->lockOffset);
    const uint32_t second = static_cast<uint32_t>(buffer->lockCopy.size()) - first;
    // Only the parts this lock handed out, and no more of them than they hold.
    if (part1 != copy || size1 > first || (size2 != 0 && (part2 != copy + first || size2 > second)))
        return SOUND_ERR_INVALID_PARAM;
    {
        AudioDeviceLock lock(buffer->device);
        std::memcpy(buffer->data.data() + buffer->lockOffset, copy, size1);
        if (size2 != 0) std::memcpy(buffer->data.data(), copy + first, size2);
    }
    buffer->locked = false;
    return SOUND_OK;
}

// Starts from the current position, which is not rewound here, so playing after a stop resumes
// where it left off.
int32_t PlatformSoundBufferPlay(PlatformSoundBuffer* buffer, uint32_t flags) {
    if (buffer == nullptr) return SOUND_ERR_INVALID_PARAM;
    if (buffer->device == nullptr) return SOUND_ERR_INVALID_CALL;
    if (buffer->primary) return SOUND_OK;  // the device always runs
    AudioDeviceLock lock(buffer->device);
    buffer->looping = (flags & DSBPLAY_LOOPING) != 0;
    buffer->playing = true;
    return SOUND_OK;
}

int32_t PlatformSoundBufferStop(PlatformSoundBuffer* buffer) {
    if (buffer == nullptr) return SOUND_ERR_INVALID_PARAM;
    if (buffer->primary) return SOUND_OK;
    // With no device the lock does nothing, so a detached buffer can still be stopped.
    AudioDeviceLock lock(buffer->device);
    buffer->playing = false;
    return SOUND_OK;
}

// Reports both cursors as byte offsets. The write cursor lies ahead of the play cursor by what the
// mixer may read in its next pass, and equals it when the buffer is stopped. At frame 900 of 1000
// with 256 ahead it wraps to frame 156, or byte 624 with 4-byte frames.
int32_t PlatformSoundBufferGetCurrentPosition(PlatformSoundBuffer* buffer, uint32_t* play,
                                              uint32_t* write) {
    if (buffer == nullptr) return SOUND_ERR_INVALID_PARAM;
    if (buffer->primary) return SOUND_ERR_INVALID_CALL;
    uint32_t frame = 0;
    bool playing = false;
    {
        AudioDeviceLock lock(buffer->device);
        // The position is 32.32 fixed point: the upper half is the frame, the lower half the
        // fraction between frames.
        frame = static_cast<uint32_t>(buffer->position >> 32);
        playing = buffer->playing;
    }
    const uint32_t align = buffer->format.nBlockAlign;
    if (play != nullptr) *play = frame * align;
    if (write != nullptr) {
        const uint32_t ahead = playing ? FramesPerPass(buffer) : 0;
        *write =
            static_cast<uint32_t>((static_cast<uint64_t>(frame) + ahead) % buffer->frames) * align;
    }
    return SOUND_OK;
}

int32_t PlatformSoundBufferSetCurrentPosition(PlatformSoundBuffer* buffer, uint32_t offset) {
    if (buffer == nullptr) return SOUND_ERR_INVALID_PARAM;
    if (buffer->primary) return SOUND_ERR_INVALID_CALL;
    if (offset >= buffer->data.size()) return SOUND_ERR_INVALID_PARAM;
    AudioDeviceLock lock(buffer->device);
    // Rounds down to a whole frame and clears the fraction: offset 10 with 4-byte frames becomes
    // frame 2.
    buffer->position = static_cast<uint64_t>(offset / buffer->format.nBlockAlign) << 32;
    return SOUND_OK;
}

// A primary buffer counts as playing and looping for as long as it has a device. A secondary one
// reports looping just while it plays.
int32_t PlatformSoundBufferGetStatus(PlatformSoundBuffer* buffer, uint32_t* status) {
    if (buffer == nullptr || status == nullptr) return SOUND_ERR_INVALID_PARAM;
    if (buffer->primary) {
        *status = buffer->device != nullptr ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return SOUND_OK;
    }
    AudioDeviceLock lock(buffer->device);
    *status = buffer->playing ? DSBSTATUS_PLAYING | (buffer->looping ? DSBSTATUS_LOOPING : 0) : 0;
    return SOUND_OK;
}

int32_t PlatformSoundBufferSetVolume(PlatformSoundBuffer* buffer, int32_t volume) {
    if (buffer == nullptr || volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return SOUND_ERR_INVALID_PARAM;
    if (buffer->primary) return SOUND_ERR_INVALID_CALL;
    int32_t left = 0, right = 0;
    // Each side's gain depends on volume and pan together, so the stored pan is used here and the
    // stored volume in PlatformSoundBufferSetPan.
    AudioComputeGains(volume, buffer->pan, &left, &right);
    AudioDeviceLock lock(buffer->device);
    // Changed under one lock, so a pass cannot mix a new left gain with an old right one.
    buffer->volume = volume;
    buffer->gainLeft = left;
    buffer->gainRight = right;
    return SOUND_OK;
}

int32_t PlatformSoundBufferGetVolume(PlatformSoundBuffer* buffer, int32_t* volume) {
    if (buffer == nullptr || volume == nullptr) return SOUND_ERR_INVALID_PARAM;
    *volume = buffer->volume;
    return SOUND_OK;
}

int32_t PlatformSoundBufferSetPan(PlatformSoundBuffer* buffer, int32_t pan) {
    if (buffer == nullptr || pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return SOUND_ERR_INVALID_PARAM;
    if (buffer->primary) return SOUND_ERR_INVALID_CALL;
    int32_t left = 0, right = 0;
    AudioComputeGains(buffer->volume, pan, &left, &right);
    AudioDeviceLock lock(buffer->device);
    buffer->pan = pan;
    buffer->gainLeft = left;
    buffer->gainRight = right;
    return SOUND_OK;
}

int32_t PlatformSoundBufferGetPan(PlatformSoundBuffer* buffer, int32_t* pan) {
    if (buffer == nullptr || pan == nullptr) return SOUND_ERR_INVALID_PARAM;
    *pan = buffer->pan;
    return SOUND_OK;
}

int32_t PlatformSoundBufferSetFrequency(PlatformSoundBuffer* buffer, uint32_t frequency) {
    if (buffer == nullptr) return SOUND_ERR_INVALID_PARAM;
    if (buffer->primary) return SOUND_ERR_INVALID_CALL;
    // Replaced before the range check, which then tests the buffer's own rate.
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = buffer->format.nSamplesPerSec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)
        return SOUND_ERR_INVALID_PARAM;
    AudioSetBufferRate(buffer, frequency);
    return SOUND_OK;
}

// Sets the playing rate and the matching filter. PlatformSoundBufferSetFormat also calls this for
// each buffer when the device's rate changes, because a filter belongs to a pair of rates.
void AudioSetBufferRate(PlatformSoundBuffer* buffer, uint32_t frequency) {
    PlatformSound* sound = buffer->device;
    const uint32_t deviceRate =
        sound != nullptr && sound->opened.freq > 0 ? static_cast<uint32_t>(sound->opened.freq) : 0;
    // No filter is needed at equal rates, and none can be chosen while the device's rate is
    // unknown. It is fetched before locking, so the audio callback does not wait for it.
    const ResampleFilter* filter = deviceRate != 0 && frequency != deviceRate
                                       ? AudioResampleFilter(frequency, deviceRate)
                                       : nullptr;
    AudioDeviceLock lock(sound);
    // Rate and filter change together; otherwise a pass could use the new rate with the old
    // filter.
    buffer->frequency = frequency;
    buffer->filter = filter;
}

int32_t PlatformSoundBufferGetFrequency(PlatformSoundBuffer* buffer, uint32_t* frequency) {
    if (buffer == nullptr || frequency == nullptr) return SOUND_ERR_INVALID_PARAM;
    *frequency = buffer->primary ? buffer->format.nSamplesPerSec : buffer->frequency;
    return SOUND_OK;
}
