// mouse.cpp: the mouse device read for its buttons and wheel, and the pointer's position in
// the engine's screen coordinates.
#include "input/mouse.h"

#include "app/app_state.h"
#include "input/keyboard.h"

#include "platform/input/input_device.h"
#include "platform/input/mouse_position.h"

namespace {

struct MouseState {
    int32_t wheel;  // wheel movement not yet reported, in steps of 120 per notch
};

MouseState mouse;

// Reads the device; the wheel's movement is kept until it is asked for.
bool ReadMouse(PlatformMouseState* out) {
    PlatformInputDevice* device = MouseDevice();
    if (device == nullptr) return false;
    if (PlatformGetDeviceState(device, sizeof(*out), out) != PLATFORM_INPUT_OK) {
        PlatformAcquireDevice(device);
        if (PlatformGetDeviceState(device, sizeof(*out), out) != PLATFORM_INPUT_OK) return false;
    }
    mouse.wheel += out->lZ;
    return true;
}

}  // namespace

int32_t GetMousePointInternal(int32_t* x, int32_t* y) {
    if (x == nullptr || y == nullptr) return -1;
    return PlatformGetCursorPos(Core().window, x, y);
}

int32_t SetMousePointInternal(int32_t x, int32_t y) {
    return PlatformSetCursorPos(Core().window, x, y);
}

int32_t GetMouseInputInternal() {
    PlatformMouseState state{};
    if (!ReadMouse(&state)) return 0;
    int32_t mask = 0;
    for (int b = 0; b < 5; ++b) {
        if (state.rgbButtons[b] & 0x80) mask |= 1 << b;
    }
    return mask;
}

int32_t GetMouseWheelMoveInternal() {
    PlatformMouseState state{};
    ReadMouse(&state);
    const int32_t notches = mouse.wheel / 120;
    mouse.wheel -= notches * 120;
    return notches;
}
