// Sound benchmarks.
// - Mixing (BM_MixCompare): 32 voices (16-bit stereo, half looping, mixed volumes and pans)
//   through the engine's mixer and through SDL_mixer, each on SDL's disk driver writing to
//   /dev/null with no delay, so the device asks for audio as fast as it is mixed: CPU
//   milliseconds per second of output, and per voice above the idle device; several rounds with
//   the configurations in turn, medians (see there). The engine also mixes the same voices
//   declared at 22050 and 48000 Hz, so that every one goes through the resampling filter.
// - Decoding: Ogg Vorbis and IMA ADPCM WAV through the engine's decoder against vorbisfile and
//   libsndfile called directly on the same memory.
// - The mixer alone (BM_MixPass): its callback called in a loop, in passes of a given size, with
//   the voices at 44.1 kHz (no resampling) or at other rates (through the filter).
// - MIDI: the sound font's load time, and the time PlayMusic's device calls take once it is in.
// - Latency: from a play call to the mixer's first pass over the sound (dummy driver, real time).
#include "sound/sound_decoder.h"

#include "platform/audio/audio_internal.h"
#include "platform/audio/midi_player.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <sndfile.h>
#include <string>
#include <thread>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace {

constexpr int VOICES = 32;
constexpr int RATE = 44100;
constexpr int CHUNK_FRAMES = RATE * 24;  // long enough that no voice ends while measured
constexpr double OUTPUT_SECONDS = 20.0;  // output produced per measurement

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

std::vector<int16_t> NoiseChunk(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int16_t> s(static_cast<size_t>(CHUNK_FRAMES) * 2);
    for (int16_t& v : s) v = static_cast<int16_t>(static_cast<int32_t>(random() % 16000) - 8000);
    return s;
}

const std::vector<std::vector<int16_t>>& Chunks() {
    static const std::vector<std::vector<int16_t>> chunks = [] {
        std::vector<std::vector<int16_t>> c;
        for (int i = 0; i < VOICES; ++i) c.push_back(NoiseChunk(static_cast<uint32_t>(i + 1)));
        return c;
    }();
    return chunks;
}

void UseFastDisk() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
}

std::atomic<int64_t> gFrames{0};

void CountFrames(void*, int16_t*, int32_t frames) { gFrames += frames; }

// Waits until the device has produced OUTPUT_SECONDS more of output; returns the process's CPU
// milliseconds per second of it (the mixing thread, SDL's driver thread and this one's polling).
double MeasureOutput() {
    const int64_t startFrames = gFrames.load();
    const double start = CpuSeconds();
    while (gFrames.load() - startFrames < static_cast<int64_t>(OUTPUT_SECONDS * RATE))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double cpu = CpuSeconds() - start;
    return 1000.0 * cpu / (static_cast<double>(gFrames.load() - startFrames) / RATE);
}

// The engine's mixer on the fast disk driver in its own passes (256 frames): `voices` voices of
// 16-bit stereo at voiceRate, half of them looping, at mixed volumes and pans. CPU ms per second
// of output, or -1 without a device.
double MeasureEngine(uint32_t voiceRate, int voices) {
    UseFastDisk();
    PlatformSound* sound = nullptr;
    if (PlatformSoundCreate(&sound) != SOUND_OK || PlatformSoundInitialize(sound) != SOUND_OK) {
        PlatformSoundRelease(sound);
        return -1;
    }
    PlatformSoundBuffer* primary = nullptr;
    DSBUFFERDESC pd{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, nullptr};
    PlatformSoundCreateBuffer(sound, &pd, &primary);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, RATE, RATE * 4, 4, 16, 0};
    PlatformSoundBufferSetFormat(primary, &f);
    WAVEFORMATEX vf{WAVE_FORMAT_PCM, 2, voiceRate, voiceRate * 4, 4, 16, 0};
    std::vector<PlatformSoundBuffer*> buffers;
    for (int i = 0; i < voices; ++i) {
        DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN,
                       static_cast<uint32_t>(CHUNK_FRAMES * 4), &vf};
        PlatformSoundBuffer* b = nullptr;
        PlatformSoundCreateBuffer(sound, &d, &b);
        void *p1, *p2;
        uint32_t n1, n2;
        PlatformSoundBufferLock(b, 0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
        std::memcpy(p1, Chunks()[static_cast<size_t>(i)].data(), n1);
        PlatformSoundBufferUnlock(b, p1, n1, p2, n2);
        PlatformSoundBufferSetVolume(b, -(i % 8) * 300);
        PlatformSoundBufferSetPan(b, (i % 5 - 2) * 2500);
        buffers.push_back(b);
    }
    AudioSetRenderSource(sound, CountFrames, nullptr);
    for (int i = 0; i < voices; ++i)
        PlatformSoundBufferPlay(buffers[static_cast<size_t>(i)], i % 2 == 0 ? DSBPLAY_LOOPING : 0);
    const double result = MeasureOutput();
    for (PlatformSoundBuffer* b : buffers) PlatformSoundBufferRelease(b);
    PlatformSoundBufferRelease(primary);
    PlatformSoundRelease(sound);
    return result;
}

// The mixer alone: the callback called directly (the device paused, so SDL does not call it),
// in passes of the given size, for 20 s of output; no driver's wake-ups are counted. Arguments:
// the voices' rate and the frames of a pass.
void BM_MixPass(benchmark::State& state) {
    const uint32_t voiceRate = static_cast<uint32_t>(state.range(0));
    const int passFrames = static_cast<int>(state.range(1));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    PlatformSound* sound = nullptr;
    if (PlatformSoundCreate(&sound) != SOUND_OK || PlatformSoundInitialize(sound) != SOUND_OK) {
        state.SkipWithError("no device");
        return;
    }
    SDL_PauseAudioDevice(sound->device, 1);
    {
        AudioDeviceLock lock(sound);
        sound->mix.assign(static_cast<size_t>(passFrames) * 2, 0);
        sound->renderScratch.assign(static_cast<size_t>(passFrames) * 2, 0);
    }
    WAVEFORMATEX vf{WAVE_FORMAT_PCM, 2, voiceRate, voiceRate * 4, 4, 16, 0};
    std::vector<PlatformSoundBuffer*> voices;
    for (int i = 0; i < VOICES; ++i) {
        DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN,
                       static_cast<uint32_t>(CHUNK_FRAMES * 4), &vf};
        PlatformSoundBuffer* b = nullptr;
        PlatformSoundCreateBuffer(sound, &d, &b);
        void *p1, *p2;
        uint32_t n1, n2;
        PlatformSoundBufferLock(b, 0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
        std::memcpy(p1, Chunks()[static_cast<size_t>(i)].data(), n1);
        PlatformSoundBufferUnlock(b, p1, n1, p2, n2);
        PlatformSoundBufferSetVolume(b, -(i % 8) * 300);
        PlatformSoundBufferSetPan(b, (i % 5 - 2) * 2500);
        voices.push_back(b);
    }
    std::vector<int16_t> out(static_cast<size_t>(passFrames) * 2);
    const int64_t total = static_cast<int64_t>(OUTPUT_SECONDS * sound->opened.freq);
    double cpu = 0, output = 0;
    for (auto _ : state) {
        for (int i = 0; i < VOICES; ++i) {
            PlatformSoundBufferSetCurrentPosition(voices[static_cast<size_t>(i)], 0);
            PlatformSoundBufferPlay(voices[static_cast<size_t>(i)], i % 2 == 0 ? DSBPLAY_LOOPING : 0);
        }
        timespec t0{}, t1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        for (int64_t done = 0; done < total; done += passFrames)
            AudioMixCallback(sound, reinterpret_cast<Uint8*>(out.data()), passFrames * 4);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
        benchmark::DoNotOptimize(out.data());
        cpu += static_cast<double>(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) * 1e-9;
        output += static_cast<double>(total) / sound->opened.freq;
    }
    state.counters["cpu_ms_per_s"] = 1000.0 * cpu / output;
    for (PlatformSoundBuffer* b : voices) PlatformSoundBufferRelease(b);
    PlatformSoundRelease(sound);
}

void CountMixerFrames(void*, Uint8*, int len) { gFrames += len / 4; }

// SDL_mixer on the same driver with the same voices, levels and pans, in chunks of `chunk`
// frames (1024, its usual; 256, the engine's pass). CPU ms per second of output, or -1.
double MeasureSdlMixer(int chunk, int voices) {
    UseFastDisk();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
    if (Mix_OpenAudio(RATE, AUDIO_S16SYS, 2, chunk) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    Mix_AllocateChannels(VOICES);
    std::vector<Mix_Chunk*> chunks;
    for (int i = 0; i < voices; ++i) {
        const auto& data = Chunks()[static_cast<size_t>(i)];
        Mix_Chunk* c = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(const_cast<int16_t*>(data.data())),
                                         static_cast<Uint32>(data.size() * 2));
        // The same levels: SDL_mixer's volume is linear 0-128, its panning per channel.
        const double gain = std::pow(10.0, -(i % 8) * 300 / 2000.0);
        Mix_VolumeChunk(c, static_cast<int>(std::lround(128 * gain)));
        chunks.push_back(c);
    }
    Mix_SetPostMix(CountMixerFrames, nullptr);
    for (int i = 0; i < voices; ++i) {
        Mix_PlayChannel(i, chunks[static_cast<size_t>(i)], i % 2 == 0 ? -1 : 0);
        const int pan = (i % 5 - 2) * 2500;
        const double left = pan > 0 ? std::pow(10.0, -pan / 2000.0) : 1.0;
        const double right = pan < 0 ? std::pow(10.0, pan / 2000.0) : 1.0;
        Mix_SetPanning(i, static_cast<Uint8>(std::lround(255 * left)),
                       static_cast<Uint8>(std::lround(255 * right)));
    }
    const double result = MeasureOutput();
    Mix_HaltChannel(-1);
    Mix_SetPostMix(nullptr, nullptr);
    for (Mix_Chunk* c : chunks) Mix_FreeChunk(c);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return result;
}

// The two mixers compared in one run, fairly: every configuration is measured once per round,
// in turn, for several rounds, so that all of them see the same changes of machine load, and
// each figure is the median over the rounds. Each mixer is also measured with no voice at all:
// what its device costs by itself (SDL's disk driver waking for every pass: four times as
// often at the engine's 256 frames as at SDL_mixer's usual 1024). Subtracting that, round by
// round, and dividing by the voices gives what one voice costs, in microseconds of CPU per
// second of output. Reported, as medians:
//   <config>            CPU ms per second of output with 32 voices (idle: with none)
//   <config>_voice      µs per second of output for one voice, above the idle device
// engine_44100: voices at the device rate; engine_22050 and engine_48000: every voice through
// the resampling filter (up with 16 taps a row, down with 24). SDL_mixer converts a chunk's rate
// once when it is loaded; it has no per-voice rate, so its voices never resample.
void BM_MixCompare(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    struct Config {
        const char* name;
        bool engine;
        int arg;  // the voices' rate (engine) or the chunk (SDL_mixer)
        int voices;
        const char* idle;  // the configuration of the same device without voices
    };
    const Config configs[] = {
        {"engine_idle", true, RATE, 0, nullptr},
        {"mixer1024_idle", false, 1024, 0, nullptr},
        {"engine_22050", true, 22050, VOICES, "engine_idle"},
        {"mixer1024", false, 1024, VOICES, "mixer1024_idle"},
        {"engine_44100", true, RATE, VOICES, "engine_idle"},
        {"mixer256_idle", false, 256, 0, nullptr},
        {"engine_48000", true, 48000, VOICES, "engine_idle"},
        {"mixer256", false, 256, VOICES, "mixer256_idle"},
    };
    constexpr size_t COUNT = sizeof(configs) / sizeof(configs[0]);
    std::vector<std::vector<double>> totals(COUNT), perVoice(COUNT);
    Chunks();  // made once, before anything is measured
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            std::vector<double> now(COUNT);
            for (size_t i = 0; i < COUNT; ++i) {
                const Config& c = configs[i];
                now[i] = c.engine ? MeasureEngine(static_cast<uint32_t>(c.arg), c.voices)
                                  : MeasureSdlMixer(c.arg, c.voices);
                if (now[i] < 0) {
                    state.SkipWithError("no device");
                    return;
                }
                totals[i].push_back(now[i]);
            }
            for (size_t i = 0; i < COUNT; ++i) {
                if (configs[i].idle == nullptr) continue;
                for (size_t j = 0; j < COUNT; ++j) {
                    if (std::strcmp(configs[j].name, configs[i].idle) == 0)
                        perVoice[i].push_back(1000.0 * (now[i] - now[j]) / configs[i].voices);
                }
            }
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::fprintf(stderr, "%-16s %12s %12s %12s   (%d rounds)\n", "mix", "ms/s median", "min", "max",
                 rounds);
    for (size_t i = 0; i < COUNT; ++i) {
        const double m = median(totals[i]);
        state.counters[configs[i].name] = m;
        std::fprintf(stderr, "%-16s %12.2f %12.2f %12.2f\n", configs[i].name, m,
                     *std::min_element(totals[i].begin(), totals[i].end()),
                     *std::max_element(totals[i].begin(), totals[i].end()));
    }
    std::fprintf(stderr, "%-16s %12s %12s %12s\n", "one voice", "us/s median", "min", "max");
    for (size_t i = 0; i < COUNT; ++i) {
        if (perVoice[i].empty()) continue;
        const double m = median(perVoice[i]);
        state.counters[std::string(configs[i].name) + "_voice"] = m;
        std::fprintf(stderr, "%-16s %12.1f %12.1f %12.1f\n", configs[i].name, m,
                     *std::min_element(perVoice[i].begin(), perVoice[i].end()),
                     *std::max_element(perVoice[i].begin(), perVoice[i].end()));
    }
}

// ---------------------------------------------------------------------------------------------
// Decoding

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& OggFile() {
    static const std::vector<uint8_t> bytes =
        ReadBytes("/usr/share/sounds/freedesktop/stereo/phone-incoming-call.oga");
    return bytes;
}

const std::vector<uint8_t>& AdpcmFile() {
    static const std::vector<uint8_t> bytes = [] {
        const std::string dir = "/tmp/vaskel-bench-sound-" + std::to_string(std::random_device()());
        std::system(("mkdir -p " + dir + " && sox -R -n -r 44100 -c 2 -b 16 " + dir +
                     "/s.wav synth 10 sine 200-3000 vol 0.5 && sox -R " + dir + "/s.wav -e ima-adpcm " +
                     dir + "/a.wav").c_str());
        std::vector<uint8_t> b = ReadBytes(dir + "/a.wav");
        std::system(("rm -rf " + dir).c_str());
        return b;
    }();
    return bytes;
}

int64_t DecodeEngine(const std::vector<uint8_t>& bytes) {
    MemoryStream* m = OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(m)};
    SoundDecoder d;
    if (OpenSoundDecoder(&d, &source) != 0) return 0;
    static uint8_t out[16384];
    int64_t total = 0;
    for (int32_t got; (got = ReadDecodedSound(&d, out, sizeof(out))) > 0;) total += got;
    ReleaseSoundDecoder(&d);
    return total;
}

struct Memory {
    const std::vector<uint8_t>* bytes;
    long at;
};

size_t MemRead(void* p, size_t size, size_t count, void* user) {
    Memory* m = static_cast<Memory*>(user);
    size_t n = std::min(size * count, m->bytes->size() - static_cast<size_t>(m->at));
    std::memcpy(p, m->bytes->data() + m->at, n);
    m->at += static_cast<long>(n);
    return n / size;
}
int MemSeek(void* user, ogg_int64_t offset, int whence) {
    Memory* m = static_cast<Memory*>(user);
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : static_cast<long>(m->bytes->size());
    m->at = std::clamp<long>(base + static_cast<long>(offset), 0, static_cast<long>(m->bytes->size()));
    return 0;
}
long MemTell(void* user) { return static_cast<Memory*>(user)->at; }

int64_t DecodeVorbisfile(const std::vector<uint8_t>& bytes) {
    Memory m{&bytes, 0};
    OggVorbis_File vf;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, ov_callbacks{MemRead, MemSeek, nullptr, MemTell}) != 0) return 0;
    static char out[16384];
    int64_t total = 0;
    int link = 0;
    for (long got; (got = ov_read(&vf, out, sizeof(out), 0, 2, 1, &link)) > 0;) total += got;
    ov_clear(&vf);
    return total;
}

sf_count_t SfLength(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes->size()); }
sf_count_t SfSeek(sf_count_t offset, int whence, void* user) {
    MemSeek(user, offset, whence);
    return static_cast<Memory*>(user)->at;
}
sf_count_t SfRead(void* p, sf_count_t count, void* user) { return static_cast<sf_count_t>(MemRead(p, 1, static_cast<size_t>(count), user)); }
sf_count_t SfWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SfTell(void* user) { return static_cast<Memory*>(user)->at; }

int64_t DecodeSndfile(const std::vector<uint8_t>& bytes) {
    Memory m{&bytes, 0};
    SF_VIRTUAL_IO io{SfLength, SfSeek, SfRead, SfWrite, SfTell};
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
    if (f == nullptr) return 0;
    static short out[8192];
    int64_t total = 0;
    const sf_count_t frames = static_cast<sf_count_t>(8192 / info.channels);
    for (sf_count_t got; (got = sf_readf_short(f, out, frames)) > 0;) total += got * info.channels * 2;
    sf_close(f);
    return total;
}

template <int64_t (*Decode)(const std::vector<uint8_t>&), const std::vector<uint8_t>& (*File)()>
void BM_Decode(benchmark::State& state) {
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = Decode(File());
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes == 0) state.SkipWithError("nothing decoded");
    state.SetBytesProcessed(state.iterations() * bytes);
}

// ---------------------------------------------------------------------------------------------
// Latency

void BM_PlayLatency(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    PlatformSound* sound = nullptr;
    if (PlatformSoundCreate(&sound) != SOUND_OK || PlatformSoundInitialize(sound) != SOUND_OK) {
        state.SkipWithError("no device");
        return;
    }
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, RATE, RATE * 4, 4, 16, 0};
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0, RATE * 4, &f};
    PlatformSoundBuffer* b = nullptr;
    PlatformSoundCreateBuffer(sound, &d, &b);
    double total = 0, worst = 0;
    int64_t trials = 0;
    for (auto _ : state) {
        PlatformSoundBufferStop(b);
        PlatformSoundBufferSetCurrentPosition(b, 0);
        const auto start = std::chrono::steady_clock::now();
        PlatformSoundBufferPlay(b, 0);
        uint32_t play = 0;
        // Polling without a pause would hold the device lock the mixer needs to run at all.
        while (play == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            PlatformSoundBufferGetCurrentPosition(b, &play, nullptr);
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += ms;
        worst = std::max(worst, ms);
        ++trials;
    }
    state.counters["mean_ms"] = total / static_cast<double>(trials);
    state.counters["max_ms"] = worst;
    state.counters["device_frames"] = PlatformSoundDeviceFrames(sound);
    PlatformSoundBufferRelease(b);
    PlatformSoundRelease(sound);
}

// ---------------------------------------------------------------------------------------------
// MIDI: how long the sound font takes to load (the work that PlayMusic once repeated on every call)
// and how long opening and playing a piece takes on the game's thread once it is in.

void BM_MidiPlay(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    PlatformSound* sound = nullptr;
    if (PlatformSoundCreate(&sound) != SOUND_OK || PlatformSoundInitialize(sound) != SOUND_OK) {
        state.SkipWithError("no device");
        return;
    }
    // Format 0, one note of a quarter at 96 ticks a quarter.
    const uint8_t midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k',
                            0, 0, 0, 15, 0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x80,
                            0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    using Clock = std::chrono::steady_clock;
    const auto loadStart = Clock::now();
    if (PlatformMidiPrepare(nullptr) != MIDI_OK) {
        state.SkipWithError("no sound font");
        PlatformSoundRelease(sound);
        return;
    }
    while (PlatformMidiSoundFontReady() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double loadMs =
        std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count();
    double total = 0, worst = 0;
    int64_t plays = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        uint32_t id = 0;
        PlatformMidiOpen(midi, static_cast<int32_t>(sizeof(midi)), nullptr, &id);
        PlatformMidiPlay(id, nullptr);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        total += ms;
        worst = std::max(worst, ms);
        ++plays;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    state.counters["font_load_ms"] = loadMs;
    state.counters["play_mean_ms"] = total / static_cast<double>(plays);
    state.counters["play_max_ms"] = worst;
    PlatformMidiShutdown();
    PlatformSoundRelease(sound);
}

}  // namespace

BENCHMARK(BM_MixCompare)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MixPass)
    ->Args({RATE, 1024})
    ->Args({RATE, 256})
    ->Args({22050, 256})
    ->Args({48000, 256})
    ->Args({8000, 256})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Decode<DecodeEngine, OggFile>)->Name("DecodeOgg/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<DecodeVorbisfile, OggFile>)->Name("DecodeOgg/vorbisfile")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<DecodeEngine, AdpcmFile>)->Name("DecodeImaAdpcm/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<DecodeSndfile, AdpcmFile>)->Name("DecodeImaAdpcm/libsndfile")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiPlay)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayLatency)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
