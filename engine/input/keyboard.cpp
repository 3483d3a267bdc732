// keyboard.cpp: input start-up and shutdown, and the key-state table refreshed at most once
// per millisecond from the buffered keyboard device or the window system's key state.
#include "input/keyboard.h"

#include "app/app_state.h"
#include "input/input_edges.h"
#include "input/joypad.h"
#include "support/log.h"

#include "platform/input/input_device.h"
#include "platform/thread/clock.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"

#include <cstring>

namespace {

// inputObject markers: no input yet, the buffered devices, or the window system only.
constexpr intptr_t INPUT_NONE = 0;
constexpr intptr_t INPUT_WITH_DEVICES = 1;
// Input has started but no device exists, so ReacquireInputDevices returns early and EndInput has
// no device to release.
constexpr intptr_t INPUT_WITHOUT_DIRECTINPUT = 0xFFFFFFFF;

// InitInput clears this whole record with memset, so the fields must stay plain data for which
// zero bytes mean not started, no device and no key down.
struct InputState {
    int32_t noDirectInput;  // kept across the clearing in InitInput
    int32_t directInput8;
    intptr_t inputObject;
    PlatformInputDevice* mouseDevice;
    PlatformInputDevice* keyboardDevice;
    PlatformEvent* keyboardEvent;
    uint32_t lastKeyboardUpdate;
    uint8_t keyState[256];
    // The joypad records and their count live with the joypads (joypad.cpp).
};

// Static storage starts out zeroed, so inputObject reads INPUT_NONE before the first InitInput.
InputState& Input() {
    static InputState state;
    return state;
}

// The devices go before the input system they came from. Clearing the pointers lets UpdateKeyboard
// and the users of MouseDevice see that no device is left. The keyboard event is not closed here;
// EndInput does that beforehand.
void ReleaseDevices(InputState& s) {
    PlatformReleaseInputDevice(s.keyboardDevice);
    PlatformReleaseInputDevice(s.mouseDevice);
    s.keyboardDevice = nullptr;
    s.mouseDevice = nullptr;
    PlatformReleaseInputSystem();
}

// Creates the input system of one interface version; logs the outcome as start-up does.
bool TryInputSystem(int32_t version, bool logErrorCode) {
    int32_t result = PlatformCreateInputSystem(version);
    if (result != PLATFORM_INPUT_OK) {
        // The attempt with 0x700 ends its log line and adds the error code; the one with 0x800
        // leaves the line open, and InitInput's next message completes it.
        if (logErrorCode) {
            LogWrite("取得に失敗。\n");
            LogPrintf("エラーコード 0x%x\n", static_cast<uint32_t>(result));
        } else {
            LogWrite("取得に失敗。");
        }
        return false;
    }
    LogWrite("成功\n");
    IncreaseLogIndent();
    LogWrite("引き続き初期化処理... ");
    // The platform's input system is complete once created, so initialising it cannot fail.
    LogWrite("初期化成功\n");
    DecreaseLogIndent();
    return true;
}

// Creates one buffered device; every failure here ends the program.
PlatformInputDevice* CreateDevice(InputState& s, PlatformDeviceKind kind, const char* noDevice,
                                  const char* noFormat, const char* noLevel) {
    PlatformInputDevice* device = PlatformCreateInputDevice(kind);
    if (device == nullptr) {
        ReleaseDevices(s);
        FatalError(noDevice);
    }
    if (PlatformSetDeviceDataFormat(device) != PLATFORM_INPUT_OK) {
        // The new device is not stored in InputState yet, so ReleaseDevices would miss it; it has
        // to be released by itself first.
        PlatformReleaseInputDevice(device);
        ReleaseDevices(s);
        FatalError(noFormat);
    }
    // Non-exclusive and background access leaves the device usable by other programs and keeps it
    // readable while another window is in front.
    if (PlatformSetDeviceCooperativeLevel(device, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND) !=
        PLATFORM_INPUT_OK) {
        PlatformReleaseInputDevice(device);
        ReleaseDevices(s);
        FatalError(noLevel);
    }
    return device;
}

// Expects a created input system and inputObject already set. Joypads come first, then the mouse,
// then the keyboard.
int32_t InitDevices(InputState& s) {
    if (Core().window != nullptr) PlatformBringWindowToTop(Core().window);
    ProcessMessageInternal();
    EnumeratePads();

    LogWrite("マウスデバイスの初期化... ");
    s.mouseDevice = CreateDevice(s, PLATFORM_DEVICE_MOUSE, "マウスデバイスの取得に失敗しました",
                                 "マウスデバイスのデータ形式の設定に失敗しました",
                                 "マウスデバイスの協調レベルの設定に失敗しました");
    LogWrite("初期化成功\n");
    s.lastKeyboardUpdate = PlatformMilliseconds();

    LogWrite("キーボードデバイスの初期化... ");
    s.keyboardDevice =
        CreateDevice(s, PLATFORM_DEVICE_KEYBOARD, "キーボードデバイスの取得に失敗しました",
                     "キーボードデバイスのデータ形式の設定に失敗しました",
                     "キーボードデバイスの協調レベルの設定に失敗しました");
    // A refused buffer size is logged and not fatal, because UpdateKeyboard reads the current
    // state of the keys and not the buffered events.
    if (PlatformSetDeviceBufferSize(s.keyboardDevice, 100) != PLATFORM_INPUT_OK) {
        LogWrite("キーボードのプロパティ設定に失敗しました\n");
    }
    PlatformEvent* event = PlatformCreateEvent(true, false);
    int32_t result =
        event != nullptr ? PlatformSetDeviceEventNotification(s.keyboardDevice, event) : -1;
    // PLATFORM_INPUT_POLLED counts as success here, next to PLATFORM_INPUT_OK. A null event has
    // set result to -1 and so ends up in this branch too.
    if (result != PLATFORM_INPUT_OK && result != PLATFORM_INPUT_POLLED) {
        if (event != nullptr) PlatformCloseEvent(event);
        LogWrite("キーボードイベントのセットアップが失敗しました\n");
        return 1;
    }
    // Stored only after the device has accepted it, so a non-null keyboardEvent is one that
    // UpdateKeyboard can wait on and EndInput has to detach.
    s.keyboardEvent = event;
    // Acquiring gets one more try; a second failure ends the program.
    if (PlatformAcquireDevice(s.keyboardDevice) != PLATFORM_INPUT_OK &&
        PlatformAcquireDevice(s.keyboardDevice) != PLATFORM_INPUT_OK) {
        ReleaseDevices(s);
        FatalError("キーボードデバイスの取得に失敗しました");
    }
    LogWrite("初期化成功\n");
    s.lastKeyboardUpdate = PlatformMilliseconds();
    DecreaseLogIndent();
    LogWrite("DirectInput 関連の初期化は正常に終了しました\n");
    return 0;
}

// Reached in two ways: noDirectInput was already 1, or both interface versions were refused.
// Setting inputObject marks input as started, so later InitInput calls return at once.
int32_t InitWithoutDevices(InputState& s) {
    IncreaseLogIndent();
    LogPrintf("パッドの数は %d 個です\n", ProbeSystemJoysticks());
    DecreaseLogIndent();
    s.inputObject = INPUT_WITHOUT_DIRECTINPUT;
    LogWrite("入力関連の初期化をしました\n");
    return 0;
}

// Copies the window system's state of each KEY_MAP pair into keyState, for group 1 only or
// for both groups.
void OverlayKeyMap(InputState& s, bool bothGroups) {
    uint8_t virtualKeys[256];
    PlatformGetKeyboardState(virtualKeys);
    for (const KeyMapEntry* e = KEY_MAP; e->virtualKey != KEY_MAP_END; ++e) {
        // The marker 0xFFFE lies far past the 256 entries of virtualKeys, so it must be caught
        // before it is used as an index.
        if (e->virtualKey == KEY_MAP_GROUP_END) {
            if (!bothGroups) break;
            continue;
        }
        // The whole byte is copied, while the readers test bit 0x80: 0x81 counts as down, 0x01 as
        // up.
        s.keyState[e->keyCode] = virtualKeys[e->virtualKey];
    }
}

}  // namespace

int32_t InitInput() {
    InputState& s = Input();
    // Once started, further calls change nothing until EndInput sets the marker back to
    // INPUT_NONE.
    if (s.inputObject != INPUT_NONE) return 0;
    // Without this copy the memset would lose the choice to skip the devices, and SetNoDirectInput
    // would not reach the next start.
    int32_t keepNoDirectInput = s.noDirectInput;
    std::memset(&s, 0, sizeof(s));
    s.noDirectInput = keepNoDirectInput;
    ResetInputEdges();
    if (s.noDirectInput == 1) return InitWithoutDevices(s);

    LogWrite("DirectInput関係初期化処理\n");
    IncreaseLogIndent();
    LogWrite("DirectInput7 の取得中... ");
    bool created = TryInputSystem(0x700, true);
    if (!created) {
        LogWrite("DirectInput8 の取得を試みます...");
        created = TryInputSystem(0x800, false);
        if (created) s.directInput8 = 1;
    }
    if (!created) {
        LogWrite("DirectInput を使用しません。\n");
        DecreaseLogIndent();
        PlatformReleaseInputSystem();
        // Kept beyond EndInput, so a later InitInput goes straight to InitWithoutDevices and does
        // not try the two versions again.
        s.noDirectInput = 1;
        return InitWithoutDevices(s);
    }
    // Set before InitDevices, which handles window messages: an InitInput call made from there
    // returns at once and does not start a second set-up.
    s.inputObject = INPUT_WITH_DEVICES;
    return InitDevices(s);
}

// Returns 1 when keyState was refreshed, otherwise 0. The clock is read once at the top, and that
// same value is compared and then stored.
int32_t UpdateKeyboard() {
    InputState& s = Input();
    uint32_t now = PlatformMilliseconds();
    if (s.noDirectInput == 0 && s.keyboardDevice != nullptr) {
        bool signalled = s.keyboardEvent != nullptr && PlatformWaitEvent(s.keyboardEvent, 0);
        // After a refresh at 5000 ms, another call at 5000 stops here unless the device has
        // signalled a change; a call at 5001 reads again.
        if (now == s.lastKeyboardUpdate && !signalled) return 0;
        // inputObject is tested again after the messages are handled, because once EndInput has
        // run the device pointer is null.
        if (ProcessMessageInternal() != 0 || s.inputObject == INPUT_NONE) return 0;
        // Acquisition can be lost, so a failed read is answered by acquiring and reading once
        // more. After a second failure lastKeyboardUpdate keeps its old value, and the next call
        // tries again.
        if (PlatformGetDeviceState(s.keyboardDevice, 256, s.keyState) != PLATFORM_INPUT_OK) {
            PlatformAcquireDevice(s.keyboardDevice);
            if (PlatformGetDeviceState(s.keyboardDevice, 256, s.keyState) != PLATFORM_INPUT_OK)
                return 0;
        }
        s.lastKeyboardUpdate = now;
        // A signal left set would let every later call past the once-per-millisecond limit.
        if (signalled) PlatformResetEvent(s.keyboardEvent);
        // The window system's key state belongs to the thread that pumps the window.
        if (PlatformThreadId() == Core().mainThreadId) OverlayKeyMap(s, false);
        return 1;
    }
    if (now == s.lastKeyboardUpdate) return 0;
    s.lastKeyboardUpdate = now;
    if (ProcessMessageInternal() != 0) return 0;
    // Keys that have no KEY_MAP entry therefore read as up in this mode.
    std::memset(s.keyState, 0, sizeof(s.keyState));
    OverlayKeyMap(s, true);
    return 1;
}

// Returns 0 for a key that is up, for a code outside 0 … 255 and for the call that starts input.
int32_t CheckKeyDownInternal(int32_t code) {
    WaitWhileInactive();
    InputState& s = Input();
    if (s.inputObject == INPUT_NONE) {
        // Input starts on first use; there is no key state to read before that.
        if (Core().closeRequested == 0) InitInput();
        return 0;
    }
    UpdateKeyboard();
    if (code < 0 || code > 255) return 0;
    return (s.keyState[code] & 0x80) ? 1 : 0;
}

int32_t GetKeyStateAllInternal(char state[256]) {
    if (state == nullptr) return -1;
    WaitWhileInactive();
    InputState& s = Input();
    if (s.inputObject == INPUT_NONE) {
        if (Core().closeRequested == 0) InitInput();
        // The call that starts input reports every key as up, so the caller's array is filled on
        // this path too.
        std::memset(state, 0, 256);
        return 0;
    }
    UpdateKeyboard();
    for (int i = 0; i < 256; ++i) state[i] = (s.keyState[i] & 0x80) ? 1 : 0;
    return 0;
}

int32_t ReacquireInputDevices() {
    InputState& s = Input();
    // Neither state has devices to acquire.
    if (s.inputObject == INPUT_NONE || s.inputObject == INPUT_WITHOUT_DIRECTINPUT) return 0;
    ReacquireJoypads(Core().active != 0);
    if (s.keyboardDevice != nullptr) {
        // Acquiring a device that still counts as acquired would do nothing, so it is given up
        // first.
        PlatformUnacquireDevice(s.keyboardDevice);
        PlatformAcquireDevice(s.keyboardDevice);
    }
    return 0;
}

int32_t EndInput() {
    InputState& s = Input();
    if (s.inputObject == INPUT_NONE) return 0;
    if (s.inputObject == INPUT_WITHOUT_DIRECTINPUT) {
        LogWrite("入力関連の終了処理... 完了\n");
        s.inputObject = INPUT_NONE;
        return 0;
    }
    LogWrite("DirectInput 関連の終了処理... 完了\n");
    ReleasePads();
    if (s.keyboardDevice != nullptr) PlatformUnacquireDevice(s.keyboardDevice);
    if (s.keyboardEvent != nullptr) {
        // The event is detached before it is closed, so that the device does not go on holding a
        // closed event.
        PlatformSetDeviceEventNotification(s.keyboardDevice, nullptr);
        PlatformCloseEvent(s.keyboardEvent);
        s.keyboardEvent = nullptr;
    }
    if (s.mouseDevice != nullptr) PlatformUnacquireDevice(s.mouseDevice);
    // Comes after ReleasePads and the detaching of the event, because it also releases the input
    // system and clears the device pointers used above.
    ReleaseDevices(s);
    s.inputObject = INPUT_NONE;
    return 0;
}

PlatformInputDevice* MouseDevice() { return Input().mouseDevice; }

int32_t InputUsesDevices() { return Input().inputObject == INPUT_WITH_DEVICES ? 1 : 0; }
// The live table and not a copy; this call does not refresh it.
const uint8_t* KeyStateTable() { return Input().keyState; }
// Call it before InitInput, which reads the value when input starts; 1 selects the mode without
// devices.
void SetNoDirectInput(int32_t value) { Input().noDirectInput = value; }
