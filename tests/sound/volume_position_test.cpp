// Master and own volumes, and a sound's length and play position, heard through SDL's disk audio
// driver (44.1 kHz 16-bit stereo): the gains must be exactly the documented ones, and the
// position must be exactly what the device played.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "device_clock.h"
#include "sound_test_files.h"

#include "platform/audio/midi_player.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace sound_test;

namespace {

struct Frame {
    int16_t left, right;
    bool operator==(const Frame&) const = default;
};

bool Silent(const Frame& f) { return f.left == 0 && f.right == 0; }

// Never silent in either channel (the right one is always negative, so no gain above 0 makes
// it 0), different at every frame of a period.
std::vector<Frame> Pattern(int frames) {
    std::vector<Frame> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        out[static_cast<size_t>(i)] = {static_cast<int16_t>(-20000 + i * 131 % 40000),
                                       static_cast<int16_t>(-300 - i * 7 % 30000)};
    }
    return out;
}

std::vector<uint8_t> WavOf(const std::vector<Frame>& frames, int rate) {
    std::vector<int16_t> s;
    for (const Frame& f : frames) {
        s.push_back(f.left);
        s.push_back(f.right);
    }
    return MakeWav(2, rate, 16, Samples16(s));
}

// The documented gain of a volume in hundredths of a decibel, Q16, and a sample played at it.
int64_t Gain(int32_t volume) {
    return volume <= -10000 ? 0 : std::llround(65536.0 * std::pow(10.0, volume / 2000.0));
}
Frame AtGain(const Frame& f, int64_t gain) {
    return {static_cast<int16_t>((f.left * gain) >> 16),
            static_cast<int16_t>((f.right * gain) >> 16)};
}

// Lengths of the runs of frames that are not silent, in order.
std::vector<long> SoundingRuns(const std::vector<Frame>& out) {
    std::vector<long> runs;
    long run = 0;
    for (const Frame& f : out) {
        if (!Silent(f)) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0) runs.push_back(run);
    return runs;
}

class VolumeAndPosition : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        output_ = folder_ / "device.raw";
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        ASSERT_EQ(InitEngine(), 0);
    }

    static void RunFor(int milliseconds) { RunByDeviceClock(milliseconds); }

    // Pumps until the check says it has stopped (a guard of 20 s), then a little silence.
    template <typename Check>
    static void RunUntil(Check playing) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (playing() == 1 && std::chrono::steady_clock::now() < guard) RunFor(20);
        ASSERT_EQ(playing(), 0);
        RunFor(100);
    }
    static void RunUntilStopped(Handle sound) {
        RunUntil([sound] { return CheckSoundPlaying(sound); });
    }

    std::vector<int16_t> PlayedSamples() {
        EXPECT_EQ(EndEngine(), 0);
        return AsSamples16(ReadFile(output_));
    }
    std::vector<Frame> Played() {
        const std::vector<int16_t> s = PlayedSamples();
        std::vector<Frame> frames(s.size() / 2);
        for (size_t i = 0; i < frames.size(); ++i) frames[i] = {s[2 * i], s[2 * i + 1]};
        return frames;
    }

    static Handle Load(const std::vector<Frame>& frames, int32_t mode, int rate = 44100) {
        const std::vector<uint8_t> wav = WavOf(frames, rate);
        return LoadSoundFromMemory(wav.data(), static_cast<int32_t>(wav.size()), mode);
    }

    // Checks that out holds, from the first sound at or after *at, exactly the source at the
    // gain, and moves *at past it.
    static void ExpectAtGain(const std::vector<Frame>& out, long* at,
                             const std::vector<Frame>& source, int64_t gain) {
        long start = *at;
        while (start < static_cast<long>(out.size()) && Silent(out[static_cast<size_t>(start)]))
            ++start;
        ASSERT_LE(start + static_cast<long>(source.size()), static_cast<long>(out.size()));
        for (size_t i = 0; i < source.size(); ++i) {
            ASSERT_EQ(out[static_cast<size_t>(start) + i], AtGain(source[i], gain))
                << "frame " << i << " at gain " << gain;
        }
        *at = start + static_cast<long>(source.size());
    }

    std::filesystem::path output_;
};

TEST_F(VolumeAndPosition, MasterAndOwnVolumesAddUpToOneExactGain) {
    const std::vector<Frame> source = Pattern(4410);
    struct Case {
        int32_t master, own;
        bool masterFirst;  // the master is set before the sound is loaded
        int32_t heard;     // the volume it must be heard at
    };
    const Case cases[] = {
        {-600, -600, false, -1200},    {-300, 0, true, -300},
        {1500, -2500, false, -2500},                                // a master above 0 is held at 0
        {-250, 7000, true, -250},                                   // so is an own volume
        {-7000, -4000, false, -10000}, {0, -30000, false, -10000},  // silent
    };
    for (const Case& c : cases) {
        if (c.masterFirst) {
            ASSERT_EQ(SetSoundMasterVolume(c.master), 0);
        }
        const Handle h = Load(source, SOUND_LOAD_MEMORY);
        ASSERT_NE(h, -1);
        ASSERT_EQ(SetSoundVolume(h, c.own), 0);
        if (!c.masterFirst) {
            ASSERT_EQ(SetSoundMasterVolume(c.master), 0);
        }
        ASSERT_EQ(PlaySound(h, SOUND_PLAY_NORMAL, TRUE), 0);
        RunUntilStopped(h);
    }
    const std::vector<Frame> out = Played();
    long at = 0;
    for (const Case& c : cases) {
        if (c.heard == -10000) continue;
        SCOPED_TRACE(c.heard);
        ExpectAtGain(out, &at, source, Gain(c.heard));
    }
    EXPECT_EQ(SoundingRuns(std::vector<Frame>(out.begin() + at, out.end())).size(), 0u);
}

TEST_F(VolumeAndPosition, AMasterVolumeReachesSoundsThatArePlaying) {
    const int period = 3001;
    const std::vector<Frame> source = Pattern(period);
    const Handle h = Load(source, SOUND_LOAD_MEMORY);
    ASSERT_EQ(SetSoundVolume(h, -400), 0);
    ASSERT_EQ(PlaySound(h, SOUND_PLAY_LOOP, TRUE), 0);
    RunFor(300);
    ASSERT_EQ(SetSoundMasterVolume(-1600), 0);
    RunFor(300);
    ASSERT_EQ(StopSound(h), 0);
    const std::vector<Frame> out = Played();
    std::vector<Frame> sounding;
    for (const Frame& f : out) {
        if (!Silent(f)) sounding.push_back(f);
    }
    ASSERT_GT(sounding.size(), 44100u * 5 / 10);
    // Each frame at one gain or the other, the louder first: the change comes between passes.
    size_t i = 0;
    while (i < sounding.size() && sounding[i] == AtGain(source[i % period], Gain(-400))) ++i;
    const size_t change = i;
    while (i < sounding.size() && sounding[i] == AtGain(source[i % period], Gain(-2000))) ++i;
    EXPECT_EQ(i, sounding.size()) << "frame " << i << " is at neither gain";
    EXPECT_GT(change, 44100u * 2 / 10);
    EXPECT_GT(sounding.size() - change, 44100u * 2 / 10);
}

TEST_F(VolumeAndPosition, MusicHasItsOwnMasterThatSoundsDoNotHear) {
    const std::vector<Frame> source = Pattern(8820);
    WriteFile(folder_ / "music.wav", WavOf(source, 44100));
    // Sounds silenced: music is not a sound.
    ASSERT_EQ(SetSoundMasterVolume(-10000), 0);
    const Handle music = LoadMusic("music.wav");
    ASSERT_NE(music, -1);
    ASSERT_EQ(SetMusicMasterVolume(-900), 0);
    ASSERT_EQ(SetMusicVolume(music, -500), 0);
    ASSERT_EQ(PlayMusic(music, SOUND_PLAY_NORMAL), 0);
    RunUntil([music] { return CheckMusicPlaying(music); });
    // And sounds do not hear the music master.
    ASSERT_EQ(SetSoundMasterVolume(-200), 0);
    ASSERT_EQ(SetMusicMasterVolume(-10000), 0);
    const Handle sound = Load(source, SOUND_LOAD_MEMORY);
    ASSERT_EQ(PlaySound(sound, SOUND_PLAY_NORMAL, TRUE), 0);
    RunUntilStopped(sound);
    // Out of range: held at the ends, not refused.
    EXPECT_EQ(SetMusicVolume(music, -12345), 0);
    EXPECT_EQ(SetMusicVolume(music, 12345), 0);
    EXPECT_EQ(SetMusicVolume(sound, 0), -1);
    const std::vector<Frame> out = Played();
    long at = 0;
    ExpectAtGain(out, &at, source, Gain(-1400));
    ExpectAtGain(out, &at, source, Gain(-200));
    EXPECT_EQ(SoundingRuns(std::vector<Frame>(out.begin() + at, out.end())).size(), 0u);
    EXPECT_EQ(SetMusicMasterVolume(0), -1);  // no sound system after the end
    EXPECT_EQ(SetSoundMasterVolume(0), -1);
}

// Ogg and MIDI music played once at full volume and once at an own volume of -500 under a
// music master of -700: the level must fall by 12 dB (a gain of 0.2512). Their samples are not
// known beforehand, so the levels are compared, each run on a device of its own.
class MusicLevel : public VolumeAndPosition, public ::testing::WithParamInterface<const char*> {};

TEST_P(MusicLevel, FallsByTheSumOfItsVolumes) {
    const std::string file = GetParam();
    if (file == "note.mid") {
        // One quarter note on a piano (format 0, 96 ticks a quarter).
        WriteFile(folder_ / file,
                  {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,    0,
                   96,   'M',  'T',  'r',  'k',  0,    0,    0,    15,   0x00, 0xC0, 0x00, 0x00,
                   0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    } else {
        std::filesystem::copy_file("/usr/share/sounds/freedesktop/stereo/" + file, folder_ / file);
    }
    std::vector<double> levels;
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            ASSERT_EQ(InitEngine(), 0);
        }
        const Handle music = LoadMusic(file.c_str());
        ASSERT_NE(music, -1);
        const auto fontGuard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (file == "note.mid" && PlatformMidiSoundFontReady() == 0 &&
               std::chrono::steady_clock::now() < fontGuard)
            RunFor(20);
        if (run == 1) {
            ASSERT_EQ(SetMusicVolume(music, -500), 0);
            ASSERT_EQ(SetMusicMasterVolume(-700), 0);
        }
        ASSERT_EQ(PlayMusic(music, SOUND_PLAY_NORMAL), 0);
        RunUntil([music] { return CheckMusicPlaying(music); });
        // The energy of the whole output: the silence around the music, which differs from run
        // to run, adds nothing.
        double energy = 0;
        for (int16_t v : PlayedSamples()) energy += static_cast<double>(v) * v;
        levels.push_back(std::sqrt(energy));
    }
    // More than a second of sound at a level of 100 was heard.
    ASSERT_GT(levels[0], std::sqrt(88200.0) * 100);
    EXPECT_NEAR(levels[1] / levels[0], std::pow(10.0, -1200 / 2000.0), 0.005);
}

INSTANTIATE_TEST_SUITE_P(OggAndMidi, MusicLevel, ::testing::Values("complete.oga", "note.mid"));

TEST_F(VolumeAndPosition, LengthAndPositionFollowWhatWasPlayed) {
    const int frames = 30000;
    const std::vector<Frame> source = Pattern(frames);
    WriteFile(folder_ / "long.wav", WavOf(Pattern(88200), 44100));
    ASSERT_TRUE(RunCommand("oggenc -Q -o '" + (folder_ / "long.ogg").string() + "' '" +
                           (folder_ / "long.wav").string() + "'"));
    const Handle memory = Load(source, SOUND_LOAD_MEMORY);
    const Handle stream = LoadSound("long.wav", SOUND_LOAD_STREAM);
    const Handle half = Load(source, SOUND_LOAD_MEMORY, 22050);
    const Handle ogg = LoadSound("long.ogg", SOUND_LOAD_STREAM);
    ASSERT_TRUE(memory != -1 && stream != -1 && half != -1 && ogg != -1);

    // Lengths in the sound's own frames, and in milliseconds rounded down.
    EXPECT_EQ(GetSoundTotalFrames(memory), frames);
    EXPECT_EQ(GetSoundTotalTime(memory), 680);  // 30000 / 44.1
    EXPECT_EQ(GetSoundTotalFrames(stream), 88200);
    EXPECT_EQ(GetSoundTotalTime(stream), 2000);
    EXPECT_EQ(GetSoundTotalFrames(half), frames);
    EXPECT_EQ(GetSoundTotalTime(half), 1360);  // 30000 / 22.05
    EXPECT_EQ(GetSoundTotalFrames(ogg), 88200);
    EXPECT_EQ(GetSoundTotalTime(ogg), 2000);
    EXPECT_EQ(GetSoundCurrentFrame(memory), 0);

    // Each played for a while and stopped: the position is what the device played of it.
    std::vector<int32_t> positions;
    for (Handle h : {memory, stream, half}) {
        ASSERT_EQ(PlaySound(h, SOUND_PLAY_NORMAL, TRUE), 0);
        RunFor(150);
        const int32_t during = GetSoundCurrentFrame(h);
        RunFor(150);
        EXPECT_GT(GetSoundCurrentFrame(h), during);  // it moves while the sound plays
        ASSERT_EQ(StopSound(h), 0);
        positions.push_back(GetSoundCurrentFrame(h));
        EXPECT_EQ(GetSoundCurrentTime(h),
                  positions.back() * int64_t{1000} / (h == half ? 22050 : 44100));
        RunFor(100);
    }
    // The memory sound resumes and plays to its end: the position is back at the start.
    ASSERT_EQ(PlaySound(memory, SOUND_PLAY_NORMAL, FALSE), 0);
    RunUntilStopped(memory);
    EXPECT_EQ(GetSoundCurrentFrame(memory), 0);
    for (auto query :
         {GetSoundTotalFrames, GetSoundTotalTime, GetSoundCurrentFrame, GetSoundCurrentTime}) {
        EXPECT_EQ(query(-1), -1);
        EXPECT_EQ(query(0), -1);
    }
    EXPECT_EQ(DeleteSound(ogg), 0);
    EXPECT_EQ(GetSoundTotalFrames(ogg), -1);

    const std::vector<long> runs = SoundingRuns(Played());
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], positions[0]);
    EXPECT_EQ(runs[1], positions[1]);
    // At half the device's rate a source frame lasts two output frames.
    EXPECT_EQ(runs[2] / 2, positions[2]);
    EXPECT_EQ(runs[3], frames - positions[0]);
}

}  // namespace
