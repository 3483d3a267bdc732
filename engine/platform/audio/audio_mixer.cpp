// audio_mixer.cpp: the SDL audio callback. Every playing buffer is added into one 32-bit
// accumulator with its volume and pan gains, resampled to the device rate when its frequency
// differs; the sum is clamped once into the device format. The loop for a buffer is chosen once
// per pass from its sample size, its channels, the device's channels and whether it resamples.
#include "platform/audio/audio_internal.h"

#include <cstring>

namespace {

constexpr uint64_t ONE = uint64_t{1} << 32;  // one source frame in 32.32 fixed point

template <int Bits>
inline int32_t Sample(const uint8_t* p) {
    if constexpr (Bits == 8) {
        return (static_cast<int32_t>(p[0]) - 128) << 8;
    } else {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
}

// Adds frames of one buffer into the accumulator starting at its position; returns the frames
// written (fewer than asked when a buffer that does not loop reaches its end).
template <int Bits, int SrcChannels, int OutChannels, bool Resample>
int32_t MixVoice(PlatformSoundBuffer* b, uint64_t step, int32_t* out, int32_t frames) {
    constexpr int Bytes = Bits / 8;
    constexpr int Frame = Bytes * SrcChannels;
    const uint8_t* data = b->data.data();
    const uint64_t end = static_cast<uint64_t>(b->frames) << 32;
    const int64_t gl = b->gainLeft;
    const int64_t gr = b->gainRight;
    uint64_t pos = b->position;
    int32_t n = 0;
    for (; n < frames; ++n) {
        if (pos >= end) {
            if (!b->looping) break;
            pos %= end;
        }
        const uint32_t index = static_cast<uint32_t>(pos >> 32);
        const uint8_t* p = data + static_cast<size_t>(index) * Frame;
        int32_t left = Sample<Bits>(p);
        int32_t right = SrcChannels == 2 ? Sample<Bits>(p + Bytes) : left;
        if constexpr (Resample) {
            // Linear interpolation towards the next frame (the first again when looping).
            const uint32_t frac = static_cast<uint32_t>(pos >> 16) & 0xFFFF;
            if (frac != 0) {
                uint32_t next = index + 1;
                if (next >= b->frames) next = b->looping ? 0 : index;
                const uint8_t* q = data + static_cast<size_t>(next) * Frame;
                const int32_t nl = Sample<Bits>(q);
                const int32_t nr = SrcChannels == 2 ? Sample<Bits>(q + Bytes) : nl;
                left += static_cast<int32_t>((static_cast<int64_t>(nl - left) * frac) >> 16);
                right += static_cast<int32_t>((static_cast<int64_t>(nr - right) * frac) >> 16);
            }
        }
        if constexpr (OutChannels == 2) {
            out[2 * n] += static_cast<int32_t>((left * gl) >> 16);
            out[2 * n + 1] += static_cast<int32_t>((right * gr) >> 16);
        } else {
            out[n] += static_cast<int32_t>(((left * gl) >> 17) + ((right * gr) >> 17));
        }
        pos += step;
    }
    if (pos >= end) pos = b->looping ? pos % end : 0;
    b->position = pos;
    return n;
}

using MixFunction = int32_t (*)(PlatformSoundBuffer*, uint64_t, int32_t*, int32_t);

template <int Bits, int Src, int Out>
constexpr MixFunction Pick(bool resample) {
    return resample ? MixVoice<Bits, Src, Out, true> : MixVoice<Bits, Src, Out, false>;
}

// Index: bits (8/16), source channels, output channels, resampling.
MixFunction ChooseMix(int bits, int srcChannels, int outChannels, bool resample) {
    static const MixFunction table[2][2][2][2] = {
        {{{Pick<8, 1, 1>(false), Pick<8, 1, 1>(true)}, {Pick<8, 1, 2>(false), Pick<8, 1, 2>(true)}},
         {{Pick<8, 2, 1>(false), Pick<8, 2, 1>(true)},
          {Pick<8, 2, 2>(false), Pick<8, 2, 2>(true)}}},
        {{{Pick<16, 1, 1>(false), Pick<16, 1, 1>(true)},
          {Pick<16, 1, 2>(false), Pick<16, 1, 2>(true)}},
         {{Pick<16, 2, 1>(false), Pick<16, 2, 1>(true)},
          {Pick<16, 2, 2>(false), Pick<16, 2, 2>(true)}}}};
    return table[bits == 16][srcChannels == 2][outChannels == 2][resample];
}

inline int32_t Clamp16(int32_t v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : v); }

}  // namespace

void AudioMixCallback(void* userdata, Uint8* stream, int len) {
    PlatformSound* sound = static_cast<PlatformSound*>(userdata);
    const SDL_AudioSpec& opened = sound->opened;
    const int channels = opened.channels;
    const int bytes = SDL_AUDIO_BITSIZE(opened.format) / 8;
    const int32_t frames = len / (channels * bytes);
    int32_t* mix = sound->mix.data();
    const int32_t capacity = static_cast<int32_t>(sound->mix.size()) / channels;
    const int32_t count = frames < capacity ? frames : capacity;
    std::memset(mix, 0, sizeof(int32_t) * static_cast<size_t>(count) * channels);

    for (PlatformSoundBuffer* b : sound->buffers) {
        if (!b->playing || b->frames == 0) continue;
        const uint64_t step = (static_cast<uint64_t>(b->frequency) << 32) / opened.freq;
        const MixFunction mixVoice =
            ChooseMix(b->format.wBitsPerSample, b->format.nChannels, channels, step != ONE);
        if (mixVoice(b, step, mix, count) < count) b->playing = false;  // ran off its end
    }

    if (sound->render != nullptr && count > 0) {
        int16_t* extra = sound->renderScratch.data();
        sound->render(sound->renderContext, extra, count);
        for (int32_t i = 0; i < count; ++i) {
            if (channels == 2) {
                mix[2 * i] += extra[2 * i];
                mix[2 * i + 1] += extra[2 * i + 1];
            } else {
                mix[i] += (extra[2 * i] + extra[2 * i + 1]) / 2;
            }
        }
    }

    const int32_t samples = count * channels;
    if (bytes == 2) {
        int16_t* out = reinterpret_cast<int16_t*>(stream);
        for (int32_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(Clamp16(mix[i]));
    } else {
        for (int32_t i = 0; i < samples; ++i)
            stream[i] = static_cast<Uint8>((Clamp16(mix[i]) >> 8) + 128);
    }
    // A pass longer than the accumulator (never with the sizes we open) is padded with silence.
    if (count < frames) {
        std::memset(stream + static_cast<size_t>(samples) * bytes, bytes == 1 ? 0x80 : 0,
                    static_cast<size_t>(len) - static_cast<size_t>(samples) * bytes);
    }
}

void AudioSetRenderSource(PlatformSound* sound, AudioRenderFunction render, void* context) {
    if (sound == nullptr) return;
    AudioDeviceLock lock(sound);
    sound->render = render;
    sound->renderContext = context;
}
