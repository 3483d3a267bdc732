// Presenting a 640 x 480 frame to a window: SDL's window surface, natively (argument 0: the
// window system's image transfer, the path the display layer uses) and as SDL sets it up by
// default on X11 (argument 1: an OpenGL texture behind the surface), an SDL renderer with its
// default driver (texture upload, copy, present), and the display layer's own primary blits and
// DIB copies. Run under a real X server (e.g. Xvfb).
#include "platform/display/display.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times one way of getting a 640 x 480 frame to a window per benchmark, with windows, surfaces and
// test frames made outside the timed loop. The direct SDL benchmarks bring the video subsystem up
// through VideoUp and shut it down after their loop. The others build a Display, whose constructor
// stops at the first failure with ok still false, so they check ok before they draw; its
// destructor takes everything down when the benchmark returns.
constexpr int kWidth = 640, kHeight = 480;

std::vector<uint32_t> Frame() {
    std::vector<uint32_t> pixels(kWidth * kHeight);
    // Makes neighbouring pixels and rows differ: x = 2, y = 1 gives 0x020406 ^ 0x000100 =
    // 0x020506. For large x the product also reaches the top byte.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = (x * 0x010203u) ^ (y << 8);
    return pixels;
}

// On false the benchmark is already marked as skipped and just has to return. SDL counts these
// starts, so a true result needs its own SDL_QuitSubSystem.
bool VideoUp(benchmark::State& state) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    state.SkipWithError(SDL_GetError());
    return false;
}

void BM_WindowSurfaceUpdate(benchmark::State& state) {
    // The hint has to be settled before SDL_GetWindowSurface, where SDL chooses how the surface
    // will reach the window.
    if (state.range(0) == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else {
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }
    if (!VideoUp(state)) return;
    SDL_Window* window = SDL_CreateWindow("surface", 0, 0, kWidth, kHeight, SDL_WINDOW_SHOWN);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    const std::vector<uint32_t> frame = Frame();
    for (auto _ : state) {
        // Copied row by row because the surface's pitch may be larger than the 2560 bytes of a
        // frame row.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch,
                        frame.data() + y * kWidth, kWidth * 4);
        SDL_UpdateWindowSurface(window);
    }
    // The pixels are copied without conversion, so the label records the format the window asked
    // for. It is read before the window is destroyed, because the surface belongs to the window.
    state.SetLabel(SDL_GetPixelFormatName(surface->format->format));
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Hints outlive the window and the subsystem, so this gives later benchmarks in the process
    // the same setting whichever argument ran.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}
BENCHMARK(BM_WindowSurfaceUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RendererTexturePresent(benchmark::State& state) {
    if (!VideoUp(state)) return;
    SDL_Window* window = SDL_CreateWindow("renderer", 0, 0, kWidth, kHeight, SDL_WINDOW_SHOWN);
    // Index -1 lets SDL take the first driver that fits, and the flags 0 do not ask for waiting on
    // the vertical retrace, which would hide the cost.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        SDL_DestroyWindow(window);
        return;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                             SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    const std::vector<uint32_t> frame = Frame();
    for (auto _ : state) {
        SDL_UpdateTexture(texture, nullptr, frame.data(), kWidth * 4);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    // The default driver differs between machines, so its name is shown with the time.
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    state.SetLabel(info.name);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_RendererTexturePresent)->Unit(benchmark::kMicrosecond);

intptr_t Proc(PlatformWindow* w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return PlatformDefWindowProc(w, m, wp, lp);
}

// The display layer with a window, a normal-level device, a primary and a back surface.
struct Display {
    // The process id keeps the class names of simultaneous runs apart. Member initialisers run
    // before the constructor's body, so the name is ready for the registration.
    std::string name = "VaskelPresentBench-" + std::to_string(getpid());
    PlatformWindow* window = nullptr;
    DisplayDevice* device = nullptr;
    DisplaySurface* primary = nullptr;
    DisplaySurface* back = nullptr;
    bool ok = false;

    // A null backFormat leaves the back surface's format unstated. An early return still counts as
    // a finished construction, so the destructor runs and has to cope with a partly built object.
    explicit Display(const DDPIXELFORMAT* backFormat) {
        PlatformRegisterWindowClass(name.c_str(), Proc);
        window = PlatformCreateWindow(0, name.c_str(), "present", WS_POPUP | WS_VISIBLE, 0, 0,
                                      kWidth, kHeight);
        if (window == nullptr || PlatformCreateDisplayDevice(&device) != DD_OK) return;
        PlatformSetCooperativeLevel(device, window, DDSCL_NORMAL);
        SurfaceDesc desc{};
        desc.dwFlags = DDSD_CAPS;
        desc.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (PlatformCreateSurface(device, &desc, &primary) != DD_OK) return;
        // The same description is used again, so flags and capabilities are overwritten rather
        // than added to those of the primary.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = kWidth;
        desc.dwHeight = kHeight;
        if (backFormat != nullptr) {
            desc.dwFlags |= DDSD_PIXELFORMAT;
            desc.ddpfPixelFormat = *backFormat;
        }
        if (PlatformCreateSurface(device, &desc, &back) != DD_OK) return;
        SurfaceDesc locked{};
        if (PlatformLockSurface(back, nullptr, &locked, 0) != DD_OK) return;
        const std::vector<uint32_t> frame = Frame();
        // Rows are copied as raw bytes, not converted: 32 bits give 4 bytes a pixel and 2560 a
        // row, 16 bits give 2 and 1280, so a 16-bit surface gets the first half of each frame row
        // read as 565 pixels.
        const uint32_t bytes = locked.ddpfPixelFormat.dwRGBBitCount / 8;
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.lpSurface) + y * locked.lPitch,
                        frame.data() + y * kWidth, kWidth * bytes);
        PlatformUnlockSurface(back);
        ok = true;
    }
    // Runs against the order of construction: surfaces before their device, the device before the
    // window, and the class once no window uses it.
    ~Display() {
        PlatformReleaseSurface(back);
        PlatformReleaseSurface(primary);
        if (device != nullptr) PlatformReleaseDisplayDevice(device);
        if (window != nullptr) PlatformDestroyWindow(window);
        PlatformUnregisterWindowClass(name.c_str());
        PlatformReleaseDisplay();
    }
    // Blits to the primary take screen coordinates. A client area at (100, 50) gives {100, 50,
    // 740, 530}, the size of the back surface, so nothing is scaled.
    RECT Client() const {
        int x = 0, y = 0;
        PlatformClientToScreen(window, &x, &y);
        return RECT{x, y, x + kWidth, y + kHeight};
    }
};

void BM_PrimaryBlt(benchmark::State& state) {
    Display d(nullptr);
    if (!d.ok) {
        state.SkipWithError("no display");
        return;
    }
    const RECT to = d.Client();
    for (auto _ : state) PlatformBlt(d.primary, &to, d.back, nullptr, DDBLT_WAIT, 0);
}
BENCHMARK(BM_PrimaryBlt)->Unit(benchmark::kMicrosecond);

// What a 16-bit software screen costs when it goes to the window without display surfaces.
void BM_WindowDcSetDIBits565(benchmark::State& state) {
    Display d(nullptr);
    if (!d.ok) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<uint16_t> frame(kWidth * kHeight);
    // Keeps bits 16 to 31 of the product, which scatters the values: i = 0 gives 0 and i = 1 gives
    // 0x9E37.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    // The negative height says that the rows run from top to bottom, as they do in frame. DIB rows
    // are padded to 4 bytes, and 640 pixels of 2 bytes make 1280, so the packed vector fits
    // without padding.
    const DibDescription dib{kWidth, -kHeight, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, nullptr};
    DeviceContext* dc = PlatformGetWindowDC(d.window);
    for (auto _ : state)
        PlatformSetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, frame.data(), &dib);
    PlatformReleaseWindowDC(d.window, dc);
}
BENCHMARK(BM_WindowDcSetDIBits565)->Unit(benchmark::kMicrosecond);

// A 16-bit back surface converted onto the primary on the way.
void BM_PrimaryBltFrom565(benchmark::State& state) {
    DDPIXELFORMAT f565{};
    f565.dwSize = sizeof(f565);
    f565.dwFlags = DDPF_RGB;
    f565.dwRGBBitCount = 16;
    f565.dwRBitMask = 0xF800;
    f565.dwGBitMask = 0x07E0;
    f565.dwBBitMask = 0x001F;
    Display d(&f565);
    if (!d.ok) {
        state.SkipWithError("no display");
        return;
    }
    const RECT to = d.Client();
    for (auto _ : state) PlatformBlt(d.primary, &to, d.back, nullptr, DDBLT_WAIT, 0);
}
BENCHMARK(BM_PrimaryBltFrom565)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
