// socket_internal.h: what the socket calls and the event check share. Not for use outside
// engine/platform/net/.
#pragma once

#include <cstdint>

// Enables events of a registered socket again (the re-enabling rules); unknown sockets are
// ignored.
void EnableSocketEvents(int32_t fd, int32_t events);
// What a receive or send found (bytes asked, the result, errno on failure); also enables the
// read event again after a receive, and the write event after a send that would block.
void NoteSocketReceive(int32_t fd, int64_t asked, int64_t result, bool peek, int errnoValue);
void NoteSocketSend(int32_t fd, int64_t asked, int64_t result, int errnoValue);
// A connect is under way: FD_CONNECT is posted once it ends.
void MarkSocketConnecting(int32_t fd);
// Drops the registration of a socket that is being closed.
void ForgetSocket(int32_t fd);
// Stores the error of the last call on this thread.
void SetSocketLastError(int32_t error);
// The engine's code for an errno value.
int32_t SocketErrorFromErrno(int errnoValue);

// TLS sessions (tls.cpp), used by the socket calls. Receiving and sending plaintext through a
// socket's session: false when the socket has none; otherwise *result is recv's or send's
// (bytes, 0 at the end of the stream, or -1 with the errno value in *errnoOut). EndTls ends the
// session as its socket closes.
bool TlsReceive(int32_t fd, void* buffer, int64_t size, bool peek, int64_t* result,
                int* errnoOut);
bool TlsSend(int32_t fd, const void* data, int64_t size, int64_t* result, int* errnoOut);
void EndTls(int32_t fd);
