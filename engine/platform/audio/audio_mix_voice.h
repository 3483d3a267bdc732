// audio_mix_voice.h: the loop that adds one resampled voice into the mixer's accumulator, over
// its filter's rows, and the sample and frame helpers the mixer's loops share. The loop is a
// template over the dot product of a row: audio_mixer.cpp instantiates it with the SSE2 (or
// scalar) products, audio_mixer_avx2.cpp, compiled for AVX2, with AVX2 ones. Everything here is
// in an unnamed namespace on purpose: each of those files gets copies of its own, so the linker
// can never hand the AVX2 file's code to a processor that lacks AVX2.
#pragma once

#include "platform/audio/audio_internal.h"

#include <cstring>

namespace {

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
inline void AddFrame(int32_t* out, int32_t n, int64_t left, int64_t right, int64_t gl, int64_t gr) {
    if constexpr (OutChannels == 2) {
        out[2 * n] += static_cast<int32_t>((left * gl) >> 16);
        out[2 * n + 1] += static_cast<int32_t>((right * gr) >> 16);
    } else {
        out[n] += static_cast<int32_t>(((left * gl) >> 17) + ((right * gr) >> 17));
    }
}

// The same through the buffer's filter: each output frame is a row of taps over the source
// frames around its position. Rows that reach past either end of the buffer read the frames
// from the other end when it loops and silence when it does not; so do all rows of 8-bit data,
// which are widened first.
// Taps: the row length when it is known here (the upsampling filter's 16, say, so that the
// dot products unroll), 0 for any. Dot: Mono(samples, taps, count) and Stereo(frames, pairedTaps,
// count, &left, &right), the sums of audio_resampler.h.
template <class Dot, int Bits, int SrcChannels, int OutChannels, int Taps>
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
            Dot::Stereo(source, row, taps, &left, &right);
            left = (left + Round) >> RESAMPLE_COEFFICIENT_BITS;
            right = (right + Round) >> RESAMPLE_COEFFICIENT_BITS;
        } else {
            left = right = (Dot::Mono(source, row, taps) + Round) >> RESAMPLE_COEFFICIENT_BITS;
        }
        AddFrame<OutChannels>(out, n, left, right, gl, gr);
        pos += step;
    }
    if (pos >= end) pos = b->looping ? pos % end : 0;
    b->position = pos;
    return n;
}

}  // namespace
