// joypad_device.cpp: game controllers and joysticks over SDL, with the axis ranges, dead
// zones and state record of the old joypad devices.
#include "platform/input/joypad_device.h"

#include "platform/input/haptic_effect.h"
#include "platform/input/input_internal.h"
#include "platform/system/text_codec.h"
#include "platform/window/window_internal.h"

#include <SDL.h>
#include <cmath>
#include <cstring>

namespace {

// Finds, opens, configures and reads joypads through SDL and reports them in the old state record.
// Enumeration hands out SDL's instance id as guidInstance, creation looks up the device index for
// it, and the opened pad is registered so that events reach it. Pads whose layout SDL knows are
// read as game controllers, others by plain axis, hat and button number; both paths fill the same
// raw axes, which are then scaled by each axis's range and dead zone. The input system has to
// exist before enumerating or creating, while PlatformGetJoystickCaps starts its own SDL
// subsystem.
constexpr uint32_t SDL_JOYPAD_SYSTEMS = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

// The index of a state-record axis from its byte offset, or -1.
int32_t AxisIndex(uint32_t offset) {
    // The eight axes are 4 bytes apart: offset 20 gives 5, while 18 and 32 give -1.
    if (offset % 4 != 0 || offset > 28) return -1;
    return static_cast<int32_t>(offset / 4);
}

void CopyName(const char* utf8, char* out) {
    // Terminated first, so a missing name comes out as an empty string. out has to hold
    // JOYPAD_NAME_SIZE bytes.
    out[0] = '\0';
    if (utf8 == nullptr) return;
    PlatformUtf8ToCp932(utf8, std::strlen(utf8), out, JOYPAD_NAME_SIZE);
}

// Device indices shift as pads are plugged in and removed, while instance ids stay, so the index
// is looked up afresh for each use.
int32_t DeviceIndexOf(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    }
    return -1;
}

void FillInstance(int index, PlatformJoypadInstance* out) {
    out->guidInstance = static_cast<uint64_t>(SDL_JoystickGetDeviceInstanceID(index));
    CopyName(SDL_JoystickNameForIndex(index), out->instanceName);
    // The name from SDL's controller mapping is preferred; a pad without one reports its joystick
    // name in both fields.
    const char* product =
        SDL_IsGameController(index) ? SDL_GameControllerNameForIndex(index) : nullptr;
    CopyName(product != nullptr ? product : SDL_JoystickNameForIndex(index), out->productName);
}

// A hat's direction in hundredths of a degree clockwise from up.
uint32_t HatToPov(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return 0xFFFFFFFFu;
    }
}

void ReadController(SDL_GameController* c, int32_t raw[8], PlatformJoyState* state) {
    auto axis = [c](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(c, a); };
    // Triggers report 0 … 32767; stretched over the whole raw range they rest at its low end.
    auto trigger = [&](SDL_GameControllerAxis a) { return axis(a) * 65535 / 32767 - 32768; };
    // The slots stand for X, Y, Z, Rx, Ry, Rz in turn: the right stick becomes Z and Rz, the
    // triggers Rx and Ry, and the two slider slots are not written.
    raw[0] = axis(SDL_CONTROLLER_AXIS_LEFTX);
    raw[1] = axis(SDL_CONTROLLER_AXIS_LEFTY);
    raw[2] = axis(SDL_CONTROLLER_AXIS_RIGHTX);
    // A trigger at 0 gives -32768, 16384 gives 0 and 32767 gives 32767; the largest product, 32767
    // * 65535, still fits a 32-bit int.
    raw[3] = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    raw[4] = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    raw[5] = axis(SDL_CONTROLLER_AXIS_RIGHTY);
    uint8_t hat = SDL_HAT_CENTERED;
    // The four buttons are joined into SDL's hat bits so that HatToPov serves both kinds of pad:
    // up with right gives 4500; up with left and right gives 0.
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    // Opposite directions at once read as neither.
    if ((hat & (SDL_HAT_UP | SDL_HAT_DOWN)) == (SDL_HAT_UP | SDL_HAT_DOWN))
        hat &= ~(SDL_HAT_UP | SDL_HAT_DOWN);
    if ((hat & (SDL_HAT_LEFT | SDL_HAT_RIGHT)) == (SDL_HAT_LEFT | SDL_HAT_RIGHT))
        hat &= ~(SDL_HAT_LEFT | SDL_HAT_RIGHT);
    state->rgdwPOV[0] = HatToPov(hat);
    int32_t out = 0;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && out < 32; ++b) {
        // The directions are already in the POV, so they are skipped and later buttons move down:
        // the one after DPAD_RIGHT takes the number DPAD_UP would have had.
        if (b >= SDL_CONTROLLER_BUTTON_DPAD_UP && b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) continue;
        state->rgbButtons[out++] =
            SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) ? 0x80 : 0;
    }
}

void ReadJoystick(SDL_Joystick* j, int32_t raw[8], PlatformJoyState* state) {
    const int axes = SDL_JoystickNumAxes(j);
    // Anything past 8 axes, 4 hats and 32 buttons is ignored; what the pad lacks keeps the values
    // JoypadDeviceState preset.
    for (int i = 0; i < 8 && i < axes; ++i) raw[i] = SDL_JoystickGetAxis(j, i);
    const int hats = SDL_JoystickNumHats(j);
    for (int i = 0; i < 4 && i < hats; ++i) state->rgdwPOV[i] = HatToPov(SDL_JoystickGetHat(j, i));
    const int buttons = SDL_JoystickNumButtons(j);
    for (int i = 0; i < 32 && i < buttons; ++i)
        state->rgbButtons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
}

}  // namespace

// Maps a raw position onto min … max with the rest position in the middle. In the default range 0
// … 65535 without a dead zone, raw -32768 gives 0, raw 0 gives 32768 (32767.5 rounded away from
// zero) and raw 32767 gives 65535.
int32_t ScaleJoypadAxis(int32_t raw, int32_t min, int32_t max, uint32_t deadZone) {
    if (raw < -32768) raw = -32768;
    if (raw > 32767) raw = 32767;
    // Position from the centre, -1 … 1, with both ends reached exactly.
    double f = raw < 0 ? raw / 32768.0 : raw / 32767.0;
    const double zone = (deadZone > 10000 ? 10000 : deadZone) / 10000.0;
    const double magnitude = std::fabs(f);
    // A dead zone of 10000 always ends here, since magnitude is at most 1, so the division below
    // never gets a zero divisor.
    if (magnitude <= zone) {
        f = 0.0;
    } else {
        // Travel outside the zone is stretched to start from 0, so the value does not jump at its
        // edge: with a dead zone of 2000, 0.6 becomes 0.4 / 0.8 = 0.5.
        f = (f < 0 ? -1.0 : 1.0) * (magnitude - zone) / (1.0 - zone);
    }
    // Converted to double before subtracting, so a range wider than int32_t can count does not
    // overflow.
    const double half = (static_cast<double>(max) - min) / 2.0;
    return static_cast<int32_t>(std::lround(min + half + f * half));
}

void OpenJoypadSystem() {
    // SDL drops pad input while none of its windows has the keyboard focus; whether a pad is
    // read in the background is the engine's decision (its cooperative level), so let it in.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_InitSubSystem(SDL_JOYPAD_SYSTEMS);
    // Force feedback is optional: pads work without it.
    SDL_InitSubSystem(SDL_INIT_HAPTIC);
}

void CloseJoypadSystem() {
    // Starting haptic may have failed, so it is ended only if it runs; SDL counts starts, and each
    // wants one matching quit.
    if (SDL_WasInit(SDL_INIT_HAPTIC)) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    SDL_QuitSubSystem(SDL_JOYPAD_SYSTEMS);
}

int32_t PlatformEnumJoypads(int32_t (*found)(const PlatformJoypadInstance*, void*), void* context) {
    if (!InputSystemCreated()) return -1;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        PlatformJoypadInstance instance{};
        FillInstance(i, &instance);
        // The callback returns 0 to stop. The record lives for this one call, and the input lock
        // is not held, so the callback may create the device right away.
        if (found(&instance, context) == 0) break;
    }
    return 0;
}

PlatformInputDevice* PlatformCreateJoypadDevice(uint64_t guidInstance) {
    if (!InputSystemCreated()) return nullptr;
    const int index = DeviceIndexOf(static_cast<SDL_JoystickID>(guidInstance));
    if (index < 0) return nullptr;
    auto* device = new PlatformInputDevice(PLATFORM_DEVICE_JOYPAD);
    JoypadDevice& pad = device->joypad;
    if (SDL_IsGameController(index)) {
        pad.controller = SDL_GameControllerOpen(index);
        // The joystick belongs to the controller here. If the controller does not open, joystick
        // stays null and a plain open is tried next.
        if (pad.controller != nullptr) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
    }
    if (pad.joystick == nullptr) pad.joystick = SDL_JoystickOpen(index);
    if (pad.joystick == nullptr) {
        delete device;
        return nullptr;
    }
    pad.instanceId = SDL_JoystickInstanceID(pad.joystick);
    // Registered last, so the list gets only pads that did open and already have the instance id
    // RecordJoypadEvent matches.
    RegisterInputDevice(device);
    return device;
}

void StopJoypadOutput(PlatformInputDevice* device) {
    JoypadDevice& pad = device->joypad;
    if (pad.haptic != nullptr) SDL_HapticStopAll(pad.haptic);
    // SDL keeps rumble apart from haptic effects, so both have to be stopped; zero strength ends
    // the rumble.
    if (pad.joystick != nullptr) SDL_JoystickRumble(pad.joystick, 0, 0, 0);
}

void CloseJoypad(PlatformInputDevice* device) {
    JoypadDevice& pad = device->joypad;
    // The haptic goes first, as it was opened from the joystick. Closing the controller also
    // closes its joystick, so closing both would release it twice.
    if (pad.haptic != nullptr) SDL_HapticClose(pad.haptic);
    if (pad.controller != nullptr) {
        SDL_GameControllerClose(pad.controller);
    } else if (pad.joystick != nullptr) {
        SDL_JoystickClose(pad.joystick);
    }
    // With the pointers cleared, a second call closes nothing.
    pad = JoypadDevice{};
}

int32_t PlatformGetJoypadInfo(PlatformInputDevice* device, PlatformJoypadInstance* out) {
    if (device == nullptr || device->kind != PLATFORM_DEVICE_JOYPAD || out == nullptr)
        return PLATFORM_INPUT_INVALID;
    std::memset(out, 0, sizeof(*out));
    out->guidInstance = static_cast<uint64_t>(device->joypad.instanceId);
    CopyName(SDL_JoystickName(device->joypad.joystick), out->instanceName);
    const char* product = device->joypad.controller != nullptr
                              ? SDL_GameControllerName(device->joypad.controller)
                              : nullptr;
    CopyName(product != nullptr ? product : SDL_JoystickName(device->joypad.joystick),
             out->productName);
    return PLATFORM_INPUT_OK;
}

bool PlatformJoypadAttached(PlatformInputDevice* device) {
    return device != nullptr && device->kind == PLATFORM_DEVICE_JOYPAD &&
           device->joypad.joystick != nullptr &&
           SDL_JoystickGetAttached(device->joypad.joystick) == SDL_TRUE;
}

int32_t PlatformSetJoypadDataFormat(PlatformInputDevice* device) {
    if (device == nullptr || device->kind != PLATFORM_DEVICE_JOYPAD) return PLATFORM_INPUT_INVALID;
    SDL_Joystick* j = device->joypad.joystick;
    // SDL answers with a negative number on error, so a pad that cannot be queried fails just like
    // one without inputs.
    if (SDL_JoystickNumAxes(j) <= 0 && SDL_JoystickNumButtons(j) <= 0 &&
        SDL_JoystickNumHats(j) <= 0)
        return PLATFORM_INPUT_INVALID;
    return PlatformSetDeviceDataFormat(device);
}

int32_t PlatformSetAxisRange(PlatformInputDevice* device, uint32_t offset, int32_t min,
                             int32_t max) {
    int32_t axis = AxisIndex(offset);
    // An empty or reversed range is refused. A new range applies from the next read, since raw
    // values are scaled then.
    if (device == nullptr || device->kind != PLATFORM_DEVICE_JOYPAD || axis < 0 || min >= max)
        return PLATFORM_INPUT_INVALID;
    device->joypad.axes[axis].min = min;
    device->joypad.axes[axis].max = max;
    return PLATFORM_INPUT_OK;
}

int32_t PlatformSetAxisDeadZone(PlatformInputDevice* device, uint32_t offset, uint32_t deadZone) {
    int32_t axis = AxisIndex(offset);
    if (device == nullptr || device->kind != PLATFORM_DEVICE_JOYPAD || axis < 0 || deadZone > 10000)
        return PLATFORM_INPUT_INVALID;
    device->joypad.axes[axis].deadZone = deadZone;
    return PLATFORM_INPUT_OK;
}

int32_t PlatformPollDevice(PlatformInputDevice* device) {
    if (device == nullptr) return PLATFORM_INPUT_INVALID;
    if (!device->acquired) return PLATFORM_INPUT_NOT_ACQUIRED;
    // Only the thread that pumps events may let SDL read the devices.
    if (device->kind == PLATFORM_DEVICE_JOYPAD && IsDisplayThread()) SDL_JoystickUpdate();
    // Success on another thread does not mean fresh data: the next read gets what SDL last
    // updated.
    return PLATFORM_INPUT_OK;
}

int32_t JoypadDeviceState(PlatformInputDevice* device, uint32_t size, void* out) {
    if (size != sizeof(PlatformJoyState) || out == nullptr) return PLATFORM_INPUT_INVALID;
    JoypadDevice& pad = device->joypad;
    PlatformJoyState state{};
    // Zero would mean up, so hats the pad lacks start at the centred value.
    for (uint32_t& pov : state.rgdwPOV) pov = 0xFFFFFFFFu;
    int32_t raw[8] = {};
    bool present[8] = {};
    if (pad.controller != nullptr) {
        ReadController(pad.controller, raw, &state);
        for (int i = 0; i < 6; ++i) present[i] = true;
    } else {
        ReadJoystick(pad.joystick, raw, &state);
        for (int i = 0; i < 8 && i < SDL_JoystickNumAxes(pad.joystick); ++i) present[i] = true;
    }
    int32_t* axes[8] = {&state.lX,  &state.lY,  &state.lZ,           &state.lRx,
                        &state.lRy, &state.lRz, &state.rglSlider[0], &state.rglSlider[1]};
    // Slot i of raw, pad.axes and the field table is the same axis, in the order AxisIndex uses
    // for byte offsets.
    for (int i = 0; i < 8; ++i) {
        const JoypadAxis& a = pad.axes[i];
        // A pad without the axis reports its centre.
        *axes[i] = ScaleJoypadAxis(present[i] ? raw[i] : 0, a.min, a.max, a.deadZone);
    }
    std::memcpy(out, &state, sizeof(state));
    return PLATFORM_INPUT_OK;
}

int32_t PlatformRumbleJoypad(PlatformInputDevice* device, uint16_t strength, uint32_t ms) {
    if (device == nullptr || device->kind != PLATFORM_DEVICE_JOYPAD) return PLATFORM_INPUT_INVALID;
    // SDL answers a request for the rumble already set (none, for a pad that cannot rumble)
    // without asking the pad, so ask whether it can at all.
    if (SDL_JoystickHasRumble(device->joypad.joystick) != SDL_TRUE) return PLATFORM_INPUT_NOT_FOUND;
    // Like force feedback, rumbling belongs to the program in front; stopping is always allowed.
    if (strength != 0 && !(device->acquired && (device->joypad.cooperativeLevel & DISCL_EXCLUSIVE)))
        return PLATFORM_INPUT_NOT_EXCLUSIVE;
    return SDL_JoystickRumble(device->joypad.joystick, strength, strength, ms) == 0
               ? PLATFORM_INPUT_OK
               : PLATFORM_INPUT_NOT_FOUND;
}

int32_t PlatformGetJoystickCaps(uint32_t id, int32_t* hasZandR) {
    // SDL counts starts, so the quit at the end leaves an already running joypad system alive.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
    int32_t result = -1;
    // id is a device index here, not an instance id. Compared as int64_t, 0xFFFFFFFF stays
    // 4294967295 and is refused, and a negative count from SDL admits no id.
    SDL_Joystick* j = static_cast<int64_t>(id) < SDL_NumJoysticks()
                          ? SDL_JoystickOpen(static_cast<int>(id))
                          : nullptr;
    if (j != nullptr) {
        if (hasZandR != nullptr) *hasZandR = SDL_JoystickNumAxes(j) >= 4 ? 1 : 0;
        SDL_JoystickClose(j);
        result = 0;
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return result;
}
