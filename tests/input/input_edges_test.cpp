// Key and mouse-button edges counted per frame (between the program's ProcessMessage calls),
// and the whole key table read at once.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "input/keyboard.h"

#include <SDL.h>
#include <cstring>

namespace {

class InputEdges : public EngineFixture, public ::testing::WithParamInterface<bool> {
protected:
    void StartEngine(bool withoutDevice) {
        SetNoDirectInput(withoutDevice ? 1 : 0);
        ChangeWindowMode(TRUE);
        ASSERT_EQ(InitEngine(), 0);
        CheckKeyDown(KEY_INPUT_ESCAPE);  // input starts on first use when InitEngine skipped it
        ProcessMessage();
    }
    void TearDown() override {
        EndEngine();
        EngineFixture::TearDown();
    }
    static void Tap(SDL_Scancode key) {
        PushKey(key, true);
        PushKey(key, false);
    }
    static void Button(uint8_t button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.windowID = Core().window->sdlId;
        SDL_PushEvent(&e);
    }
};

// Taps whose press and release both fall between two frames: the state never reads down, the
// counts see every tap, and the next frame starts from zero.
TEST_P(InputEdges, TapsWithinOneFrameAreCounted) {
    StartEngine(GetParam());
    struct Case {
        int taps;
    };
    for (const Case c : {Case{1}, Case{2}, Case{5}}) {
        for (int i = 0; i < c.taps; ++i) Tap(SDL_SCANCODE_A);
        ProcessMessage();
        EXPECT_EQ(GetKeyPressCount(KEY_INPUT_A), c.taps);
        EXPECT_EQ(GetKeyReleaseCount(KEY_INPUT_A), c.taps);
        EXPECT_EQ(CheckKeyDown(KEY_INPUT_A), 0);
        EXPECT_EQ(GetKeyPressCount(KEY_INPUT_B), 0);
        ProcessMessage();
        EXPECT_EQ(GetKeyPressCount(KEY_INPUT_A), 0);
        EXPECT_EQ(GetKeyReleaseCount(KEY_INPUT_A), 0);
    }
    EXPECT_EQ(GetKeyPressCount(-1), 0);
    EXPECT_EQ(GetKeyPressCount(256), 0);
}

// Twenty taps, each between two frames, as a game loop reads them: the edges count all 20, the
// state polled once a frame sees none of them.
TEST_P(InputEdges, TwentyShortTapsAllCount) {
    StartEngine(GetParam());
    int pressed = 0, released = 0, seenDown = 0;
    for (int i = 0; i < 20; ++i) {
        Tap(SDL_SCANCODE_SPACE);
        ProcessMessage();
        pressed += GetKeyPressCount(KEY_INPUT_SPACE);
        released += GetKeyReleaseCount(KEY_INPUT_SPACE);
        seenDown += CheckKeyDown(KEY_INPUT_SPACE);
    }
    EXPECT_EQ(pressed, 20);
    EXPECT_EQ(released, 20);
    EXPECT_EQ(seenDown, 0);
}

// A held key: one press when it goes down, no more while it stays down (repeats are not
// presses), one release when it comes up; the edges are reported in the frame that took them.
TEST_P(InputEdges, HeldKeyHasOnePressAndOneRelease) {
    StartEngine(GetParam());
    PushKey(SDL_SCANCODE_LEFT, true);
    ProcessMessage();
    EXPECT_EQ(GetKeyPressCount(KEY_INPUT_LEFT), 1);
    EXPECT_EQ(GetKeyReleaseCount(KEY_INPUT_LEFT), 0);
    PushKey(SDL_SCANCODE_LEFT, true);  // a repeat
    ProcessMessage();
    EXPECT_EQ(GetKeyPressCount(KEY_INPUT_LEFT), 0);
    SDL_Delay(2);
    EXPECT_EQ(CheckKeyDown(KEY_INPUT_LEFT), 1);
    PushKey(SDL_SCANCODE_LEFT, false);
    SDL_Delay(2);
    // A key read between frames takes the event in; it is still this frame's edge.
    EXPECT_EQ(CheckKeyDown(KEY_INPUT_LEFT), 0);
    EXPECT_EQ(GetKeyReleaseCount(KEY_INPUT_LEFT), 0);
    ProcessMessage();
    EXPECT_EQ(GetKeyReleaseCount(KEY_INPUT_LEFT), 1);
    EXPECT_EQ(GetKeyPressCount(KEY_INPUT_LEFT), 0);
}

// Without the device only keys of the keyboard table have a state, so only they have edges.
TEST_P(InputEdges, KeysOffTheTableHaveEdgesOnlyWithTheDevice) {
    const bool withoutDevice = GetParam();
    StartEngine(withoutDevice);
    Tap(SDL_SCANCODE_F13);
    ProcessMessage();
    EXPECT_EQ(GetKeyPressCount(0x64), withoutDevice ? 0 : 1);
}

// GetKeyStateAll gives CheckKeyDown's value for every key from one reading.
TEST_P(InputEdges, StateOfAllKeysMatchesCheckKeyDown) {
    StartEngine(GetParam());
    EXPECT_EQ(GetKeyStateAll(nullptr), -1);
    PushKey(SDL_SCANCODE_Z, true);
    PushKey(SDL_SCANCODE_RIGHT, true);
    SDL_Delay(2);
    char state[256];
    std::memset(state, 7, sizeof(state));
    ASSERT_EQ(GetKeyStateAll(state), 0);
    for (int code = 0; code < 256; ++code) {
        const int expected = code == KEY_INPUT_Z || code == KEY_INPUT_RIGHT ? 1 : 0;
        EXPECT_EQ(state[code], expected) << code;
        EXPECT_EQ(CheckKeyDown(code), expected) << code;
    }
    PushKey(SDL_SCANCODE_Z, false);
    SDL_Delay(2);
    ASSERT_EQ(GetKeyStateAll(state), 0);
    EXPECT_EQ(state[KEY_INPUT_Z], 0);
    EXPECT_EQ(state[KEY_INPUT_RIGHT], 1);
    PushKey(SDL_SCANCODE_RIGHT, false);  // the key state outlives the engine in this process
    ProcessMessage();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDevice, InputEdges, ::testing::Bool(), [](const auto& info) {
    return info.param ? "WithoutDevice" : "WithDevice";
});

class MouseEdges : public InputEdges {};

// Every button: two clicks within one frame count 2 presses and 2 releases of that button only.
TEST_F(MouseEdges, ClicksWithinOneFrameAreCountedPerButton) {
    StartEngine(false);
    struct Case {
        uint8_t button;
        int32_t bit;
    };
    const Case cases[] = {{SDL_BUTTON_LEFT, MOUSE_INPUT_LEFT},
                          {SDL_BUTTON_RIGHT, MOUSE_INPUT_RIGHT},
                          {SDL_BUTTON_MIDDLE, MOUSE_INPUT_MIDDLE},
                          {SDL_BUTTON_X1, MOUSE_INPUT_4},
                          {SDL_BUTTON_X2, MOUSE_INPUT_5}};
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            Button(c.button, true);
            Button(c.button, false);
        }
        ProcessMessage();
        for (const Case& other : cases) {
            const int expected = other.bit == c.bit ? 2 : 0;
            EXPECT_EQ(GetMousePressCount(other.bit), expected) << int{c.button};
            EXPECT_EQ(GetMouseReleaseCount(other.bit), expected) << int{c.button};
        }
        EXPECT_EQ(GetMouseInput(), 0);
        ProcessMessage();
        EXPECT_EQ(GetMousePressCount(c.bit), 0);
    }
    EXPECT_EQ(GetMousePressCount(0), -1);
    EXPECT_EQ(GetMousePressCount(MOUSE_INPUT_LEFT | MOUSE_INPUT_RIGHT), -1);
    EXPECT_EQ(GetMouseReleaseCount(0x20), -1);
}

// A button held across frames: its press in one frame, its release in a later one.
TEST_F(MouseEdges, HeldButtonSplitsItsEdgesOverFrames) {
    StartEngine(false);
    Button(SDL_BUTTON_LEFT, true);
    ProcessMessage();
    EXPECT_EQ(GetMousePressCount(MOUSE_INPUT_LEFT), 1);
    EXPECT_EQ(GetMouseReleaseCount(MOUSE_INPUT_LEFT), 0);
    EXPECT_EQ(GetMouseInput(), MOUSE_INPUT_LEFT);
    Button(SDL_BUTTON_LEFT, false);
    ProcessMessage();
    EXPECT_EQ(GetMousePressCount(MOUSE_INPUT_LEFT), 0);
    EXPECT_EQ(GetMouseReleaseCount(MOUSE_INPUT_LEFT), 1);
}

}  // namespace
