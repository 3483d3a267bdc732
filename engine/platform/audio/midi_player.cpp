// midi_player.cpp: MIDI music through FluidSynth. The synthesiser renders inside the mixer's
// callback (the player follows the samples rendered), so music shares the device with every
// other sound and needs no audio driver of FluidSynth's own.
#include "platform/audio/midi_player.h"

#include "platform/audio/audio_internal.h"
#include "platform/window/message_queue.h"

#include <cstring>
#include <fluidsynth.h>
#include <new>
#include <vector>

namespace {

struct MidiDevice {
    uint32_t id;
    fluid_settings_t* settings;
    fluid_synth_t* synth;
    fluid_player_t* player;
    std::vector<uint8_t> data;
    PlatformWindow* notify;  // where the end of a play is reported
    bool playing;            // set by Play, cleared when the end has been seen
};

MidiDevice* gDevice = nullptr;  // one MIDI device at a time, as the old MCI sequencer
uint32_t gNextId = 1;

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Mixer callback: renders the synthesiser and reports the end of the piece once.
void Render(void* context, int16_t* stereo, int32_t frames) {
    MidiDevice* d = static_cast<MidiDevice*>(context);
    fluid_synth_write_s16(d->synth, frames, stereo, 0, 2, stereo, 1, 2);
    if (d->playing && fluid_player_get_status(d->player) == FLUID_PLAYER_DONE) {
        d->playing = false;
        if (d->notify != nullptr)
            PlatformPostMessage(d->notify, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, d->id);
    }
}

void Destroy(MidiDevice* d) {
    if (d->player != nullptr) delete_fluid_player(d->player);
    if (d->synth != nullptr) delete_fluid_synth(d->synth);
    if (d->settings != nullptr) delete_fluid_settings(d->settings);
    delete d;
}

MidiDevice* Find(uint32_t id) {
    return gDevice != nullptr && gDevice->id == id ? gDevice : nullptr;
}

void QuietLogs() {
    static bool done = false;
    if (done) return;
    done = true;
    // The engine reports failures itself; FluidSynth would write to stderr.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
}

}  // namespace

int32_t PlatformMidiCheckFile(const void* data, int32_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p == nullptr || size < 14 || std::memcmp(p, "MThd", 4) != 0) return 0;
    const uint32_t headerSize = Be32(p + 4);
    if (headerSize < 6 || headerSize > static_cast<uint32_t>(size) - 8) return 0;
    const int format = p[8] << 8 | p[9];
    const int tracks = p[10] << 8 | p[11];
    if (format > 2 || tracks == 0) return 0;
    uint64_t at = 8 + static_cast<uint64_t>(headerSize);
    for (int t = 0; t < tracks; ++t) {
        if (at + 8 > static_cast<uint64_t>(size) || std::memcmp(p + at, "MTrk", 4) != 0) return 0;
        at += 8 + static_cast<uint64_t>(Be32(p + at + 4));
        if (at > static_cast<uint64_t>(size)) return 0;
    }
    return 1;
}

int32_t PlatformMidiOpen(const void* data, int32_t size, const char* soundFont,
                         uint32_t* deviceId) {
    if (deviceId == nullptr) return MIDI_ERR_BAD_ID;
    *deviceId = 0;
    PlatformSound* sound = AudioCurrentDevice();
    if (sound == nullptr || sound->device == 0) return MIDI_ERR_NO_DEVICE;
    if (PlatformMidiCheckFile(data, size) == 0) return MIDI_ERR_BAD_FILE;
    QuietLogs();
    MidiDevice* d = new (std::nothrow) MidiDevice{};
    if (d == nullptr) return MIDI_ERR_NO_MEMORY;
    d->settings = new_fluid_settings();
    if (d->settings == nullptr) {
        Destroy(d);
        return MIDI_ERR_NO_MEMORY;
    }
    fluid_settings_setnum(d->settings, "synth.sample-rate", sound->opened.freq);
    fluid_settings_setint(d->settings, "synth.threadsafe-api", 1);
    d->synth = new_fluid_synth(d->settings);
    if (d->synth == nullptr) {
        Destroy(d);
        return MIDI_ERR_NO_MEMORY;
    }
    if (fluid_synth_sfload(d->synth, soundFont != nullptr ? soundFont : MIDI_DEFAULT_SOUND_FONT,
                           1) == FLUID_FAILED) {
        Destroy(d);
        return MIDI_ERR_NO_FONT;
    }
    try {
        d->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    } catch (...) {
        Destroy(d);
        return MIDI_ERR_NO_MEMORY;
    }
    if (gDevice != nullptr) PlatformMidiClose(gDevice->id);
    d->id = gNextId++;
    if (gNextId == 0) gNextId = 1;
    gDevice = d;
    *deviceId = d->id;
    return MIDI_OK;
}

int32_t PlatformMidiPlay(uint32_t deviceId, PlatformWindow* notify) {
    MidiDevice* d = Find(deviceId);
    PlatformSound* sound = AudioCurrentDevice();
    if (d == nullptr) return MIDI_ERR_BAD_ID;
    if (sound == nullptr) return MIDI_ERR_NO_DEVICE;
    AudioSetRenderSource(sound, nullptr, nullptr);
    // A player plays its list once; a new one starts the piece from the beginning.
    if (d->player != nullptr) {
        fluid_player_stop(d->player);
        delete_fluid_player(d->player);
        d->player = nullptr;
    }
    fluid_synth_system_reset(d->synth);
    d->player = new_fluid_player(d->synth);
    if (d->player == nullptr) return MIDI_ERR_NO_MEMORY;
    if (fluid_player_add_mem(d->player, d->data.data(), d->data.size()) != FLUID_OK ||
        fluid_player_play(d->player) != FLUID_OK) {
        return MIDI_ERR_BAD_FILE;
    }
    d->notify = notify;
    d->playing = true;
    AudioSetRenderSource(sound, Render, d);
    return MIDI_OK;
}

int32_t PlatformMidiStop(uint32_t deviceId) {
    MidiDevice* d = Find(deviceId);
    if (d == nullptr) return MIDI_ERR_BAD_ID;
    AudioSetRenderSource(AudioCurrentDevice(), nullptr, nullptr);
    d->playing = false;
    if (d->player != nullptr) fluid_player_stop(d->player);
    fluid_synth_all_sounds_off(d->synth, -1);
    return MIDI_OK;
}

int32_t PlatformMidiClose(uint32_t deviceId) {
    MidiDevice* d = Find(deviceId);
    if (d == nullptr) return MIDI_ERR_BAD_ID;
    AudioSetRenderSource(AudioCurrentDevice(), nullptr, nullptr);
    gDevice = nullptr;
    Destroy(d);
    return MIDI_OK;
}

int32_t PlatformMidiIsPlaying(uint32_t deviceId) {
    MidiDevice* d = Find(deviceId);
    if (d == nullptr) return 0;
    AudioDeviceLock lock(AudioCurrentDevice());
    return d->playing ? 1 : 0;
}
