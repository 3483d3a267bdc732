// Input costs with SDL's dummy video driver and virtual joysticks:
// - ProcessMessage per call with eight virtual pads attached and set up, against none;
// - the latency from an injected key event to CheckKeyDown seeing it, and from a virtual
//   pad's button change to GetJoypadState seeing it (manual time: from the injection to the
//   first read that shows it).
#include "vaskel.h"

#include "app/app_state.h"

#include "platform/window/window_internal.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The engine running headless with count virtual pads attached before start-up.
class EngineWithPads {
public:
    explicit EngineWithPads(int count) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto folder = std::filesystem::temp_directory_path() / "vaskel-bench-input";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        std::snprintf(Core().windowClassName, sizeof(Core().windowClassName), "VaskelBenchInput-%d",
                      getpid());
        SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        for (int i = 0; i < count; ++i) {
            int index =
                SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
            sticks_.push_back(SDL_JoystickOpen(index));
        }
        ChangeWindowMode(TRUE);
        ok_ = InitEngine() == 0 && GetJoypadCount() == count;
    }
    ~EngineWithPads() {
        EndEngine();
        for (SDL_Joystick* j : sticks_) SDL_JoystickClose(j);
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    bool ok() const { return ok_; }
    SDL_Joystick* stick(int i) { return sticks_[i]; }

private:
    std::vector<SDL_Joystick*> sticks_;
    bool ok_ = false;
};

void BM_ProcessMessage(benchmark::State& state) {
    EngineWithPads engine(static_cast<int>(state.range(0)));
    if (!engine.ok()) {
        state.SkipWithError("start-up with the pads failed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ProcessMessage());
}
BENCHMARK(BM_ProcessMessage)->ArgName("pads")->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

void PushEscape(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.windowID = Core().window->sdlId;
    SDL_PushEvent(&e);
}

// From pushing a key event to the first CheckKeyDown that reports the new state.
void BM_KeyEventToCheckKeyDown(benchmark::State& state) {
    EngineWithPads engine(0);
    if (!engine.ok()) {
        state.SkipWithError("start-up failed");
        return;
    }
    bool down = false;
    for (auto _ : state) {
        down = !down;
        const auto start = Clock::now();
        PushEscape(down);
        while (CheckKeyDown(KEY_INPUT_ESCAPE) != (down ? 1 : 0)) {
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_KeyEventToCheckKeyDown)->UseManualTime()->Unit(benchmark::kMicrosecond);

// From a virtual pad's button change to the first GetJoypadState that shows it, with the
// other seven pads attached too.
void BM_PadButtonToGetJoypadState(benchmark::State& state) {
    EngineWithPads engine(8);
    if (!engine.ok()) {
        state.SkipWithError("start-up with the pads failed");
        return;
    }
    bool down = false;
    JOYPAD_STATE pad;
    for (auto _ : state) {
        down = !down;
        const auto start = Clock::now();
        SDL_JoystickSetVirtualButton(engine.stick(7), SDL_CONTROLLER_BUTTON_A, down ? 1 : 0);
        do {
            GetJoypadState(7, &pad);
        } while ((pad.Buttons[0] != 0) != down);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_PadButtonToGetJoypadState)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
