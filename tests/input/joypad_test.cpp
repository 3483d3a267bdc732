// Joypads over SDL's virtual joysticks: enumeration with its log lines and the eight-pad
// limit, the axis rule, POVs and buttons, plugging in and pulling out while running,
// vibration, and the effects every pad is given.
#include "input/joypad.h"

#include "vaskel.h"

#include "common/engine_fixture.h"
#include "input/keyboard.h"

#include "platform/input/haptic_internal.h"

#include <SDL.h>
#include <string>
#include <vector>

namespace {

struct RumbleLog {
    std::vector<std::pair<Uint16, Uint16>> calls;
};

int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high) {
    static_cast<RumbleLog*>(userdata)->calls.emplace_back(low, high);
    return 0;
}

class Joypad : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0);
    }
    void TearDown() override {
        if (Core().window != nullptr) EndEngine();
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        EngineFixture::TearDown();
    }

    // A plain joystick (axes in order, hats, buttons); returns its SDL device index.
    int AttachJoystick(const char* name, int axes = 8, int buttons = 32, int hats = 4) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        d.name = name;
        return SDL_JoystickAttachVirtualEx(&d);
    }

    // A game controller SDL knows the layout of, which can rumble.
    int AttachController(const char* name) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = name;
        d.userdata = &rumble_;
        d.Rumble = RecordRumble;
        return SDL_JoystickAttachVirtualEx(&d);
    }

    // The SDL joystick behind a device index, opened once so its virtual values can be set.
    SDL_Joystick* Stick(int index) {
        SDL_Joystick* j = SDL_JoystickOpen(index);
        opened_.push_back(j);
        return j;
    }

    void Start() {
        ChangeWindowMode(TRUE);
        ASSERT_EQ(InitEngine(), 0);
    }

    static void Pump() {
        SDL_Delay(2);
        for (int i = 0; i < 3; ++i) ProcessMessage();
    }

    RumbleLog rumble_;
    std::vector<SDL_Joystick*> opened_;
};

TEST_F(Joypad, NoPadGivesTheTwoLinesWithNothingBetween) {
    Start();
    EXPECT_EQ(GetJoypadCount(), 0);
    EndEngine();
    std::vector<std::string> lines = LogTexts();
    int first = FindLine(lines, "ジョイパッドの初期化... ");
    ASSERT_GE(first, 0) << ReadLogBytes();
    EXPECT_NE(lines[first + 1].find("ジョイパッドの初期化は正常に終了しました"), std::string::npos)
        << ReadLogBytes();
}

// Nine pads: eight records, and the ninth is never looked at.
TEST_F(Joypad, EightOfNinePadsAreEnumeratedWithTheirLogLines) {
    for (int i = 0; i < 9; ++i) {
        std::string name = "Pad " + std::to_string(i);
        ASSERT_GE(i % 2 ? AttachController(name.c_str()) : AttachJoystick(name.c_str()), 0);
    }
    Start();
    EXPECT_EQ(GetJoypadCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const PAD_RECORD* pad = PadRecord(i);
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(std::string(pad->instanceName), "Pad " + std::to_string(i));
        EXPECT_EQ(std::string(pad->productName), "Pad " + std::to_string(i));
        EXPECT_EQ(pad->vibrationStrength, 10000);
        EXPECT_EQ(pad->deadZoneFraction, 0.25);
        // Virtual pads have no force feedback: no effects, and the pad works on.
        EXPECT_EQ(pad->constantEffect, nullptr);
        EXPECT_EQ(pad->periodicEffect, nullptr);
    }
    EXPECT_EQ(PadRecord(8), nullptr);
    EndEngine();
    EXPECT_EQ(CountLines("入力装置を見つけました"), 8);
    EXPECT_EQ(CountLines("ジョイパッドの追加は正常に終了しました"), 8);
    EXPECT_EQ(CountLines("Pad 8"), 0);
    // Pads without force feedback (and the ones that rumble instead) have no effect that
    // failed to be made.
    EXPECT_EQ(CountLines("周期的エフェクトの作成に失敗しました"), 0);
    ExpectInOrder({"DirectInput関係初期化処理", "ジョイパッドの初期化... ",
                   "入力装置を見つけました", "\tデバイスの登録名:Pad 0",
                   "\tデバイスの製品登録名:Pad 0",
                   "ジョイパッドの追加は正常に終了しました", "入力装置を見つけました",
                   "\tデバイスの登録名:Pad 1", "ジョイパッドの初期化は正常に終了しました",
                   "マウスデバイスの初期化... ", "DirectInput 関連の終了処理... 完了"});
}

// A device with no axes, buttons or hats is not a joypad: it is logged and skipped without
// taking a record.
TEST_F(Joypad, ANonJoypadIsSkippedWithoutTakingARecord) {
    ASSERT_GE(AttachJoystick("Nothing", 0, 0, 0), 0);
    ASSERT_GE(AttachJoystick("Real"), 0);
    Start();
    EXPECT_EQ(GetJoypadCount(), 1);
    EXPECT_EQ(std::string(PadRecord(0)->instanceName), "Real");
    EndEngine();
    ExpectInOrder({"入力装置を見つけました", "\tデバイスの登録名:Nothing",
                   "ジョイパッドデバイスではありませんでした、又は設定に失敗しました",
                   "入力装置を見つけました", "\tデバイスの登録名:Real",
                   "ジョイパッドの追加は正常に終了しました"});
}

TEST(JoypadAxis, DeadZoneAndRangeRule) {
    struct Case {
        int32_t raw, min, max;
        uint32_t deadZone;
        int32_t expected;
    };
    const Case cases[] = {
        {0, -1000, 1000, 2500, 0},         {8191, -1000, 1000, 2500, 0},
        {-8192, -1000, 1000, 2500, 0},     {16384, -1000, 1000, 2500, 333},
        {-16384, -1000, 1000, 2500, -333}, {24576, -1000, 1000, 2500, 667},
        {32767, -1000, 1000, 2500, 1000},  {-32768, -1000, 1000, 2500, -1000},
        {16384, -1000, 1000, 0, 500},      {-32768, 0, 65535, 0, 0},
        {0, 0, 65535, 0, 32768},           {32767, 0, 65535, 0, 65535},
        {40000, -1000, 1000, 2500, 1000},  {100, -1000, 1000, 10000, 0},
        {32767, -1000, 1000, 10000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleJoypadAxis(c.raw, c.min, c.max, c.deadZone), c.expected)
            << c.raw << " in " << c.min << "…" << c.max << " zone " << c.deadZone;
    }
}

// The values a plain joystick reports reach the state record through the set-up's ranges and
// dead zones: X, Y, Z and Rz at ±1000 with the zone, the others in the default range.
TEST_F(Joypad, StateCarriesAxesPovsAndButtons) {
    ASSERT_EQ(AttachJoystick("Stick"), 0);
    SDL_Joystick* j = Stick(0);
    Start();
    const int16_t raw[8] = {16384, -32768, 8000, 32767, -32768, 24576, 0, -16384};
    for (int a = 0; a < 8; ++a)
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(j, a, raw[a]), 0) << SDL_GetError();
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHTUP);
    SDL_JoystickSetVirtualHat(j, 3, SDL_HAT_LEFT);
    SDL_JoystickSetVirtualButton(j, 0, 1);
    SDL_JoystickSetVirtualButton(j, 31, 1);
    JOYPAD_STATE s;
    ASSERT_EQ(GetJoypadState(0, &s), 0);
    EXPECT_EQ(s.X, 333);
    EXPECT_EQ(s.Y, -1000);
    EXPECT_EQ(s.Z, 0);  // inside the dead zone
    EXPECT_EQ(s.Rx, 65535);
    EXPECT_EQ(s.Ry, 0);
    EXPECT_EQ(s.Rz, 667);
    EXPECT_EQ(s.Slider[0], 32768);
    EXPECT_EQ(s.Slider[1], 16384);
    EXPECT_EQ(s.POV[0], 4500u);
    EXPECT_EQ(s.POV[1], 0xFFFFFFFFu);
    EXPECT_EQ(s.POV[3], 27000u);
    EXPECT_EQ(s.Buttons[0], 0x80);
    EXPECT_EQ(s.Buttons[1], 0);
    EXPECT_EQ(s.Buttons[31], 0x80);
    // The mask: X right, Y up, the POV adds right and up, button 0.
    EXPECT_EQ(GetJoypadInputState(0),
              PAD_INPUT_RIGHT | PAD_INPUT_UP | (1 << PAD_INPUT_BUTTON_SHIFT));
    SDL_JoystickSetVirtualButton(j, 0, 0);
    SDL_JoystickSetVirtualAxis(j, 0, 0);
    SDL_JoystickSetVirtualAxis(j, 1, 0);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_DOWN);
    EXPECT_EQ(GetJoypadInputState(0), PAD_INPUT_DOWN);
}

// A game controller: sticks, triggers at rest at the low end, the direction pad as the POV.
TEST_F(Joypad, ControllerLayoutMapsSticksTriggersAndDirectionPad) {
    ASSERT_EQ(AttachController("Controller"), 0);
    SDL_Joystick* j = Stick(0);
    Start();
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_MISC1, 1);
    JOYPAD_STATE s;
    ASSERT_EQ(GetJoypadState(0, &s), 0);
    EXPECT_EQ(s.X, 0);
    EXPECT_EQ(s.Z, -1000);
    EXPECT_EQ(s.Rz, 1000);
    EXPECT_EQ(s.Rx, 0);
    EXPECT_EQ(s.Ry, 65535);
    EXPECT_EQ(s.POV[0], 22500u);
    EXPECT_EQ(s.Buttons[SDL_CONTROLLER_BUTTON_START], 0x80);
    EXPECT_EQ(s.Buttons[11], 0x80);  // MISC1 follows the buttons before the direction pad
    EXPECT_EQ(s.Buttons[0], 0);
}

TEST_F(Joypad, PadsPluggedInAndPulledOutWhileRunning) {
    ASSERT_GE(AttachJoystick("First"), 0);
    Start();
    ASSERT_EQ(GetJoypadCount(), 1);
    int second = AttachController("Second");
    ASSERT_GE(second, 0);
    int third = AttachJoystick("Third");
    ASSERT_GE(third, 0);
    Pump();
    ASSERT_EQ(GetJoypadCount(), 3);
    EXPECT_EQ(std::string(PadRecord(1)->instanceName), "Second");
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);  // "First"
    Pump();
    ASSERT_EQ(GetJoypadCount(), 2);
    EXPECT_EQ(std::string(PadRecord(0)->instanceName), "Second");
    EXPECT_EQ(std::string(PadRecord(1)->instanceName), "Third");
    JOYPAD_STATE s;
    EXPECT_EQ(GetJoypadState(1, &s), 0);
    EXPECT_EQ(GetJoypadState(2, &s), -1);
    // Up to eight: further pads wait for a free record.
    for (int i = 0; i < 7; ++i) ASSERT_GE(AttachJoystick(("More " + std::to_string(i)).c_str()), 0);
    Pump();
    EXPECT_EQ(GetJoypadCount(), 8);
    EndEngine();
    EXPECT_EQ(CountLines("ジョイパッドが取り外されました:First"), 1);
    EXPECT_EQ(CountLines("デバイスの登録名:More 5"), 1);
    EXPECT_EQ(CountLines("デバイスの登録名:More 6"), 0);
}

TEST_F(Joypad, BadArgumentsAreRefused) {
    ASSERT_GE(AttachJoystick("Stick"), 0);
    Start();
    JOYPAD_STATE s;
    for (int32_t pad : {-1, 1, 8, 1000, INT32_MIN}) {
        EXPECT_EQ(GetJoypadState(pad, &s), -1) << pad;
        EXPECT_EQ(GetJoypadInputState(pad), 0) << pad;
        EXPECT_EQ(StartJoypadVibration(pad, 500, 100), -1) << pad;
        EXPECT_EQ(StopJoypadVibration(pad), -1) << pad;
    }
    EXPECT_EQ(GetJoypadState(0, nullptr), -1);
    EXPECT_EQ(StartJoypadVibration(0, -1, 100), -1);
    EXPECT_EQ(StartJoypadVibration(0, 1001, 100), -1);
    EXPECT_EQ(StartJoypadVibration(0, 500, -2), -1);
}

// A pad without force-feedback effects rumbles; losing the window's activation stops it.
TEST_F(Joypad, VibrationRumblesAndStopsWhenTheWindowIsLeft) {
    ASSERT_EQ(AttachController("Rumbler"), 0);
    Start();
    ASSERT_EQ(StartJoypadVibration(0, 1000, 500), 0);
    ASSERT_EQ(rumble_.calls.size(), 1u);
    EXPECT_EQ(rumble_.calls[0], std::make_pair(Uint16{0xFFFF}, Uint16{0xFFFF}));
    EXPECT_EQ(PadRecord(0)->vibrationApplied, 1);
    EXPECT_EQ(PadRecord(0)->vibrationPower, 1000);
    ASSERT_EQ(StartJoypadVibration(0, 500, -1), 0);
    EXPECT_EQ(rumble_.calls.back(), std::make_pair(Uint16{32767}, Uint16{32767}));
    ASSERT_EQ(StopJoypadVibration(0), 0);
    EXPECT_EQ(rumble_.calls.back(), std::make_pair(Uint16{0}, Uint16{0}));

    StartJoypadVibration(0, 800, -1);
    size_t before = rumble_.calls.size();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    ASSERT_GT(rumble_.calls.size(), before);
    EXPECT_EQ(rumble_.calls[before], std::make_pair(Uint16{0}, Uint16{0}));
    EXPECT_EQ(PadRecord(0)->vibrationApplied, 0);
}

// Stopping answers as starting does: a pad that can neither play an effect nor rumble refuses
// both, one that rumbles accepts both.
TEST_F(Joypad, StopAnswersAsStartDoes) {
    ASSERT_EQ(AttachJoystick("Still"), 0);
    ASSERT_EQ(AttachController("Rumbler"), 1);
    Start();
    ASSERT_EQ(GetJoypadCount(), 2);
    const struct {
        int32_t pad, result;
    } cases[] = {{0, -1}, {1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(StartJoypadVibration(c.pad, 500, 100), c.result) << c.pad;
        EXPECT_EQ(StopJoypadVibration(c.pad), c.result) << c.pad;
        EXPECT_EQ(PadRecord(c.pad)->vibrationApplied, 0) << c.pad;
    }
}

// In the background the pads are shared and cannot vibrate; in front they can again.
TEST_F(Joypad, VibrationNeedsTheWindowInFront) {
    ASSERT_EQ(AttachController("Rumbler"), 0);
    Start();
    ReacquireJoypads(false);
    EXPECT_EQ(StartJoypadVibration(0, 500, 100), -1);
    JOYPAD_STATE s;
    EXPECT_EQ(GetJoypadState(0, &s), 0);  // still readable
    ReacquireJoypads(true);
    EXPECT_EQ(StartJoypadVibration(0, 500, 100), 0);
}

// Without the input devices the joystick ids are probed and counted in the log.
TEST_F(Joypad, ProbeWithoutTheInputDevicesCountsJoysticks) {
    for (int i = 0; i < 3; ++i) ASSERT_GE(AttachJoystick("Probe", i == 0 ? 2 : 6), 0);
    SetNoDirectInput(1);
    Start();
    EXPECT_EQ(InputUsesDevices(), 0);
    EXPECT_EQ(EnumeratePads(), -1);
    EXPECT_EQ(ReleasePads(), -1);
    EXPECT_EQ(GetJoypadCount(), 0);
    EXPECT_EQ(PadRecord(0)->hasZandR, 0);
    EXPECT_EQ(PadRecord(1)->hasZandR, 1);
    EXPECT_EQ(PadRecord(3)->hasZandR, 0);
    EndEngine();
    EXPECT_EQ(CountLines("パッドの数は 3 個です"), 1);
    SetNoDirectInput(0);
}

// The two effects each pad asks for, as SDL's haptic layer receives them.
TEST(JoypadEffects, SineAndConstantForceTranslateToSdlEffects) {
    SDL_HapticEffect e;
    PlatformEffectDesc sine = PeriodicPadEffect();
    EXPECT_EQ(sine.flags, 0x22u);
    ASSERT_TRUE(BuildHapticEffect(sine, &e));
    EXPECT_EQ(e.type, SDL_HAPTIC_SINE);
    EXPECT_EQ(e.periodic.direction.type, SDL_HAPTIC_POLAR);
    EXPECT_EQ(e.periodic.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(e.periodic.period, 1500);
    EXPECT_EQ(e.periodic.magnitude, 32767);
    EXPECT_EQ(e.periodic.attack_length, 500);
    EXPECT_EQ(e.periodic.attack_level, 0);
    EXPECT_EQ(e.periodic.fade_length, 1000);
    EXPECT_EQ(e.periodic.fade_level, 0);

    PlatformEffectDesc constant = ConstantPadEffect();
    EXPECT_EQ(constant.flags, 0x12u);
    ASSERT_TRUE(BuildHapticEffect(constant, &e));
    EXPECT_EQ(e.type, SDL_HAPTIC_CONSTANT);
    EXPECT_EQ(e.constant.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(e.constant.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(e.constant.level, 32767);
    EXPECT_EQ(e.constant.attack_length, 0);

    // A vibration at half power for 250 ms with half the gain.
    constant.magnitude = 5000;
    constant.gain = 5000;
    constant.duration = 250000;
    ASSERT_TRUE(BuildHapticEffect(constant, &e));
    EXPECT_EQ(e.constant.level, 8191);
    EXPECT_EQ(e.constant.length, 250u);
    sine.period = 0;  // a sine without a period cannot be played
    EXPECT_FALSE(BuildHapticEffect(sine, &e));
}

}  // namespace
