// haptic_effect.cpp: force-feedback effects over SDL's haptic devices.
#include "platform/input/haptic_effect.h"

#include "platform/input/haptic_internal.h"
#include "platform/input/input_internal.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>

// Turns effect descriptions in the old units into SDL haptic effects, and creates, plays, changes,
// stops and destroys them on a joypad. BuildHapticEffect does the translation for both creation
// and later changes; the handle holds just SDL's id and the device. The pad's haptic is opened by
// the first creation and shared by later effects. A handle points at its device without owning it,
// so it has to be released before the device is. Starting needs exclusive access, stopping does
// not.
struct PlatformEffect {
    PlatformInputDevice* device;
    int id;  // SDL's effect id on the device's haptic
};

namespace {

// Clamps first, so the result stays within ±32767; the division drops the fraction: 5000 gives
// 16383, -10000 gives -32767.
Sint16 Level(int64_t value) {
    value = std::clamp<int64_t>(value, -10000, 10000);
    return static_cast<Sint16>(value * 32767 / 10000);
}

// Whole milliseconds, capped at 32767: 1500 µs gives 1, and anything under 1000 µs gives 0, which
// BuildHapticEffect rejects for a period.
Uint16 Time(uint32_t microseconds) {
    return static_cast<Uint16>(std::min<uint32_t>(microseconds / 1000, 32767));
}

// The infinite value is tested before the division, which would turn it into a finite 4294967 ms.
Uint32 Duration(uint32_t microseconds) {
    return microseconds == EFFECT_INFINITE ? SDL_HAPTIC_INFINITY : microseconds / 1000;
}

// Anything not flagged polar is taken as Cartesian. Entries of dir not written here stay zero from
// the memset in BuildHapticEffect.
void Direction(const PlatformEffectDesc& desc, SDL_HapticDirection* out) {
    if (desc.flags & DIEFF_POLAR) {
        out->type = SDL_HAPTIC_POLAR;
        out->dir[0] = desc.directions[0];
    } else {
        out->type = SDL_HAPTIC_CARTESIAN;
        out->dir[0] = desc.directions[0];
        out->dir[1] = desc.directions[1];
    }
}

bool HasExclusiveAccess(const PlatformInputDevice* device) {
    return device->acquired && (device->joypad.cooperativeLevel & DISCL_EXCLUSIVE) != 0;
}

}  // namespace

bool BuildHapticEffect(const PlatformEffectDesc& desc, SDL_HapticEffect* out) {
    // SDL_HapticEffect is a union, zeroed whole before one member is filled; without an envelope
    // the zero attack and fade lengths mean no ramp.
    std::memset(out, 0, sizeof(*out));
    // The gain scales the whole effect.
    const int64_t gain = std::min<uint32_t>(desc.gain, DI_FFNOMINALMAX);
    if (desc.kind == PLATFORM_EFFECT_SINE) {
        SDL_HapticPeriodic& p = out->periodic;
        p.type = SDL_HAPTIC_SINE;
        Direction(desc, &p.direction);
        p.length = Duration(desc.duration);
        p.delay = Time(desc.startDelay);
        p.button = 0;
        p.period = Time(desc.period);
        // A magnitude of 8000 at gain 5000 becomes 4000, then 13106 in SDL's scale; gain is
        // 64-bit, so the product cannot overflow.
        p.magnitude = Level(desc.magnitude * gain / 10000);
        p.offset = Level(desc.offset);
        // Whole turns are dropped so the angle fits 16 bits: 45000 becomes 9000.
        p.phase = static_cast<Uint16>(desc.phase % 36000);
        if (desc.hasEnvelope) {
            p.attack_length = Time(desc.envelope.attackTime);
            p.attack_level = static_cast<Uint16>(Level(desc.envelope.attackLevel));
            p.fade_length = Time(desc.envelope.fadeTime);
            p.fade_level = static_cast<Uint16>(Level(desc.envelope.fadeLevel));
        }
        return p.period > 0;
    }
    if (desc.kind == PLATFORM_EFFECT_CONSTANT) {
        SDL_HapticConstant& c = out->constant;
        c.type = SDL_HAPTIC_CONSTANT;
        Direction(desc, &c.direction);
        c.length = Duration(desc.duration);
        c.delay = Time(desc.startDelay);
        c.level = Level(desc.magnitude * gain / 10000);
        if (desc.hasEnvelope) {
            c.attack_length = Time(desc.envelope.attackTime);
            c.attack_level = static_cast<Uint16>(Level(desc.envelope.attackLevel));
            c.fade_length = Time(desc.envelope.fadeTime);
            c.fade_level = static_cast<Uint16>(Level(desc.envelope.fadeLevel));
        }
        return true;
    }
    return false;
}

PlatformEffect* PlatformCreateEffect(PlatformInputDevice* device, const PlatformEffectDesc& desc,
                                     int32_t* result) {
    *result = PLATFORM_INPUT_UNSUPPORTED;
    // Null returns that leave *result alone report the PLATFORM_INPUT_UNSUPPORTED set above.
    if (device == nullptr || device->kind != PLATFORM_DEVICE_JOYPAD) return nullptr;
    JoypadDevice& pad = device->joypad;
    if (pad.haptic == nullptr) {
        if (!SDL_WasInit(SDL_INIT_HAPTIC) || SDL_JoystickIsHaptic(pad.joystick) != SDL_TRUE)
            return nullptr;
        pad.haptic = SDL_HapticOpenFromJoystick(pad.joystick);
        if (pad.haptic == nullptr) {
            *result = PLATFORM_INPUT_EFFECT_FAILED;
            return nullptr;
        }
    }
    SDL_HapticEffect effect;
    if (!BuildHapticEffect(desc, &effect) ||
        SDL_HapticEffectSupported(pad.haptic, &effect) != SDL_TRUE)
        return nullptr;
    int id = SDL_HapticNewEffect(pad.haptic, &effect);
    if (id < 0) {
        *result = PLATFORM_INPUT_EFFECT_FAILED;
        return nullptr;
    }
    *result = PLATFORM_INPUT_OK;
    return new PlatformEffect{device, id};
}

int32_t PlatformStartEffect(PlatformEffect* effect, uint32_t iterations) {
    if (effect == nullptr) return PLATFORM_INPUT_INVALID_EFFECT;
    if (!HasExclusiveAccess(effect->device)) return PLATFORM_INPUT_NOT_EXCLUSIVE;
    Uint32 count =
        iterations == EFFECT_INFINITE ? SDL_HAPTIC_INFINITY : std::max<uint32_t>(iterations, 1);
    return SDL_HapticRunEffect(effect->device->joypad.haptic, effect->id, count) == 0
               ? PLATFORM_INPUT_OK
               : PLATFORM_INPUT_UNSUPPORTED;
}

int32_t PlatformStopEffect(PlatformEffect* effect) {
    if (effect == nullptr) return PLATFORM_INPUT_INVALID_EFFECT;
    SDL_HapticStopEffect(effect->device->joypad.haptic, effect->id);
    return PLATFORM_INPUT_OK;
}

int32_t PlatformSetEffectParameters(PlatformEffect* effect, const PlatformEffectDesc& desc) {
    if (effect == nullptr) return PLATFORM_INPUT_INVALID_EFFECT;
    SDL_HapticEffect built;
    // Translation comes first, so a rejected description leaves the effect as it was. SDL refuses
    // to change an effect's type, so desc.kind has to match the one used at creation.
    if (!BuildHapticEffect(desc, &built)) return PLATFORM_INPUT_UNSUPPORTED;
    return SDL_HapticUpdateEffect(effect->device->joypad.haptic, effect->id, &built) == 0
               ? PLATFORM_INPUT_OK
               : PLATFORM_INPUT_UNSUPPORTED;
}

void PlatformReleaseEffect(PlatformEffect* effect) {
    if (effect == nullptr) return;
    if (effect->device->joypad.haptic != nullptr)
        SDL_HapticDestroyEffect(effect->device->joypad.haptic, effect->id);
    delete effect;
}
