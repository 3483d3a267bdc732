// Start-up and shutdown of the whole engine with SDL's dummy drivers, read back from the log.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "core/api_lock.h"
#include "core/window.h"

#include "platform/window/message_queue.h"
#include "platform/system/process.h"
#include "platform/window/window.h"

#include <atomic>
#include <thread>

namespace {

using EngineLifecycle = EngineFixture;

TEST_F(EngineLifecycle, StartAndEndWriteTheTranscriptInOrder) {
    ChangeWindowMode(TRUE);
    SetScreenMode(640, 480, 16, 60);
    ASSERT_EQ(InitEngine(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    ASSERT_EQ(EndEngine(), 0);

    // ExpectInOrder looks for each text as a substring and resumes one line below the last match.
    // Other lines may stand between these, but two texts can never be met by the same line.
    ExpectInOrder({"システムの情報を出力します",
                   "\tVaskel Ver2.24c",
                   "\tＯＳ  Linux",
                   "ＣＰＵベンダ：",
                   "ＣＯＭの初期化... 成功しました",
                   "メモリ総量:",
                   "タイマーの精度を検査します",
                   "精度結果 更新回数 マルチメディアタイマー：",
                   "ソフトの二重起動検査... 二重起動はされていませんでした",
                   "ウインドウクラスを登録します... 登録に成功しました",
                   "ウインドウモード起動用のウインドウを作成します",
                   "ＩＭＥを無効にしました",
                   "DirectInput関係初期化処理",
                   "\tDirectInput7 の取得中... 成功",
                   "\tキーボードデバイスの初期化... 初期化成功",
                   "DirectInput 関連の初期化は正常に終了しました",
                   "DirectInput 関連の終了処理... 完了",
                   "ウインドウを閉じようとしています",
                   "ウインドウが破棄されようとしています",
                   "ソフトを終了する準備が整いました",
                   "ＣＯＭを終了... 完了",
                   "Alloc memory dump"});
    // ExpectInOrder would accept repeats, so a count is needed to show that this shutdown step was
    // logged once.
    EXPECT_EQ(CountLines("ＣＯＭを終了... 完了"), 1);

    // Every line ends in CR LF, and the last one is the totals line of an empty dump.
    std::string bytes = ReadLogBytes();
    // This walks the raw bytes because LogTexts splits on CR LF only: a bare line feed would stay
    // hidden inside one of its texts.
    for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1)) {
        // A line feed at byte 0 has nothing before it. Stopping here keeps bytes[i - 1] from
        // wrapping to an index far outside the string.
        ASSERT_GT(i, 0u);
        ASSERT_EQ(bytes[i - 1], '\r') << "bare line feed at byte " << i;
    }
    // With no block left the totals line follows the dump heading on the same line.
    std::vector<std::string> lines = LogTexts();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // back() on an empty vector is undefined, so an empty log has to end the test here.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0") << bytes;
}

TEST_F(EngineLifecycle, TimerTestPicksTheCounterThatMovesMoreOften) {
    // 1000000 KHz in the log line below is 10^9 counts a second, so that text holds only where the
    // platform counter runs in nanoseconds.
    ASSERT_EQ(InitEngine(), 0);
    EndEngine();
    // The counter here changes on every read, the millisecond clock at most once a millisecond.
    ExpectInOrder({"パフォーマンスカウンター：60",
                   "パフォーマンスカウンターを使用します タイマー分解能 : 1000000.000000 KHz"});
}

TEST_F(EngineLifecycle, SecondStartWithTheSameClassNameIsRefused) {
    // className_ is the name the fixture copied into Core().windowClassName, so holding this lock
    // stands in for a first copy of the program that is already running.
    PlatformInstanceLock* other = PlatformAcquireInstanceLock(className_.c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(InitEngine(), -1);
    EXPECT_EQ(ProcessMessage(), -1);  // quitting after the refusal
    PlatformReleaseInstanceLock(other);
    ExpectInOrder({"ソフトの二重起動検査... 二重起動されています、ソフトを終了します",
                   "ＣＯＭを終了... 完了", "Alloc memory dump"});
    // FindLine gives -1 when no line matches: the refused start must stop before it registers the
    // window class.
    EXPECT_EQ(FindLine(LogTexts(), "ウインドウクラスを登録します"), -1);
}

// After EndEngine the memory dump stays the log's last line, whatever the program calls next.
TEST_F(EngineLifecycle, CallsAfterEndEngineLeaveTheDumpLast) {
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    ASSERT_EQ(EndEngine(), 0);
    // The whole file is kept, not just its last line, so even one byte written by the calls below
    // makes the comparison fail.
    const std::string ended = ReadLogBytes();
    ChangeWindowMode(FALSE);  // logs its call while the log is open
    EXPECT_EQ(LoadSound("missing.wav", SOUND_LOAD_AUTO), -1);
    EXPECT_EQ(ReadLogBytes(), ended);
    std::vector<std::string> lines = LogTexts();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match only at the start of the string, which makes this a prefix
    // test; the totals that follow on the same line are left open.
    EXPECT_EQ(lines.back().rfind("Alloc memory dump", 0), 0u) << lines.back();
}

TEST_F(EngineLifecycle, EngineRestartsAfterEndEngine) {
    // The mode is set once for both starts. The log of the second start is still expected to show
    // a window-mode window, so the choice has to outlive EndEngine.
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    ASSERT_EQ(EndEngine(), 0);
    // EndEngine must tear the lock down, and the next InitEngine must set it up again without help
    // from the program.
    EXPECT_FALSE(ApiLockInitialised());
    ASSERT_EQ(InitEngine(), 0);
    EXPECT_TRUE(ApiLockInitialised());
    EXPECT_EQ(ProcessMessage(), 0);
    ASSERT_EQ(EndEngine(), 0);
    EXPECT_EQ(CountLines("ＣＯＭを終了... 完了"), 1);  // the second start began a new log
    ExpectInOrder({"ウインドウモード起動用のウインドウを作成します", "Alloc memory dump"});
}

TEST_F(EngineLifecycle, ProcessMessageBeforeStartReturnsZero) {
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
}

TEST_F(EngineLifecycle, ClosingTheWindowMakesProcessMessageReturnMinusOneForGood) {
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    // The event carries the window's SDL id, read through Core().window, so it can be pushed only
    // after InitEngine has made the window.
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(ProcessMessage(), -1);
    // No second close event is queued, so this -1 has to come from state the engine remembers.
    EXPECT_EQ(ProcessMessage(), -1);
    EXPECT_EQ(EndEngine(), 0);
    EXPECT_EQ(CountLines("ウインドウを閉じようとしています"), 1);
    ExpectInOrder(
        {"ウインドウが破棄されようとしています", "ＣＯＭを終了... 完了", "Alloc memory dump"});
}

TEST_F(EngineLifecycle, WindowModeWindowIsCentredWithAClientAreaOfTheScreenSize) {
    ChangeWindowMode(TRUE);
    SetScreenMode(320, 240, 16, 60);
    ASSERT_EQ(InitEngine(), 0);
    RECT client, window;
    ASSERT_TRUE(PlatformGetClientRect(Core().window, &client));
    ASSERT_TRUE(PlatformGetWindowRect(Core().window, &window));
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 240);
    const SystemInfo& s = Core().systemInfo;
    // The expected place comes from the client size alone. On a 1024 x 768 desktop it would be
    // left (1024 - 320) / 2 = 352 and top (768 - 240) / 2 = 264.
    EXPECT_EQ(window.left, (s.desktopWidth - 320) / 2);
    EXPECT_EQ(window.top, (s.desktopHeight - 240) / 2);
    EXPECT_EQ(Core().cursorVisible, 1);
    EndEngine();
}

TEST_F(EngineLifecycle, FullScreenWindowCoversTheScreenAndHidesTheCursor) {
    ASSERT_EQ(InitEngine(), 0);  // full screen is the mode at program start
    RECT window;
    PlatformGetWindowRect(Core().window, &window);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    // The right and bottom edges of a RECT are exclusive: 640 and 480 cover pixels 0 to 639 and 0
    // to 479.
    EXPECT_EQ(window.right, 640);
    EXPECT_EQ(window.bottom, 480);
    EXPECT_EQ(Core().cursorVisible, 0);
    EndEngine();
    ExpectInOrder({"フルスクリーンモード用のウインドウを作成します", "カーソルを不可視にしました"});
}

TEST_F(EngineLifecycle, ChangeWindowModeRestylesTheOpenWindow) {
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    EXPECT_EQ(ChangeWindowMode(FALSE), 0);
    RECT window;
    PlatformGetWindowRect(Core().window, &window);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    EXPECT_EQ(Core().cursorVisible, 0);
    EXPECT_EQ(ChangeWindowMode(FALSE), 0);  // same mode: only the call is logged
    EXPECT_EQ(ChangeWindowMode(TRUE), 0);
    EXPECT_EQ(Core().cursorVisible, 1);
    EndEngine();
    ExpectInOrder({"ウインドウモードフラグが倒されました",
                   "ウインドウスタイルをフルスクリーンモード用に変更します... 完了",
                   "ChangeWindowMode実行 ", "ChangeWindowMode実行 ",
                   "ウインドウモードフラグが立てられました",
                   "ウインドウスタイルをウインドウモード用に変更します... 完了"});
    std::vector<std::string> lines = LogTexts();
    // Each call logs its name first. Searching from just below the full-screen restyle skips the
    // first call's line and lands on the same-mode call; the third call's line must follow
    // directly, or the same-mode call logged something more.
    int second = FindLine(lines, "ChangeWindowMode実行 ",
                          FindLine(lines, "フルスクリーンモード用に変更します") + 1);
    EXPECT_NE(lines[second + 1].find("ChangeWindowMode実行 "), std::string::npos)
        << "same-mode call did more";
}

TEST_F(EngineLifecycle, SixQueuedMessagesAreTakenWithinOneCall) {
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(PlatformPostMessage(Core().window, WM_USER + 1, i, 0), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    PlatformMessage left;
    // One ProcessMessage call has to drain the queue; a version that took one message per call
    // would leave five here.
    EXPECT_FALSE(PlatformPeekMessage(&left, Core().window, false));
    EndEngine();
}

// Pushes the activation after a while, noting first that it is about to happen.
class DelayedActivation {
public:
    DelayedActivation()
        : thread_([this] {
              std::this_thread::sleep_for(std::chrono::milliseconds(150));
              // The flag is set before the push. In the other order ProcessMessage could see the
              // activation and return while activated() still gave false.
              activated_ = true;
              EngineFixture::PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
          }) {}
    // Joining at the end of the test's inner block means the push, which reads Core().window, is
    // over before EndEngine runs.
    ~DelayedActivation() { thread_.join(); }
    bool activated() const { return activated_.load(); }

private:
    std::atomic<bool> activated_{false};
    // Declared after activated_ because members are initialised in declaration order: the thread
    // must not start before the flag it writes exists.
    std::thread thread_;
};

TEST_F(EngineLifecycle, InactiveWindowHoldsProcessMessageAndKeyReadsUntilActivated) {
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    {
        // ProcessMessage takes the deactivation and cannot return before the activation.
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        // Started after the focus loss is queued, so the gain always comes behind it in SDL's
        // queue.
        DelayedActivation user;
        EXPECT_EQ(ProcessMessage(), 0);
        EXPECT_TRUE(user.activated());
        EXPECT_EQ(Core().active, 1);
    }
    {
        // A key read made while the window is inactive waits for the activation too.
        Core().active = 0;
        DelayedActivation user;
        // The key's state is ignored; what counts is that the call returns only after the
        // activation and leaves the window active.
        CheckKeyDown(KEY_INPUT_ESCAPE);
        EXPECT_TRUE(user.activated());
        EXPECT_EQ(Core().active, 1);
    }
    EndEngine();
}

}  // namespace

TEST(ColourDepthRefusal, RefusesThreeBytePixelsOnly) {
    struct Case {
        int32_t desktopBits, windowed, requested;
        bool refused;
    };
    // Each row gives desktop bits, windowed, requested bits. A request for 24 is refused in either
    // mode, while a 24-bit desktop matters only in a window: {24, 1, 16} is refused, {24, 0, 16}
    // is accepted.
    const Case cases[] = {{24, 1, 16, true}, {24, 0, 16, false}, {32, 1, 24, true},
                          {32, 0, 24, true}, {32, 1, 16, false}, {16, 1, 32, false},
                          {24, 1, 32, true}, {8, 1, 8, false}};
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
        // names the row that failed.
        EXPECT_EQ(RefusesColourDepth(c.desktopBits, c.windowed, c.requested), c.refused)
            << c.desktopBits << " " << c.windowed << " " << c.requested;
    }
}
