// socket.cpp: non-blocking IPv4 TCP sockets: listen, accept, connect, receive, send, close.
#include "platform/net/socket.h"

#include "platform/net/socket_internal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

thread_local int32_t lastError = 0;

// Small messages go out at once: the engine frames its own messages and would otherwise
// wait for the delayed acknowledgement on every round trip.
void SetNoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// The engine reads and writes its sockets once per pump, not whenever the kernel could take
// more: socket buffers that hold a few megabytes let a frame's worth of bulk data go out
// and come in with a few large calls, and let most sends leave straight from the program's
// memory instead of being queued. Set before connecting or listening (accepted sockets take
// the listener's), so that the window offered to the peer is sized for them. The kernel caps
// both at its configured maximum.
void SizeBuffers(int fd) {
    constexpr int SEND_BUFFER = 3 * 1024 * 1024;
    constexpr int RECEIVE_BUFFER = 4 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SEND_BUFFER, sizeof(SEND_BUFFER));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &RECEIVE_BUFFER, sizeof(RECEIVE_BUFFER));
}

// Descriptor 0 means "no socket" to the engine; a socket that lands there is moved.
int AwayFromZero(int fd) {
    if (fd != 0) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    return moved;
}

int32_t Fail(int errnoValue) {
    SetSocketLastError(SocketErrorFromErrno(errnoValue));
    return -1;
}

}  // namespace

void SetSocketLastError(int32_t error) { lastError = error; }

int32_t SocketErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
        case 0:
            return 0;
        case EAGAIN:
        case EINPROGRESS:
            return SOCKET_ERROR_WOULD_BLOCK;
        case ECONNREFUSED:
            return SOCKET_ERROR_CONNECTION_REFUSED;
        case ECONNRESET:
        case EPIPE:
            return SOCKET_ERROR_CONNECTION_RESET;
        case ENOTCONN:
            return SOCKET_ERROR_NOT_CONNECTED;
        case ETIMEDOUT:
            return SOCKET_ERROR_TIMED_OUT;
        default:
            return SOCKET_ERROR_OTHER;
    }
}

int32_t PlatformSocketLastError() { return lastError; }

PlatformSocket PlatformSocketListen(int32_t port, int32_t backlog) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(errno), 0;
    fd = AwayFromZero(fd);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    SizeBuffers(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, backlog) != 0) {
        int saved = errno;
        close(fd);
        return Fail(saved), 0;
    }
    SetSocketLastError(0);
    return fd;
}

int32_t PlatformSocketLocalPort(PlatformSocket socket) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

PlatformSocket PlatformSocketAccept(PlatformSocket listener, uint8_t peerAddress[4],
                                    uint16_t* peerPort) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    int fd = accept4(listener, reinterpret_cast<sockaddr*>(&address), &length,
                     SOCK_NONBLOCK | SOCK_CLOEXEC);
    int saved = errno;
    EnableSocketEvents(listener, FD_ACCEPT);
    if (fd < 0) return Fail(saved), 0;
    fd = AwayFromZero(fd);
    SetNoDelay(fd);
    std::memcpy(peerAddress, &address.sin_addr.s_addr, 4);
    *peerPort = address.sin_port;
    SetSocketLastError(0);
    return fd;
}

void PlatformSocketRetryAccept(PlatformSocket listener) { EnableSocketEvents(listener, FD_ACCEPT); }

PlatformSocket PlatformSocketConnect(const uint8_t address[4], uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(errno), 0;
    fd = AwayFromZero(fd);
    SetNoDelay(fd);
    SizeBuffers(fd);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = port;
    std::memcpy(&target.sin_addr.s_addr, address, 4);
    if (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0 &&
        errno != EINPROGRESS) {
        int saved = errno;
        close(fd);
        return Fail(saved), 0;
    }
    MarkSocketConnecting(fd);
    SetSocketLastError(0);
    return fd;
}

int32_t PlatformSocketRecv(PlatformSocket socket, void* buffer, int32_t size, int32_t flags) {
    if (size < 0) return Fail(EINVAL);
    const bool peek = (flags & SOCKET_PEEK) != 0;
    int saved = 0;
    int64_t n = 0;
    if (!TlsReceive(socket, buffer, size, peek, &n, &saved)) {
        n = recv(socket, buffer, static_cast<size_t>(size), peek ? MSG_PEEK : 0);
        saved = errno;
    }
    NoteSocketReceive(socket, size, n, peek, saved);
    if (n < 0) return Fail(saved);
    SetSocketLastError(0);
    return static_cast<int32_t>(n);
}

int32_t PlatformSocketSend(PlatformSocket socket, const void* data, int32_t size) {
    if (size < 0) return Fail(EINVAL);
    int saved = 0;
    int64_t n = 0;
    if (!TlsSend(socket, data, size, &n, &saved)) {
        n = send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        saved = errno;
    }
    NoteSocketSend(socket, size, n, saved);
    if (n < 0) return Fail(saved);
    SetSocketLastError(0);
    return static_cast<int32_t>(n);
}

namespace {

// The pieces as an iovec list; the total, or -1 for a bad list.
int64_t GatherPieces(const PlatformSocketPiece* pieces, int32_t count, iovec* out) {
    if (count < 0 || count > SOCKET_MAX_PIECES) return -1;
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (pieces[i].size < 0) return -1;
        out[i].iov_base = pieces[i].data;
        out[i].iov_len = static_cast<size_t>(pieces[i].size);
        total += pieces[i].size;
    }
    return total <= INT32_MAX ? total : -1;
}

}  // namespace

namespace {

// Through a TLS session the pieces go one after another, until one is not filled or sent
// whole; the result is as one call's. False when the socket has no session.
bool TransferTlsPieces(PlatformSocket socket, const iovec* vector, int32_t count, bool sending,
                       int64_t* result, int* errnoOut) {
    int64_t moved = 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto size = static_cast<int64_t>(vector[i].iov_len);
        int saved = 0;
        int64_t n = 0;
        const bool tls = sending ? TlsSend(socket, vector[i].iov_base, size, &n, &saved)
                                 : TlsReceive(socket, vector[i].iov_base, size, false, &n, &saved);
        if (!tls) return false;
        if (size == 0) continue;
        if (n <= 0) {
            if (moved > 0) break;
            *errnoOut = saved;
            *result = n;
            return true;
        }
        moved += n;
        if (n < size) break;
    }
    *result = moved;
    return true;
}

// Receives into or sends from the pieces with one system call.
int32_t TransferPieces(PlatformSocket socket, const PlatformSocketPiece* pieces, int32_t count,
                       bool sending) {
    iovec vector[SOCKET_MAX_PIECES];
    const int64_t total = GatherPieces(pieces, count, vector);
    if (total < 0) return Fail(EINVAL);
    int saved = 0;
    int64_t n = 0;
    if (count == 0 || !TransferTlsPieces(socket, vector, count, sending, &n, &saved)) {
        msghdr message{};
        message.msg_iov = vector;
        message.msg_iovlen = static_cast<size_t>(count);
        n = sending ? sendmsg(socket, &message, MSG_NOSIGNAL) : recvmsg(socket, &message, 0);
        saved = errno;
    }
    if (sending) {
        NoteSocketSend(socket, total, n, saved);
    } else {
        NoteSocketReceive(socket, total, n, false, saved);
    }
    if (n < 0) return Fail(saved);
    SetSocketLastError(0);
    return static_cast<int32_t>(n);
}

}  // namespace

int32_t PlatformSocketRecvPieces(PlatformSocket socket, const PlatformSocketPiece* pieces,
                                 int32_t count) {
    return TransferPieces(socket, pieces, count, false);
}

int32_t PlatformSocketSendPieces(PlatformSocket socket, const PlatformSocketPiece* pieces,
                                 int32_t count) {
    return TransferPieces(socket, pieces, count, true);
}

int32_t PlatformSocketClose(PlatformSocket socket) {
    if (socket <= 0) return -1;
    EndTls(socket);
    ForgetSocket(socket);
    return close(socket) == 0 ? 0 : -1;
}
