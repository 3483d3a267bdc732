// input_edges.cpp: per-frame press and release counts, the difference of the platform's
// running transition totals at the program's last two ProcessMessage calls. Only keys that
// CheckKeyDown can read and buttons that GetMouseInput can read are counted, so a count never
// reports a key whose state always reads 0.
#include "input/input_edges.h"

#include "input/keyboard.h"

#include "platform/input/input_device.h"

#include <cstring>

namespace {

constexpr int32_t MOUSE_BUTTONS = 5;  // the MOUSE_INPUT_* bits 0x1 … 0x10

struct EdgeState {
    PlatformEdgeCounts last;   // totals at the end of the previous frame
    uint32_t keyPresses[256];  // counts of the last closed frame
    uint32_t keyReleases[256];
    uint32_t mousePresses[MOUSE_BUTTONS];
    uint32_t mouseReleases[MOUSE_BUTTONS];
};

EdgeState& Edges() {
    static EdgeState state;
    return state;
}

// Index of a single MOUSE_INPUT_* bit, or -1.
int32_t ButtonIndex(int32_t bit) {
    for (int32_t i = 0; i < MOUSE_BUTTONS; ++i) {
        if (bit == (1 << i)) return i;
    }
    return -1;
}

// Which key codes have a readable state: all of them with the buffered keyboard device, only
// the keyboard table's codes without it.
void ReadableKeys(bool readable[256]) {
    if (InputUsesDevices()) {
        for (int i = 0; i < 256; ++i) readable[i] = true;
        return;
    }
    for (int i = 0; i < 256; ++i) readable[i] = false;
    for (const KeyMapEntry* e = KEY_MAP; e->virtualKey != KEY_MAP_END; ++e) {
        if (e->virtualKey != KEY_MAP_GROUP_END) readable[e->keyCode] = true;
    }
}

}  // namespace

void ResetInputEdges() {
    EdgeState& s = Edges();
    std::memset(&s, 0, sizeof(s));
    PlatformGetEdgeCounts(&s.last);
}

void EndInputFrame() {
    EdgeState& s = Edges();
    PlatformEdgeCounts now;
    PlatformGetEdgeCounts(&now);
    bool readable[256];
    ReadableKeys(readable);
    for (int i = 0; i < 256; ++i) {
        // Unsigned differences stay right across the totals' wrap.
        s.keyPresses[i] = readable[i] ? now.keyPresses[i] - s.last.keyPresses[i] : 0;
        s.keyReleases[i] = readable[i] ? now.keyReleases[i] - s.last.keyReleases[i] : 0;
    }
    const bool mouse = MouseDevice() != nullptr;
    for (int i = 0; i < MOUSE_BUTTONS; ++i) {
        s.mousePresses[i] = mouse ? now.mousePresses[i] - s.last.mousePresses[i] : 0;
        s.mouseReleases[i] = mouse ? now.mouseReleases[i] - s.last.mouseReleases[i] : 0;
    }
    s.last = now;
}

int32_t KeyPressCount(int32_t keyCode) {
    if (keyCode < 0 || keyCode > 255) return 0;
    return static_cast<int32_t>(Edges().keyPresses[keyCode]);
}

int32_t KeyReleaseCount(int32_t keyCode) {
    if (keyCode < 0 || keyCode > 255) return 0;
    return static_cast<int32_t>(Edges().keyReleases[keyCode]);
}

int32_t MousePressCount(int32_t buttonBit) {
    const int32_t i = ButtonIndex(buttonBit);
    return i < 0 ? -1 : static_cast<int32_t>(Edges().mousePresses[i]);
}

int32_t MouseReleaseCount(int32_t buttonBit) {
    const int32_t i = ButtonIndex(buttonBit);
    return i < 0 ? -1 : static_cast<int32_t>(Edges().mouseReleases[i]);
}
