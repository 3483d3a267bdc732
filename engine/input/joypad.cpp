// joypad.cpp: joypad set-up with its log lines and failure rules, release, the cooperative
// level that follows the window, plugging in and pulling out while running, and reading.
#include "input/joypad.h"

#include "vaskel.h"

#include "input/keyboard.h"
#include "support/log.h"

#include "platform/input/haptic_effect.h"
#include "platform/input/input_device.h"
#include "platform/input/joypad_device.h"
#include "platform/thread/thread.h"

#include <cstring>
#include <initializer_list>

namespace {

// Keeps a packed table of joypads and turns their device state into direction and button bits, raw
// state and vibration. EnumeratePads empties the table and lets the platform call AddPad for the
// pads it finds; HandleDeviceChange later drops detached pads, closes the gaps and adds new ones.
// Reading and vibration go through ValidPad, which demands a record with a device, and reads then
// refresh the record through UpdatePad. When devices are not in use, ProbeSystemJoysticks marks
// the whole table as in use instead, with no devices behind it. A pad's number is its index in the
// table, so it can change when another pad is pulled out.
struct JoypadState {
    int32_t padCount;          // records in use
    PAD_RECORD pads[PAD_MAX];  // the first padCount are in use
};

JoypadState joypads;

// In hundredths of a percent: 2500 of 10000 covers a quarter of the way from the centre, about 250
// on an axis that runs to 1000.
constexpr uint32_t PAD_DEAD_ZONE = 2500;  // 25 % of the axis range
constexpr int32_t PAD_AXIS_MIN = -1000;
constexpr int32_t PAD_AXIS_MAX = 1000;

// Releases what a record holds (effects, device, event) and zeroes it.
void ReleaseRecord(PAD_RECORD& pad) {
    // The device is unacquired first because DirectInput refuses a change of event notification
    // while it is acquired. Detaching the event here also means that the device no longer refers
    // to it when it is closed below.
    if (pad.device != nullptr) {
        PlatformUnacquireDevice(pad.device);
        PlatformSetDeviceEventNotification(pad.device, nullptr);
    }
    // Effects belong to the device, so they are stopped and released before it. Either may be null
    // on a pad without force feedback.
    for (PlatformEffect* effect : {pad.constantEffect, pad.periodicEffect}) {
        if (effect == nullptr) continue;
        PlatformStopEffect(effect);
        PlatformReleaseEffect(effect);
    }
    PlatformReleaseInputDevice(pad.device);
    if (pad.event != nullptr) PlatformCloseEvent(pad.event);
    // Zeroing leaves no stale pointers, so ValidPad rejects the slot and a second release finds no
    // effects or event to free.
    std::memset(&pad, 0, sizeof(pad));
}

// One failed step of AddPad: the message, and the pad is not added.
// A pad without force feedback, or without this kind of effect, has simply none.
bool EffectCreationFailed(int32_t result) {
    return result != PLATFORM_INPUT_OK && result != PLATFORM_INPUT_UNSUPPORTED;
}

// Returns 1 so that the enumeration goes on to the next pad. padCount has not been raised at this
// point, so the next AddPad reuses the same slot.
int32_t Skip(PAD_RECORD& pad, const char* message) {
    LogWrite(message);
    ReleaseRecord(pad);
    return 1;
}

// Parts common to both effects: endless, on the X and Y axes, not tied to a button.
// StartJoypadVibrationInternal later replaces the duration and gain for each call.
PlatformEffectDesc BaseEffect(PlatformEffectKind kind, uint32_t flags) {
    PlatformEffectDesc d{};
    d.kind = kind;
    d.flags = flags;
    d.duration = EFFECT_INFINITE;
    d.samplePeriod = 0;
    d.gain = DI_FFNOMINALMAX;
    d.triggerButton = DIEB_NOTRIGGER;
    d.axes[0] = DIJOFS_X;
    d.axes[1] = DIJOFS_Y;
    d.directions[0] = d.directions[1] = 0;
    d.startDelay = 0;
    return d;
}

int32_t AddPadCallback(const PlatformJoypadInstance* instance, void*) { return AddPad(instance); }

// Hot-plug: pads not held yet are added; the callback stops once eight are held.
int32_t AddNewPadCallback(const PlatformJoypadInstance* instance, void*) {
    // Enumeration reports pads already held as well, so they are recognised by instance GUID and
    // passed over; otherwise one pad would take two slots.
    for (int32_t i = 0; i < joypads.padCount; ++i) {
        if (joypads.pads[i].guidInstance == instance->guidInstance) return 1;
    }
    if (joypads.padCount >= PAD_MAX) return 0;
    return AddPad(instance);
}

// Returns null for a number out of range and also for a counted record without a device, which is
// how records look after ProbeSystemJoysticks.
PAD_RECORD* ValidPad(int32_t pad) {
    if (pad < 0 || pad >= joypads.padCount || joypads.pads[pad].device == nullptr) return nullptr;
    return &joypads.pads[pad];
}

// Reads the pad's current state into its record; false when the device cannot be read.
bool UpdatePad(PAD_RECORD& pad) {
    // A failed poll usually means that access was lost, for example after a change of focus, so
    // the device is acquired again and polled once more before reading.
    if (PlatformPollDevice(pad.device) != PLATFORM_INPUT_OK) PlatformAcquireDevice(pad.device);
    PlatformPollDevice(pad.device);
    if (PlatformGetDeviceState(pad.device, sizeof(pad.state), &pad.state) != PLATFORM_INPUT_OK) {
        // One more acquire and read; if that fails too, the caller gets false.
        PlatformAcquireDevice(pad.device);
        if (PlatformGetDeviceState(pad.device, sizeof(pad.state), &pad.state) != PLATFORM_INPUT_OK)
            return false;
    }
    // The event is cleared only after a successful read, so that it can signal the next change.
    if (pad.event != nullptr) PlatformResetEvent(pad.event);
    return true;
}

}  // namespace

PlatformEffectDesc PeriodicPadEffect() {
    PlatformEffectDesc d = BaseEffect(PLATFORM_EFFECT_SINE, DIEFF_POLAR | DIEFF_OBJECTOFFSETS);
    d.hasEnvelope = true;
    d.envelope = PlatformEnvelope{0, 500000, 0, 1000000};
    d.magnitude = 10000;
    d.offset = 0;
    d.phase = 0;
    d.period = 1500000;
    return d;
}

PlatformEffectDesc ConstantPadEffect() {
    // The magnitude is the full 10000 here; StartJoypadVibrationInternal scales it down to the
    // requested power.
    PlatformEffectDesc d =
        BaseEffect(PLATFORM_EFFECT_CONSTANT, DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS);
    d.hasEnvelope = false;
    d.magnitude = 10000;
    return d;
}

int32_t EnumeratePads() {
    if (!InputUsesDevices()) return -1;
    // Existing records are released before the enumeration, so calling this again rebuilds the
    // table without leaking devices. The result is 0 even when no pad is found.
    ReleasePads();
    LogWrite("ジョイパッドの初期化... \n");
    joypads.padCount = 0;
    PlatformEnumJoypads(AddPadCallback, nullptr);
    LogWrite("ジョイパッドの初期化は正常に終了しました\n");
    return 0;
}

// Result for the enumeration: 1 to go on, 0 to stop because the table is full. The record is built
// in the first free slot and counted only at the end, so a pad that fails halfway is never visible
// to the other functions.
int32_t AddPad(const PlatformJoypadInstance* instance) {
    if (joypads.padCount >= PAD_MAX) return 0;
    PAD_RECORD& pad = joypads.pads[joypads.padCount];
    std::memset(&pad, 0, sizeof(pad));
    LogWrite("入力装置を見つけました\n");
    pad.device = PlatformCreateJoypadDevice(instance->guidInstance);
    if (pad.device == nullptr) return Skip(pad, "入力装置の取得に失敗しました\n");
    pad.guidInstance = instance->guidInstance;

    PlatformJoypadInstance info{};
    PlatformGetJoypadInfo(pad.device, &info);
    std::memcpy(pad.instanceName, info.instanceName, sizeof(pad.instanceName));
    std::memcpy(pad.productName, info.productName, sizeof(pad.productName));
    IncreaseLogIndent();
    LogPrintf("デバイスの登録名:%s", pad.instanceName);
    LogPrintf("デバイスの製品登録名:%s", pad.productName);
    DecreaseLogIndent();

    if (PlatformSetJoypadDataFormat(pad.device) != PLATFORM_INPUT_OK)
        return Skip(pad, "ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
    // Data format, cooperative level, axis ranges and dead zones are all set before the acquire
    // below, since DirectInput does not accept such changes on an acquired device.
    if (PlatformSetDeviceCooperativeLevel(pad.device, DISCL_EXCLUSIVE | DISCL_FOREGROUND) !=
        PLATFORM_INPUT_OK)
        return Skip(pad, "ジョイパッドデバイスの協調レベルの設定に失敗しました\n");

    if (PlatformSetAxisRange(pad.device, DIJOFS_X, PAD_AXIS_MIN, PAD_AXIS_MAX) != PLATFORM_INPUT_OK)
        return Skip(pad, "ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n");
    if (PlatformSetAxisRange(pad.device, DIJOFS_Y, PAD_AXIS_MIN, PAD_AXIS_MAX) != PLATFORM_INPUT_OK)
        return Skip(pad, "ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n");
    // Unlike X and Y, these axes are optional: the results are ignored, so a pad with only two
    // axes is still added.
    PlatformSetAxisRange(pad.device, DIJOFS_Z, PAD_AXIS_MIN, PAD_AXIS_MAX);
    PlatformSetAxisRange(pad.device, DIJOFS_RZ, PAD_AXIS_MIN, PAD_AXIS_MAX);

    if (PlatformSetAxisDeadZone(pad.device, DIJOFS_X, PAD_DEAD_ZONE) != PLATFORM_INPUT_OK)
        return Skip(pad, "ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n");
    if (PlatformSetAxisDeadZone(pad.device, DIJOFS_Y, PAD_DEAD_ZONE) != PLATFORM_INPUT_OK)
        return Skip(pad, "ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n");
    PlatformSetAxisDeadZone(pad.device, DIJOFS_Z, PAD_DEAD_ZONE);
    PlatformSetAxisDeadZone(pad.device, DIJOFS_RZ, PAD_DEAD_ZONE);

    // Force feedback is optional: a pad without it is used without the effects, and only an
    // effect the pad can play that could not be made is worth a line.
    int32_t periodicResult = 0, constantResult = 0;
    pad.periodicEffect = PlatformCreateEffect(pad.device, PeriodicPadEffect(), &periodicResult);
    pad.constantEffect = PlatformCreateEffect(pad.device, ConstantPadEffect(), &constantResult);
    if (EffectCreationFailed(periodicResult) || EffectCreationFailed(constantResult))
        LogWrite("周期的エフェクトの作成に失敗しました。\n");
    int32_t result = 0;

    pad.vibrationPower = 0;
    pad.vibrationStrength = 10000;
    pad.vibrationApplied = 0;
    pad.periodicApplied = 0;

    pad.event = PlatformCreateEvent(true, false);
    // A failed event creation becomes -1 and the pad is skipped. PLATFORM_INPUT_POLLED is accepted
    // because UpdatePad polls before each read anyway.
    result = pad.event != nullptr ? PlatformSetDeviceEventNotification(pad.device, pad.event) : -1;
    if (result != PLATFORM_INPUT_OK && result != PLATFORM_INPUT_POLLED)
        return Skip(pad, "ジョイパッドイベントのセットアップが失敗しました\n");

    PlatformAcquireDevice(pad.device);
    // The same quarter as PAD_DEAD_ZONE, as a fraction; the two have to be changed together.
    pad.deadZoneFraction = 0.25;
    std::memset(&pad.state, 0, sizeof(pad.state));
    joypads.padCount += 1;
    LogWrite("ジョイパッドの追加は正常に終了しました\n");
    return joypads.padCount >= PAD_MAX ? 0 : 1;
}

int32_t ReleasePads() {
    if (!InputUsesDevices()) return -1;
    for (int32_t i = 0; i < joypads.padCount; ++i) ReleaseRecord(joypads.pads[i]);
    joypads.padCount = 0;
    return 0;
}

// Counts ids from 0 up to the first one that fails. With ids 0 to 2 answering, it returns 3, while
// padCount still becomes PAD_MAX.
int32_t ProbeSystemJoysticks() {
    int32_t found = 0;
    for (uint32_t id = 0; id < PAD_MAX; ++id) {
        int32_t hasZandR = 0;
        if (PlatformGetJoystickCaps(id, &hasZandR) != 0) break;
        joypads.pads[id].hasZandR = hasZandR;
        ++found;
    }
    // Every joystick id is read without the devices, whatever was found.
    joypads.padCount = PAD_MAX;
    return found;
}

void ReacquireJoypads(bool active) {
    // In front, the pad is held exclusively, which force feedback needs; in the background it is
    // shared but can still be read.
    const uint32_t level =
        active ? (DISCL_EXCLUSIVE | DISCL_FOREGROUND) : (DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    for (int32_t i = 0; i < joypads.padCount; ++i) {
        PAD_RECORD& pad = joypads.pads[i];
        if (pad.device == nullptr) continue;
        // The level can only be changed while the device is unacquired, hence the unacquire, set,
        // acquire order.
        PlatformUnacquireDevice(pad.device);
        PlatformSetDeviceCooperativeLevel(pad.device, level);
        PlatformAcquireDevice(pad.device);
        // Losing the exclusive use stops the pad's vibration.
        if (!active) pad.vibrationApplied = 0;
    }
}

void HandleDeviceChange() {
    if (!InputUsesDevices()) return;
    int32_t kept = 0;
    for (int32_t i = 0; i < joypads.padCount; ++i) {
        PAD_RECORD& pad = joypads.pads[i];
        if (pad.device != nullptr && !PlatformJoypadAttached(pad.device)) {
            LogPrintf("ジョイパッドが取り外されました:%s", pad.instanceName);
            ReleaseRecord(pad);
            continue;
        }
        if (kept != i) {
            // Moves the record, with ownership of its device, effects and event, into the gap. The
            // old slot is zeroed rather than released, because its pointers now belong to the new
            // one. With pads 0, 1 and 2 and pad 1 pulled out, pad 2 becomes pad 1.
            joypads.pads[kept] = pad;
            std::memset(&pad, 0, sizeof(pad));
        }
        ++kept;
    }
    joypads.padCount = kept;
    // Runs after the packing, so new pads are appended behind the kept ones and can use the slots
    // just freed.
    if (joypads.padCount < PAD_MAX) PlatformEnumJoypads(AddNewPadCallback, nullptr);
}

int32_t GetJoypadCountInternal() {
    int32_t count = 0;
    // Counts devices rather than records, as padCount may include records that have none.
    for (int32_t i = 0; i < joypads.padCount; ++i) count += joypads.pads[i].device != nullptr;
    return count;
}

int32_t GetJoypadStateInternal(int32_t number, PlatformJoyState* out) {
    PAD_RECORD* pad = ValidPad(number);
    if (pad == nullptr || out == nullptr || !UpdatePad(*pad)) return -1;
    std::memcpy(out, &pad->state, sizeof(*out));
    return 0;
}

// An invalid or unreadable pad gives 0, the same as a pad with nothing pressed.
int32_t GetJoypadInputStateInternal(int32_t number) {
    PAD_RECORD* pad = ValidPad(number);
    if (pad == nullptr || !UpdatePad(*pad)) return 0;
    const PlatformJoyState& s = pad->state;
    const uint32_t pov = s.rgdwPOV[0];
    const bool centred = pov == 0xFFFFFFFFu;
    // The POV points into a direction's half circle (e.g. up: from 315° to 45°, exclusive).
    auto povIn = [&](uint32_t from, uint32_t to) {
        // When from is not below to, the range wraps through 0. Each range spans 180 degrees with
        // open ends, so diagonals set two bits: 4500 gives up and right, while 9000 gives right
        // alone.
        return !centred && (from < to ? pov > from && pov < to : pov > from || pov < to);
    };
    int32_t mask = 0;
    // Comparing with 0 is enough, because the dead zone already holds a resting stick at the
    // centre.
    if (s.lY > 0 || povIn(9000, 27000)) mask |= 0x1;   // down
    if (s.lX < 0 || povIn(18000, 36000)) mask |= 0x2;  // left
    if (s.lX > 0 || povIn(0, 18000)) mask |= 0x4;      // right
    if (s.lY < 0 || povIn(27000, 9000)) mask |= 0x8;   // up
    for (int b = 0; b < 24; ++b) {
        // Button 0 lands on bit 4, just above the directions, and button 23 on bit 27.
        if (s.rgbButtons[b] & 0x80) mask |= 1 << (4 + b);
    }
    return mask;
}

int32_t StartJoypadVibrationInternal(int32_t number, int32_t power, int32_t time) {
    PAD_RECORD* pad = ValidPad(number);
    if (pad == nullptr || power < 0 || power > 1000 || time < -1) return -1;
    // Time is in milliseconds: 500 becomes 500000 microseconds, and -1 plays until stopped.
    const uint32_t microseconds = time < 0 ? EFFECT_INFINITE : static_cast<uint32_t>(time) * 1000u;
    PlatformEffect* effect =
        pad->constantEffect != nullptr ? pad->constantEffect : pad->periodicEffect;
    int32_t result;
    if (effect != nullptr) {
        PlatformEffectDesc d =
            effect == pad->constantEffect ? ConstantPadEffect() : PeriodicPadEffect();
        // Maps power 0 to 1000 onto 0 to 10000. The pad's own vibrationStrength acts on top of it
        // as the gain.
        d.magnitude = power * 10;
        d.gain = static_cast<uint32_t>(pad->vibrationStrength);
        d.duration = microseconds;
        result = PlatformSetEffectParameters(effect, d);
        if (result == PLATFORM_INPUT_OK) result = PlatformStartEffect(effect, 1);
    } else {
        // Pads without force-feedback effects may still rumble.
        result = PlatformRumbleJoypad(pad->device, static_cast<uint16_t>(power * 65535 / 1000),
                                      time < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(time));
    }
    if (result != PLATFORM_INPUT_OK) return -1;
    // Recorded only after success, so a failed start leaves the previous values in place.
    pad->vibrationPower = power;
    pad->vibrationApplied = 1;
    pad->periodicApplied = effect != nullptr && effect == pad->periodicEffect ? 1 : 0;
    return 0;
}

int32_t StopJoypadVibrationInternal(int32_t number) {
    PAD_RECORD* pad = ValidPad(number);
    if (pad == nullptr) return -1;
    if (pad->constantEffect != nullptr) PlatformStopEffect(pad->constantEffect);
    if (pad->periodicEffect != nullptr) PlatformStopEffect(pad->periodicEffect);
    int32_t result = PLATFORM_INPUT_OK;
    // Rumble is silenced only when the pad has neither effect, the same condition under which the
    // start function used it.
    if (pad->constantEffect == nullptr && pad->periodicEffect == nullptr)
        result = PlatformRumbleJoypad(pad->device, 0, 0);
    pad->vibrationPower = 0;
    pad->vibrationApplied = 0;
    pad->periodicApplied = 0;
    // A pad that can neither play an effect nor rumble answers as StartJoypadVibration does.
    return result == PLATFORM_INPUT_OK ? 0 : -1;
}

// Unlike ValidPad, this also returns records without a device. The pointer refers to a slot, which
// may hold another pad or be zeroed after HandleDeviceChange.
const PAD_RECORD* PadRecord(int32_t pad) {
    return pad >= 0 && pad < joypads.padCount ? &joypads.pads[pad] : nullptr;
}
