// message_queue.cpp: per-thread message queues, peeking, dispatching and default handling.
#include "platform/window/message_queue.h"

#include "platform/thread/thread.h"
#include "platform/window/window_internal.h"

#include <deque>
#include <unordered_map>

namespace {

// Holds the pending messages of each thread in one process-wide map from thread id to deque, and
// carries them from posting to the window procedure. The map has no lock of its own: the Platform
// functions that touch it hold WindowLock() meanwhile, while QueueMessage and DropWindowMessages
// leave locking to their caller. A thread peeks its own queue, then dispatches what it got. Window
// procedures run after the lock is released, so they can post, peek or destroy windows themselves.
std::unordered_map<uint32_t, std::deque<PlatformMessage>>& Queues() {
    static std::unordered_map<uint32_t, std::deque<PlatformMessage>> queues;
    return queues;
}

// Thread messages need their own sentinel because a null filter already means any message.
bool Matches(const PlatformMessage& m, PlatformWindow* filter) {
    if (filter == nullptr) return true;
    if (filter == PLATFORM_THREAD_MESSAGES) return m.window == nullptr;
    return m.window == filter;
}

}  // namespace

void QueueMessage(uint32_t thread, const PlatformMessage& message) {
    Queues()[thread].push_back(message);
}

void DropWindowMessages(PlatformWindow* window) {
    for (auto& [thread, queue] : Queues()) {
        // Messages left behind would carry a pointer to a deleted window, and a later window could
        // be allocated at the same address.
        std::erase_if(queue, [window](const PlatformMessage& m) { return m.window == window; });
    }
}

int PlatformPostMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
    // One hold of the lock covers the liveness check, the read of ownerThread and the push, so the
    // window cannot leave the list in between.
    std::lock_guard<std::mutex> guard(WindowLock());
    uint32_t thread = PlatformThreadId();
    if (window != nullptr) {
        if (!IsLiveWindow(window)) return -1;
        thread = window->ownerThread;
    }
    QueueMessage(thread, PlatformMessage{window, message, wParam, lParam});
    return 0;
}

void PlatformPostQuitMessage(int32_t exitCode) {
    std::lock_guard<std::mutex> guard(WindowLock());
    QueueMessage(PlatformThreadId(),
                 PlatformMessage{nullptr, WM_QUIT, static_cast<uintptr_t>(exitCode), 0});
}

bool PlatformPeekMessage(PlatformMessage* out, PlatformWindow* filter, bool remove) {
    // Has to come before the search, so that messages it queues for this thread can be found by
    // this same call.
    if (IsDisplayThread()) PumpWindowEvents();
    uint32_t thread = PlatformThreadId();
    std::lock_guard<std::mutex> guard(WindowLock());
    auto found = Queues().find(thread);
    if (found != Queues().end()) {
        auto& queue = found->second;
        // Oldest match wins and skipped messages keep their place: with a window's WM_MOVE ahead
        // of WM_QUIT, the thread filter takes WM_QUIT and leaves WM_MOVE queued.
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (!Matches(*it, filter)) continue;
            *out = *it;
            if (remove) queue.erase(it);
            return true;
        }
    }
    // As on the old platform, WM_PAINT is not queued: it is reported while the queue holds
    // nothing else and a window of this thread still needs painting.
    if (filter == PLATFORM_THREAD_MESSAGES) return false;
    if (filter != nullptr && !IsLiveWindow(filter)) return false;
    PlatformWindow* candidate = filter;
    if (candidate == nullptr) candidate = FirstWindowNeedingPaint(thread);
    // Reporting WM_PAINT does not clear needsPaint, even with remove set, so it comes back on
    // later peeks until PlatformBeginPaint clears the flag.
    if (candidate == nullptr || !candidate->needsPaint || candidate->ownerThread != thread)
        return false;
    *out = PlatformMessage{candidate, WM_PAINT, 0, 0};
    return true;
}

// The event pump posts each key's characters right after its WM_KEYDOWN (see
// window_events.cpp), so there is nothing left to translate.
void PlatformTranslateMessage(const PlatformMessage*) {}

intptr_t PlatformDispatchMessage(const PlatformMessage* message) {
    if (message->window == nullptr) return 0;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        // A message already taken from the queue is out of reach of DropWindowMessages, so its
        // window may be gone by now.
        if (!IsLiveWindow(message->window)) return 0;
        ImeMessageDispatched(message->message);
    }
    return message->window->proc(message->window, message->message, message->wParam,
                                 message->lParam);
}

intptr_t PlatformSendMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        if (!IsLiveWindow(window)) return 0;
    }
    return window->proc(window, message, wParam, lParam);
}

intptr_t PlatformDefWindowProc(PlatformWindow* window, uint32_t message, uintptr_t, intptr_t) {
    switch (message) {
        case WM_CLOSE:
            // This deletes the window, so the pointer is invalid once the call returns.
            PlatformDestroyWindow(window);
            return 0;
        case WM_PAINT: {
            RECT area;
            PlatformBeginPaint(window, &area);
            PlatformEndPaint(window);
            return 0;
        }
        default:
            return 0;
    }
}
