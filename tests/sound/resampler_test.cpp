// The resampler's pieces: the SIMD dot products (SSE2, and AVX2 where the processor has it)
// against the scalar reference on random data, and the filter banks' rows, each of which passes
// a constant unchanged.
#include "platform/audio/audio_resampler.h"
#include "platform/system/processor_features.h"

#include <gtest/gtest.h>
#include <random>

TEST(Resampler, SimdDotProductsMatchTheScalarReference) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    // Taps whose magnitudes add up to 2 << 14 at most, as a filter row's do: no sum can overflow.
    std::uniform_int_distribution<int> tap(-4096, 4096);
    for (int32_t taps = 8; taps <= RESAMPLE_MAX_TAPS; taps += 8) {
        std::vector<int16_t> frames(static_cast<size_t>(2 * taps)), row(static_cast<size_t>(taps));
        for (int16_t& v : frames) v = static_cast<int16_t>(sample(random));
        for (int16_t& v : row) v = static_cast<int16_t>(tap(random) / (taps / 8));
        EXPECT_EQ(ResampleDotMono(frames.data(), row.data(), taps),
                  ResampleDotMonoScalar(frames.data(), row.data(), taps))
            << taps;
        // The stereo form of the row: each four taps c0 c1 c2 c3 as c0 c1 c0 c1 c2 c3 c2 c3.
        std::vector<int16_t> paired;
        for (int32_t k = 0; k < taps; k += 4) {
            const size_t at = static_cast<size_t>(k);
            paired.insert(paired.end(), {row[at], row[at + 1], row[at], row[at + 1], row[at + 2],
                                         row[at + 3], row[at + 2], row[at + 3]});
        }
        int32_t l = 0, r = 0, refL = 0, refR = 0;
        ResampleDotStereo(frames.data(), paired.data(), taps, &l, &r);
        ResampleDotStereoScalar(frames.data(), paired.data(), taps, &refL, &refR);
        // The reference is the plain sum over the frames.
        int32_t plainL = 0, plainR = 0;
        for (int32_t k = 0; k < taps; ++k) {
            plainL += frames[static_cast<size_t>(2 * k)] * row[static_cast<size_t>(k)];
            plainR += frames[static_cast<size_t>(2 * k + 1)] * row[static_cast<size_t>(k)];
        }
        EXPECT_EQ(refL, plainL) << taps;
        EXPECT_EQ(refR, plainR) << taps;
        EXPECT_EQ(l, refL) << taps;
        EXPECT_EQ(r, refR) << taps;
#if defined(__x86_64__)
        if (PlatformHasAvx2()) {
            EXPECT_EQ(ResampleDotMonoAvx2(frames.data(), row.data(), taps),
                      ResampleDotMonoScalar(frames.data(), row.data(), taps))
                << taps;
            ResampleDotStereoAvx2(frames.data(), paired.data(), taps, &l, &r);
            EXPECT_EQ(l, refL) << taps;
            EXPECT_EQ(r, refR) << taps;
        }
#endif
    }
}

TEST(Resampler, FiltersFollowTheRatioAndPassAConstant) {
    struct Case {
        uint32_t source, device;
        int32_t taps;  // a row of 16 taps a unit of cutoff, in eights
    };
    const Case cases[] = {{8000, 44100, 16},  {22050, 44100, 16},  {48000, 44100, 24},
                          {88200, 44100, 32}, {200000, 44100, 80}, {200000, 8000, 256}};
    for (const Case& c : cases) {
        const ResampleFilter* f = AudioResampleFilter(c.source, c.device);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->taps, c.taps) << c.source;
        ASSERT_EQ(f->coefficients.size(), static_cast<size_t>(RESAMPLE_PHASES + 1) * f->taps);
        for (int p = 0; p <= RESAMPLE_PHASES; p += 97) {
            int32_t sum = 0;
            for (int k = 0; k < f->taps; ++k)
                sum += f->coefficients[static_cast<size_t>(p * f->taps + k)];
            EXPECT_EQ(sum, 1 << RESAMPLE_COEFFICIENT_BITS) << c.source << " row " << p;
        }
        // The stereo rows hold the same taps, paired.
        for (int k = 0; k < f->taps; ++k) {
            const size_t row = static_cast<size_t>(333) * f->taps;
            EXPECT_EQ(
                f->stereoCoefficients[2 * row + static_cast<size_t>(
                                                    k / 4 * 8 + (k % 4 < 2 ? k % 4 : k % 4 + 2))],
                f->coefficients[row + static_cast<size_t>(k)]);
        }
        // The last row is the first moved on by one frame.
        for (int k = 1; k < f->taps; ++k) {
            EXPECT_EQ(f->coefficients[static_cast<size_t>(RESAMPLE_PHASES * f->taps + k)],
                      f->coefficients[static_cast<size_t>(k - 1)])
                << c.source;
        }
    }
    EXPECT_EQ(AudioResampleFilter(8000, 44100), AudioResampleFilter(11025, 48000));  // one bank
}
