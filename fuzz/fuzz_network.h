// fuzz_network.h: the network layer started on its own (no window, no log) and connections
// over socket pairs, so that a harness can play any bytes as the peer.
#pragma once

#include "network/network_record.h"
#include "support/log.h"

#include <sys/socket.h>
#include <unistd.h>

inline void StartFuzzNetwork() {
    static bool started = false;
    if (started) return;
    SetLogFolder("");
    InitNetwork();
    started = true;
}

// An engine connection over one end of a socket pair; the other end is returned in peerOut.
inline Handle MakeFuzzConnection(int32_t framed, int* peerOut) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) return -1;
    Handle handle = -1;
    NetworkRecord* r = CreateNetworkRecord(&handle, framed, 0);
    if (r == nullptr) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    r->connected = 1;
    r->socket = ends[0];
    PlatformSocketSelect(ends[0], Network().networkWindow, WM_NETWORK_EVENT,
                         FD_READ | FD_WRITE | FD_CLOSE);
    *peerOut = ends[1];
    return handle;
}

// Writes the bytes as the peer, then closes its sending side.
inline void PlayPeer(int peer, const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        ssize_t n = write(peer, data + at, size - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
    shutdown(peer, SHUT_WR);
}
