// haptic_effect.h: force-feedback effects on a joypad device: a periodic (sine) effect with
// an envelope and a constant force, described in the old effect units (magnitudes and
// levels 0 … 10000, times in microseconds).
#pragma once

#include "platform/input/input_device.h"

#include <cstdint>

constexpr uint32_t EFFECT_INFINITE = 0xFFFFFFFFu;  // duration: until stopped
constexpr uint32_t DIEB_NOTRIGGER = 0xFFFFFFFFu;
constexpr uint32_t DIEFF_OBJECTOFFSETS = 0x02;
constexpr uint32_t DIEFF_CARTESIAN = 0x10;
constexpr uint32_t DIEFF_POLAR = 0x20;
constexpr uint32_t DI_FFNOMINALMAX = 10000;
constexpr int32_t PLATFORM_INPUT_NOT_EXCLUSIVE = static_cast<int32_t>(0x80040205);
constexpr int32_t PLATFORM_INPUT_UNSUPPORTED = static_cast<int32_t>(0x80004001);
constexpr int32_t PLATFORM_INPUT_INVALID_EFFECT = static_cast<int32_t>(0x80070057);
// The pad can play the effect, but making it failed.
constexpr int32_t PLATFORM_INPUT_EFFECT_FAILED = static_cast<int32_t>(0x80004005);

enum PlatformEffectKind { PLATFORM_EFFECT_SINE, PLATFORM_EFFECT_CONSTANT };

struct PlatformEnvelope {
    uint32_t attackLevel, attackTime;  // level 0 … 10000, time in µs
    uint32_t fadeLevel, fadeTime;
};

struct PlatformEffectDesc {
    PlatformEffectKind kind;
    uint32_t flags;          // DIEFF_*
    uint32_t duration;       // µs, or EFFECT_INFINITE
    uint32_t samplePeriod;   // µs (0: the device's own)
    uint32_t gain;           // 0 … 10000
    uint32_t triggerButton;  // DIEB_NOTRIGGER
    uint32_t axes[2];        // object offsets of the two axes
    int32_t directions[2];
    uint32_t startDelay;  // µs
    bool hasEnvelope;
    PlatformEnvelope envelope;
    int32_t magnitude;  // sine: peak; constant: force (-10000 … 10000)
    int32_t offset;     // sine only
    uint32_t phase;     // sine only, hundredths of a degree
    uint32_t period;    // sine only, µs
};

struct PlatformEffect;

// Creates the effect on the pad; null with *result set: PLATFORM_INPUT_UNSUPPORTED when the
// pad has no force feedback or cannot play this kind of effect, PLATFORM_INPUT_EFFECT_FAILED
// when it could but the effect was not made.
PlatformEffect* PlatformCreateEffect(PlatformInputDevice* device, const PlatformEffectDesc& desc,
                                     int32_t* result);
// Plays the effect (iterations 0: unchanged, EFFECT_INFINITE: endlessly). The pad must be
// acquired exclusively, as force feedback belongs to the program in front.
int32_t PlatformStartEffect(PlatformEffect* effect, uint32_t iterations);
int32_t PlatformStopEffect(PlatformEffect* effect);
int32_t PlatformSetEffectParameters(PlatformEffect* effect, const PlatformEffectDesc& desc);
void PlatformReleaseEffect(PlatformEffect* effect);
