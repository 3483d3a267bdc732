// input_internal.h: what the input device, joypad and haptic files of the platform share.
// Not for use outside engine/platform/.
#pragma once

#include "platform/input/input_device.h"

#include <SDL.h>
#include <cstdint>

struct PlatformEvent;

// One axis of a joypad device: the range and dead zone the engine set for it.
struct JoypadAxis {
    int32_t min = 0, max = 65535;  // the reporting range (this is the default of every axis)
    uint32_t deadZone = 0;         // 0 … 10000 of the half range around the centre
};

struct JoypadDevice {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;  // set when SDL knows the pad's layout
    SDL_Haptic* haptic = nullptr;              // opened for the first effect
    int32_t instanceId = -1;
    uint32_t cooperativeLevel = 0;
    JoypadAxis axes[8];  // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
};

struct PlatformInputDevice {
    explicit PlatformInputDevice(PlatformDeviceKind k) : kind(k) {}
    PlatformDeviceKind kind;
    bool formatSet = false;
    bool acquired = false;
    PlatformEvent* notify = nullptr;
    JoypadDevice joypad;  // joypads only
};

// Keeps track of a device created outside input_device.cpp.
void RegisterInputDevice(PlatformInputDevice* device);
bool InputSystemCreated();

// Joypads (joypad_device.cpp).
void OpenJoypadSystem();
void CloseJoypadSystem();
void CloseJoypad(PlatformInputDevice* device);
// Stops every effect and any rumble of the pad.
void StopJoypadOutput(PlatformInputDevice* device);
int32_t JoypadDeviceState(PlatformInputDevice* device, uint32_t size, void* out);
