// joypad.h: up to eight joypads, set up when input starts (and when pads are plugged in),
// released when it ends, and read by the game.
#pragma once

#include "platform/input/haptic_effect.h"
#include "platform/input/joypad_device.h"

#include <cstdint>

constexpr int32_t PAD_MAX = 8;

struct PlatformEffect;
struct PlatformEvent;

struct PAD_RECORD {
    PlatformInputDevice* device;     // the pad's device, or null
    PlatformEffect* constantEffect;  // constant force, or null
    PlatformEffect* periodicEffect;  // sine, or null
    PlatformEvent* event;            // set by the device when its state changes
    PlatformJoyState state;          // the last state read
    int32_t hasZandR;                // multimedia joystick probe: the pad has Z and R axes
    int32_t vibrationPower;          // 0 … 1000 of the running vibration
    int32_t vibrationStrength;       // effect gain, 10000
    int32_t vibrationApplied;        // a vibration is running
    int32_t periodicApplied;         // the running vibration is the sine effect
    char instanceName[JOYPAD_NAME_SIZE];
    char productName[JOYPAD_NAME_SIZE];
    double deadZoneFraction;  // share of each stick's travel that reads as centred
    uint64_t guidInstance;    // names the pad while it stays attached
};

// Set-up and release (input start-up and shutdown). 0, or -1 without the input devices.
int32_t EnumeratePads();
int32_t ReleasePads();
// The enumeration callback: 1 to go on, 0 to stop (eight pads held).
int32_t AddPad(const PlatformJoypadInstance* instance);
// Without the input devices: probes joystick ids 0 … 7 and returns how many answered.
int32_t ProbeSystemJoysticks();
// Window activation: exclusive in the foreground, shared in the background.
void ReacquireJoypads(bool active);
// A device came or went (WM_DEVICECHANGE): pulled-out pads are released, new ones added.
void HandleDeviceChange();

// Reading, for the public functions. -1 for a pad number without a pad.
int32_t GetJoypadCountInternal();
int32_t GetJoypadStateInternal(int32_t pad, PlatformJoyState* out);
int32_t GetJoypadInputStateInternal(int32_t pad);
int32_t StartJoypadVibrationInternal(int32_t pad, int32_t power, int32_t time);
int32_t StopJoypadVibrationInternal(int32_t pad);

// The two effects every pad is given, in the form the device takes them.
PlatformEffectDesc PeriodicPadEffect();
PlatformEffectDesc ConstantPadEffect();

// For tests: the record of a pad (null past padCount).
const PAD_RECORD* PadRecord(int32_t pad);
