// audio_resampler.h: the band-limited resampler the mixer plays a voice through when its rate
// differs from the device's. A polyphase bank of Kaiser-windowed sinc filters: for each of 2048
// fractional positions between two source frames, a row of taps that interpolates there. The
// cutoff sits below the lower of the two Nyquist rates, so neither the images of an upsampled
// voice nor the aliases of a downsampled one reach the output: for content below about 0.36 of
// the lower rate the error stays near -70 dB (a 16-tap row per unit of cutoff would not reach
// -60 dB; linear interpolation leaves images at about -25 dB).
#pragma once

#include <cstdint>
#include <vector>

constexpr int RESAMPLE_PHASE_BITS = 11;
constexpr int RESAMPLE_PHASES = 1 << RESAMPLE_PHASE_BITS;
constexpr int RESAMPLE_COEFFICIENT_BITS = 14;  // Q14 taps: a row sums to 1 << 14
constexpr int RESAMPLE_MAX_TAPS = 256;

struct ResampleFilter {
    int32_t taps;  // per row, a multiple of 8
    // RESAMPLE_PHASES + 1 rows of taps; row p interpolates at p / RESAMPLE_PHASES past the
    // frame the mixer stands on, its tap k weighting the source frame k - (taps / 2 - 1) from
    // there. The last row is the first moved on by one frame, so rounding to it needs no carry.
    std::vector<int16_t> coefficients;
    // The same rows for stereo frames: each four taps c0 c1 c2 c3 stored as c0 c1 c0 c1 c2 c3 c2
    // c3, the order ResampleDotStereo multiplies them in (2 * taps per row).
    std::vector<int16_t> stereoCoefficients;
};

// The filter for a voice of sourceRate on a device of deviceRate: one for every upsampling
// ratio, and one for each 32nd of cutoff when downsampling. Built on first use and kept for the
// program's life (at most 31 of them); null when it cannot be allocated. Thread-safe; call it
// outside the audio callback (building a filter takes a few milliseconds).
const ResampleFilter* AudioResampleFilter(uint32_t sourceRate, uint32_t deviceRate);

// Sums of taps × samples over one row: mono samples with a row of `coefficients`, or interleaved
// stereo frames with a row of `stereoCoefficients`, giving a sum per channel. SIMD where the
// processor has it; the scalar forms are the reference.
int32_t ResampleDotMono(const int16_t* samples, const int16_t* taps, int32_t count);
void ResampleDotStereo(const int16_t* frames, const int16_t* pairedTaps, int32_t count,
                       int32_t* left, int32_t* right);
int32_t ResampleDotMonoScalar(const int16_t* samples, const int16_t* taps, int32_t count);
void ResampleDotStereoScalar(const int16_t* frames, const int16_t* pairedTaps, int32_t count,
                             int32_t* left, int32_t* right);
