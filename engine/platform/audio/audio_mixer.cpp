// audio_mixer.cpp: the SDL audio callback. Every playing buffer is added into one 32-bit
// accumulator with its volume and pan gains, resampled to the device rate through its polyphase
// filter (audio_resampler.h) when its frequency differs; the sum is clamped once into the device
// format. The loop for a buffer is chosen once per pass from its sample size, its channels, the
// device's channels and whether it resamples; resampling loops take AVX2 dot products where the
// processor has them.
#include "platform/audio/audio_mix_voice.h"
#include "platform/system/processor_features.h"

#include <cstring>

namespace {

constexpr uint64_t ONE = uint64_t{1} << 32;  // one source frame in 32.32 fixed point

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
        AddFrame<OutChannels>(out, n, left, right, gl, gr);
        pos += step;
    }
    if (pos >= end) pos = b->looping ? pos % end : 0;
    b->position = pos;
    return n;
}

// The dot products of this build's baseline (SSE2 on x86-64, scalar elsewhere).
struct DotBaseline {
    static int32_t Mono(const int16_t* samples, const int16_t* taps, int32_t count) {
        return ResampleDotMono(samples, taps, count);
    }
    static void Stereo(const int16_t* frames, const int16_t* taps, int32_t count, int32_t* left,
                       int32_t* right) {
        ResampleDotStereo(frames, taps, count, left, right);
    }
};

using MixFunction = AudioMixFunction;

// How a voice reaches the device rate.
enum MixWay { MIX_DIRECT, MIX_FILTERED, MIX_FILTERED_16, MIX_LINEAR, MIX_WAYS };

template <int Bits, int Src, int Out>
constexpr MixFunction Pick(int way) {
    return way == MIX_DIRECT        ? MixVoice<Bits, Src, Out, false>
           : way == MIX_FILTERED    ? MixVoiceFiltered<DotBaseline, Bits, Src, Out, 0>
           : way == MIX_FILTERED_16 ? MixVoiceFiltered<DotBaseline, Bits, Src, Out, 16>
                                    : MixVoice<Bits, Src, Out, true>;
}

template <int Bits, int Src, int Out>
struct Ways {
    MixFunction way[MIX_WAYS] = {
        Pick<Bits, Src, Out>(MIX_DIRECT), Pick<Bits, Src, Out>(MIX_FILTERED),
        Pick<Bits, Src, Out>(MIX_FILTERED_16), Pick<Bits, Src, Out>(MIX_LINEAR)};
};

// Index: bits (8/16), source channels, output channels, way.
// taps: the row length of the voice's filter (resampling ways only).
MixFunction ChooseMix(int bits, int srcChannels, int outChannels, int way, int taps) {
#if defined(__x86_64__)
    static const bool avx2 = PlatformHasAvx2();
    if (avx2 && (way == MIX_FILTERED || way == MIX_FILTERED_16))
        return AudioChooseFilteredMixAvx2(bits, srcChannels, outChannels, taps);
#endif
    static const Ways<8, 1, 1> m8_1_1;
    static const Ways<8, 1, 2> m8_1_2;
    static const Ways<8, 2, 1> m8_2_1;
    static const Ways<8, 2, 2> m8_2_2;
    static const Ways<16, 1, 1> m16_1_1;
    static const Ways<16, 1, 2> m16_1_2;
    static const Ways<16, 2, 1> m16_2_1;
    static const Ways<16, 2, 2> m16_2_2;
    static const MixFunction* const table[2][2][2] = {
        {{m8_1_1.way, m8_1_2.way}, {m8_2_1.way, m8_2_2.way}},
        {{m16_1_1.way, m16_1_2.way}, {m16_2_1.way, m16_2_2.way}}};
    return table[bits == 16][srcChannels == 2][outChannels == 2][way];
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
    sound->framesMixed += frames;
    std::memset(mix, 0, sizeof(int32_t) * static_cast<size_t>(count) * channels);

    for (PlatformSoundBuffer* b : sound->buffers) {
        if (!b->playing || b->frames == 0) continue;
        const uint64_t step = (static_cast<uint64_t>(b->frequency) << 32) / opened.freq;
        // Without its filter (it could not be allocated) a voice falls back to linear steps.
        const int way = step == ONE             ? MIX_DIRECT
                        : b->filter == nullptr  ? MIX_LINEAR
                        : b->filter->taps == 16 ? MIX_FILTERED_16
                                                : MIX_FILTERED;
        const MixFunction mixVoice =
            ChooseMix(b->format.wBitsPerSample, b->format.nChannels, channels, way,
                      b->filter != nullptr ? b->filter->taps : 0);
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
