// ConvertImageRect on a 640x480 24-bit picture into X8R8G8B8 and R5G6B5, each path choice
// (fast paths with SSE2, scalar fast paths, the general path), side by side with SDL2 doing
// the same conversion: SDL_ConvertSurface (which also allocates the result, as it must) and
// SDL_ConvertPixels into a buffer made once.
#include "image/convert_internal.h"
#include "image/decoded_image.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kSrcPitch = kWidth * 3;

// The picture: random bytes, B, G, R per pixel in memory.
const std::vector<uint8_t>& Picture() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(static_cast<size_t>(kSrcPitch) * kHeight);
        std::mt19937 random(7);
        for (uint8_t& v : b) v = static_cast<uint8_t>(random());
        return b;
    }();
    return bytes;
}

struct Target {
    PixelFormatInfo format;
    Uint32 sdlFormat;
    int32_t bytes;
};

Target MakeTarget(bool sixteen) {
    Target t{};
    if (sixteen) {
        SetPixelFormatInfo(&t.format, 16, 0xF800, 0x07E0, 0x001F, 0);
        t.sdlFormat = SDL_PIXELFORMAT_RGB565;
        t.bytes = 2;
    } else {
        SetPixelFormatInfo(&t.format, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        t.sdlFormat = SDL_PIXELFORMAT_XRGB8888;
        t.bytes = 4;
    }
    return t;
}

int32_t ConvertOnce(const Target& t, void* dst) {
    PixelFormatInfo rgb24;
    SetFormatRGB24(&rgb24);
    const RECT all{0, 0, kWidth, kHeight};
    return ConvertImageRect(dst, kWidth * t.bytes, &t.format, Picture().data(), kSrcPitch, &rgb24,
                            nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0, 0, 0, 0, 0);
}

// range(0): 0 = X8R8G8B8, 1 = R5G6B5; range(1): the ConvertPaths choice.
void BM_ConvertImageRect(benchmark::State& state) {
    const Target t = MakeTarget(state.range(0) == 1);
    SetConvertPaths(static_cast<ConvertPaths>(state.range(1)));
    std::vector<uint8_t> dst(static_cast<size_t>(kWidth) * kHeight * t.bytes);
    for (auto _ : state) {
        if (ConvertOnce(t, dst.data()) != 0) state.SkipWithError("conversion refused");
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetConvertPaths(CONVERT_PATHS_ALL);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertImageRect)
    ->ArgNames({"to565", "paths"})
    ->ArgsProduct({{0, 1}, {CONVERT_PATHS_ALL, CONVERT_PATHS_SCALAR, CONVERT_PATHS_GENERAL}})
    ->Unit(benchmark::kMicrosecond);

// SDL's BGR24 is B, G, R in memory, the engine's 24-bit layout. Checks once that SDL gives the
// engine's bytes, so both sides do the same work.
bool SdlMatches(const Target& t) {
    std::vector<uint8_t> ours(static_cast<size_t>(kWidth) * kHeight * t.bytes);
    std::vector<uint8_t> theirs(ours.size());
    ConvertOnce(t, ours.data());
    if (SDL_ConvertPixels(kWidth, kHeight, SDL_PIXELFORMAT_BGR24, Picture().data(), kSrcPitch,
                          t.sdlFormat, theirs.data(), kWidth * t.bytes) != 0) {
        return false;
    }
    // SDL leaves the X byte of XRGB8888 as it likes; compare colour bits only.
    for (size_t i = 0; i < ours.size(); ++i) {
        if (t.bytes == 4 && i % 4 == 3) continue;
        if (ours[i] != theirs[i]) return false;
    }
    return true;
}

void BM_SdlConvertSurface(benchmark::State& state) {
    const Target t = MakeTarget(state.range(0) == 1);
    if (!SdlMatches(t)) state.SkipWithError("SDL gives different pixels");
    SDL_Surface* src =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(Picture().data()), kWidth, kHeight,
                                           24, kSrcPitch, SDL_PIXELFORMAT_BGR24);
    SDL_PixelFormat* format = SDL_AllocFormat(t.sdlFormat);
    for (auto _ : state) {
        SDL_Surface* converted = SDL_ConvertSurface(src, format, 0);
        benchmark::DoNotOptimize(converted->pixels);
        SDL_FreeSurface(converted);
    }
    SDL_FreeFormat(format);
    SDL_FreeSurface(src);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SdlConvertSurface)->ArgName("to565")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SdlConvertPixels(benchmark::State& state) {
    const Target t = MakeTarget(state.range(0) == 1);
    if (!SdlMatches(t)) state.SkipWithError("SDL gives different pixels");
    std::vector<uint8_t> dst(static_cast<size_t>(kWidth) * kHeight * t.bytes);
    for (auto _ : state) {
        SDL_ConvertPixels(kWidth, kHeight, SDL_PIXELFORMAT_BGR24, Picture().data(), kSrcPitch,
                          t.sdlFormat, dst.data(), kWidth * t.bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SdlConvertPixels)->ArgName("to565")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The palette fast path for comparison: 8-bit indices through a 256-entry table.
void BM_ConvertPalette8(benchmark::State& state) {
    const Target t = MakeTarget(state.range(0) == 1);
    PixelFormatInfo palette;
    SetFormatPalette8(&palette);
    std::mt19937 random(3);
    for (auto& entry : palette.palette) {
        for (uint8_t& b : entry) b = static_cast<uint8_t>(random());
    }
    std::vector<uint8_t> dst(static_cast<size_t>(kWidth) * kHeight * t.bytes);
    const RECT all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        ConvertImageRect(dst.data(), kWidth * t.bytes, &t.format, Picture().data(), kWidth,
                         &palette, nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0, 0, 0, 0, 0);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertPalette8)->ArgName("to565")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
