// device_clock.h: pumping the engine for a stretch of the sound device's own time.
#pragma once

#include "vaskel.h"

#include "platform/audio/audio_device.h"
#include "sound/sound_state.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace sound_test {

// Pumps frames until the device has played the given time (at 44.1 kHz). By the device's clock,
// not the wall's: a test device (the disk driver) that falls behind on a busy machine still
// plays the whole time asked for; a guard of 20 times as long ends a device that has stopped.
inline void RunByDeviceClock(int milliseconds) {
    PlatformSound* device = SoundState().directSound;
    const int64_t until = PlatformSoundFramesPlayed(device) + int64_t{44100} * milliseconds / 1000;
    const auto guard =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(20 * milliseconds);
    while (PlatformSoundFramesPlayed(device) < until && std::chrono::steady_clock::now() < guard) {
        ProcessMessage();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace sound_test
