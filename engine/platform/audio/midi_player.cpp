// midi_player.cpp: MIDI music through FluidSynth. The synthesiser renders inside the mixer's
// callback (the player follows the samples rendered), so music shares the device with every
// other sound and needs no audio driver of FluidSynth's own.
//
// A General MIDI sound font is large (the default one takes a second or more to load), so the
// synthesiser and its font are made once, on a thread of their own, and kept for every piece
// played after; a play asked for while the font is still loading starts as soon as it is ready.
//
// A piece ends when its last event has played and the synthesiser's output has died away.
// FluidSynth's own end of play waits for every voice to finish, release and reverb tails far
// below hearing included, which keeps a finished piece "playing" for seconds.
#include "platform/audio/midi_player.h"

#include "platform/audio/audio_internal.h"
#include "platform/window/message_queue.h"

#include <atomic>
#include <cstring>
#include <fluidsynth.h>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Output below this peak (about -60 dB of full scale) counts as died away…
constexpr int32_t QUIET_PEAK = 32;
// …once it has stayed there this long (in milliseconds): a rest inside a decaying note is not
// its end.
constexpr int32_t QUIET_MILLISECONDS = 30;

enum FontState { FONT_LOADING, FONT_READY, FONT_FAILED };

// The synthesiser with its sound font. Made by the loader thread; once state is FONT_READY only
// the engine's thread (players) and the mixer (rendering) touch it.
struct Synthesiser {
    std::string font;
    int rate;
    fluid_settings_t* settings;
    fluid_synth_t* synth;
    std::thread loader;
    std::atomic<int> state;
};

struct MidiDevice {
    uint32_t id;
    fluid_player_t* player;
    std::vector<uint8_t> data;
    PlatformWindow* notify;  // where the end of a play is reported
    bool playing;            // set by Play, cleared when the end has been seen
    bool pending;            // a play waits for the sound font
    int32_t quietFrames;     // frames of died-away output since the last event played
};

std::mutex gMutex;              // the synthesiser's state against its loader thread
Synthesiser* gSynth = nullptr;  // the one synthesiser, kept from piece to piece
MidiDevice* gDevice = nullptr;  // one MIDI device at a time, as the old MCI sequencer
uint32_t gNextId = 1;
std::atomic<int32_t> gFontLoads{0};
int32_t gGain = 65536;  // Q16 gain of the output (PlatformMidiSetVolume), under the device lock

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void QuietLogs() {
    static bool done = false;
    if (done) return;
    done = true;
    // The engine reports failures itself; FluidSynth would write to stderr.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
}

void Finish(MidiDevice* d) {
    d->playing = false;
    if (d->notify != nullptr)
        PlatformPostMessage(d->notify, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, d->id);
}

// Applies the volume's gain to rendered frames.
void ApplyGain(int16_t* stereo, int32_t frames) {
    const int64_t gain = gGain;
    if (gain == 65536) return;
    for (int32_t i = 0; i < 2 * frames; ++i)
        stereo[i] = static_cast<int16_t>((stereo[i] * gain) >> 16);
}

// Mixer callback: renders the synthesiser and reports the end of the piece once.
void Render(void* context, int16_t* stereo, int32_t frames) {
    MidiDevice* d = static_cast<MidiDevice*>(context);
    if (!d->playing || d->player == nullptr) {
        std::memset(stereo, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frames));
        return;
    }
    fluid_synth_t* synth = gSynth->synth;
    fluid_synth_write_s16(synth, frames, stereo, 0, 2, stereo, 1, 2);
    const int status = fluid_player_get_status(d->player);
    const int total = fluid_player_get_total_ticks(d->player);
    const bool eventsDone = status == FLUID_PLAYER_DONE ||
                            (total > 0 && fluid_player_get_current_tick(d->player) >= total);
    if (!eventsDone) {
        ApplyGain(stereo, frames);
        return;
    }
    int32_t peak = 0;
    for (int32_t i = 0; i < 2 * frames; ++i) {
        const int32_t v = stereo[i] < 0 ? -stereo[i] : stereo[i];
        if (v > peak) peak = v;
    }
    d->quietFrames = peak < QUIET_PEAK ? d->quietFrames + frames : 0;
    if (status == FLUID_PLAYER_DONE || fluid_synth_get_active_voice_count(synth) == 0 ||
        d->quietFrames >= gSynth->rate * QUIET_MILLISECONDS / 1000) {
        // What is left is inaudible: the piece ends here, in this pass.
        fluid_player_stop(d->player);
        fluid_synth_all_sounds_off(synth, -1);
        std::memset(stereo, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frames));
        Finish(d);
        return;
    }
    ApplyGain(stereo, frames);
}

// Starts the piece from its beginning on the loaded synthesiser. Called with gMutex held.
int32_t StartPlayer(MidiDevice* d) {
    PlatformSound* sound = AudioCurrentDevice();
    if (sound == nullptr) return MIDI_ERR_NO_DEVICE;
    AudioSetRenderSource(sound, nullptr, nullptr);
    d->pending = false;
    d->quietFrames = 0;
    // A player plays its list once; a new one starts the piece from the beginning.
    if (d->player != nullptr) {
        fluid_player_stop(d->player);
        delete_fluid_player(d->player);
        d->player = nullptr;
    }
    fluid_synth_system_reset(gSynth->synth);
    d->player = new_fluid_player(gSynth->synth);
    if (d->player == nullptr) return MIDI_ERR_NO_MEMORY;
    if (fluid_player_add_mem(d->player, d->data.data(), d->data.size()) != FLUID_OK ||
        fluid_player_play(d->player) != FLUID_OK) {
        return MIDI_ERR_BAD_FILE;
    }
    AudioSetRenderSource(sound, Render, d);
    return MIDI_OK;
}

void LoadFont(Synthesiser* s) {
    int state = FONT_FAILED;
    s->settings = new_fluid_settings();
    if (s->settings != nullptr) {
        fluid_settings_setnum(s->settings, "synth.sample-rate", s->rate);
        fluid_settings_setint(s->settings, "synth.threadsafe-api", 1);
        s->synth = new_fluid_synth(s->settings);
    }
    if (s->synth != nullptr) {
        ++gFontLoads;
        if (fluid_synth_sfload(s->synth, s->font.c_str(), 1) != FLUID_FAILED) state = FONT_READY;
    }
    std::lock_guard<std::mutex> guard(gMutex);
    s->state = state;
    if (gSynth != s || gDevice == nullptr || !gDevice->pending) return;
    // The play that waited for the font starts now, or ends at once when there is none.
    if (state != FONT_READY || StartPlayer(gDevice) != MIDI_OK) {
        gDevice->pending = false;
        Finish(gDevice);
    }
}

void DestroySynth(Synthesiser* s) {
    if (s->loader.joinable()) s->loader.join();
    if (s->synth != nullptr) delete_fluid_synth(s->synth);
    if (s->settings != nullptr) delete_fluid_settings(s->settings);
    delete s;
}

// The synthesiser for this font at the device's rate, its loading started when it is new.
// Called with gMutex held; may release it while an older synthesiser's loader finishes.
Synthesiser* PrepareSynth(const std::string& font, int rate, std::unique_lock<std::mutex>& lock) {
    if (gSynth != nullptr && gSynth->font == font && gSynth->rate == rate &&
        gSynth->state != FONT_FAILED) {
        return gSynth;  // a font that failed is tried again
    }
    if (Synthesiser* old = gSynth) {
        gSynth = nullptr;
        lock.unlock();
        DestroySynth(old);  // waits for its loader
        lock.lock();
    }
    QuietLogs();
    Synthesiser* s = new (std::nothrow) Synthesiser{};
    if (s == nullptr) return nullptr;
    s->font = font;
    s->rate = rate;
    s->state = FONT_LOADING;
    try {
        s->loader = std::thread(LoadFont, s);
    } catch (...) {
        delete s;
        return nullptr;
    }
    gSynth = s;
    return s;
}

MidiDevice* Find(uint32_t id) {
    return gDevice != nullptr && gDevice->id == id ? gDevice : nullptr;
}

// Closes a device: called with gMutex held.
void CloseDevice(MidiDevice* d) {
    AudioSetRenderSource(AudioCurrentDevice(), nullptr, nullptr);
    if (d->player != nullptr) {
        fluid_player_stop(d->player);
        delete_fluid_player(d->player);
    }
    if (gSynth != nullptr && gSynth->state == FONT_READY)
        fluid_synth_all_sounds_off(gSynth->synth, -1);
    if (gDevice == d) gDevice = nullptr;
    delete d;
}

const char* FontPath(const char* soundFont) {
    return soundFont != nullptr ? soundFont : MIDI_DEFAULT_SOUND_FONT;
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

int32_t PlatformMidiPrepare(const char* soundFont) {
    PlatformSound* sound = AudioCurrentDevice();
    if (sound == nullptr || sound->device == 0) return MIDI_ERR_NO_DEVICE;
    const char* path = FontPath(soundFont);
    if (access(path, R_OK) != 0) return MIDI_ERR_NO_FONT;
    std::unique_lock<std::mutex> lock(gMutex);
    // The synthesiser an open piece renders with stays as it is; another font (or rate) loads
    // when a piece is opened on it, after the open one has been closed.
    if (gDevice != nullptr) return MIDI_OK;
    Synthesiser* s = PrepareSynth(path, sound->opened.freq, lock);
    if (s == nullptr) return MIDI_ERR_NO_MEMORY;
    return s->state == FONT_FAILED ? MIDI_ERR_NO_FONT : MIDI_OK;
}

int32_t PlatformMidiOpen(const void* data, int32_t size, const char* soundFont,
                         uint32_t* deviceId) {
    if (deviceId == nullptr) return MIDI_ERR_BAD_ID;
    *deviceId = 0;
    if (PlatformMidiCheckFile(data, size) == 0) return MIDI_ERR_BAD_FILE;
    PlatformSound* sound = AudioCurrentDevice();
    if (sound == nullptr || sound->device == 0) return MIDI_ERR_NO_DEVICE;
    const char* path = FontPath(soundFont);
    if (access(path, R_OK) != 0) return MIDI_ERR_NO_FONT;
    MidiDevice* d = new (std::nothrow) MidiDevice{};
    if (d == nullptr) return MIDI_ERR_NO_MEMORY;
    try {
        d->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    } catch (...) {
        delete d;
        return MIDI_ERR_NO_MEMORY;
    }
    std::unique_lock<std::mutex> lock(gMutex);
    if (gDevice != nullptr) CloseDevice(gDevice);
    Synthesiser* s = PrepareSynth(path, sound->opened.freq, lock);
    if (s == nullptr || s->state == FONT_FAILED) {
        delete d;
        return s == nullptr ? MIDI_ERR_NO_MEMORY : MIDI_ERR_NO_FONT;
    }
    d->id = gNextId++;
    if (gNextId == 0) gNextId = 1;
    gDevice = d;
    *deviceId = d->id;
    return MIDI_OK;
}

int32_t PlatformMidiPlay(uint32_t deviceId, PlatformWindow* notify) {
    std::lock_guard<std::mutex> guard(gMutex);
    MidiDevice* d = Find(deviceId);
    if (d == nullptr) return MIDI_ERR_BAD_ID;
    if (AudioCurrentDevice() == nullptr || gSynth == nullptr) return MIDI_ERR_NO_DEVICE;
    if (gSynth->state == FONT_FAILED) return MIDI_ERR_NO_FONT;
    d->notify = notify;
    d->playing = true;
    if (gSynth->state == FONT_LOADING) {
        // The loader starts it when the font is in.
        AudioSetRenderSource(AudioCurrentDevice(), nullptr, nullptr);
        d->pending = true;
        return MIDI_OK;
    }
    const int32_t started = StartPlayer(d);
    if (started != MIDI_OK) d->playing = false;
    return started;
}

int32_t PlatformMidiStop(uint32_t deviceId) {
    std::lock_guard<std::mutex> guard(gMutex);
    MidiDevice* d = Find(deviceId);
    if (d == nullptr) return MIDI_ERR_BAD_ID;
    AudioSetRenderSource(AudioCurrentDevice(), nullptr, nullptr);
    d->playing = false;
    d->pending = false;
    if (d->player != nullptr) fluid_player_stop(d->player);
    if (gSynth != nullptr && gSynth->state == FONT_READY)
        fluid_synth_all_sounds_off(gSynth->synth, -1);
    return MIDI_OK;
}

int32_t PlatformMidiClose(uint32_t deviceId) {
    std::lock_guard<std::mutex> guard(gMutex);
    MidiDevice* d = Find(deviceId);
    if (d == nullptr) return MIDI_ERR_BAD_ID;
    CloseDevice(d);
    return MIDI_OK;
}

int32_t PlatformMidiIsPlaying(uint32_t deviceId) {
    std::lock_guard<std::mutex> guard(gMutex);
    MidiDevice* d = Find(deviceId);
    if (d == nullptr) return 0;
    AudioDeviceLock lock(AudioCurrentDevice());
    return d->playing ? 1 : 0;
}

void PlatformMidiShutdown() {
    Synthesiser* s = nullptr;
    {
        std::lock_guard<std::mutex> guard(gMutex);
        if (gDevice != nullptr) CloseDevice(gDevice);
        s = gSynth;
        gSynth = nullptr;
    }
    if (s != nullptr) DestroySynth(s);
}

void PlatformMidiSetVolume(int32_t volume) {
    if (volume < DSBVOLUME_MIN) volume = DSBVOLUME_MIN;
    if (volume > DSBVOLUME_MAX) volume = DSBVOLUME_MAX;
    int32_t left = 0, right = 0;
    AudioComputeGains(volume, 0, &left, &right);
    AudioDeviceLock lock(AudioCurrentDevice());
    gGain = left;
}

int32_t PlatformMidiSoundFontLoads() { return gFontLoads.load(); }

int32_t PlatformMidiSoundFontReady() {
    std::lock_guard<std::mutex> guard(gMutex);
    return gSynth != nullptr && gSynth->state == FONT_READY ? 1 : 0;
}
