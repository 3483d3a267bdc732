// tls.h: TLS client sessions over the engine's sockets, through OpenSSL. Once a session is
// started on a socket, PlatformSocketRecv / PlatformSocketSend (and their piece forms) on that
// socket carry plaintext through it, with the same non-blocking results as on a plain socket;
// the session ends with the socket (PlatformSocketClose). Nothing here ever waits: the
// handshake and every read and write take what the socket has and return.
//
// Sessions trust the system's certificate store (and an extra CA file when one is set), check
// the server's name against its certificate, send the name (SNI), and speak TLS 1.2 or later.
#pragma once

#include "platform/net/socket.h"

#include <cstdint>

// Why a handshake failed.
enum class PlatformTlsFailure : int32_t {
    NONE = 0,
    EXPIRED,        // the certificate's validity has ended
    NOT_YET_VALID,  // ... has not begun
    WRONG_NAME,     // the certificate does not name the host
    UNTRUSTED,      // no trusted issuer (self-signed, or a CA not in the store)
    CERTIFICATE,    // refused for another reason (revoked, bad signature, wrong purpose ...)
    PROTOCOL,       // no common protocol version or cipher, a broken or refused handshake
    CLOSED,         // the peer closed the connection during the handshake
};

// An extra file of trusted certificates (PEM, an engine path) besides the system store, for
// sessions started from now on; null or empty: the system store alone. 0, or -1 when the file
// cannot be read as certificates (the setting is then unchanged).
int32_t PlatformTlsSetCaFile(const char* enginePath);

// Starts loading the certificate store in the background, if it is not loaded or loading: a
// request about to need a session calls it so that the loading runs beside its connect.
void PlatformTlsPrepare();

// Starts a client session on a socket whose connect has completed, for host: the name sent
// (unless it is an IPv4 address) and the name or address the certificate must carry (at most
// 255 bytes). 0, or -1 when the session cannot be made.
int32_t PlatformTlsStart(PlatformSocket socket, const char* host);

// Moves the handshake on with what the socket has: 1 once done, 0 while it waits for the peer
// (or for the certificate store), -1 once it failed (PlatformTlsFailureOf says why).
int32_t PlatformTlsHandshake(PlatformSocket socket);

// Why the handshake of the socket's session failed, and the library's own words for it (at
// most size bytes with the terminator).
PlatformTlsFailure PlatformTlsFailureOf(PlatformSocket socket, char* text, int32_t size);

// The protocol version of the socket's finished handshake ("TLSv1.3"), or null.
const char* PlatformTlsVersion(PlatformSocket socket);
