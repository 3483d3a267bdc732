// input_device.cpp: key and mouse state kept from the events the pump sees, the window
// system's key-state view and the buffered keyboard and mouse devices.
#include "platform/input/input_device.h"

#include "platform/input/input_internal.h"
#include "platform/thread/thread.h"
#include "platform/window/window_internal.h"

#include <SDL.h>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Folds key and mouse events into one process-wide state behind a single lock and hands it out as
// copies. The Record functions update the tables, count transitions and signal the acquired
// devices concerned. Keyboard and mouse devices hold no input data of their own, so devices of one
// kind share the tables, while a joypad is read from SDL when asked. The lock is not recursive, so
// joypad functions called with it held must not call back into functions that take it. A device
// needs the input system created first, then its format set, then acquiring.
struct InputState {
    std::mutex lock;
    uint8_t virtualKeys[256] = {};  // bit 7 down, bit 0 toggle
    uint8_t keyCodes[256] = {};     // bit 7 down
    PlatformMouseState mouse = {};
    PlatformEdgeCounts edges = {};  // transitions of keyCodes and mouse.rgbButtons
    bool systemCreated = false;
    std::vector<PlatformInputDevice*> devices;
};

// The function-local static is constructed once, on first use, even if several threads arrive
// together.
InputState& Input() {
    static InputState state;
    return state;
}

// The caller holds the lock. It keeps the list and the notify pointers steady, so an event removed
// through PlatformSetDeviceEventNotification is not signalled once that call has returned.
void NotifyDevices(InputState& s, PlatformDeviceKind kind) {
    for (PlatformInputDevice* d : s.devices) {
        if (d->kind == kind && d->acquired && d->notify != nullptr) PlatformSetEvent(d->notify);
    }
}

void SetVirtualKey(InputState& s, uint8_t vk, bool down) {
    if (vk == 0) return;
    uint8_t& b = s.virtualKeys[vk];
    // Bit 0 flips on the change from up to down alone: 0x00 becomes 0x81 on a press, stays 0x81 on
    // key repeat and becomes 0x01 on release.
    if (down && !(b & 0x80)) b ^= 0x01;
    b = static_cast<uint8_t>((b & 0x01) | (down ? 0x80 : 0x00));
}

}  // namespace

void RecordKeyEvent(SDL_Scancode scancode, bool down) {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    uint8_t vk = ScancodeToVirtualKey(scancode);
    SetVirtualKey(s, vk, down);
    // The side-neutral shift, control and alt keys follow either side.
    auto either = [&](uint8_t left, uint8_t right) {
        return ((s.virtualKeys[left] | s.virtualKeys[right]) & 0x80) != 0;
    };
    // The side keys are already updated here: releasing left shift while right is held keeps 0x10
    // down, and pressing the second side does not flip its toggle.
    if (vk == 0xA0 || vk == 0xA1) SetVirtualKey(s, 0x10, either(0xA0, 0xA1));
    if (vk == 0xA2 || vk == 0xA3) SetVirtualKey(s, 0x11, either(0xA2, 0xA3));
    if (vk == 0xA4 || vk == 0xA5) SetVirtualKey(s, 0x12, either(0xA4, 0xA5));
    uint8_t code = ScancodeToKeyCode(scancode);
    if (code != 0) {
        uint8_t value = down ? 0x80 : 0x00;
        // Key repeats do not change the value, so they are neither counted nor signalled.
        if (s.keyCodes[code] != value) {
            s.keyCodes[code] = value;
            ++(down ? s.edges.keyPresses : s.edges.keyReleases)[code];
            NotifyDevices(s, PLATFORM_DEVICE_KEYBOARD);
        }
    }
}

void RecordMouseMotion(int32_t dx, int32_t dy) {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    // Adds up until a mouse read clears it, so several motions between two reads arrive as their
    // sum.
    s.mouse.lX += dx;
    s.mouse.lY += dy;
    NotifyDevices(s, PLATFORM_DEVICE_MOUSE);
}

void RecordMouseWheel(int32_t dz) {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    s.mouse.lZ += dz;
    NotifyDevices(s, PLATFORM_DEVICE_MOUSE);
}

void RecordMouseButton(int32_t button, bool down) {
    // SDL's left, middle, right, x1, x2 in the device's order.
    static constexpr int kIndex[] = {-1, 0, 2, 1, 3, 4};
    // SDL numbers buttons from 1; the check also keeps the -1 entry from being used as an index.
    // Button 3, the right one, lands at index 1.
    if (button < 1 || button > 5) return;
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    const int index = kIndex[button];
    const uint8_t value = down ? 0x80 : 0x00;
    if (s.mouse.rgbButtons[index] == value) return;
    s.mouse.rgbButtons[index] = value;
    ++(down ? s.edges.mousePresses : s.edges.mouseReleases)[index];
    NotifyDevices(s, PLATFORM_DEVICE_MOUSE);
}

void PlatformGetKeyboardState(uint8_t state[256]) {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    std::memcpy(state, s.virtualKeys, 256);
}

void PlatformGetEdgeCounts(PlatformEdgeCounts* out) {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    *out = s.edges;
}

int32_t PlatformCreateInputSystem(int32_t version) {
    if (version != 0x700 && version != 0x800) return PLATFORM_INPUT_UNAVAILABLE;
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    // systemCreated is a flag, not a count: repeated creation opens the joypads once, and a single
    // release closes them.
    if (!s.systemCreated) OpenJoypadSystem();
    s.systemCreated = true;
    return PLATFORM_INPUT_OK;
}

void PlatformReleaseInputSystem() {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.systemCreated) CloseJoypadSystem();
    s.systemCreated = false;
}

PlatformInputDevice* PlatformCreateInputDevice(PlatformDeviceKind kind) {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    // Joypads are refused because they need the instance id that PlatformCreateJoypadDevice takes.
    if (!s.systemCreated || kind == PLATFORM_DEVICE_JOYPAD) return nullptr;
    auto* device = new PlatformInputDevice(kind);
    s.devices.push_back(device);
    return device;
}

void PlatformReleaseInputDevice(PlatformInputDevice* device) {
    if (device == nullptr) return;
    {
        InputState& s = Input();
        std::lock_guard<std::mutex> guard(s.lock);
        // Taken off the list first, so no Record function can reach the device while it is closed
        // and deleted.
        std::erase(s.devices, device);
    }
    if (device->kind == PLATFORM_DEVICE_JOYPAD) CloseJoypad(device);
    delete device;
}

void RegisterInputDevice(PlatformInputDevice* device) {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    s.devices.push_back(device);
}

bool InputSystemCreated() {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.systemCreated;
}

void RecordJoypadEvent(int32_t instanceId) {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    for (PlatformInputDevice* d : s.devices) {
        // No pad state is stored here; the signal tells the waiting side to read, and
        // JoypadDeviceState asks SDL then.
        if (d->kind == PLATFORM_DEVICE_JOYPAD && d->joypad.instanceId == instanceId &&
            d->acquired && d->notify != nullptr)
            PlatformSetEvent(d->notify);
    }
}

int32_t PlatformSetDeviceDataFormat(PlatformInputDevice* device) {
    device->formatSet = true;
    return PLATFORM_INPUT_OK;
}

int32_t PlatformSetDeviceCooperativeLevel(PlatformInputDevice* device, uint32_t flags) {
    // Exactly one of exclusive/non-exclusive and one of foreground/background.
    bool share = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
    // Each test is an exclusive or: 0x5 passes both, 0x7 fails the first and 0x1 fails the second.
    bool place = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
    if (!share || !place) return static_cast<int32_t>(0x80070057);
    // Kept in the joypad part whatever the device's kind; the force-feedback and rumble calls read
    // it.
    device->joypad.cooperativeLevel = flags;
    return PLATFORM_INPUT_OK;
}

int32_t PlatformSetDeviceBufferSize(PlatformInputDevice*, uint32_t) { return PLATFORM_INPUT_OK; }

int32_t PlatformSetDeviceEventNotification(PlatformInputDevice* device, PlatformEvent* event) {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    device->notify = event;
    return PLATFORM_INPUT_OK;
}

int32_t PlatformAcquireDevice(PlatformInputDevice* device) {
    if (!device->formatSet) return static_cast<int32_t>(0x80070057);
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    device->acquired = true;
    return PLATFORM_INPUT_OK;
}

int32_t PlatformUnacquireDevice(PlatformInputDevice* device) {
    {
        InputState& s = Input();
        std::lock_guard<std::mutex> guard(s.lock);
        // Cleared before the output is stopped, so a later PlatformStartEffect is already refused.
        device->acquired = false;
    }
    // A pad that is let go stops vibrating.
    if (device->kind == PLATFORM_DEVICE_JOYPAD) StopJoypadOutput(device);
    return PLATFORM_INPUT_OK;
}

int32_t PlatformGetDeviceState(PlatformInputDevice* device, uint32_t size, void* out) {
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!device->acquired) return PLATFORM_INPUT_NOT_ACQUIRED;
    if (device->kind == PLATFORM_DEVICE_JOYPAD) return JoypadDeviceState(device, size, out);
    if (device->kind == PLATFORM_DEVICE_KEYBOARD) {
        if (size != sizeof(s.keyCodes)) return static_cast<int32_t>(0x80070057);
        std::memcpy(out, s.keyCodes, sizeof(s.keyCodes));
    } else {
        if (size != sizeof(PlatformMouseState)) return static_cast<int32_t>(0x80070057);
        std::memcpy(out, &s.mouse, sizeof(PlatformMouseState));
        // This clears the total that all mouse devices share. Buttons are left, as they tell what
        // is held now.
        s.mouse.lX = s.mouse.lY = s.mouse.lZ = 0;  // movement is reported once
    }
    return PLATFORM_INPUT_OK;
}
