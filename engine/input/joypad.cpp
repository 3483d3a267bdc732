// joypad.cpp: joypads are not read yet; none is enumerated, counted or held.
#include "input/joypad.h"

void EnumerateJoypads() {}
int32_t CountSystemJoysticks() { return 0; }
void ReacquireJoypads(bool) {}
void ReleaseAllJoypads() {}
