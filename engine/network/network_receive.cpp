// network_receive.cpp: receiving. A framed connection collects length-prefixed messages in its
// receive buffer and counts the bytes of complete ones; a raw connection hands the program's
// calls to the socket.
#include "network/network_record.h"
#include "support/log.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads the next length prefix once all four bytes are there. 1 when a message starts, 0 when
// the prefix is incomplete, -1 when the message cannot be held (the record is then in error).
int32_t StartIncomingMessage(NetworkRecord* r) {
    uint8_t prefix[NETWORK_PREFIX_SIZE];
    if (PlatformSocketRecv(r->socket, prefix, NETWORK_PREFIX_SIZE, SOCKET_PEEK) <
        NETWORK_PREFIX_SIZE) {
        return 0;
    }
    PlatformSocketRecv(r->socket, prefix, NETWORK_PREFIX_SIZE, 0);
    const uint32_t size = static_cast<uint32_t>(prefix[0]) | static_cast<uint32_t>(prefix[1]) << 8 |
                          static_cast<uint32_t>(prefix[2]) << 16 |
                          static_cast<uint32_t>(prefix[3]) << 24;
    // A peer decides this number: never reserve more than a message may hold.
    if (size > static_cast<uint32_t>(Network().maxMessageSize) ||
        RingBufferReserve(&r->recvBuffer, static_cast<int32_t>(size)) != 0) {
        LogPrintf(
            "受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %d byte)",
            static_cast<int32_t>(size));
        r->error = 1;
        return -1;
    }
    r->recvRemaining = static_cast<int32_t>(size);
    r->messageSize = static_cast<int32_t>(size);
    return 1;
}

// Receives up to want bytes at the buffer's write position; the bytes moved, or -1 / 0 from
// the socket.
int32_t ReceiveInto(NetworkRecord* r, int32_t offset, int32_t want) {
    RingBuffer& b = r->recvBuffer;
    int32_t got = PlatformSocketRecv(r->socket, b.data + offset, want, 0);
    if (got <= 0) return got;
    b.writePos = offset + got;
    b.stored += got;
    r->recvRemaining -= got;
    return got;
}

// The body bytes of the incoming message that have arrived, in at most two pieces around the
// end of the buffer. Returns the bytes received.
int32_t ReceiveMessageBytes(NetworkRecord* r) {
    RingBuffer& b = *RingBufferNormalize(&r->recvBuffer);
    const bool wrapped = b.stored > 0 && b.writePos < b.readPos;
    const int32_t contiguous = wrapped ? b.readPos - b.writePos : b.capacity - b.writePos;
    const int32_t first = std::min(r->recvRemaining, contiguous);
    int32_t got = ReceiveInto(r, b.writePos, first);
    if (got <= 0) return 0;
    if (got == first && r->recvRemaining > 0 && !wrapped) {
        int32_t rest = ReceiveInto(r, 0, r->recvRemaining);
        if (rest > 0) got += rest;
    }
    return got;
}

}  // namespace

int32_t RecvSocket(Handle handle) {
    NetworkState& n = Network();
    if (n.networkReady == 0 || n.receiving != 0) return -1;
    PumpNetworkWindow();
    NetworkRecord* r = CheckNetworkRecord(handle, "RecvSocket", "RecvSocket");
    if (r == nullptr) return -1;
    if (r->framed == 0 || r->socket == 0) return 0;
    n.receiving = 1;
    int32_t result = 0;
    for (;;) {
        bool completed = false;
        int32_t received = 0;
        if (r->recvRemaining == 0) {
            int32_t started = StartIncomingMessage(r);
            if (started < 0) {
                result = -1;
                break;
            }
            if (started == 0) break;
            received = NETWORK_PREFIX_SIZE;
            // An empty message is complete with its prefix; the bytes behind it still wait.
            completed = r->recvRemaining == 0;
        }
        if (r->recvRemaining > 0) {
            received += ReceiveMessageBytes(r);
            completed = r->recvRemaining == 0;
        }
        if (completed) r->completeBytes += r->messageSize;
        PumpNetworkWindow();
        if (!completed || received == 0) break;
    }
    n.receiving = 0;
    return result;
}

int32_t NetWorkRecvInternal(Handle handle, void* buffer, int32_t size) {
    if (Network().networkReady == 0) return -1;
    PumpNetworkWindow();
    NetworkRecord* r = CheckNetworkRecord(handle, "NetWorkRecv", "NetWorkRecv");
    if (r == nullptr || size < 0) return -1;
    if (r->framed == 0) return r->socket == 0 ? -1 : PlatformSocketRecv(r->socket, buffer, size, 0);
    RecvSocket(handle);
    // Only bytes of complete messages may be taken: the count below must never go negative.
    if (r->error != 0 || r->completeBytes < size) return -1;
    RingBufferRead(&r->recvBuffer, size, buffer, 0);
    r->completeBytes -= size;
    RecvSocket(handle);
    return 0;
}

int32_t NetWorkRecvToPeekInternal(Handle handle, void* buffer, int32_t size) {
    if (Network().networkReady == 0) return -1;
    PumpNetworkWindow();
    NetworkRecord* r = CheckNetworkRecord(handle, "NetWorkRecvToPeek", "NetWorkRecvToPeek");
    if (r == nullptr || size < 0) return -1;
    if (r->framed == 0) {
        return r->socket == 0 ? -1 : PlatformSocketRecv(r->socket, buffer, size, SOCKET_PEEK);
    }
    RecvSocket(handle);
    if (r->error != 0 || r->completeBytes < size) return -1;
    RingBufferRead(&r->recvBuffer, size, buffer, 1);
    return 0;
}

int32_t GetNetWorkDataLengthInternal(Handle handle) {
    if (Network().networkReady == 0) return -1;
    PumpNetworkWindow();
    NetworkRecord* r = CheckNetworkRecord(handle, "GetNetWorkDataLength", "GetNetWorkDataLength");
    if (r == nullptr) return -1;
    if (r->framed == 0) {
        if (r->socket == 0) return 0;
        uint8_t byte;
        int32_t peeked = PlatformSocketRecv(r->socket, &byte, 1, SOCKET_PEEK);
        return peeked > 0 ? 1 : peeked;
    }
    RecvSocket(handle);
    SendSocket(handle);
    return r->error != 0 ? -1 : r->completeBytes;
}

int32_t RecvTextLine(Handle handle, char* lineOut) {
    constexpr int32_t LINE_PEEK = 255;
    NetworkRecord* r = LookupNetworkRecord(handle);
    if (r == nullptr) return -1;
    char peeked[LINE_PEEK];
    int32_t size = LINE_PEEK;
    if (r->framed != 0) {
        size = std::min(GetNetWorkDataLengthInternal(handle), LINE_PEEK);
        if (size <= 0 || NetWorkRecvToPeekInternal(handle, peeked, size) != 0) return -1;
    } else {
        size = NetWorkRecvToPeekInternal(handle, peeked, LINE_PEEK);
        if (size <= 0) return -1;
    }
    const char* feed = static_cast<const char*>(std::memchr(peeked, '\n', size));
    if (feed == nullptr) return -1;
    const int32_t length = static_cast<int32_t>(feed - peeked);
    std::memcpy(lineOut, peeked, length);
    lineOut[length] = 0;
    char discard[LINE_PEEK];
    NetWorkRecvInternal(handle, discard, length + 1);
    return 0;
}
