// The mixer heard for real: SDL's disk audio driver writes what the device plays to a file
// (44.1 kHz 16-bit stereo, the primary format), which is read back after the engine ends.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "sound/sound_state.h"
#include "device_clock.h"
#include "sound_test_files.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace sound_test;

namespace {

struct Frame {
    int16_t left, right;
    bool operator==(const Frame&) const = default;
};

class SoundOutput : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        output_ = folder_ / "device.raw";
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        ASSERT_EQ(InitEngine(), 0);
    }

    static void RunFor(int milliseconds) { sound_test::RunByDeviceClock(milliseconds); }

    // Pumps frames until the sound has stopped (a guard of 20 s ends a sound that never does).
    static void RunUntilStopped(Handle sound) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (CheckSoundPlaying(sound) == 1 && std::chrono::steady_clock::now() < guard) {
            ProcessMessage();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(CheckSoundPlaying(sound), 0);
        RunFor(100);  // a little silence after it
    }

    // Ends the engine and returns what the device played.
    std::vector<Frame> Played() {
        EXPECT_EQ(EndEngine(), 0);
        const std::vector<int16_t> s = AsSamples16(ReadFile(output_));
        std::vector<Frame> frames(s.size() / 2);
        for (size_t i = 0; i < frames.size(); ++i) frames[i] = {s[2 * i], s[2 * i + 1]};
        return frames;
    }

    static Handle Load(const std::vector<Frame>& frames, int32_t mode, int rate = 44100) {
        std::vector<int16_t> s;
        for (const Frame& f : frames) {
            s.push_back(f.left);
            s.push_back(f.right);
        }
        const std::vector<uint8_t> wav = MakeWav(2, rate, 16, Samples16(s));
        return LoadSoundFromMemory(wav.data(), static_cast<int32_t>(wav.size()), mode);
    }

    std::filesystem::path output_;
};

bool Silent(const Frame& f) { return f.left == 0 && f.right == 0; }

// Index of the first frame that is not silent, or -1.
long FirstSound(const std::vector<Frame>& out, long from = 0) {
    for (long i = from; i < static_cast<long>(out.size()); ++i) {
        if (!Silent(out[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

// The frames that are not silent, in order.
std::vector<Frame> Sounding(const std::vector<Frame>& out) {
    std::vector<Frame> result;
    std::copy_if(out.begin(), out.end(), std::back_inserter(result),
                 [](const Frame& f) { return !Silent(f); });
    return result;
}

std::vector<Frame> Cosine(int frames, double hz, int amplitude) {
    std::vector<Frame> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto v =
            static_cast<int16_t>(std::lround(amplitude * std::cos(2 * M_PI * hz * i / 44100.0)));
        out[static_cast<size_t>(i)] = {v, static_cast<int16_t>(-v)};
    }
    return out;
}

// Never silent in either channel, and different at every frame of a period.
std::vector<Frame> Pattern(int frames, int period) {
    std::vector<Frame> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const int k = i % period;
        out[static_cast<size_t>(i)] = {static_cast<int16_t>(100 + k * 29 % 20000),
                                       static_cast<int16_t>(-300 - k * 7)};
    }
    return out;
}

double Rms(const std::vector<Frame>& frames, bool left) {
    double sum = 0;
    for (const Frame& f : frames) {
        const double v = left ? f.left : f.right;
        sum += v * v;
    }
    return frames.empty() ? 0 : std::sqrt(sum / static_cast<double>(frames.size()));
}

TEST_F(SoundOutput, ASoundPlaysOnceExactlyAsItIs) {
    // Cosine in the left channel, its negation in the right: the first frame is not silent.
    // (The cosine passes near zero but never exactly at both channels with this amplitude.)
    const std::vector<Frame> source = Cosine(13230, 441, 12000);  // 0.3 s
    const Handle sound = Load(source, SOUND_LOAD_MEMORY);
    ASSERT_NE(sound, -1);
    ASSERT_EQ(PlaySound(sound, SOUND_PLAY_NORMAL, TRUE), 0);
    RunUntilStopped(sound);
    const std::vector<Frame> out = Played();
    const long start = FirstSound(out);
    ASSERT_GE(start, 0) << "nothing was played";
    ASSERT_GE(out.size(), static_cast<size_t>(start) + source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), out.begin() + start));
    // Silence after it: the sound played exactly once.
    EXPECT_EQ(FirstSound(out, start + static_cast<long>(source.size())), -1);
}

TEST_F(SoundOutput, ALoopingSoundRepeatsWithoutASeam) {
    const int period = 1000;
    const std::vector<Frame> source = Pattern(period, period);
    const Handle sound = Load(source, SOUND_LOAD_MEMORY);
    ASSERT_EQ(PlaySound(sound, SOUND_PLAY_LOOP, TRUE), 0);
    RunFor(600);
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
    ASSERT_EQ(StopSound(sound), 0);
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
    RunFor(100);
    const std::vector<Frame> out = Played();
    const long start = FirstSound(out);
    ASSERT_GE(start, 0);
    const std::vector<Frame> sounding = Sounding(out);
    ASSERT_GT(sounding.size(), static_cast<size_t>(period) * 15);  // 0.6 s is 26 periods
    for (size_t i = 0; i < sounding.size(); ++i) {
        ASSERT_EQ(sounding[i], source[i % period]) << "frame " << i;
        ASSERT_FALSE(Silent(out[static_cast<size_t>(start) + i])) << "a gap at frame " << i;
    }
}

TEST_F(SoundOutput, OverlappingSoundsAddUpAndClampOnce) {
    // Two constant levels: every played frame is one, the other, or their sum.
    const Handle a = Load(std::vector<Frame>(22050, Frame{1000, -1000}), SOUND_LOAD_MEMORY);
    const Handle b = Load(std::vector<Frame>(17640, Frame{2000, 30000}), SOUND_LOAD_MEMORY);
    ASSERT_EQ(PlaySound(a, SOUND_PLAY_NORMAL, TRUE), 0);
    ASSERT_EQ(PlaySound(b, SOUND_PLAY_NORMAL, TRUE), 0);
    RunUntilStopped(a);
    RunUntilStopped(b);
    const std::vector<Frame> out = Played();
    long onlyA = 0, onlyB = 0, both = 0, other = 0;
    for (const Frame& f : out) {
        if (f == Frame{1000, -1000}) {
            ++onlyA;
        } else if (f == Frame{2000, 30000}) {
            ++onlyB;
        } else if (f == Frame{3000, 29000}) {
            ++both;
        } else if (!Silent(f)) {
            ++other;
        }
    }
    EXPECT_EQ(other, 0);
    EXPECT_EQ(onlyA + both, 22050);
    EXPECT_EQ(onlyB + both, 17640);
    EXPECT_GT(both, 0);

    // Loud sounds: the sum is clamped, not wrapped.
    ASSERT_EQ(InitEngine(), 0);
    const Handle c = Load(std::vector<Frame>(4410, Frame{25000, -25000}), SOUND_LOAD_MEMORY);
    const Handle d = Load(std::vector<Frame>(4410, Frame{25000, -25000}), SOUND_LOAD_MEMORY);
    PlaySound(c, SOUND_PLAY_NORMAL, TRUE);
    PlaySound(d, SOUND_PLAY_NORMAL, TRUE);
    RunUntilStopped(c);
    RunUntilStopped(d);
    const std::vector<Frame> loud = Played();
    long clamped = 0;
    for (const Frame& f : loud) {
        ASSERT_TRUE(f.left >= 0 && f.right <= 0) << f.left << " " << f.right;
        clamped += f == Frame{32767, -32768} ? 1 : 0;
    }
    EXPECT_GT(clamped, 0);
}

TEST_F(SoundOutput, VolumeAndPanSetTheChannelLevels) {
    const std::vector<Frame> source = Cosine(8820, 441, 16000);  // 0.2 s
    struct Case {
        int32_t volume, pan;
        double left, right;  // expected gains
    };
    const Case cases[] = {{-600, 0, 0.5012, 0.5012},
                          {0, 10000, 0.0, 1.0},
                          {0, -2000, 1.0, 0.1},
                          {-2000, 600, 0.1 * 0.5012, 0.1}};
    std::vector<Handle> handles;
    for (const Case& c : cases) {
        const Handle h = Load(source, SOUND_LOAD_MEMORY);
        ASSERT_EQ(SetSoundVolume(h, c.volume), 0);
        ASSERT_EQ(SetSoundPan(h, c.pan), 0);
        handles.push_back(h);
    }
    // One after the other, with silence between, so each can be measured alone.
    for (Handle h : handles) {
        PlaySound(h, SOUND_PLAY_NORMAL, TRUE);
        RunUntilStopped(h);
    }
    const std::vector<Frame> out = Played();
    const double level = Rms(source, true);
    long at = 0;
    for (const Case& c : cases) {
        // Each sound occupies source.size() frames from where either channel first sounds.
        at = FirstSound(out, at);
        ASSERT_GE(at, 0);
        const std::vector<Frame> part(out.begin() + at,
                                      out.begin() + at + static_cast<long>(source.size()));
        EXPECT_NEAR(Rms(part, true) / level, c.left, 0.003) << c.volume << " " << c.pan;
        EXPECT_NEAR(Rms(part, false) / level, c.right, 0.003) << c.volume << " " << c.pan;
        at += static_cast<long>(source.size());
        EXPECT_EQ(FirstSound(std::vector<Frame>(out.begin() + at, out.begin() + at + 2000)), -1);
    }
    EXPECT_EQ(FirstSound(out, at), -1);
}

TEST_F(SoundOutput, ResamplingKeepsBandLimitedSoundClean) {
    // A tone well inside the band of the lower rate, played at a rate other than the device's:
    // what comes out is the same tone at the device rate, with images and aliases (the error
    // against the ideal tone) below -60 dB. Linear interpolation leaves about -25 dB.
    struct Case {
        int rate;           // the sound's own
        int32_t frequency;  // the rate it is played at (0: its own)
        double hz;          // the tone in the sound
        int channels;
    };
    const Case cases[] = {
        {8000, 0, 2000, 1},       // 5.5 times up
        {22050, 0, 5000, 2},      // twice up
        {44100, 88200, 3000, 2},  // twice down: heard as 6 kHz
        {48000, 0, 9000, 1},      // a little down
        {11025, 15000, 1500, 2},  // up, at a rate of the caller's choosing
    };
    constexpr double amplitude = 12000;
    std::vector<Handle> handles;
    for (const Case& c : cases) {
        const int frames = c.rate / 4;
        std::vector<int16_t> s;
        for (int i = 0; i < frames; ++i) {
            const double v = amplitude * std::cos(2 * M_PI * c.hz * i / c.rate);
            s.push_back(static_cast<int16_t>(std::lround(v)));
            if (c.channels == 2) s.push_back(static_cast<int16_t>(std::lround(-v)));
        }
        const std::vector<uint8_t> wav = MakeWav(c.channels, c.rate, 16, Samples16(s));
        const Handle h =
            LoadSoundFromMemory(wav.data(), static_cast<int32_t>(wav.size()), SOUND_LOAD_MEMORY);
        ASSERT_NE(h, -1);
        if (c.frequency != 0) {
            ASSERT_EQ(SetSoundFrequency(h, c.frequency), 0);
        }
        handles.push_back(h);
    }
    for (Handle h : handles) {
        PlaySound(h, SOUND_PLAY_NORMAL, TRUE);
        RunUntilStopped(h);
    }
    const std::vector<Frame> out = Played();
    long at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        at = FirstSound(out, at);
        ASSERT_GE(at, 0);
        // Output frame n stands at source frame n * step; the edges, where the filter reaches
        // past the sound, are left out.
        const double step = static_cast<double>(c.frequency != 0 ? c.frequency : c.rate) / 44100;
        const long length = static_cast<long>((c.rate / 4) / step);
        ASSERT_LE(static_cast<size_t>(at + length), out.size());
        double error = 0, signal = 0;
        for (long n = 200; n < length - 200; ++n) {
            const double ideal = amplitude * std::cos(2 * M_PI * c.hz * (n * step) / c.rate);
            const Frame& f = out[static_cast<size_t>(at + n)];
            const double right = c.channels == 2 ? -ideal : ideal;
            error += (f.left - ideal) * (f.left - ideal) + (f.right - right) * (f.right - right);
            signal += 2 * ideal * ideal;
        }
        EXPECT_LT(10 * std::log10(error / signal), -60.0);
        // It plays for as long as it should at its rate, then stops.
        EXPECT_FALSE(Silent(out[static_cast<size_t>(at + length - 2)]));
        EXPECT_EQ(FirstSound(std::vector<Frame>(out.begin() + at + length + 2,
                                                out.begin() + at + length + 2000)),
                  -1);
        at += length + 2;
    }
}

TEST_F(SoundOutput, AStreamedSoundPlaysWholeAndInOrder) {
    // 2.5 s, far more than the ring of 0.75 s: the service must keep refilling it.
    const std::vector<Frame> source = Pattern(110250, 30011);
    std::vector<int16_t> s;
    for (const Frame& f : source) {
        s.push_back(f.left);
        s.push_back(f.right);
    }
    WriteFile(folder_ / "long.wav", MakeWav(2, 44100, 16, Samples16(s)));
    const Handle sound = LoadSound("long.wav", SOUND_LOAD_STREAM);
    ASSERT_NE(sound, -1);
    ASSERT_EQ(PlaySound(sound, SOUND_PLAY_NORMAL, TRUE), 0);
    RunUntilStopped(sound);
    const std::vector<Frame> out = Played();
    const long start = FirstSound(out);
    ASSERT_GE(start, 0);
    ASSERT_GE(out.size(), static_cast<size_t>(start) + source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), out.begin() + start));
    EXPECT_EQ(FirstSound(out, start + static_cast<long>(source.size())), -1);
}

TEST_F(SoundOutput, AStreamLoopsSeamlesslyAndResumesWhereItStopped) {
    const int period = 9001;  // not a multiple of the ring's unit
    const std::vector<Frame> source = Pattern(period, period);
    const Handle loop = Load(source, SOUND_LOAD_STREAM);
    ASSERT_EQ(PlaySound(loop, SOUND_PLAY_LOOP, TRUE), 0);
    RunFor(1200);
    ASSERT_EQ(StopSound(loop), 0);
    RunFor(150);
    const std::vector<Frame> once = Pattern(66150, 66150);  // 1.5 s, streamed
    const Handle resumed = Load(once, SOUND_LOAD_STREAM);
    ASSERT_EQ(PlaySound(resumed, SOUND_PLAY_NORMAL, TRUE), 0);
    RunFor(500);
    ASSERT_EQ(StopSound(resumed), 0);
    RunFor(150);
    ASSERT_EQ(PlaySound(resumed, SOUND_PLAY_NORMAL, FALSE), 0);
    RunUntilStopped(resumed);
    const std::vector<Frame> out = Played();

    long at = FirstSound(out);
    ASSERT_GE(at, 0);
    size_t n = 0;
    while (static_cast<size_t>(at) + n < out.size() && !Silent(out[static_cast<size_t>(at) + n])) {
        ASSERT_EQ(out[static_cast<size_t>(at) + n], source[n % period]) << n;
        ++n;
    }
    EXPECT_GT(n, static_cast<size_t>(period) * 4);  // 1.2 s of a 0.2 s loop
    // The second sound, stopped and resumed: what sounds is the whole sound, once, in order.
    std::vector<Frame> rest(out.begin() + at + static_cast<long>(n), out.end());
    const std::vector<Frame> sounding = Sounding(rest);
    ASSERT_EQ(sounding.size(), once.size());
    EXPECT_TRUE(sounding == once);
}

}  // namespace
