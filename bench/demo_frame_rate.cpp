// Frames per second of sprite_layout's frame (clear, the ten placements drawn with
// transparency, present) with vertical-blank waiting off, in each way of drawing, against a
// plain SDL2 program drawing the same frame: fill, ten colour-keyed SDL_BlitSurface calls of the
// same pictures, present through the window surface.
//
// Each is measured twice: "still", the demo's own frame, the same every time (a window shown by
// difference then has nothing to write or show after the first frame), and "moving", where every
// placement moves right by one pixel a frame (wrapping after 96), so that every frame changes.
//
// Needs a display (run under Xvfb: DISPLAY set). The engine starts anew for each way of drawing,
// chosen before InitEngine as a program would (display surfaces, then software over them, then
// software with GDI copies: a process cannot go back from the last), and is ended before the
// SDL2 program opens its own window. Counter fps: frames per second of wall-clock time; rss_mb:
// resident memory of the process after the pictures were loaded; rss_end_mb: the same after the
// last frame (a frame that leaks or grows a cache shows as the difference).
//
// scripts/frame-rate-table runs this program several times and tabulates the medians.
#include "vaskel.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Placement {
    int node;  // graphic-node slot: 0 kaeru1, 1 kaeru2, 2 kaeru2 loaded a second time
    int x, y;
};

// sprite_layout's placement table after its registrations, in slot order.
constexpr Placement kPlacements[10] = {{0, 10, 10},   {1, 50, 10},  {2, 50, 50},   {0, 100, 50},
                                       {0, 200, 50},  {0, 300, 50}, {0, 100, 200}, {0, 200, 200},
                                       {0, 300, 200}, {1, 350, 300}};
constexpr int kNodePicture[3] = {0, 1, 1};
const char* const kPictures[2] = {"kaeru1.png", "kaeru2.png"};

std::string PicturePath(int picture) {
    return std::string(VASKEL_SOURCE_DIR) + "/demos/pic/" + kPictures[picture];
}

double ResidentMegabytes() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
    }
    std::fclose(f);
    return kb / 1024.0;
}

// ---------------------------------------------------------------------------------------------
// The engine

bool engineRunning = false;
Handle graphs[3];  // the graphic nodes' graphs

// Starts the engine as the demo starts it, in the given way of drawing, and loads the pictures
// as its graphic nodes hold them. A running engine is ended first, so each way of drawing gets
// the start-up a program choosing it would get.
bool StartEngine(int32_t method) {
    if (engineRunning) {
        EndEngine();
        engineRunning = false;
    }
    static std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vaskel-frame-rate-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);  // Log.txt goes there
    if (SetDrawingMethod(method) != 0) return false;
    ChangeWindowMode(TRUE);
    SetScreenMode(640, 480, 16, 60);
    if (InitEngine() != 0) return false;
    engineRunning = true;
    SelectDrawTarget(DRAW_SCREEN_BACK);
    graphs[0] = LoadImageToGraph(PicturePath(0).c_str(), 0);
    graphs[1] = LoadImageToGraph(PicturePath(1).c_str(), 0);
    graphs[2] = LoadImageToGraph(PicturePath(1).c_str(), 0);
    SetWaitVsync(FALSE);
    return graphs[0] != -1 && graphs[1] != -1 && graphs[2] != -1;
}

// How far the placements move right in frame n: 0 when still.
int Shift(bool moving, int64_t n) { return moving ? static_cast<int>(n % 97) : 0; }

void EngineFrame(benchmark::State& state, int32_t method, bool moving) {
    if (!StartEngine(method)) {
        state.SkipWithError("the engine did not start in this way of drawing");
        return;
    }
    state.counters["rss_mb"] = ResidentMegabytes();
    int64_t frame = 0;
    for (auto _ : state) {
        if (ProcessMessage() != 0) {
            state.SkipWithError("the engine quit");
            break;
        }
        const int shift = Shift(moving, frame++);
        ClearScreen();
        for (const Placement& p : kPlacements) DrawImage(p.x + shift, p.y, graphs[p.node], TRUE);
        FlipScreen();
    }
    state.counters["rss_end_mb"] = ResidentMegabytes();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EngineHardware(benchmark::State& state) {
    EngineFrame(state, DRAWING_METHOD_HARDWARE, false);
}
void BM_EngineHardwareMoving(benchmark::State& state) {
    EngineFrame(state, DRAWING_METHOD_HARDWARE, true);
}
void BM_EngineSoftware(benchmark::State& state) {
    EngineFrame(state, DRAWING_METHOD_SOFTWARE, false);
}
void BM_EngineSoftwareMoving(benchmark::State& state) {
    EngineFrame(state, DRAWING_METHOD_SOFTWARE, true);
}
void BM_EngineSoftwareGdi(benchmark::State& state) {
    EngineFrame(state, DRAWING_METHOD_SOFTWARE_GDI, false);
}
void BM_EngineSoftwareGdiMoving(benchmark::State& state) {
    EngineFrame(state, DRAWING_METHOD_SOFTWARE_GDI, true);
}

// ---------------------------------------------------------------------------------------------
// The SDL2 program

SDL_Surface* LoadPictureForSdl(int picture, const SDL_PixelFormat* format) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, PicturePath(picture).c_str())) return nullptr;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return nullptr;
    SDL_Surface* loaded = SDL_CreateRGBSurfaceWithFormatFrom(
        rgb.data(), static_cast<int>(image.width), static_cast<int>(image.height), 24,
        static_cast<int>(image.width * 3), SDL_PIXELFORMAT_RGB24);
    if (loaded == nullptr) return nullptr;
    SDL_Surface* converted = SDL_ConvertSurface(loaded, format, 0);
    SDL_FreeSurface(loaded);
    if (converted != nullptr) SDL_SetColorKey(converted, SDL_TRUE, SDL_MapRGB(format, 0, 0, 0));
    return converted;
}

void Sdl2Program(benchmark::State& state, bool moving) {
    if (engineRunning) {
        EndEngine();
        engineRunning = false;
    }
    // The window surface presented natively, as the engine presents it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    SDL_Window* window =
        SDL_CreateWindow("Vaskel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    SDL_Surface* screen = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    SDL_Surface* pictures[2] = {};
    if (screen != nullptr) {
        pictures[0] = LoadPictureForSdl(0, screen->format);
        pictures[1] = LoadPictureForSdl(1, screen->format);
    }
    if (pictures[0] == nullptr || pictures[1] == nullptr) {
        state.SkipWithError("the SDL2 program could not set up its window and pictures");
    } else {
        state.counters["rss_mb"] = ResidentMegabytes();
        const Uint32 black = SDL_MapRGB(screen->format, 0, 0, 0);
        int64_t frame = 0;
        for (auto _ : state) {
            SDL_PumpEvents();
            const int shift = Shift(moving, frame++);
            SDL_FillRect(screen, nullptr, black);
            for (const Placement& p : kPlacements) {
                SDL_Rect at{p.x + shift, p.y, 0, 0};
                SDL_BlitSurface(pictures[kNodePicture[p.node]], nullptr, screen, &at);
            }
            SDL_UpdateWindowSurface(window);
        }
        state.counters["rss_end_mb"] = ResidentMegabytes();
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    }
    SDL_FreeSurface(pictures[0]);
    SDL_FreeSurface(pictures[1]);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_Sdl2Program(benchmark::State& state) { Sdl2Program(state, false); }
void BM_Sdl2ProgramMoving(benchmark::State& state) { Sdl2Program(state, true); }

// Registration order is run order: the engine's switches only go towards software drawing, and
// the engine must have ended before the SDL2 program takes the display.
BENCHMARK(BM_EngineHardware)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineHardwareMoving)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSoftware)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSoftwareMoving)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSoftwareGdi)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSoftwareGdiMoving)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sdl2Program)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sdl2ProgramMoving)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
