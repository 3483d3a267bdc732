// Linked into a copy of a game for its end-to-end test: attaches a virtual game controller
// before the game's main runs (so the engine finds it as pad 0 when input starts) and moves it as
// told by the lines appended to the file named in VASKEL_TEST_PAD_COMMANDS:
//   axis N VALUE      set axis N (SDL's controller order: 0 left stick X) to -32768 … 32767
//   button N 0|1      release or press button N (0: A)
// A thread follows the file; SDL serialises the virtual pad's updates with its own reads.
#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

void Follow(SDL_Joystick* pad, std::string path) {
    std::ifstream file;
    std::string pending;
    for (;;) {
        if (!file.is_open()) {
            file.open(path);
            if (!file.is_open()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
        }
        std::string line;
        if (!std::getline(file, line) || file.eof()) {
            // A line without its end yet: keep the part and wait for the rest.
            pending += line;
            file.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        line = pending + line;
        pending.clear();
        std::istringstream words(line);
        std::string what;
        int index = 0, value = 0;
        if (!(words >> what >> index >> value)) continue;
        if (what == "axis") {
            SDL_JoystickSetVirtualAxis(pad, index, static_cast<Sint16>(value));
        } else if (what == "button") {
            SDL_JoystickSetVirtualButton(pad, index, static_cast<Uint8>(value != 0));
        }
    }
}

int Attach() {
    const char* path = std::getenv("VASKEL_TEST_PAD_COMMANDS");
    if (path == nullptr) return -1;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return -1;
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Test pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    SDL_Joystick* pad = index < 0 ? nullptr : SDL_JoystickOpen(index);
    if (pad == nullptr) {
        std::fprintf(stderr, "virtual pad: %s\n", SDL_GetError());
        return -1;
    }
    std::thread(Follow, pad, std::string(path)).detach();
    return 0;
}

const int attached = Attach();

}  // namespace
