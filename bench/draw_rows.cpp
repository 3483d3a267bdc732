// The unscaled blit's rows: scalar loops against their SSE2 and AVX2 forms, on 640-pixel rows
// that stay in the first-level cache (8 rows of source and destination per call), for both
// pixel kinds. BM_Blit/<case>/<kind>/<level>; memcpy of the same destination bytes for scale.
#include "vaskel.h"

#include "software/memimg.h"
#include "software/software_draw.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kRows = 8;

// Direct takes the destination's pixel size, Palette uses one byte per pixel plus a palette, and
// Alpha takes four bytes per pixel for either kind.
enum class Source { Direct, Palette, Alpha };

struct Case {
    const char* name;
    Source source;
    // mode and param go into the draw state, while trans is handed to the blit call itself.
    int32_t mode, param, trans;
};

// Each name becomes part of a benchmark name, such as BM_Blit/half_blend/rgb565/sse2, so names
// must stay distinct for a filter to pick out one case.
const Case kCases[] = {
    {"copy", Source::Direct, BLEND_NONE, 0, 0},
    {"key_copy", Source::Direct, BLEND_NONE, 0, 1},
    {"palette_key_copy", Source::Palette, BLEND_NONE, 0, 1},
    {"alpha_source", Source::Alpha, BLEND_NONE, 0, 1},
    {"alpha_source_blend100", Source::Alpha, BLEND_ALPHA, 100, 1},
    {"half_blend", Source::Direct, BLEND_ALPHA, 128, 0},
    {"blend100", Source::Direct, BLEND_ALPHA, 100, 0},
    {"add255", Source::Direct, BLEND_ADD, 255, 0},
    {"sub255", Source::Direct, BLEND_SUB, 255, 0},
    {"add100", Source::Direct, BLEND_ADD, 100, 0},
    {"sub100", Source::Direct, BLEND_SUB, 100, 0},
    {"mul", Source::Direct, BLEND_MUL, 0, 0},
};

// A source and destination pair over memory of their own.
struct Images {
    // dst and src hold raw pointers into these vectors, so neither vector may be resized once
    // MakeImages has run, and a copied Images would still point at the first one's pixels.
    std::vector<uint8_t> dstPixels, srcPixels;
    MEMIMG dst{}, src{};
    uint8_t threshold[256] = {};
};

// Sprite-like content: about 30% of pixels keyed in runs; alpha mostly 0 or 255 with soft
// edges.
void MakeImages(Images* im, const Case& c, int32_t kind) {
    // The fixed seed gives a case the same pixels at every SIMD level, so differences in time
    // don't come from differing content.
    std::mt19937 rng(1234);
    const int32_t dstBytes = kind == 1 ? 4 : 2;
    const int32_t srcBytes = c.source == Source::Palette ? 1
                             : c.source == Source::Alpha ? 4
                                                         : dstBytes;
    im->dstPixels.resize(static_cast<size_t>(kWidth * kRows * dstBytes));
    im->srcPixels.resize(static_cast<size_t>(kWidth * kRows * srcBytes));
    for (uint8_t& b : im->dstPixels) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : im->srcPixels) b = static_cast<uint8_t>(rng());
    // On little-endian x86 the low bytes come first, so copying srcBytes of the key stores 7 in a
    // one-byte pixel and 0x1234 in a two-byte one. Random foreground pixels can also equal the key
    // by chance, most often with one-byte pixels.
    const uint32_t key = c.source == Source::Palette ? 7 : 0x1234;
    for (int32_t i = 0; i < kWidth * kRows; ++i) {
        uint8_t* p = im->srcPixels.data() + i * srcBytes;
        const int32_t x = i % kWidth;
        // The pattern repeats every 160 pixels: x 0 to 47 is background and 48 to 159 is
        // foreground, four times per row.
        const bool background = (x / 16) % 10 < 3;  // runs of 16, 30% of the row
        if (c.source == Source::Alpha) {
            // Two pixels in each 16-pixel foreground run get 128; for example x = 51 and x = 63 in
            // the run starting at 48.
            const uint32_t a = background ? 0 : (x % 16 == 3 || x % 16 == 15) ? 128 : 255;
            // The alpha byte's position depends on the kind: the fourth byte for kind 1, the third
            // otherwise.
            p[kind == 1 ? 3 : 2] = static_cast<uint8_t>(a);
        } else if (background) {
            std::memcpy(p, &key, static_cast<size_t>(srcBytes));
        }
    }
    im->dst.pixels = im->dstPixels.data();
    InitMemImg(&im->dst, kWidth, kRows, kWidth * dstBytes, 0, kind, 0, 0);
    im->src.pixels = im->srcPixels.data();
    InitMemImg(&im->src, kWidth, kRows, kWidth * srcBytes, key, kind,
               c.source == Source::Palette ? 1 : 0, c.source == Source::Alpha ? 1 : 0);
    if (c.source == Source::Palette) {
        for (uint8_t& b : im->src.paletteStore) b = static_cast<uint8_t>(rng());
        // 256 entries cover every index a one-byte pixel can hold.
        im->src.paletteUsed = 256;
    }
}

void BM_Blit(benchmark::State& state, Case c, int32_t kind, DrawSimdLevel level) {
    Images im;
    MakeImages(&im, c, kind);
    SoftwareDrawState draw{};
    draw.drawArea = {0, 0, kWidth, kRows};
    draw.blendMode = c.mode;
    draw.blendParam = c.param;
    draw.drawBright = DRAW_BRIGHT_WHITE;
    draw.thresholdTable = im.threshold;
    // The level is set outside the draw state, so it is saved here and put back after the loop;
    // otherwise it would carry over into whatever runs next.
    const DrawSimdLevel previous = GetDrawSimdLevel();
    if (SetDrawSimdLevel(level) != 0) {
        state.SkipWithError("level not available");
        return;
    }
    for (auto _ : state) {
        // The destination isn't refilled between passes, so from the second pass on the blending
        // cases work on their own earlier output.
        BlitImageWith(draw, &im.dst, &im.src, 0, 0, c.trans, nullptr);
        benchmark::ClobberMemory();
    }
    SetDrawSimdLevel(previous);
    // An item is one pixel, 5120 per pass, which makes rates comparable with BM_Memcpy for the
    // same kind.
    state.SetItemsProcessed(state.iterations() * kWidth * kRows);
    ReleaseMemImg(&im.dst);
    ReleaseMemImg(&im.src);
}

void BM_Memcpy(benchmark::State& state, int32_t kind) {
    // 20480 bytes for kind 1 and 10240 otherwise, the same as the blit's destination.
    const size_t bytes = static_cast<size_t>(kWidth * kRows * (kind == 1 ? 4 : 2));
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}

const char* KindName(int32_t kind) { return kind == 1 ? "xrgb8888" : "rgb565"; }

}  // namespace

int main(int argc, char** argv) {
    const struct {
        DrawSimdLevel level;
        const char* name;
    } levels[] = {{DrawSimdLevel::Scalar, "scalar"},
                  {DrawSimdLevel::Sse2, "sse2"},
                  {DrawSimdLevel::Avx2, "avx2"}};
    for (int32_t kind : {1, 0}) {
        benchmark::RegisterBenchmark((std::string("BM_Memcpy/") + KindName(kind)).c_str(),
                                     BM_Memcpy, kind);
        for (const Case& c : kCases) {
            for (const auto& l : levels) {
                // Levels above the best one get no benchmark at all. The comparison relies on the
                // enum values rising from Scalar through Sse2 to Avx2.
                if (static_cast<int32_t>(l.level) > static_cast<int32_t>(GetBestDrawSimdLevel()))
                    continue;
                const std::string name =
                    std::string("BM_Blit/") + c.name + "/" + KindName(kind) + "/" + l.name;
                benchmark::RegisterBenchmark(name.c_str(), BM_Blit, c, kind, l.level);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    // Runs what was registered above, narrowed by any command-line filter, so registration has to
    // come first.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
