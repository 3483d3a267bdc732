// keyboard.h: the key-state table behind CheckKeyDown, and input start-up and shutdown.
#pragma once

#include <cstdint>

constexpr uint16_t KEY_MAP_GROUP_END = 0xFFFE;  // separates the two groups of KEY_MAP
constexpr uint16_t KEY_MAP_END = 0xFFFF;

struct KeyMapEntry {
    uint16_t virtualKey;
    uint16_t keyCode;
};

// Virtual keys to key codes. Group 1 is read from the window system's key state in both
// modes; group 2 only when there is no buffered keyboard device.
extern const KeyMapEntry KEY_MAP[];

int32_t InitInput();
int32_t UpdateKeyboard();
int32_t CheckKeyDownInternal(int32_t code);
// Every key's CheckKeyDown value (1 down, 0 up) from one refresh of the table.
int32_t GetKeyStateAllInternal(char state[256]);
int32_t EndInput();
int32_t ReacquireInputDevices();

struct PlatformInputDevice;
// The mouse device, or null without the input devices.
PlatformInputDevice* MouseDevice();

// For tests: whether the buffered devices are in use, and the current key-state table.
int32_t InputUsesDevices();
const uint8_t* KeyStateTable();
// Makes the next InitInput skip the buffered devices (as on a machine without them).
void SetNoDirectInput(int32_t value);
