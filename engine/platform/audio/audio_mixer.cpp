// audio_mixer.cpp: the SDL audio callback. Every playing buffer is added into one 32-bit
// accumulator with its volume and pan gains, resampled to the device rate through its polyphase
// filter (audio_resampler.h) when its frequency differs; the sum is clamped once into the device
// format. The loop for a buffer is chosen once per pass from its sample size, its channels, the
// device's channels and whether it resamples.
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

// Adds one frame at its gains into the accumulator; a mono device takes half of each side.
template <int OutChannels>
inline void AddFrame(int32_t* out, int32_t n, int64_t left, int64_t right, int64_t gl,
                     int64_t gr) {
    if constexpr (OutChannels == 2) {
        out[2 * n] += static_cast<int32_t>((left * gl) >> 16);
        out[2 * n + 1] += static_cast<int32_t>((right * gr) >> 16);
    } else {
        out[n] += static_cast<int32_t>(((left * gl) >> 17) + ((right * gr) >> 17));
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
        AddFrame<OutChannels>(out, n, left, right, gl, gr);
        pos += step;
    }
    if (pos >= end) pos = b->looping ? pos % end : 0;
    b->position = pos;
    return n;
}

// The same through the buffer's filter: each output frame is a row of taps over the source
// frames around its position. Rows that reach past either end of the buffer read the frames
// from the other end when it loops and silence when it does not; so do all rows of 8-bit data,
// which are widened first.
// Taps: the row length when it is known here (the upsampling filter's 16, so that the dot
// products unroll), 0 for any.
template <int Bits, int SrcChannels, int OutChannels, int Taps>
int32_t MixVoiceFiltered(PlatformSoundBuffer* b, uint64_t step, int32_t* out, int32_t frames) {
    constexpr int Bytes = Bits / 8;
    constexpr int Frame = Bytes * SrcChannels;
    constexpr int PhaseShift = 32 - RESAMPLE_PHASE_BITS;
    const ResampleFilter* filter = b->filter;
    const int32_t taps = Taps != 0 ? Taps : filter->taps;
    const int64_t back = taps / 2 - 1;  // frames the row reaches behind the position
    const int16_t* bank =
        SrcChannels == 2 ? filter->stereoCoefficients.data() : filter->coefficients.data();
    constexpr int RowScale = SrcChannels;  // stereo rows are twice as long
    const uint8_t* data = b->data.data();
    const int64_t count = b->frames;
    const uint64_t end = static_cast<uint64_t>(b->frames) << 32;
    const int64_t gl = b->gainLeft;
    const int64_t gr = b->gainRight;
    alignas(16) int16_t window[RESAMPLE_MAX_TAPS * SrcChannels];
    uint64_t pos = b->position;
    int32_t n = 0;
    for (; n < frames; ++n) {
        if (pos >= end) {
            if (!b->looping) break;
            pos %= end;
        }
        const int64_t index = static_cast<int64_t>(pos >> 32);
        // The nearest of the bank's rows; the last one stands for the next frame's first.
        const uint32_t phase = static_cast<uint32_t>(
            ((pos & 0xFFFFFFFFu) + (uint64_t{1} << (PhaseShift - 1))) >> PhaseShift);
        const int16_t* row = bank + static_cast<size_t>(phase) * taps * RowScale;
        const int64_t first = index - back;
        const int16_t* source = window;
        if (Bits == 16 && first >= 0 && first + taps <= count) {
            source = reinterpret_cast<const int16_t*>(data) + first * SrcChannels;
        } else {
            for (int32_t k = 0; k < taps; ++k) {
                int64_t at = first + k;
                if (at < 0 || at >= count) {
                    if (!b->looping) {
                        for (int c = 0; c < SrcChannels; ++c) window[k * SrcChannels + c] = 0;
                        continue;
                    }
                    at = (at % count + count) % count;
                }
                const uint8_t* p = data + static_cast<size_t>(at) * Frame;
                for (int c = 0; c < SrcChannels; ++c)
                    window[k * SrcChannels + c] = static_cast<int16_t>(Sample<Bits>(p + c * Bytes));
            }
        }
        constexpr int32_t Round = 1 << (RESAMPLE_COEFFICIENT_BITS - 1);
        int32_t left = 0, right = 0;
        if constexpr (SrcChannels == 2) {
            ResampleDotStereo(source, row, taps, &left, &right);
            left = (left + Round) >> RESAMPLE_COEFFICIENT_BITS;
            right = (right + Round) >> RESAMPLE_COEFFICIENT_BITS;
        } else {
            left = right =
                (ResampleDotMono(source, row, taps) + Round) >> RESAMPLE_COEFFICIENT_BITS;
        }
        AddFrame<OutChannels>(out, n, left, right, gl, gr);
        pos += step;
    }
    if (pos >= end) pos = b->looping ? pos % end : 0;
    b->position = pos;
    return n;
}

using MixFunction = int32_t (*)(PlatformSoundBuffer*, uint64_t, int32_t*, int32_t);

// How a voice reaches the device rate.
enum MixWay { MIX_DIRECT, MIX_FILTERED, MIX_FILTERED_16, MIX_LINEAR, MIX_WAYS };

template <int Bits, int Src, int Out>
constexpr MixFunction Pick(int way) {
    return way == MIX_DIRECT        ? MixVoice<Bits, Src, Out, false>
           : way == MIX_FILTERED    ? MixVoiceFiltered<Bits, Src, Out, 0>
           : way == MIX_FILTERED_16 ? MixVoiceFiltered<Bits, Src, Out, 16>
                                    : MixVoice<Bits, Src, Out, true>;
}

template <int Bits, int Src, int Out>
struct Ways {
    MixFunction way[MIX_WAYS] = {
        Pick<Bits, Src, Out>(MIX_DIRECT), Pick<Bits, Src, Out>(MIX_FILTERED),
        Pick<Bits, Src, Out>(MIX_FILTERED_16), Pick<Bits, Src, Out>(MIX_LINEAR)};
};

// Index: bits (8/16), source channels, output channels, way.
MixFunction ChooseMix(int bits, int srcChannels, int outChannels, int way) {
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
            ChooseMix(b->format.wBitsPerSample, b->format.nChannels, channels, way);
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
