// audio_resampler.cpp: building the polyphase filter banks and keeping them.
#include "platform/audio/audio_resampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Taps per row at full cutoff: with the Kaiser window below, a transition band of about 0.29 of
// the source rate around the cutoff, stop band at -70 dB.
constexpr int BASE_TAPS = 16;
constexpr double KAISER_BETA = 6.76;  // for 70 dB of stop band
// The cutoff, as a share of the lower Nyquist rate: the transition band ends near it.
constexpr double CUTOFF = 0.92;
// Downsampling cutoffs are quantised to 32nds (rounded down, so nothing above the output's
// Nyquist rate is let through); the lowest keeps rows within RESAMPLE_MAX_TAPS.
constexpr int CUTOFF_STEPS = 32;
constexpr int MIN_CUTOFF_STEP = BASE_TAPS * CUTOFF_STEPS / RESAMPLE_MAX_TAPS;  // 2

double BesselI0(double x) {
    // The power series converges quickly for the arguments a Kaiser window uses (below 10).
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

std::unique_ptr<ResampleFilter> Build(int step) {
    const double cutoff = static_cast<double>(step) / CUTOFF_STEPS;  // of the source's Nyquist
    auto f = std::unique_ptr<ResampleFilter>(new (std::nothrow) ResampleFilter{});
    if (!f) return nullptr;
    int taps = static_cast<int>(std::ceil(BASE_TAPS / cutoff));
    taps = (taps + 7) / 8 * 8;
    if (taps > RESAMPLE_MAX_TAPS) taps = RESAMPLE_MAX_TAPS;
    f->taps = taps;
    try {
        f->coefficients.resize(static_cast<size_t>(RESAMPLE_PHASES + 1) * taps);
        f->stereoCoefficients.resize(f->coefficients.size() * 2);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const double fc = cutoff * CUTOFF;
    const double halfWidth = taps / 2.0;
    const double i0Beta = BesselI0(KAISER_BETA);
    std::vector<double> row(static_cast<size_t>(taps));
    for (int p = 0; p <= RESAMPLE_PHASES; ++p) {
        const double phase = static_cast<double>(p) / RESAMPLE_PHASES;
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            const double t = k - (taps / 2 - 1) - phase;  // in source frames from the position
            const double u = t / halfWidth;
            const double window =
                u * u >= 1 ? 0 : BesselI0(KAISER_BETA * std::sqrt(1 - u * u)) / i0Beta;
            const double x = M_PI * fc * t;
            const double sinc = x == 0 ? 1 : std::sin(x) / x;
            row[static_cast<size_t>(k)] = fc * sinc * window;
            sum += row[static_cast<size_t>(k)];
        }
        // Each row sums to exactly one in Q14, so a constant passes unchanged; the rounding
        // left over goes to the largest tap.
        int16_t* out = f->coefficients.data() + static_cast<size_t>(p) * taps;
        int32_t total = 0, largest = 0;
        for (int k = 0; k < taps; ++k) {
            out[k] = static_cast<int16_t>(
                std::lround(row[static_cast<size_t>(k)] / sum * (1 << RESAMPLE_COEFFICIENT_BITS)));
            total += out[k];
            if (std::abs(out[k]) > std::abs(out[largest])) largest = k;
        }
        out[largest] =
            static_cast<int16_t>(out[largest] + (1 << RESAMPLE_COEFFICIENT_BITS) - total);
        int16_t* paired = f->stereoCoefficients.data() + static_cast<size_t>(p) * 2 * taps;
        for (int k = 0; k < taps; k += 4) {
            const int16_t order[8] = {out[k],     out[k + 1], out[k],     out[k + 1],
                                      out[k + 2], out[k + 3], out[k + 2], out[k + 3]};
            std::copy(order, order + 8, paired + 2 * k);
        }
    }
    return f;
}

std::mutex gFiltersLock;
std::unique_ptr<ResampleFilter> gFilters[CUTOFF_STEPS + 1];  // by cutoff step

}  // namespace

const ResampleFilter* AudioResampleFilter(uint32_t sourceRate, uint32_t deviceRate) {
    if (sourceRate == 0 || deviceRate == 0) return nullptr;
    int step = CUTOFF_STEPS;
    if (sourceRate > deviceRate) {
        step = static_cast<int>(static_cast<uint64_t>(deviceRate) * CUTOFF_STEPS / sourceRate);
        if (step < MIN_CUTOFF_STEP) step = MIN_CUTOFF_STEP;
    }
    std::lock_guard<std::mutex> guard(gFiltersLock);
    if (!gFilters[step]) gFilters[step] = Build(step);
    return gFilters[step].get();
}
