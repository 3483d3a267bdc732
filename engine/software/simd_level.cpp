// simd_level.cpp: which vector forms the drawing loops use. The best level is read from the
// processor once; tests and benchmarks may step down to compare the levels.
#include "software/software_draw.h"

#include "platform/system/processor_features.h"
#include "platform/system/system_info.h"

#include <atomic>

namespace {

DrawSimdLevel DetectBestLevel() {
#if defined(__x86_64__) && defined(__SSE2__)
    // SSE2 is part of x86-64.
    if (!PlatformHasCpuid()) return DrawSimdLevel::Sse2;
    return PlatformHasAvx2() ? DrawSimdLevel::Avx2 : DrawSimdLevel::Sse2;
#else
    return DrawSimdLevel::Scalar;
#endif
}

std::atomic<int32_t>& CurrentLevel() {
    static std::atomic<int32_t> level{static_cast<int32_t>(GetBestDrawSimdLevel())};
    return level;
}

}  // namespace

DrawSimdLevel GetBestDrawSimdLevel() {
    static const DrawSimdLevel best = DetectBestLevel();
    return best;
}

DrawSimdLevel GetDrawSimdLevel() {
    return static_cast<DrawSimdLevel>(CurrentLevel().load(std::memory_order_relaxed));
}

int32_t SetDrawSimdLevel(DrawSimdLevel level) {
    const int32_t value = static_cast<int32_t>(level);
    if (value < static_cast<int32_t>(DrawSimdLevel::Scalar) ||
        value > static_cast<int32_t>(GetBestDrawSimdLevel()))
        return -1;
    CurrentLevel().store(value, std::memory_order_relaxed);
    return 0;
}
