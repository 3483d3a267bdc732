// display_fixture.h: a real SDL window (dummy video driver) and a display device in normal
// cooperative level for the display tests, with helpers to read and write surface pixels.
#pragma once

#include "platform/display/display.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

// Leaves every message to the default handling, so tests observe messages through the queue and
// not through this procedure.
inline intptr_t DisplayTestProc(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
    return PlatformDefWindowProc(window, message, wParam, lParam);
}

// Gives each test a fresh window and display device, kept in window_ and device_. The helpers
// reach pixels by two routes: WindowPixel looks at what SDL holds for the window, Get and Set lock
// a surface.
class DisplayFixture : public ::testing::Test {
protected:
    // The window sits away from the screen's origin, so mixing up screen and client coordinates
    // shows: client (0, 0) is (40, 30) on the primary.
    static constexpr int32_t kWindowX = 40, kWindowY = 30, kClientW = 320, kClientH = 240;

    void SetUp() override {
        // The last argument keeps a driver already chosen in the environment. This has to come
        // before SDL starts its video part, which reads the variable then.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // The process id keeps the class names of test processes running side by side apart.
        className_ = "VaskelDisplayTest-" + std::to_string(getpid());
        ASSERT_EQ(PlatformRegisterWindowClass(className_.c_str(), DisplayTestProc), 0);
        window_ = PlatformCreateWindow(0, className_.c_str(), "display test", WS_POPUP | WS_VISIBLE,
                                       kWindowX, kWindowY, kClientW, kClientH);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(PlatformCreateDisplayDevice(&device_), DD_OK);
        ASSERT_EQ(PlatformSetCooperativeLevel(device_, window_, DDSCL_NORMAL), DD_OK);
        // Removes the messages caused by the setup, so a test that drains the queue later sees its
        // own.
        DrainMessages();
    }

    // GoogleTest runs this even when an ASSERT in SetUp has failed, so either pointer may still be
    // null. The device goes before the window it was tied to.
    void TearDown() override {
        if (device_ != nullptr) PlatformReleaseDisplayDevice(device_);
        if (window_ != nullptr) PlatformDestroyWindow(window_);
        PlatformUnregisterWindowClass(className_.c_str());
        PlatformReleaseDisplay();
    }

    // Takes every queued message (dispatching them, so that paint requests end) and returns
    // them.
    std::vector<PlatformMessage> DrainMessages() {
        std::vector<PlatformMessage> seen;
        PlatformMessage m;
        while (PlatformPeekMessage(&m, nullptr, true)) {
            seen.push_back(m);
            PlatformDispatchMessage(&m);
        }
        return seen;
    }

    SDL_Surface* WindowSurface() { return SDL_GetWindowSurface(window_->sdl); }

    // The window's pixel at client (x, y), as XRGB with the unused byte cleared.
    uint32_t WindowPixel(int32_t x, int32_t y) {
        // Fetched anew for each read, since SDL invalidates the window surface when the window is
        // resized. The step of 4 bytes requires a 32-bit window format.
        SDL_Surface* s = WindowSurface();
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
        return v & 0xFFFFFF;
    }

    DisplaySurface* MakeSurface(int32_t width, int32_t height,
                                uint32_t caps = DDSCAPS_OFFSCREENPLAIN,
                                const DDPIXELFORMAT* format = nullptr) {
        SurfaceDesc desc{};
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwCaps = caps;
        desc.dwWidth = static_cast<uint32_t>(width);
        desc.dwHeight = static_cast<uint32_t>(height);
        // Without a format the flag stays clear and the choice is left to the device.
        if (format != nullptr) {
            desc.dwFlags |= DDSD_PIXELFORMAT;
            desc.ddpfPixelFormat = *format;
        }
        DisplaySurface* s = nullptr;
        // A failure is recorded but does not end the test, and the caller then gets a null
        // surface. The caller releases the surface.
        EXPECT_EQ(PlatformCreateSurface(device_, &desc, &s), DD_OK);
        return s;
    }

    DisplaySurface* MakePrimary() {
        SurfaceDesc desc{};
        desc.dwFlags = DDSD_CAPS;
        desc.dwCaps = DDSCAPS_PRIMARYSURFACE;
        DisplaySurface* s = nullptr;
        EXPECT_EQ(PlatformCreateSurface(device_, &desc, &s), DD_OK);
        return s;
    }

    static uint32_t Get(DisplaySurface* s, int32_t x, int32_t y) {
        SurfaceDesc d{};
        // Locking a single pixel makes lpSurface point at that pixel, so no pitch or offset is
        // needed.
        RECT r{x, y, x + 1, y + 1};
        EXPECT_EQ(PlatformLockSurface(s, &r, &d, DDLOCK_READONLY), DD_OK);
        const uint32_t bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
        // Starts at zero because a 16-bit surface fills only the two low bytes.
        uint32_t v = 0;
        std::memcpy(&v, d.lpSurface, bytes);
        PlatformUnlockSurface(s);
        return v;
    }

    static void Set(DisplaySurface* s, int32_t x, int32_t y, uint32_t value) {
        SurfaceDesc d{};
        RECT r{x, y, x + 1, y + 1};
        // A failed lock leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_EQ(PlatformLockSurface(s, &r, &d, DDLOCK_WRITEONLY), DD_OK);
        std::memcpy(d.lpSurface, &value, d.ddpfPixelFormat.dwRGBBitCount / 8);
        PlatformUnlockSurface(s);
    }

    static DDPIXELFORMAT Format(uint32_t bits, uint32_t r, uint32_t g, uint32_t b) {
        DDPIXELFORMAT f{};
        f.dwSize = sizeof(f);
        f.dwFlags = DDPF_RGB;
        f.dwRGBBitCount = bits;
        f.dwRBitMask = r;
        f.dwGBitMask = g;
        f.dwBBitMask = b;
        return f;
    }

    std::string className_;
    PlatformWindow* window_ = nullptr;
    DisplayDevice* device_ = nullptr;
};
