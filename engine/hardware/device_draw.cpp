// device_draw.cpp: the screen of the 3D device: an RGBA8 render target the engine's draws go
// to, cleared, shown through the GL swap and read back.
#include "hardware/device_draw.h"

#include "hardware/direct3d.h"
#include "hardware/screen_state.h"

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_draw.h"

#include <cstddef>

namespace {

// Keeps one GL render target as the 3D device's screen, in a single state object that the
// functions here reach through State(). OpenDeviceScreen has to succeed first; until then
// clearing, presenting and reading return -1. Clearing also needs the 3D device available and the
// draw screen set to front or back, while presenting and reading need only an open target.
struct DeviceScreenState {
    PlatformGlTarget screen{};
    bool open = false;
    uint32_t generation = 0;
};

DeviceScreenState& State() {
    static DeviceScreenState state;
    return state;
}

}  // namespace

int32_t OpenDeviceScreen(int32_t width, int32_t height) {
    DeviceScreenState& s = State();
    // Drops any earlier target before a new one overwrites its record, so a failed open leaves no
    // screen at all.
    CloseDeviceScreen();
    if (!PlatformGlCanDrawRules() || PlatformGlCreateTarget(width, height, &s.screen) != 0) return -1;
    s.open = true;
    // Closing does not reset this count, so a reopened screen never repeats the previous number.
    s.generation += 1;
    PlatformGlClearTarget(&s.screen, 0xFF000000u);
    return 0;
}

void CloseDeviceScreen() {
    DeviceScreenState& s = State();
    if (s.open) PlatformGlDeleteTarget(&s.screen);
    s.screen = PlatformGlTarget{};
    s.open = false;
}

bool DeviceDrawsScreen() {
    const int32_t target = DrawScreen().drawScreen;
    return State().open && Direct3DAvailable() != 0 &&
           (target == DRAW_SCREEN_BACK || target == DRAW_SCREEN_FRONT);
}

int32_t ClearDeviceScreen() {
    if (!DeviceDrawsScreen()) return -1;
    PlatformGlClearTarget(&State().screen, 0xFF000000u);
    return 0;
}

int32_t PresentDeviceScreen(bool waitVsync) {
    if (!State().open) return -1;
    PlatformGlSetSwapInterval(waitVsync ? 1 : 0);
    return PlatformGlPresentTarget(&State().screen);
}

int32_t ReadDeviceScreen(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
    const DeviceScreenState& s = State();
    if (!s.open) return -1;
    pixels->resize(static_cast<size_t>(s.screen.width) * s.screen.height);
    *width = s.screen.width;
    *height = s.screen.height;
    return PlatformGlReadTarget(&s.screen, pixels->data());
}

const PlatformGlTarget* DeviceScreenTarget() { return State().open ? &State().screen : nullptr; }
uint32_t DeviceScreenGeneration() { return State().generation; }
