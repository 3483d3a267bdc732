// Music handles: a MIDI file played through the General MIDI synthesiser into the device,
// once (the end notification closes the device) and in a loop (it starts again), Ogg music as
// a stream, and the failures: a file that is not MIDI, a sound font that is missing.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "sound/sound_state.h"
#include "device_clock.h"
#include "sound_test_files.h"

#include "platform/audio/midi_player.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace sound_test;

namespace {

// Format 0, 96 ticks a quarter at the default 120 beats a minute: one note of a quarter
// (0.5 s) on a piano.
std::vector<uint8_t> OneNoteMidi() {
    const std::vector<uint8_t> track = {0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x60,
                                        0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> out(22 + track.size());
    const uint8_t head[22] = {
        'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
        1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(track.size())};
    for (size_t i = 0; i < out.size(); ++i) out[i] = i < 22 ? head[i] : track[i - 22];
    return out;
}

class Music : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        output_ = folder_ / "device.raw";
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        WriteFile(folder_ / "note.mid", OneNoteMidi());
        ASSERT_EQ(InitEngine(), 0);
    }

    static void RunFor(int milliseconds) { sound_test::RunByDeviceClock(milliseconds); }

    // The sound font loads in the background from the first LoadMusic of a MIDI file on.
    static void WaitForSoundFont() {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (PlatformMidiSoundFontReady() == 0 && std::chrono::steady_clock::now() < guard)
            RunFor(20);
        ASSERT_EQ(PlatformMidiSoundFontReady(), 1);
    }

    // Frames of the device output whose level passes a threshold.
    long LoudFrames() {
        const std::vector<int16_t> s = AsSamples16(ReadFile(output_));
        long loud = 0;
        for (size_t i = 0; i + 1 < s.size(); i += 2)
            loud += std::abs(s[i]) + std::abs(s[i + 1]) > 200 ? 1 : 0;
        return loud;
    }

    std::filesystem::path output_;
};

TEST_F(Music, AMidiFilePlaysOnceAndTheEndClosesTheDevice) {
    const Handle music = LoadMusic("note.mid");
    ASSERT_NE(music, -1);
    ASSERT_EQ(PlayMusic(music, SOUND_PLAY_NORMAL), 0);
    EXPECT_EQ(CheckMusicPlaying(music), 1);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (CheckMusicPlaying(music) == 1 && std::chrono::steady_clock::now() < guard) RunFor(20);
    EXPECT_EQ(CheckMusicPlaying(music), 0);
    EXPECT_EQ(SoundState().musicPlaying, 0);
    EXPECT_EQ(SoundState().musicDeviceId, 0u);  // closed by the end notification
    EXPECT_EQ(DeleteMusic(music), 0);
    EXPECT_EQ(CheckMusicPlaying(music), -1);
    ASSERT_EQ(EndEngine(), 0);
    // The note was heard: well over 0.2 s of signal.
    EXPECT_GT(LoudFrames(), 8820);
}

TEST_F(Music, ALoopingMidiStartsAgainUntilStopped) {
    const Handle music = LoadMusic("note.mid");
    WaitForSoundFont();
    ASSERT_EQ(PlayMusic(music, SOUND_PLAY_LOOP), 0);
    // The piece ends about a second after it starts (the note and its release); 5 s see it
    // start again several times.
    RunFor(5000);
    EXPECT_EQ(CheckMusicPlaying(music), 1);
    EXPECT_EQ(StopMusic(music), 0);
    EXPECT_EQ(CheckMusicPlaying(music), 0);
    EXPECT_EQ(SoundState().musicDeviceId, 0u);
    ASSERT_EQ(EndEngine(), 0);
    // One pass sounds for about 24000 frames above the threshold: more than one pass was heard.
    EXPECT_GT(LoudFrames(), 36000);
}

TEST_F(Music, OggMusicStreamsAndBadMusicFails) {
    std::filesystem::copy_file("/usr/share/sounds/freedesktop/stereo/complete.oga",
                               folder_ / "complete.oga");
    const Handle ogg = LoadMusic("complete.oga");
    ASSERT_NE(ogg, -1);
    EXPECT_EQ(PlayMusic(ogg, SOUND_PLAY_NORMAL), 0);
    EXPECT_EQ(CheckMusicPlaying(ogg), 1);
    RunFor(200);

    std::vector<uint8_t> broken = OneNoteMidi();
    broken[21] = 0x7F;  // the track claims more bytes than the file has
    WriteFile(folder_ / "broken.mid", broken);
    WriteFile(folder_ / "text.mid", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(LoadMusic("broken.mid"), -1);
    EXPECT_EQ(LoadMusic("text.mid"), -1);
    EXPECT_EQ(LoadMusic("nothing.mid"), -1);
    const Handle music = LoadMusic("note.mid");
    ASSERT_EQ(SetMidiSoundFont((folder_ / "missing.sf2").c_str()), 0);
    EXPECT_EQ(PlayMusic(music, SOUND_PLAY_NORMAL), -1);
    EXPECT_EQ(CheckMusicPlaying(music), 0);
    SetMidiSoundFont(nullptr);
    EXPECT_EQ(DeleteAllMusic(), 0);
    EXPECT_EQ(CheckMusicPlaying(ogg), -1);
    ASSERT_EQ(EndEngine(), 0);
    EXPECT_EQ(CountLines("broken.mid は MIDI ファイルではありません"), 1);
    EXPECT_EQ(CountLines("MIDI 用のサウンドフォントが読み込めませんでした"), 1);
    EXPECT_EQ(CountLines("音楽ファイル nothing.mid のオープンに失敗しました"), 1);
    EXPECT_NE(ReadLogBytes().find("Total size:0(0.000kb)  Alloc num:0"), std::string::npos);
}

TEST_F(Music, ThePieceEndsWhenItsLastNoteHasDiedAway) {
    const Handle music = LoadMusic("note.mid");
    ASSERT_EQ(PlayMusic(music, SOUND_PLAY_NORMAL), 0);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (CheckMusicPlaying(music) == 1 && std::chrono::steady_clock::now() < guard) RunFor(20);
    ASSERT_EQ(CheckMusicPlaying(music), 0);
    ASSERT_EQ(EndEngine(), 0);
    // The synthesiser's output is dithered, so it is never exactly zero while the piece plays:
    // the last frame that is not zero is where the piece ended. Before it, the note (0.5 s from
    // the first sound) and its release down to about -60 dB of full scale; after the last
    // audible frame only a short wait to be sure the sound has gone.
    const std::vector<int16_t> s = AsSamples16(ReadFile(output_));
    long first = -1, lastAudible = -1, lastNonZero = -1;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        const int level = std::max(std::abs(s[i]), std::abs(s[i + 1]));
        const long frame = static_cast<long>(i / 2);
        if (level > 32 && first < 0) first = frame;
        if (level > 32) lastAudible = frame;
        if (level != 0) lastNonZero = frame;
    }
    ASSERT_GE(first, 0) << "nothing was heard";
    EXPECT_GE(lastAudible - first, 22050);
    EXPECT_LT(lastNonZero - lastAudible, 4410) << "the piece went on 0.1 s after its sound";
}

TEST_F(Music, TheSoundFontLoadsOnceAndPlayingDoesNotWaitForIt) {
    // A sound font that cannot be read until the test writes to it: a named pipe.
    const std::filesystem::path pipe = folder_ / "slow.sf2";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(SetMidiSoundFont(pipe.c_str()), 0);
    const Handle waiting = LoadMusic("note.mid");
    ASSERT_NE(waiting, -1);
    EXPECT_EQ(PlayMusic(waiting, SOUND_PLAY_LOOP), 0);  // returns while the font is not in
    EXPECT_EQ(CheckMusicPlaying(waiting), 1);
    // The font turns out to be no font: the piece ends without a sound, looping or not.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (CheckMusicPlaying(waiting) == 1 && std::chrono::steady_clock::now() < guard) {
        const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            EXPECT_EQ(write(writer, "junk", 4), 4);
            close(writer);
        }
        RunFor(20);
    }
    EXPECT_EQ(CheckMusicPlaying(waiting), 0);
    EXPECT_EQ(DeleteMusic(waiting), 0);

    // The default font: loaded once for any number of plays.
    ASSERT_EQ(SetMidiSoundFont(nullptr), 0);
    const int32_t loadsBefore = PlatformMidiSoundFontLoads();
    const Handle music = LoadMusic("note.mid");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(PlayMusic(music, SOUND_PLAY_NORMAL), 0);
        EXPECT_EQ(CheckMusicPlaying(music), 1);
        RunFor(50);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (CheckMusicPlaying(music) == 1 && std::chrono::steady_clock::now() < end) RunFor(20);
    EXPECT_EQ(PlatformMidiSoundFontLoads() - loadsBefore, 1);
    ASSERT_EQ(EndEngine(), 0);
    EXPECT_GT(LoudFrames(), 0);
}

}  // namespace
