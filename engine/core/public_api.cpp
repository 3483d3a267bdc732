// public_api.cpp: the locked public functions. Each takes the engine-wide lock, runs one
// engine operation and returns its result unchanged.
#include "vaskel.h"

#include "core/api_lock.h"
#include "core/core_state.h"
#include "core/window.h"
#include "draw/draw_entry.h"
#include "draw/present.h"
#include "graphics/screen.h"
#include "input/input_edges.h"
#include "input/keyboard.h"
#include "support/clock.h"
#include "support/frame_rate.h"

int32_t InitEngine() {
    ApiLockScope lock;
    return InitEngineSequence();
}

int32_t EndEngine() {
    {
        ApiLockScope lock;
        EndEngineSequence();
    }
    ApiLockTeardown();
    return 0;
}

// The program's ProcessMessage marks its frames: the key and button edges it took in since the
// previous call become this frame's counts. The engine's own calls (its thread, key reads) do
// not, so no edge falls between frames.
int32_t ProcessMessage() {
    ApiLockScope lock;
    const int32_t result = ProcessMessageInternal();
    EndInputFrame();
    return result;
}

int32_t ChangeWindowMode(int32_t windowed) {
    ApiLockScope lock;
    return ChangeWindowModeInternal(windowed);
}

int32_t GetNowTime() {
    ApiLockScope lock;
    return static_cast<int32_t>(GetMilliTime());
}

int64_t GetNowMicroTime() {
    ApiLockScope lock;
    return static_cast<int64_t>(GetMicroTime());
}

int32_t CheckKeyDown(int32_t keyCode) {
    ApiLockScope lock;
    return CheckKeyDownInternal(keyCode);
}

int32_t GetKeyStateAll(char state[256]) {
    ApiLockScope lock;
    return GetKeyStateAllInternal(state);
}

int32_t GetKeyPressCount(int32_t keyCode) {
    ApiLockScope lock;
    return KeyPressCount(keyCode);
}

int32_t GetKeyReleaseCount(int32_t keyCode) {
    ApiLockScope lock;
    return KeyReleaseCount(keyCode);
}

int32_t GetMousePressCount(int32_t button) {
    ApiLockScope lock;
    return MousePressCount(button);
}

int32_t GetMouseReleaseCount(int32_t button) {
    ApiLockScope lock;
    return MouseReleaseCount(button);
}

const DDPIXELFORMAT* GetScreenPixelFormat() {
    ApiLockScope lock;
    return GetScreenPixelFormatInternal();
}

// Each presented frame's time feeds the frame-rate meter (GetFrameRate).
int32_t FlipScreen() {
    ApiLockScope lock;
    const int32_t result = FlipScreenInternal();
    if (result == 0) NoteFrameTime(GetFrameRateMeter(), GetMicroTime());
    return result;
}

int32_t SetScreenMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refreshRate) {
    ApiLockScope lock;
    return SetScreenModeInternal(width, height, bitsPerPixel, refreshRate);
}

// The loader's flag means the opposite of the public one: 0 becomes 1, anything else 0.
Handle LoadImageToGraph(const char* path, int32_t flag) {
    ApiLockScope lock;
    return LoadImageToGraphInternal(path, flag == 0 ? 1 : 0);
}

Handle LoadImageToGraphFromMemory(const void* data, int32_t size, int32_t flag) {
    ApiLockScope lock;
    return LoadImageToGraphFromMemoryInternal(data, size, flag == 0 ? 1 : 0);
}

int32_t ClearScreen() {
    ApiLockScope lock;
    return ClearScreenInternal();
}

int32_t DrawImage(int32_t x, int32_t y, Handle graph, int32_t transparent) {
    ApiLockScope lock;
    return DrawImageInternal(x, y, graph, transparent);
}

int32_t SelectDrawTarget(int32_t target) {
    ApiLockScope lock;
    return SelectDrawTargetInternal(target);
}
