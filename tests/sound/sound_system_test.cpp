// The sound system inside the running engine: the start-up transcript with a device (SDL's
// dummy driver) and without one, the start and end rules, the primary format rule, handle
// validation and bad input.
#include "sound/sound_system.h"

#include "vaskel.h"

#include "common/engine_fixture.h"
#include "sound/sound_state.h"
#include "sound_test_files.h"
#include "support/handle.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace sound_test;

namespace {

using SoundSystem = EngineFixture;

// Counts leading tabs only and stops at the first other character or at the end, so an empty line
// gives 0. The tests compare two lines' counts, because the log shows its nesting as tabs.
int Tabs(const std::string& line) {
    int n = 0;
    while (n < static_cast<int>(line.size()) && line[static_cast<size_t>(n)] == '\t') ++n;
    return n;
}

TEST_F(SoundSystem, StartUpReportsTheDeviceAndShutdownEndsIt) {
    // Must come before InitEngine, since SDL picks its driver when audio starts. The last argument
    // replaces a value left by an earlier test in the same process.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Taken before the start so that the check below counts only this engine's opens, whatever ran
    // earlier in the process.
    const int32_t opensBefore = PlatformSoundDeviceOpens();
    ASSERT_EQ(InitEngine(), 0);
    EXPECT_EQ(SoundSystemUp(), 1);
    // The device opens once, in the primary format (reopening restarts what it plays).
    EXPECT_EQ(PlatformSoundDeviceOpens() - opensBefore, 1);
    // A sound starts at the next pass and the device holds about one more: within 15 ms.
    const int32_t frames = PlatformSoundDeviceFrames(SoundState().directSound);
    const int32_t rate = PlatformSoundDeviceRate(SoundState().directSound);
    // The next check divides by rate, so a zero has to stop the test here.
    ASSERT_GT(rate, 0);
    // The integer division drops the fraction: at 44100 Hz, 352 frames give 15 (15.96 ms) and are
    // accepted, 353 give 16 and fail.
    EXPECT_LE(2 * frames * 1000 / rate, 15) << frames << " frames a pass at " << rate << " Hz";
    EXPECT_EQ(ProcessMessage(), 0);
    ASSERT_EQ(EndEngine(), 0);
    EXPECT_EQ(SoundSystemUp(), 0);

    // The list ends with the shutdown lines and the memory dump, so it can be checked only after
    // EndEngine.
    ExpectInOrder(
        {"DirectInput 関連の初期化は正常に終了しました", "DirectSound の初期化を行います",
         "DirectSound インターフェースの取得を行います....  成功",
         "引き続きインターフェースの初期化処理...  成功", "DirectSound デバイスを列挙します",
         "モジュール名:          dummy  ドライバ記述:",
         // The device now runs the primary format: 44.1 kHz.
         "最大サンプリングレート:44.10KHz 最小サンプリングレート:0.10KHz ",
         "総サウンドメモリ領域:0.00KB 空きサウンドメモリ領域:0.00KB ", "利用可能サンプリング精度",
         " プライマリ １６bit = OK  ８bit = OK ", " セカンダリ １６bit = OK  ８bit = OK ",
         "利用可能チャンネル", " プライマリ MONO = OK  STEREO = OK ",
         " セカンダリ MONO = OK  STEREO = OK ", "DirectSound の初期化は正常に終了しました",
         "DirectSound の終了処理は正常に終了しました", "Alloc memory dump"});
    // With the closing line at n tabs, the heading and the capability lines have n + 1 and the
    // device line n + 2.
    const std::vector<std::string> lines = LogTexts();
    const int heading = FindLine(lines, "DirectSound デバイスを列挙します");
    const int device = FindLine(lines, "モジュール名:");
    const int rates = FindLine(lines, "最大サンプリングレート:");
    const int done = FindLine(lines, "DirectSound の初期化は正常に終了しました");
    // heading becomes an index after a cast to size_t, where a negative value would turn into a
    // huge one.
    ASSERT_GE(heading, 0);
    // One line per output device, one step deeper than the capability lines, which are one
    // step deeper than the heading's surroundings; the indentation is back when it ends.
    EXPECT_EQ(CountLines("モジュール名:"), 1);
    EXPECT_EQ(Tabs(lines[static_cast<size_t>(device)]),
              Tabs(lines[static_cast<size_t>(rates)]) + 1);
    EXPECT_EQ(Tabs(lines[static_cast<size_t>(heading)]), Tabs(lines[static_cast<size_t>(rates)]));
    EXPECT_EQ(Tabs(lines[static_cast<size_t>(done)]) + 1, Tabs(lines[static_cast<size_t>(rates)]));
    // The dump is written at the end of the engine, so a sound allocation still held then would
    // show up in these totals.
    EXPECT_NE(ReadLogBytes().find("Total size:0(0.000kb)  Alloc num:0"), std::string::npos);
}

TEST_F(SoundSystem, WithoutADeviceTheEngineRunsSilently) {
    // An unknown driver name makes SDL's audio start fail on every machine, even one with a
    // working sound card.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // A failed sound start must not become a failed engine start: the result here is still 0.
    ASSERT_EQ(InitEngine(), 0);
    EXPECT_EQ(SoundSystemUp(), 0);
    // The last two literals join into one string: the failure text must follow the "...." on the
    // same log line, where the other transcript has its success text.
    ExpectInOrder({"DirectSound の初期化を行います",
                   "DirectSound インターフェースの取得を行います....  "
                   "DirectSoundインターフェースの作成に失敗しました"});
    EXPECT_EQ(CountLines("DirectSound の初期化は正常に終了しました"), 0);
    // Every sound operation fails plainly; the engine goes on.
    const std::vector<uint8_t> wav = MakeWav(1, 22050, 16, std::vector<uint8_t>(400, 1));
    // The image is well formed, 200 frames of 16-bit mono, so the refusal comes from the absent
    // sound system and not from the data.
    EXPECT_EQ(LoadSoundFromMemory(wav.data(), static_cast<int32_t>(wav.size()), SOUND_LOAD_AUTO),
              -1);
    // Counter 0 in slot 0 is what the first loaded sound would get, so this handle is plausible in
    // form but has nothing behind it.
    EXPECT_EQ(PlaySound(MakeHandle(HANDLE_KIND_SOUND, 0, 0), SOUND_PLAY_NORMAL, TRUE), -1);
    EXPECT_EQ(DeleteAllSounds(), -1);
    EXPECT_EQ(DeleteAllMusic(), -1);
    EXPECT_EQ(StopMusic(MakeHandle(HANDLE_KIND_MUSIC, 0, 0)), -1);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ClearScreen(), 0);
    EXPECT_EQ(FlipScreen(), 0);
    ASSERT_EQ(EndEngine(), 0);
    // A sound system that never came up has nothing to end, so EndEngine succeeds without logging
    // this line.
    EXPECT_EQ(CountLines("DirectSound の終了処理は正常に終了しました"), 0);
}

TEST_F(SoundSystem, StartAndEndOnlyOnce) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(EndSound(), -1);  // never started
    ASSERT_EQ(InitEngine(), 0);
    // The whole log is kept, so a single byte added by the refused second start is noticed.
    const std::string before = ReadLogBytes();
    EXPECT_EQ(InitSound(), -1);  // second start: nothing happens, nothing is logged
    EXPECT_EQ(ReadLogBytes(), before);
    EXPECT_EQ(SoundSystemUp(), 1);
    // Ends the sound that InitEngine started, ahead of the engine. EndEngine must then still
    // return 0, and the closing line must stand in the log once, not twice.
    EXPECT_EQ(EndSound(), 0);
    EXPECT_EQ(EndSound(), -1);
    ASSERT_EQ(EndEngine(), 0);
    EXPECT_EQ(CountLines("DirectSound の終了処理は正常に終了しました"), 1);
}

TEST_F(SoundSystem, DirectMusicModeFallsBackToDirectSoundMode) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The mode is chosen before the start, because InitEngine is what tries it. When that attempt
    // fails, the mode itself goes back to 0, so GetMusicMode reports what is in use and not what
    // was asked for.
    SetMusicMode(1);
    ASSERT_EQ(InitEngine(), 0);
    EXPECT_EQ(GetMusicMode(), 0);
    EXPECT_EQ(SoundSystemUp(), 1);
    ASSERT_EQ(EndEngine(), 0);
    ExpectInOrder({"DirectSound8 の初期化を行います",
                   "DirectMusicLoader8 オブジェクトの作成に失敗しました",
                   "前バージョンでの初期化処理に移ります", "DirectSound の初期化を行います",
                   "DirectSound の初期化は正常に終了しました"});
}

// flags and maxRate are the device's capabilities put in; bits, channels and rate are the format
// expected back. The rows below fill the members by position, so their order matters.
struct PrimaryCase {
    uint32_t flags;
    uint32_t maxRate;
    uint16_t bits, channels;
    uint32_t rate;
};

// Works on a capability structure alone, so it needs neither the engine nor a device and uses
// plain TEST.
TEST(PrimaryFormat, FollowsTheCapabilities) {
    // The expected rate is the lower of 44100 and the device's maximum: 48000 and 96000 give
    // 44100, while 22050 and 11025 stay as they are.
    const PrimaryCase cases[] = {
        {DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO, 48000, 16, 2, 44100},
        {DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO, 22050, 16, 2, 22050},
        {DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO, 44100, 16, 2, 44100},
        {DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARYSTEREO, 44100, 8, 2, 44100},  // 8-bit: align 2
        {DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARYMONO, 11025, 8, 1, 11025},    // 8-bit mono: align 1
        {DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYMONO, 96000, 16, 1, 44100},
    };
    for (const PrimaryCase& c : cases) {
        // Zeroed first, so the outcome can rest only on the two members set below.
        DSCAPS caps{};
        caps.dwFlags = c.flags;
        caps.dwMaxSecondarySampleRate = c.maxRate;
        const WAVEFORMATEX f = PrimaryFormatFromCaps(caps);
        EXPECT_EQ(f.wFormatTag, 1);
        EXPECT_EQ(f.wBitsPerSample, c.bits);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.nSamplesPerSec, c.rate);
        // The derived members must agree with the chosen ones: 16 bits and 2 channels give an
        // alignment of 4, and at 22050 Hz 88200 bytes a second.
        EXPECT_EQ(f.nBlockAlign, c.bits / 8 * c.channels);
        EXPECT_EQ(f.nAvgBytesPerSec, c.rate * f.nBlockAlign);
    }
}

TEST_F(SoundSystem, HandlesAreValidatedAndReleased) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(InitEngine(), 0);
    // 2000 samples make 1000 stereo frames; the largest value, 1999 * 13 = 25987, still fits in 16
    // bits.
    std::vector<int16_t> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 13);
    const std::vector<uint8_t> wav = MakeWav(2, 44100, 16, Samples16(samples));
    const Handle a =
        LoadSoundFromMemory(wav.data(), static_cast<int32_t>(wav.size()), SOUND_LOAD_AUTO);
    const Handle b =
        LoadSoundFromMemory(wav.data(), static_cast<int32_t>(wav.size()), SOUND_LOAD_STREAM);
    // MakeHandle takes the kind, then the counter, then the slot. The counter goes up with each
    // load, so the second sound has counter 1 in slot 1.
    ASSERT_EQ(a, MakeHandle(HANDLE_KIND_SOUND, 0, 0));
    ASSERT_EQ(b, MakeHandle(HANDLE_KIND_SOUND, 1, 1));
    EXPECT_EQ(SoundState().streamList->handle, b);
    // Wrong kinds, stale counters, slots beyond the table and negative values are refused.
    const Handle invalid[] = {-1,
                              -2,
                              MakeHandle(HANDLE_KIND_GRAPH, 0, 0),
                              MakeHandle(HANDLE_KIND_SOUND, 5, 0),
                              MakeHandle(HANDLE_KIND_SOUND, 0, 4096),
                              MakeHandle(HANDLE_KIND_SOUND, 0, 2)};
    // The graph handle matches a in counter and slot and differs only in kind; counter 5 names
    // slot 0, which holds counter 0; slot 2 is still empty. Each operation must refuse all of them
    // by itself.
    for (Handle h : invalid) {
        EXPECT_EQ(PlaySound(h, SOUND_PLAY_NORMAL, TRUE), -1) << h;
        EXPECT_EQ(StopSound(h), -1) << h;
        EXPECT_EQ(SetSoundVolume(h, -100), -1) << h;
        EXPECT_EQ(CheckSoundPlaying(h), -1) << h;
        EXPECT_EQ(DeleteSound(h), -1) << h;
    }
    // Values out of range are clamped alike: volume, pan and frequency; frequency 0 is the
    // sound's own rate.
    struct Setting {
        int32_t (*set)(Handle, int32_t);
        int32_t value, taken;
    };
    const Setting settings[] = {
        {SetSoundVolume, -20000, -10000},    {SetSoundVolume, 5, 0},
        {SetSoundPan, 20000, 10000},         {SetSoundPan, -10001, -10000},
        {SetSoundFrequency, 50, 100},        {SetSoundFrequency, -7, 100},
        {SetSoundFrequency, 300000, 200000}, {SetSoundFrequency, 0, 44100},
    };
    // The setters return 0 even when they clamp, so the value taken has to be read from the
    // platform buffer. The pointer is used only while a exists.
    PlatformSoundBuffer* buffer =
        static_cast<SoundRecord*>(LookupHandle(&SoundState().soundTable, a))->buffer;
    // The settings act on one sound in turn. Frequency 0 comes right after 200000, so reading
    // 44100 shows a real return to the sound's own rate and not a leftover.
    for (const Setting& c : settings) {
        EXPECT_EQ(c.set(a, c.value), 0) << c.value;
        int32_t volume = 0, pan = 0;
        uint32_t frequency = 0;
        PlatformSoundBufferGetVolume(buffer, &volume);
        PlatformSoundBufferGetPan(buffer, &pan);
        PlatformSoundBufferGetFrequency(buffer, &frequency);
        // The setter's address tells which of the three values to compare; whatever is neither
        // volume nor pan is the frequency.
        const int32_t taken = c.set == SetSoundVolume ? volume
                              : c.set == SetSoundPan  ? pan
                                                      : static_cast<int32_t>(frequency);
        EXPECT_EQ(taken, c.taken) << c.value;
    }
    EXPECT_EQ(DeleteSound(a), 0);
    EXPECT_EQ(DeleteSound(a), -1);
    EXPECT_EQ(CheckSoundPlaying(a), -1);
    // Slot 0 is used again, but with counter 2 where a had 0. That difference keeps an old handle
    // from reaching the new sound.
    const Handle c =
        LoadSoundFromMemory(wav.data(), static_cast<int32_t>(wav.size()), SOUND_LOAD_MEMORY);
    EXPECT_EQ(c, MakeHandle(HANDLE_KIND_SOUND, 2, 0));  // lowest free slot, next counter
    // Must clear both kinds of sound: c in memory and the stream b, which also has to leave the
    // stream list.
    EXPECT_EQ(DeleteAllSounds(), 0);
    EXPECT_EQ(SoundState().soundTable.count, 0);
    EXPECT_EQ(SoundState().streamList, nullptr);
    EXPECT_EQ(CheckSoundPlaying(b), -1);
    ASSERT_EQ(EndEngine(), 0);
    EXPECT_NE(ReadLogBytes().find("Total size:0(0.000kb)  Alloc num:0"), std::string::npos);
}

TEST_F(SoundSystem, BadFilesFailWithALogLine) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(InitEngine(), 0);
    WriteFile(folder_ / "not_a_sound.wav", std::vector<uint8_t>(300, 'q'));
    // A complete MThd chunk announcing format 1 and five tracks, with no track chunk after it.
    WriteFile(folder_ / "not_midi.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 5, 0, 96});
    std::vector<uint8_t> truncated = MakeWav(2, 44100, 16, std::vector<uint8_t>(1000, 9));
    // MakeWav's header is 44 bytes long. Cutting at 30 leaves 10 of the 16 format bytes and no
    // data chunk.
    truncated.resize(30);
    WriteFile(folder_ / "truncated.wav", truncated);
    EXPECT_EQ(LoadSound("missing.wav", SOUND_LOAD_AUTO), -1);
    EXPECT_EQ(LoadSound("not_a_sound.wav", SOUND_LOAD_AUTO), -1);
    EXPECT_EQ(LoadSound("truncated.wav", SOUND_LOAD_STREAM), -1);
    EXPECT_EQ(LoadMusic("not_midi.mid"), -1);
    EXPECT_EQ(LoadSoundFromMemory(truncated.data(), 0, SOUND_LOAD_AUTO), -1);
    // A valid header whose data chunk has length 0, so only the lack of samples can be the reason
    // to refuse it.
    const std::vector<uint8_t> empty = MakeWav(1, 8000, 16, {});
    EXPECT_EQ(
        LoadSoundFromMemory(empty.data(), static_cast<int32_t>(empty.size()), SOUND_LOAD_MEMORY),
        -1);
    EXPECT_EQ(ProcessMessage(), 0);
    ASSERT_EQ(EndEngine(), 0);
    // A count of exactly 1 catches a message that is missing as well as one logged twice.
    EXPECT_EQ(CountLines("サウンドファイル missing.wav のオープンに失敗しました"), 1);
    EXPECT_EQ(CountLines("サウンドファイルのフォーマットが不正です"), 1);
    EXPECT_EQ(CountLines("対応していないか壊れたサウンドデータです"), 1);
    EXPECT_EQ(CountLines("not_midi.mid は MIDI ファイルではありません"), 1);
    EXPECT_EQ(CountLines("サウンドデータが空です"), 1);
    // Loads that fail halfway must give back what they had allocated.
    EXPECT_NE(ReadLogBytes().find("Total size:0(0.000kb)  Alloc num:0"), std::string::npos);
}

}  // namespace

TEST_F(SoundSystem, WithoutASoundCardStartUpKeepsStandardErrorQuiet) {
    // SDL's own choice of driver, as a game gets it: on a machine without a sound card every
    // output fails, and the libraries behind the drivers must not say so on stderr.
    unsetenv("SDL_AUDIODRIVER");
    // Text still buffered belongs to the real stderr and would otherwise land in the captured
    // file.
    std::fflush(stderr);
    const std::filesystem::path captured = folder_ / "stderr.txt";
    // The swap is made on descriptor 2 itself, so it also catches libraries that write there
    // without going through this program's streams. The duplicate keeps the original for the way
    // back.
    const int saved = dup(2);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    // Results are only stored while stderr is redirected: a failing ASSERT returns at once and
    // would leave descriptor 2 on the file for the tests that follow.
    const int32_t started = InitEngine();
    const int32_t up = SoundSystemUp();
    const int32_t ended = EndEngine();
    // Pushes buffered text into the file before descriptor 2 is switched back.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    ASSERT_EQ(started, 0);
    ASSERT_EQ(ended, 0);
    // With a working device the silent path was not taken, so only the start and end results count
    // there.
    if (up == 1) GTEST_SKIP() << "this machine has a sound device";
    std::ifstream in(captured);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "");
    // The log says why there is no sound.
    EXPECT_EQ(CountLines("DirectSound の初期化は正常に終了しました"), 0);
    const std::string log = ReadLogBytes();
    // Either message explains the silence, so one is enough; the log is printed when neither is
    // found.
    EXPECT_TRUE(log.find("初期化に失敗しました") != std::string::npos ||
                log.find("DirectSoundインターフェースの作成に失敗しました") != std::string::npos)
        << log;
}
