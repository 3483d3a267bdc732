// InitEngine + EndEngine with SDL's dummy drivers (and on a real X display), with the time of each start-up stage
// (from the engine's start-up profile) and of the whole EndEngine reported as counters in
// milliseconds. Starts are 2.1 s apart, so none waits for the screen mode change of the one
// before.
#include "vaskel.h"

#include "core/core_state.h"
#include "core/startup_profile.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void InitEngineStages(benchmark::State& state, bool onDisplay) {
    if (onDisplay && std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    if (!onDisplay) setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto folder = std::filesystem::temp_directory_path() / "vaskel-bench-init";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::snprintf(Core().windowClassName, sizeof(Core().windowClassName), "VaskelBench-%d",
                  getpid());
    ChangeWindowMode(TRUE);

    std::map<std::string, double> stageMs;
    double totalMs = 0;
    double endMs = 0;
    double graphicsFirstMs = 0, graphicsLaterMs = 0;
    int64_t run = 0;
    for (auto _ : state) {
        if (InitEngine() != 0) {
            state.SkipWithError("InitEngine failed");
            break;
        }
        const StartupStage* stages = nullptr;
        int32_t count = GetStartupProfile(&stages);
        uint64_t previous = 0;
        for (int32_t i = 0; i < count; ++i) {
            const double ms = (stages[i].endNs - previous) / 1e6;
            stageMs[stages[i].name] += ms;
            // What a process learns at its first start (the GL behind the display) may spare
            // the later ones work, so the first start is shown apart too.
            if (std::string(stages[i].name) == "graphics") (run == 0 ? graphicsFirstMs : graphicsLaterMs) += ms;
            previous = stages[i].endNs;
        }
        totalMs += previous / 1e6;
        ++run;
        state.PauseTiming();
        const auto endStart = std::chrono::steady_clock::now();
        EndEngine();
        endMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                           endStart)
                     .count();
        // A mode change within 2 s of the last one first waits out the rest of them; a program
        // starts once, so let every start here be a first one.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        state.ResumeTiming();
    }
    double runs = static_cast<double>(state.iterations());
    for (auto& [name, ms] : stageMs) state.counters[name + " ms"] = ms / runs;
    state.counters["InitEngine ms"] = totalMs / runs;
    state.counters["graphics ms first"] = graphicsFirstMs;
    if (runs > 1) state.counters["graphics ms later"] = graphicsLaterMs / (runs - 1);
    state.counters["EndEngine ms"] = endMs / runs;
}
void BM_InitEngineStages(benchmark::State& state) { InitEngineStages(state, false); }
BENCHMARK(BM_InitEngineStages)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same on the X display in DISPLAY with default settings: there the 3D device choice makes
// a GL context to see what renders it (and refuses a software rasteriser).
void BM_InitEngineStagesOnDisplay(benchmark::State& state) { InitEngineStages(state, true); }
BENCHMARK(BM_InitEngineStagesOnDisplay)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
