// message_loop.cpp: ProcessMessage, the wait while the window is inactive, and the engine
// thread that keeps calling ProcessMessage while the program is busy.
#include "core/api_lock.h"
#include "core/core_state.h"
#include "core/window.h"
#include "graphics/graph_load.h"
#include "graphics/screen.h"
#include "movie/movie_system.h"
#include "network/network_system.h"
#include "sound/sound_system.h"

#include "platform/thread/clock.h"
#include "platform/thread/thread.h"
#include "platform/window/message_queue.h"

namespace {

// The next message for this thread: any of its messages, else a thread message, else one
// of the window's.
bool TakeMessage(PlatformMessage* message) {
    if (PlatformPeekMessage(message, nullptr, false) && PlatformPeekMessage(message, nullptr, true))
        return true;
    if (PlatformPeekMessage(message, PLATFORM_THREAD_MESSAGES, true)) return true;
    PlatformWindow* window = Core().window;
    return window != nullptr && PlatformPeekMessage(message, window, true);
}

// Empties the queue in groups of at most five messages per pass. An inactive window keeps
// the main thread here until it is activated, a close is requested or the engine quits.
void PumpMessages() {
    EngineCore& c = Core();
    int32_t n = 0;
    bool firstPass = true;
    bool lastPassPumped = false;
    for (;;) {
        bool paused = c.active == 0 && c.closeRequested == 0;
        if (!paused && (c.quitting || (!firstPass && !lastPassPumped))) return;
        if (paused) PlatformSleep(1);
        firstPass = false;
        lastPassPumped = false;
        PlatformMessage message;
        while (TakeMessage(&message)) {
            if (message.message == WM_ACTIVATEAPP && c.windowed == 1) {
                c.active = (message.wParam & 0xFFFF) != 0 ? 1 : 0;
            }
            if (c.quitting) return;
            if (message.message == WM_QUIT) c.quitting = 1;
            PlatformTranslateMessage(&message);
            PlatformDispatchMessage(&message);
            if (++n == 5) {
                n = 0;
                break;
            }
            lastPassPumped = true;
        }
        if (c.active == 0) {
            PumpNetwork();
            StepHttpRequests();
            ServiceSoundStreams();
            PumpMovies();
            PlatformSleep(1);
        }
        if (c.quitting || PlatformThreadId() != c.mainThreadId) return;
    }
}

uint32_t ProcessMessageThread(void*) {
    EngineCore& c = Core();
    while (c.quitting == 0) {
        if (ApiLockAcquireFromEngineThread(&c.quitting) != 0) break;
        int32_t result = ProcessMessageInternal();
        ApiLockReleaseFromEngineThread();
        if (result < 0) break;
        PlatformSleep(17);
    }
    ApiLockLeaveQueue();
    c.threadEnded = 1;
    return 0;
}

}  // namespace

int32_t RunMessagePass() {
    EngineCore& c = Core();
    if (c.window == nullptr) return c.quitting ? -1 : 0;
    PumpMessages();
    if (PlatformThreadId() == c.mainThreadId && !c.windowed)
        UpdateCursorVisibility(c.windowModeWindow);
    ServiceSoundStreams();
    PumpMovies();
    PollMusicSegments();
    PumpNetwork();
    StepHttpRequests();
    return c.quitting ? -1 : 0;
}

void WaitForActivation() {
    EngineCore& c = Core();
    if (c.painting == 1 || c.active == 1 || c.window == nullptr) return;
    while (ProcessMessageInternal() == 0 && c.active == 0) {
    }
    if (GraphicsInitialised()) RestoreAfterActivation(0);
}

int32_t StartProcessMessageThread() {
    EngineCore& c = Core();
    c.threadEnded = 0;
    c.thread = PlatformCreateThread(ProcessMessageThread, nullptr);
    if (c.thread == nullptr) return -1;
    c.threadStarted = 1;
    return 0;
}
