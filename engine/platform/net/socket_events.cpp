// socket_events.cpp: registered sockets and the readiness check that turns what the kernel
// reports into event messages, with the rules for enabling each event again.
//
// The registered sockets stay in one epoll set for their whole life, so a check costs one
// system call and work for the sockets that changed only. Connections are watched
// edge-triggered: each keeps what is known about it (bytes waiting, room to send, hung up),
// an edge updates that, and so do the receives and sends the engine makes. Events whose
// conditions hold again without a new edge (a read event enabled again while bytes still
// wait) are looked at in the next check through a short list of changed sockets. A
// listening socket is watched level-triggered, so a connection refused for want of room is
// offered again as long as it waits.
#include "platform/net/socket.h"
#include "platform/net/socket_internal.h"
#include "platform/window/message_queue.h"

#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// What is known about the bytes waiting in a socket.
enum class Waiting : uint8_t {
    NONE,     // a receive emptied it and no arrival has been reported since
    UNKNOWN,  // not known either way: a receive is worth trying
    SOME,     // the kernel reported bytes
};

struct Registration {
    bool known = false;    // registered (MarkSocketConnecting or PlatformSocketSelect)
    bool watched = false;  // in the epoll set
    bool listener = false;
    bool queued = false;               // in the list of sockets to look at in the next check
    PlatformWindow* window = nullptr;  // null until selected
    uint32_t message = 0;
    int32_t mask = 0;         // events asked for
    int32_t enabled = 0;      // events that may be posted now
    bool connecting = false;  // FD_CONNECT still to come
    Waiting waiting = Waiting::UNKNOWN;
    bool roomToSend = true;
    bool hungUp = false;
    bool failed = false;  // the kernel reported an error: FD_CLOSE carries it
};

struct Post {
    PlatformWindow* window;
    uint32_t message;
    int32_t fd;
    int32_t event;
    int32_t error;
};

constexpr int READY_BATCH = 256;

struct SocketEvents {
    std::mutex lock;
    int epoll = -1;
    int32_t registered = 0;
    int32_t watched = 0;
    std::vector<Registration> sockets;  // by descriptor
    std::vector<int32_t> changed;       // to look at in the next check
    std::vector<int32_t> looking;       // the list being looked at now
    epoll_event ready[READY_BATCH];
};

SocketEvents& Events() {
    static SocketEvents events;
    return events;
}

Registration* Find(SocketEvents& e, int32_t fd) {
    if (fd <= 0 || static_cast<size_t>(fd) >= e.sockets.size()) return nullptr;
    Registration& r = e.sockets[static_cast<size_t>(fd)];
    return r.known ? &r : nullptr;
}

Registration& Register(SocketEvents& e, int32_t fd) {
    if (static_cast<size_t>(fd) >= e.sockets.size()) e.sockets.resize(static_cast<size_t>(fd) + 64);
    Registration& r = e.sockets[static_cast<size_t>(fd)];
    if (!r.known) {
        // An entry for this descriptor may still wait in the list of changed sockets.
        const bool queued = r.queued;
        r = Registration{};
        r.known = true;
        r.queued = queued;
        e.registered += 1;
    }
    return r;
}

void LookAgain(SocketEvents& e, int32_t fd, Registration& r) {
    if (r.queued) return;
    r.queued = true;
    e.changed.push_back(fd);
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

bool Watch(SocketEvents& e, int32_t fd, Registration& r) {
    if (e.epoll < 0) {
        e.epoll = epoll_create1(EPOLL_CLOEXEC);
        if (e.epoll < 0) return false;
    }
    epoll_event interest{};
    interest.events = r.listener ? EPOLLIN : EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    interest.data.fd = fd;
    int op = r.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (epoll_ctl(e.epoll, op, fd, &interest) != 0) {
        if (op != EPOLL_CTL_ADD || errno != EEXIST ||
            epoll_ctl(e.epoll, EPOLL_CTL_MOD, fd, &interest) != 0)
            return false;
    }
    if (!r.watched) e.watched += 1;
    r.watched = true;
    return true;
}

void Unwatch(SocketEvents& e, int32_t fd, Registration& r) {
    if (!r.watched) return;
    epoll_ctl(e.epoll, EPOLL_CTL_DEL, fd, nullptr);
    r.watched = false;
    e.watched -= 1;
}

// Posts the enabled events whose conditions hold, each disabled until enabled again.
void Evaluate(int32_t fd, Registration& r, std::vector<Post>& posts) {
    if (r.window == nullptr || r.connecting || r.listener) return;
    auto post = [&](int32_t event, int32_t error) {
        posts.push_back(Post{r.window, r.message, fd, event, error});
    };
    if ((r.enabled & FD_READ) != 0 && r.waiting == Waiting::SOME) {
        r.enabled &= ~FD_READ;
        post(FD_READ, 0);
    }
    if ((r.enabled & FD_WRITE) != 0 && r.roomToSend && !r.hungUp) {
        r.enabled &= ~FD_WRITE;
        post(FD_WRITE, 0);
    }
    if (r.hungUp && (r.enabled & FD_CLOSE) != 0) {
        r.enabled &= ~(FD_CLOSE | FD_WRITE);
        post(FD_CLOSE, r.failed ? SocketError(fd) : 0);
    }
}

// One report of the kernel about a socket.
void Collect(SocketEvents& e, int32_t fd, Registration& r, uint32_t events,
             std::vector<Post>& posts) {
    if (r.window == nullptr) return;
    if (r.listener) {
        if ((events & EPOLLIN) != 0 && (r.enabled & FD_ACCEPT) != 0) {
            r.enabled &= ~FD_ACCEPT;
            posts.push_back(Post{r.window, r.message, fd, FD_ACCEPT, 0});
        }
        return;
    }
    const bool hangUp = (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
    if (hangUp) r.hungUp = true;
    if ((events & EPOLLERR) != 0) r.failed = true;
    if ((events & EPOLLIN) != 0) {
        // At the end of the stream the socket reads as ready with nothing in it.
        r.waiting = !hangUp || PendingBytes(fd) > 0 ? Waiting::SOME : Waiting::NONE;
    }
    if ((events & EPOLLOUT) != 0) r.roomToSend = true;
    if (r.connecting) {
        if ((events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) == 0) return;
        r.connecting = false;
        int32_t error = SocketError(fd);
        if ((r.mask & FD_CONNECT) != 0) {
            posts.push_back(Post{r.window, r.message, fd, FD_CONNECT, error});
        }
        // From now on every event is reported, starting in the next check with the write
        // event that follows any connect.
        r.enabled = error == 0 ? r.mask & ~FD_CONNECT : 0;
        r.failed = r.failed && error != 0;
        LookAgain(e, fd, r);
        return;
    }
    Evaluate(fd, r, posts);
}

}  // namespace

void EnableSocketEvents(int32_t fd, int32_t events) {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    Registration* r = Find(e, fd);
    if (r == nullptr) return;
    const int32_t added = events & r->mask & ~FD_CLOSE & ~r->enabled;
    r->enabled |= added;
    // A listening socket is reported for as long as a connection waits; a connection whose
    // condition already holds is looked at again by the next check.
    if (added != 0 && !r->listener) LookAgain(e, fd, *r);
}

void NoteSocketReceive(int32_t fd, int64_t asked, int64_t result, bool peek, int errnoValue) {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    Registration* r = Find(e, fd);
    if (r == nullptr) return;
    // A receive that got less than it asked for emptied the socket; an arrival after it is
    // reported as a new edge.
    if ((result < 0 && errnoValue == EAGAIN) || (result == 0 && asked > 0) ||
        (result > 0 && result < asked && !peek)) {
        r->waiting = Waiting::NONE;
    }
    if ((r->mask & FD_READ) != 0 && (r->enabled & FD_READ) == 0) {
        r->enabled |= FD_READ;
        if (r->waiting == Waiting::SOME) LookAgain(e, fd, *r);
    }
}

void NoteSocketSend(int32_t fd, int64_t asked, int64_t result, int errnoValue) {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    Registration* r = Find(e, fd);
    if (r == nullptr) return;
    // A short send means the socket buffer is full: say when it has room again.
    if ((result < 0 && errnoValue == EAGAIN) || (result >= 0 && result < asked)) {
        r->roomToSend = false;
        r->enabled |= r->mask & FD_WRITE;
    }
}

void MarkSocketConnecting(int32_t fd) {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    Registration& r = Register(e, fd);
    r.connecting = true;
    r.enabled = 0;
    r.roomToSend = false;
}

void ForgetSocket(int32_t fd) {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    Registration* r = Find(e, fd);
    if (r == nullptr) return;
    Unwatch(e, fd, *r);
    // Its entry in the list of changed sockets stays (and finds the slot unknown, or serves the
    // next socket with this descriptor), so the list never holds a descriptor twice.
    const bool queued = r->queued;
    *r = Registration{};
    r->queued = queued;
    e.registered -= 1;
}

int32_t PlatformSocketSelect(PlatformSocket socket, PlatformWindow* window, uint32_t message,
                             int32_t mask) {
    if (socket <= 0) return -1;
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    if (mask == 0) {
        if (Registration* r = Find(e, socket)) {
            Unwatch(e, socket, *r);
            r->mask = 0;
            r->enabled = 0;
            r->window = nullptr;
        }
        return 0;
    }
    if (window == nullptr) return -1;
    Registration& r = Register(e, socket);
    r.window = window;
    r.message = message;
    r.mask = mask;
    const bool listener = (mask & FD_ACCEPT) != 0;
    const bool rewatch = r.watched && r.listener != listener;
    r.listener = listener;
    if ((!r.watched || rewatch) && !Watch(e, socket, r)) {
        SetSocketLastError(SocketErrorFromErrno(errno));
        return -1;
    }
    // Everything is enabled at registration; a connected socket reports that it can write.
    r.enabled = r.connecting ? 0 : mask & ~FD_CONNECT;
    if (!r.connecting && !listener) LookAgain(e, socket, r);
    return 0;
}

int32_t PlatformCheckSockets() {
    SocketEvents& e = Events();
    // Kept between checks so that a check allocates nothing.
    static thread_local std::vector<Post> posts;
    posts.clear();
    {
        std::lock_guard<std::mutex> guard(e.lock);
        if (e.watched == 0 && e.changed.empty()) return 0;
        // The sockets changed by the calls since the last check first; what this check
        // changes is looked at in the next.
        e.looking.swap(e.changed);
        for (int32_t fd : e.looking) {
            e.sockets[static_cast<size_t>(fd)].queued = false;
            Registration* r = Find(e, fd);
            if (r != nullptr && r->watched) Evaluate(fd, *r, posts);
        }
        e.looking.clear();
        int ready = e.watched > 0 ? epoll_wait(e.epoll, e.ready, READY_BATCH, 0) : 0;
        for (int i = 0; i < ready; ++i) {
            const int32_t fd = e.ready[i].data.fd;
            Registration* r = Find(e, fd);
            if (r != nullptr && r->watched) Collect(e, fd, *r, e.ready[i].events, posts);
        }
    }
    int32_t delivered = 0;
    for (const Post& p : posts) {
        if (PlatformPostMessage(p.window, p.message, static_cast<uintptr_t>(p.fd),
                                static_cast<intptr_t>((p.error << 16) | (p.event & 0xFFFF))) == 0)
            delivered += 1;
    }
    return delivered;
}

bool PlatformSocketMayHaveData(PlatformSocket socket) {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    Registration* r = Find(e, socket);
    return r == nullptr || !r->watched || r->waiting != Waiting::NONE;
}

bool PlatformSocketMayTakeData(PlatformSocket socket) {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    Registration* r = Find(e, socket);
    return r == nullptr || !r->watched || r->roomToSend;
}

void PlatformSocketWait(PlatformSocket socket, int32_t events, int32_t milliseconds) {
    pollfd p{socket, 0, 0};
    if ((events & FD_READ) != 0) p.events |= POLLIN;
    if ((events & FD_WRITE) != 0) p.events |= POLLOUT;
    if (poll(&p, 1, milliseconds) <= 0) return;
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    Registration* r = Find(e, socket);
    if (r == nullptr) return;
    if ((p.revents & POLLIN) != 0 && r->waiting == Waiting::NONE) r->waiting = Waiting::UNKNOWN;
    if ((p.revents & POLLOUT) != 0) r->roomToSend = true;
}

int32_t PlatformRegisteredSocketCount() {
    SocketEvents& e = Events();
    std::lock_guard<std::mutex> guard(e.lock);
    return e.registered;
}
