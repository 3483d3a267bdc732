// Shapes per frame: 1000 lines, 1000 circles (outlined and filled), 1000 pixels and 200 turned
// sprites into a 640 x 480 x 32 back buffer, plain and alpha-blended, with SDL's software
// renderer drawing the same lines as the comparison point. The engine runs headless (SDL's dummy
// video driver); VASKEL_BENCH_METHOD picks the way of drawing (0 the default surface path,
// 1 software, 2 software with GDI presentation; 1 when unset).
#include "vaskel.h"

#include "core/api_lock.h"
#include "core/core_state.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// Draws fixed sets of shapes through the engine and through SDL's software renderer. The first
// call of Engine starts the engine and makes the coordinates; later calls return the same Setup,
// so all benchmarks in a run share them. The engine's benchmarks go through Begin, which checks ok
// and sets the blend mode, and End, which resets the mode and reports shapes per second.
constexpr int32_t kCount = 1000;

struct Setup {
    bool ok = false;
    Handle sprite = -1;
    uint32_t colour = 0;
    std::vector<int32_t> lines;    // x1, y1, x2, y2 each
    std::vector<int32_t> circles;  // x, y, r each
};

Setup& Engine() {
    // The lambda runs once, on the first call. The object is never deleted, so no destructor runs
    // at exit while something may still use it.
    static Setup* setup = [] {
        auto* s = new Setup;
        // Set before the engine starts, as SDL reads these when its subsystems come up; the last
        // argument 1 overrides whatever the user has set.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto folder = std::filesystem::temp_directory_path() / "vaskel-bench-shapes";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        std::snprintf(Core().windowClassName, sizeof(Core().windowClassName), "VaskelShapes-%d",
                      getpid());
        const char* method = std::getenv("VASKEL_BENCH_METHOD");
        ChangeWindowMode(TRUE);
        // atoi gives 0 for text that is no number, so such a value picks the default surface path,
        // not the software one.
        SetDrawingMethod(method != nullptr ? std::atoi(method) : DRAWING_METHOD_SOFTWARE);
        SetScreenMode(640, 480, 32, 60);
        if (InitEngine() != 0) return s;
        SelectDrawTarget(DRAW_SCREEN_BACK);
        s->sprite = MakeGraph(32, 32, TRUE);
        FillGraph(s->sprite, 200, 120, 40, 255);
        s->colour = GetScreenColour(220, 120, 60);
        // A fixed seed gives the same shapes on every run with the same standard library, so times
        // can be compared between runs.
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> x(0, 639), y(0, 479), r(5, 50);
        for (int32_t i = 0; i < kCount; ++i) {
            // A braced list is evaluated from left to right, so the order of the random draws is
            // fixed; as plain function arguments it would not be.
            s->lines.insert(s->lines.end(), {x(random), y(random), x(random), y(random)});
            // Centres may lie at the edge, so some circles are cut off: x = 10 with radius 50
            // reaches to -40.
            s->circles.insert(s->circles.end(), {x(random), y(random), r(random)});
        }
        // Set last, so an engine that failed to start leaves it false.
        s->ok = s->sprite != -1;
        return s;
    }();
    return *setup;
}

// Argument: 0 plain, 1 alpha blending at 128.
bool Begin(benchmark::State& state) {
    Setup& s = Engine();
    if (!s.ok) {
        state.SkipWithError("the engine did not start");
        return false;
    }
    SetDrawBlendMode(state.range(0) == 0 ? BLEND_NONE : BLEND_ALPHA, 128);
    return true;
}

// An iteration draws the whole set, so 500 iterations of 1000 lines count as 500000 items.
void End(benchmark::State& state, int64_t shapes) {
    SetDrawBlendMode(BLEND_NONE, 0);
    state.SetItemsProcessed(state.iterations() * shapes);
    state.SetLabel(state.range(0) == 0 ? "plain" : "alpha");
}

void BM_Lines(benchmark::State& state) {
    if (!Begin(state)) return;
    const Setup& s = Engine();
    for (auto _ : state) {
        for (int32_t i = 0; i < kCount; ++i) {
            // Four numbers to a line: i = 2 starts at index 8.
            const int32_t* l = &s.lines[static_cast<size_t>(i) * 4];
            DrawLine(l[0], l[1], l[2], l[3], s.colour);
        }
    }
    End(state, kCount);
}

void BM_Circles(benchmark::State& state) {
    if (!Begin(state)) return;
    const Setup& s = Engine();
    // The second argument: 0 draws outlines, 1 filled circles.
    const int32_t filled = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        for (int32_t i = 0; i < kCount; ++i) {
            const int32_t* c = &s.circles[static_cast<size_t>(i) * 3];
            DrawCircle(c[0], c[1], c[2], s.colour, filled);
        }
    }
    End(state, kCount);
}

void BM_Pixels(benchmark::State& state) {
    if (!Begin(state)) return;
    const Setup& s = Engine();
    for (auto _ : state) {
        for (int32_t i = 0; i < kCount; ++i) {
            // Uses the first end point of each line as the pixel's position; the second is left
            // alone.
            const int32_t* l = &s.lines[static_cast<size_t>(i) * 4];
            DrawPixel(l[0], l[1], s.colour);
        }
    }
    End(state, kCount);
}

void BM_RotatedSprites(benchmark::State& state) {
    if (!Begin(state)) return;
    const Setup& s = Engine();
    constexpr int32_t kSprites = 200;
    for (auto _ : state) {
        for (int32_t i = 0; i < kSprites; ++i) {
            // Takes the centres of the first 200 circles as positions. The angle grows by 0.1 from
            // 0 to 19.9, so the sprites are drawn at many different turns.
            const int32_t* c = &s.circles[static_cast<size_t>(i) * 3];
            DrawImageRotated(c[0], c[1], 1.5, i * 0.1, s.sprite, FALSE);
        }
    }
    End(state, kSprites);
}

// The same 1000 lines through SDL's software renderer into a 640 x 480 surface.
void BM_LinesSdlSoftware(benchmark::State& state) {
    const Setup& s = Engine();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        SDL_FreeSurface(surface);
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer,
                               state.range(0) == 0 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // Same colour as the engine's lines, and the same 128 as Begin uses for blending.
    SDL_SetRenderDrawColor(renderer, 220, 120, 60, state.range(0) == 0 ? 255 : 128);
    for (auto _ : state) {
        for (int32_t i = 0; i < kCount; ++i) {
            const int32_t* l = &s.lines[static_cast<size_t>(i) * 4];
            SDL_RenderDrawLine(renderer, l[0], l[1], l[2], l[3]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    state.SetLabel(state.range(0) == 0 ? "plain" : "alpha");
    // The renderer draws into the surface, so it has to go first.
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

}  // namespace

BENCHMARK(BM_Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinesSdlSoftware)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// Each pair is blending, then filling: {1, 0} is alpha-blended outlines.
BENCHMARK(BM_Circles)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotatedSprites)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
