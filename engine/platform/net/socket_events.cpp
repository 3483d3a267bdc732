// socket_events.cpp: registered sockets and the readiness check that turns poll() results
// into event messages, with the rules for enabling each event again.
#include "platform/net/socket.h"
#include "platform/net/socket_internal.h"
#include "platform/window/message_queue.h"

#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unordered_map>
#include <vector>

namespace {

struct Registration {
    PlatformWindow* window = nullptr;  // null until selected
    uint32_t message = 0;
    int32_t mask = 0;         // events asked for
    int32_t enabled = 0;      // events that may be posted now
    bool connecting = false;  // FD_CONNECT still to come
};

struct SocketEvents {
    std::mutex lock;
    std::unordered_map<int32_t, Registration> sockets;
    std::vector<pollfd> scratch;
};

SocketEvents& Events() {
    static SocketEvents events;
    return events;
}

int32_t PendingBytes(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

int32_t SocketError(int fd) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return SOCKET_ERROR_OTHER;
    return SocketErrorFromErrno(error);
}

struct Post {
    PlatformWindow* window;
    uint32_t message;
    int32_t fd;
    int32_t event;
    int32_t error;
};

// Decides which events one socket's poll result posts and disables them.
void Collect(int32_t fd, Registration& r, short revents, std::vector<Post>& posts) {
    auto post = [&](int32_t event, int32_t error) {
        posts.push_back(Post{r.window, r.message, fd, event, error});
    };
    if (r.connecting) {
        if ((revents & (POLLOUT | POLLERR | POLLHUP)) == 0) return;
        r.connecting = false;
        int32_t error = SocketError(fd);
        if ((r.mask & FD_CONNECT) != 0) post(FD_CONNECT, error);
        // From now on every event is reported, starting with the write event that follows
        // any connect.
        r.enabled = error == 0 ? r.mask & ~FD_CONNECT : 0;
        return;
    }
    const bool hangUp = (revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    if ((revents & POLLIN) != 0 && (r.enabled & FD_ACCEPT) != 0) {
        r.enabled &= ~FD_ACCEPT;
        post(FD_ACCEPT, 0);
    }
    if ((revents & POLLIN) != 0 && (r.enabled & FD_READ) != 0 && PendingBytes(fd) > 0) {
        r.enabled &= ~FD_READ;
        post(FD_READ, 0);
    }
    if ((revents & POLLOUT) != 0 && (r.enabled & FD_WRITE) != 0 && !hangUp) {
        r.enabled &= ~FD_WRITE;
        post(FD_WRITE, 0);
    }
    if (hangUp && (r.enabled & FD_CLOSE) != 0) {
        r.enabled &= ~(FD_CLOSE | FD_WRITE);
        post(FD_CLOSE, (revents & POLLERR) != 0 ? SocketError(fd) : 0);
    }
}

short PollMask(const Registration& r) {
    if (r.connecting) return POLLOUT;
    short events = 0;
    if ((r.enabled & (FD_READ | FD_ACCEPT | FD_CLOSE)) != 0) events |= POLLIN | POLLRDHUP;
    if ((r.enabled & FD_WRITE) != 0) events |= POLLOUT;
    return events;
}

}  // namespace

void EnableSocketEvents(int32_t fd, int32_t events) {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    auto it = e.sockets.find(fd);
    if (it == e.sockets.end()) return;
    it->second.enabled |= events & it->second.mask & ~FD_CLOSE;
}

void MarkSocketConnecting(int32_t fd) {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    Registration& r = e.sockets[fd];
    r.connecting = true;
    r.enabled = 0;
}

void ForgetSocket(int32_t fd) {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    e.sockets.erase(fd);
}

int32_t PlatformSocketSelect(PlatformSocket socket, PlatformWindow* window, uint32_t message,
                             int32_t mask) {
    if (socket <= 0) return -1;
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    if (mask == 0) {
        auto it = e.sockets.find(socket);
        if (it != e.sockets.end()) {
            it->second.mask = 0;
            it->second.enabled = 0;
            it->second.window = nullptr;
        }
        return 0;
    }
    if (window == nullptr) return -1;
    Registration& r = e.sockets[socket];
    r.window = window;
    r.message = message;
    r.mask = mask;
    // Everything is enabled at registration; a connected socket reports that it can write.
    r.enabled = r.connecting ? 0 : mask & ~FD_CONNECT;
    return 0;
}

int32_t PlatformCheckSockets() {
    SocketEvents& e = Events();
    std::vector<Post> posts;
    {
        std::lock_guard<std::mutex> guard(e.lock);
        e.scratch.clear();
        for (auto& [fd, r] : e.sockets) {
            if (r.window == nullptr) continue;
            short events = PollMask(r);
            if (events != 0) e.scratch.push_back(pollfd{fd, events, 0});
        }
        if (e.scratch.empty()) return 0;
        int ready = poll(e.scratch.data(), e.scratch.size(), 0);
        if (ready <= 0) return 0;
        for (const pollfd& p : e.scratch) {
            if (p.revents == 0) continue;
            auto it = e.sockets.find(p.fd);
            if (it != e.sockets.end()) Collect(p.fd, it->second, p.revents, posts);
        }
    }
    for (const Post& p : posts) {
        PlatformPostMessage(p.window, p.message, static_cast<uintptr_t>(p.fd),
                            static_cast<intptr_t>((p.error << 16) | (p.event & 0xFFFF)));
    }
    return static_cast<int32_t>(posts.size());
}

int32_t PlatformRegisteredSocketCount() {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    return static_cast<int32_t>(e.sockets.size());
}
