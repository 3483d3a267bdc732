// joypad_device.h: game controllers as the engine's joypad code sets them up and reads them:
// enumeration of the attached pads, a device per pad with axis ranges and dead zones, and a
// state record of the old 80-byte layout.
//
// A pad SDL knows the layout of (a game controller) reports its left stick as X and Y, its
// right stick as Z and Rz, its triggers as Rx and Ry (at rest at the low end of their range),
// its direction pad as the first POV, and its other buttons in SDL's order without the
// direction pad. Any other joystick reports its axes in order (X, Y, Z, Rx, Ry, Rz, then the
// two sliders), its first four hats as POVs and its first 32 buttons.
#pragma once

#include "platform/input/input_device.h"

#include <cstdint>

constexpr int32_t JOYPAD_NAME_SIZE = 260;

struct PlatformJoypadInstance {
    uint64_t guidInstance;                // names this pad while it stays attached
    char instanceName[JOYPAD_NAME_SIZE];  // CP932
    char productName[JOYPAD_NAME_SIZE];   // CP932
};

// The state record: axes in the ranges set, POVs in hundredths of a degree clockwise from
// up (0xFFFFFFFF when centred), buttons with bit 7 while down. 80 bytes.
struct PlatformJoyState {
    int32_t lX, lY, lZ;
    int32_t lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[32];
};
static_assert(sizeof(PlatformJoyState) == 80);

// Byte offsets of the axes in the state record, which name them in the property calls.
constexpr uint32_t DIJOFS_X = 0;
constexpr uint32_t DIJOFS_Y = 4;
constexpr uint32_t DIJOFS_Z = 8;
constexpr uint32_t DIJOFS_RX = 12;
constexpr uint32_t DIJOFS_RY = 16;
constexpr uint32_t DIJOFS_RZ = 20;

constexpr int32_t PLATFORM_INPUT_INVALID = static_cast<int32_t>(0x80070057);
constexpr int32_t PLATFORM_INPUT_NOT_FOUND = static_cast<int32_t>(0x80040154);

// Calls found for each attached pad in the system's order until it returns 0. The input
// system must exist. Returns 0, or -1 without an input system.
int32_t PlatformEnumJoypads(int32_t (*found)(const PlatformJoypadInstance* instance, void* context),
                            void* context);
// Opens the pad; null when it is no longer attached or cannot be opened.
PlatformInputDevice* PlatformCreateJoypadDevice(uint64_t guidInstance);
int32_t PlatformGetJoypadInfo(PlatformInputDevice* device, PlatformJoypadInstance* out);
// Whether the pad behind the device is still attached.
bool PlatformJoypadAttached(PlatformInputDevice* device);
// A pad with no axes, buttons or hats is not a joypad: its data format is refused.
int32_t PlatformSetJoypadDataFormat(PlatformInputDevice* device);
int32_t PlatformSetAxisRange(PlatformInputDevice* device, uint32_t offset, int32_t min,
                             int32_t max);
// deadZone in 0 … 10000 of the axis' half range: values inside read as the centre, values
// outside are rescaled so that the ends still reach the range's ends.
int32_t PlatformSetAxisDeadZone(PlatformInputDevice* device, uint32_t offset, uint32_t deadZone);
// Brings the pad's state up to date (the display thread reads new values from the system).
int32_t PlatformPollDevice(PlatformInputDevice* device);
// Rumbles the pad at strength 0 … 0xFFFF for ms milliseconds (0: stop), for pads without
// force-feedback effects. 0, or PLATFORM_INPUT_NOT_FOUND when the pad cannot rumble.
int32_t PlatformRumbleJoypad(PlatformInputDevice* device, uint16_t strength, uint32_t ms);

// The multimedia joystick probe: whether joystick id answers, and whether it has a Z and an
// R axis. 0, or -1 when no such joystick exists.
int32_t PlatformGetJoystickCaps(uint32_t id, int32_t* hasZandR);

// The pure axis rule (also used by tests): raw -32768 … 32767 to the axis' range.
int32_t ScaleJoypadAxis(int32_t raw, int32_t min, int32_t max, uint32_t deadZone);
