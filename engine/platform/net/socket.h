// socket.h: TCP sockets in the asynchronous mode the engine's network code was written for.
// Sockets are non-blocking; a registered socket has its readiness turned into messages
// (FD_* events in the low word of lParam, an error code in the high word, the socket in
// wParam) for a window, posted while PlatformCheckSockets runs. An event is posted once and
// enabled again only by the call that consumes it: a read event after a receive, an accept
// event after an accept, a write event after a send that would block (and once after
// connecting), a close event never again.
#pragma once

#include <cstdint>

struct PlatformWindow;

using PlatformSocket = int32_t;  // 0 = none

// Event bits.
constexpr int32_t FD_READ = 0x01;
constexpr int32_t FD_WRITE = 0x02;
constexpr int32_t FD_OOB = 0x04;
constexpr int32_t FD_ACCEPT = 0x08;
constexpr int32_t FD_CONNECT = 0x10;
constexpr int32_t FD_CLOSE = 0x20;

// Error codes reported by PlatformSocketLastError and in event high words.
constexpr int32_t SOCKET_ERROR_WOULD_BLOCK = 10035;
constexpr int32_t SOCKET_ERROR_CONNECTION_REFUSED = 10061;
constexpr int32_t SOCKET_ERROR_CONNECTION_RESET = 10054;
constexpr int32_t SOCKET_ERROR_NOT_CONNECTED = 10057;
constexpr int32_t SOCKET_ERROR_TIMED_OUT = 10060;
constexpr int32_t SOCKET_ERROR_HOST_NOT_FOUND = 11001;
constexpr int32_t SOCKET_ERROR_OTHER = 10004;

constexpr int32_t SOCKET_PEEK = 0x2;  // flag for PlatformSocketRecv

// The last error of a socket call on this thread (0 after a success).
int32_t PlatformSocketLastError();

// A non-blocking listening socket on every local IPv4 address (port 0: any free port).
// 0 on failure.
PlatformSocket PlatformSocketListen(int32_t port, int32_t backlog);
// The local port of a socket in host order, or -1.
int32_t PlatformSocketLocalPort(PlatformSocket socket);
// Takes one pending connection: a non-blocking socket and the peer's IPv4 address and port
// (network order). 0 when none is pending or on failure. Enables the accept event again.
PlatformSocket PlatformSocketAccept(PlatformSocket listener, uint8_t peerAddress[4],
                                    uint16_t* peerPort);
// Enables the accept event again without accepting: a connection refused for want of room
// stays queued, and is offered again once there is room.
void PlatformSocketRetryAccept(PlatformSocket listener);
// Starts connecting a new non-blocking socket to an IPv4 address and port (network order).
// The outcome arrives as FD_CONNECT once the socket is registered. 0 on immediate failure.
PlatformSocket PlatformSocketConnect(const uint8_t address[4], uint16_t port);

// recv/send: bytes moved, 0 for a closed connection (recv), or -1 with the last error set.
int32_t PlatformSocketRecv(PlatformSocket socket, void* buffer, int32_t size, int32_t flags);
int32_t PlatformSocketSend(PlatformSocket socket, const void* data, int32_t size);

// A stretch of memory for the calls that fill or send several pieces in one go.
struct PlatformSocketPiece {
    void* data;
    int32_t size;
};
constexpr int32_t SOCKET_MAX_PIECES = 4;

// As PlatformSocketRecv / PlatformSocketSend over up to SOCKET_MAX_PIECES pieces in order,
// in one system call.
int32_t PlatformSocketRecvPieces(PlatformSocket socket, const PlatformSocketPiece* pieces,
                                 int32_t count);
int32_t PlatformSocketSendPieces(PlatformSocket socket, const PlatformSocketPiece* pieces,
                                 int32_t count);

// What the event check and the calls since it know about a registered socket, so that a
// caller can skip a call that could only report that it would block. False once a receive
// has emptied the socket (until the check sees bytes arrive) / once a send found its buffer
// full (until the check sees room). True for sockets the check does not watch.
bool PlatformSocketMayHaveData(PlatformSocket socket);
bool PlatformSocketMayTakeData(PlatformSocket socket);
// Waits up to milliseconds for bytes to arrive (FD_READ) or room to send (FD_WRITE) on one
// socket; what it sees counts for the two functions above.
void PlatformSocketWait(PlatformSocket socket, int32_t events, int32_t milliseconds);
// Closes the socket and forgets its registration. 0, or -1.
int32_t PlatformSocketClose(PlatformSocket socket);

// Registers the socket for the events in mask, posted to window as message; mask 0 stops all
// events. 0, or -1 for an unknown socket or window.
int32_t PlatformSocketSelect(PlatformSocket socket, PlatformWindow* window, uint32_t message,
                             int32_t mask);

// Takes what the kernel reports about the registered sockets without waiting and posts the
// events that are enabled and ready. The cost follows the sockets that changed, not the number
// registered. Returns the number of messages posted.
int32_t PlatformCheckSockets();

// Registered sockets (for tests and diagnostics).
int32_t PlatformRegisteredSocketCount();
