// A program for the end-to-end tests of the mouse and the input method. It runs the engine
// (in a window, or full screen with "fullscreen"; with the input method on with "ime"), first
// moves the mouse to the screen point (320, 240), announces "ready", and then prints a line
// whenever what a game reads changes:
//   mouse X Y          the position in screen coordinates
//   buttons MASK       GetMouseInput's mask
//   wheel N            the wheel notches counted so far
//   ime C CURSOR HEX   composing flag, cursor and the composition's CP932 bytes in hex
//   chars HEX          every character byte read from the buffer so far, in hex
//   taps P R           presses and releases of A counted so far (GetKeyPressCount ...)
//   polled N           frames on which CheckKeyDown(A) turned 1, so far (polling the state)
//   most K             the most presses of A counted in one frame
//   clicks P R M       left-button presses and releases so far, and the most presses in a frame
// With "slow" each frame lasts a second and starts with a line "frame N", so that a test can
// put several taps into one frame. Escape ends it.
#include "vaskel.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string Hex(const char* bytes, size_t length) {
    std::string out;
    char pair[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02X", static_cast<unsigned char>(bytes[i]));
        out += pair;
    }
    return out.empty() ? "-" : out;
}

void Say(const std::string& line, std::string& last) {
    if (line == last) return;
    last = line;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool fullScreen = false, ime = false, slow = false;
    for (int i = 1; i < argc; ++i) {
        fullScreen |= std::strcmp(argv[i], "fullscreen") == 0;
        ime |= std::strcmp(argv[i], "ime") == 0;
        slow |= std::strcmp(argv[i], "slow") == 0;
    }
    ChangeWindowMode(fullScreen ? FALSE : TRUE);
    SetScreenMode(640, 480, 16, 60);
    if (InitEngine() != 0) return -1;
    if (ime) SetImeEnabled(TRUE);
    for (int i = 0; i < 10; ++i) ProcessMessage();
    SetMousePoint(320, 240);
    std::printf("ready\n");
    std::fflush(stdout);

    std::string lastMouse, lastButtons, lastWheel, lastIme, lastChars, lastTaps, lastPolled,
        lastMost, lastClicks, lastFrame;
    std::string chars;
    int32_t wheel = 0, presses = 0, releases = 0, polled = 0, most = 0, wasDown = 0;
    int32_t clicks = 0, unclicks = 0, mostClicks = 0, frame = 0;
    while (ProcessMessage() == 0 && GetKeyPressCount(KEY_INPUT_ESCAPE) == 0 &&
           CheckKeyDown(KEY_INPUT_ESCAPE) == 0) {
        const int32_t pressed = GetKeyPressCount(KEY_INPUT_A);
        presses += pressed;
        releases += GetKeyReleaseCount(KEY_INPUT_A);
        most = pressed > most ? pressed : most;
        const int32_t down = CheckKeyDown(KEY_INPUT_A);
        polled += down != 0 && wasDown == 0 ? 1 : 0;
        wasDown = down;
        const int32_t clicked = GetMousePressCount(MOUSE_INPUT_LEFT);
        clicks += clicked;
        unclicks += GetMouseReleaseCount(MOUSE_INPUT_LEFT);
        mostClicks = clicked > mostClicks ? clicked : mostClicks;
        Say("taps " + std::to_string(presses) + " " + std::to_string(releases), lastTaps);
        Say("polled " + std::to_string(polled), lastPolled);
        Say("most " + std::to_string(most), lastMost);
        Say("clicks " + std::to_string(clicks) + " " + std::to_string(unclicks) + " " +
                std::to_string(mostClicks),
            lastClicks);
        if (slow) {
            Say("frame " + std::to_string(++frame), lastFrame);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        int32_t x = 0, y = 0;
        GetMousePoint(&x, &y);
        Say("mouse " + std::to_string(x) + " " + std::to_string(y), lastMouse);
        Say("buttons " + std::to_string(GetMouseInput()), lastButtons);
        wheel += GetMouseWheelMove();
        Say("wheel " + std::to_string(wheel), lastWheel);
        char composition[1024];
        int32_t length = GetImeCompositionString(composition, sizeof(composition));
        Say("ime " + std::to_string(CheckImeComposing()) + " " +
                std::to_string(GetImeCursorPosition()) + " " +
                Hex(composition, length > 0 ? length : 0),
            lastIme);
        while (int32_t c = GetInputChar(TRUE)) {
            if (c > 0xFF) chars += static_cast<char>(c >> 8);
            chars += static_cast<char>(c & 0xFF);
        }
        Say("chars " + Hex(chars.data(), chars.size()), lastChars);
        ClearScreen();
        FlipScreen();
    }
    EndEngine();
    return 0;
}
