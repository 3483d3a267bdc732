// Music handles: a MIDI file played through the General MIDI synthesiser into the device,
// once (the end notification closes the device) and in a loop (it starts again), Ogg music as
// a stream, and the failures: a file that is not MIDI, a sound font that is missing.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "sound/sound_state.h"
#include "sound_test_files.h"

#include <chrono>
#include <thread>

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

    static void RunFor(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            ProcessMessage();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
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
    ASSERT_EQ(PlayMusic(music, SOUND_PLAY_LOOP), 0);
    // The synthesiser reports the end of this piece about 3.4 s after it starts (the note and
    // its release); 5 s see it start a second time.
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

}  // namespace
