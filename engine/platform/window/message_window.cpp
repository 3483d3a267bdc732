// message_window.cpp: windows that exist only to receive posted messages (the network layer's
// socket events go to one).
#include "platform/thread/thread.h"
#include "platform/window/window_internal.h"

#include <limits>

PlatformWindow* PlatformCreateMessageWindow(PlatformWindowProc proc) {
    if (proc == nullptr) return nullptr;
    auto* window = new PlatformWindow;
    // No window-system id may ever match it.
    window->sdlId = std::numeric_limits<uint32_t>::max();
    window->proc = proc;
    window->ownerThread = PlatformThreadId();
    std::lock_guard<std::mutex> guard(WindowLock());
    RegisterMessageWindow(window);
    return window;
}
