// input_edges.h: key and mouse-button presses and releases counted per frame, so that a tap
// shorter than a frame (down and up between two ProcessMessage calls) is never lost.
#pragma once

#include <cstdint>

// Starts counting afresh: transitions seen before this call belong to no frame.
void ResetInputEdges();
// Closes the frame: the transitions the pump has seen since the previous call become the
// counts the queries below report, until the next call. The program's ProcessMessage calls it.
void EndInputFrame();
// Presses / releases of a key code (0-255) in the last closed frame; 0 for other codes.
int32_t KeyPressCount(int32_t keyCode);
int32_t KeyReleaseCount(int32_t keyCode);
// The same for a mouse button named by one MOUSE_INPUT_* bit; -1 for anything else.
int32_t MousePressCount(int32_t buttonBit);
int32_t MouseReleaseCount(int32_t buttonBit);
