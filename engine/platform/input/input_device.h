// input_device.h: the keyboard and mouse as the engine's input code reads them: a keyboard
// state by virtual-key code (the window system's view), and buffered devices with a 256-byte
// state by scan code, acquire/unacquire and event notification. Both follow the key events
// that the window's message pump sees, so injected events count like real ones.
#pragma once

#include <cstdint>

struct PlatformEvent;

// 256 bytes by virtual-key code: bit 7 while down, bit 0 toggles with each press.
void PlatformGetKeyboardState(uint8_t state[256]);

// Running totals of the key and mouse-button transitions the pump has seen since the process
// started: presses and releases by key code, and by mouse button in the device's order (left,
// right, middle, side 1, side 2). They wrap; the difference of two readings counts the
// transitions in between, so a press and release that fall between two readings of the state
// still count.
struct PlatformEdgeCounts {
    uint32_t keyPresses[256];
    uint32_t keyReleases[256];
    uint32_t mousePresses[8];
    uint32_t mouseReleases[8];
};
void PlatformGetEdgeCounts(PlatformEdgeCounts* out);

// Result codes of the device calls.
constexpr int32_t PLATFORM_INPUT_OK = 0;
constexpr int32_t PLATFORM_INPUT_POLLED = 2;  // success: device has no events
constexpr int32_t PLATFORM_INPUT_NOT_ACQUIRED = (int32_t)0x8007000C;
constexpr int32_t PLATFORM_INPUT_UNAVAILABLE = (int32_t)0x80040154;  // no such input interface

// Creates the input system of the given interface version (0x700 or 0x800). Returns
// PLATFORM_INPUT_OK or PLATFORM_INPUT_UNAVAILABLE.
int32_t PlatformCreateInputSystem(int32_t version);
void PlatformReleaseInputSystem();

enum PlatformDeviceKind { PLATFORM_DEVICE_KEYBOARD, PLATFORM_DEVICE_MOUSE, PLATFORM_DEVICE_JOYPAD };

// Mouse state as the device reports it: movement since the last read (the wheel in steps of
// 120) and buttons (bit 7): left, right, middle, then the two side buttons.
struct PlatformMouseState {
    int32_t lX, lY, lZ;
    uint8_t rgbButtons[8];
};

struct PlatformInputDevice;
// Keyboard or mouse (joypads: PlatformCreateJoypadDevice). Null on failure.
PlatformInputDevice* PlatformCreateInputDevice(PlatformDeviceKind kind);
void PlatformReleaseInputDevice(PlatformInputDevice* device);
int32_t PlatformSetDeviceDataFormat(
    PlatformInputDevice* device);  // the standard format of its kind
int32_t PlatformSetDeviceCooperativeLevel(PlatformInputDevice* device, uint32_t flags);
int32_t PlatformSetDeviceBufferSize(PlatformInputDevice* device, uint32_t entries);
// The event is set whenever the device's state changes (null removes it).
int32_t PlatformSetDeviceEventNotification(PlatformInputDevice* device, PlatformEvent* event);
int32_t PlatformAcquireDevice(PlatformInputDevice* device);
int32_t PlatformUnacquireDevice(PlatformInputDevice* device);
// Keyboard: 256 bytes by scan code (bit 7 while down). Mouse: a PlatformMouseState.
// Joypad: a PlatformJoyState (platform/input/joypad_device.h).
int32_t PlatformGetDeviceState(PlatformInputDevice* device, uint32_t size, void* out);

// Cooperative level flags.
constexpr uint32_t DISCL_EXCLUSIVE = 0x1;
constexpr uint32_t DISCL_NONEXCLUSIVE = 0x2;
constexpr uint32_t DISCL_FOREGROUND = 0x4;
constexpr uint32_t DISCL_BACKGROUND = 0x8;
