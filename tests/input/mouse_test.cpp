// The mouse device read for buttons and wheel, from the events the window's pump sees.
#include "vaskel.h"

#include "common/engine_fixture.h"

#include <SDL.h>

namespace {

// Feeds made-up SDL button and wheel events to the engine's window and checks what the mouse calls
// report. The fixture starts the engine before each test and ends it afterwards. A test that
// queues events with Button or Wheel calls Pump before reading, so that ProcessMessage can take
// them from the queue.
class Mouse : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ChangeWindowMode(TRUE);
        ASSERT_EQ(InitEngine(), 0);
    }
    void TearDown() override {
        EndEngine();
        EngineFixture::TearDown();
    }
    static void Button(uint8_t button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        // The event names the engine's own window as its target, as a real click there would.
        e.button.windowID = Core().window->sdlId;
        SDL_PushEvent(&e);
    }
    static void Wheel(int32_t y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.windowID = Core().window->sdlId;
        SDL_PushEvent(&e);
    }
    static void Pump() {
        SDL_Delay(2);
        for (int i = 0; i < 3; ++i) ProcessMessage();
    }
};

TEST_F(Mouse, ButtonsReadAsTheirMaskBits) {
    struct Case {
        uint8_t button;
        int32_t bit;
    };
    const Case cases[] = {{SDL_BUTTON_LEFT, MOUSE_INPUT_LEFT},
                          {SDL_BUTTON_RIGHT, MOUSE_INPUT_RIGHT},
                          {SDL_BUTTON_MIDDLE, MOUSE_INPUT_MIDDLE},
                          {SDL_BUTTON_X1, MOUSE_INPUT_4},
                          {SDL_BUTTON_X2, MOUSE_INPUT_5}};
    EXPECT_EQ(GetMouseInput(), 0);
    int32_t held = 0;
    for (const Case& c : cases) {
        Button(c.button, true);
        Pump();
        // Buttons pressed earlier stay held, so the expected mask grows by one bit per case and
        // shrinks again in the second loop.
        held |= c.bit;
        EXPECT_EQ(GetMouseInput(), held) << int{c.button};
    }
    for (const Case& c : cases) {
        Button(c.button, false);
        Pump();
        held &= ~c.bit;
        EXPECT_EQ(GetMouseInput(), held) << int{c.button};
    }
}

// The wheel's movement is kept across other reads until GetMouseWheelMove reports it.
TEST_F(Mouse, WheelMovementIsReportedOnce) {
    Wheel(2);
    Wheel(1);
    Pump();
    EXPECT_EQ(GetMouseInput(), 0);  // reads the device; the wheel stays to be asked for
    Wheel(-1);
    Pump();
    // The steps add up over both pumps: 2 + 1 - 1 = 2. Reporting resets the sum, so the next call
    // gives 0.
    EXPECT_EQ(GetMouseWheelMove(), 2);
    EXPECT_EQ(GetMouseWheelMove(), 0);
    Wheel(-3);
    Pump();
    EXPECT_EQ(GetMouseWheelMove(), -3);
}

TEST_F(Mouse, PositionNeedsItsOutputs) {
    int32_t x = 0;
    // Either pointer being null is enough for -1.
    EXPECT_EQ(GetMousePoint(&x, nullptr), -1);
    EXPECT_EQ(GetMousePoint(nullptr, &x), -1);
    int32_t y = 0;
    EXPECT_EQ(GetMousePoint(&x, &y), 0);
}

}  // namespace
