// network_send.cpp: sending. A framed connection queues what the program sends; whatever is
// queued when the previous message has gone out completely leaves as the next message,
// behind its 4-byte little-endian length.
#include "network/network_record.h"
#include "support/log.h"

#include <algorithm>

namespace {

// Sends count bytes from offset of the send buffer; the bytes that went (0 on an error).
int32_t SendFrom(NetworkRecord* r, int32_t offset, int32_t count) {
    RingBuffer& b = r->sendBuffer;
    int32_t sent = PlatformSocketSend(r->socket, b.data + offset, count);
    if (sent <= 0) return 0;
    b.readPos = offset + sent;
    b.stored -= sent;
    r->sendRemaining -= sent;
    return sent;
}

// Sends the prefix bytes still owed. True once all four have gone.
bool SendPrefix(NetworkRecord* r) {
    const uint32_t size = static_cast<uint32_t>(r->sendRemaining);
    const uint8_t prefix[NETWORK_PREFIX_SIZE] = {
        static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
        static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    const int32_t owed = r->prefixRemaining;
    int32_t sent = PlatformSocketSend(r->socket, prefix + NETWORK_PREFIX_SIZE - owed, owed);
    if (sent < 0) return false;
    r->prefixRemaining = owed - sent;
    return r->prefixRemaining == 0;
}

}  // namespace

int32_t SendSocket(Handle handle) {
    NetworkState& n = Network();
    if (n.networkReady == 0 || n.sending != 0) return -1;
    PumpNetworkWindow();
    NetworkRecord* r = CheckNetworkRecord(handle, "SendSocket", "SendSocket");
    if (r == nullptr) return -1;
    if (r->framed == 0 || r->socket == 0 || r->connecting != 0) return 0;
    n.sending = 1;
    while (r->sendBuffer.stored > 0) {
        if (r->prefixRemaining > 0 && !SendPrefix(r)) break;
        if (r->sendRemaining == 0) {
            r->sendRemaining = r->sendBuffer.stored;
            r->prefixRemaining = NETWORK_PREFIX_SIZE;
            if (!SendPrefix(r)) {
                // Nothing of the prefix went: the message starts afresh next time.
                if (r->prefixRemaining == NETWORK_PREFIX_SIZE) {
                    r->sendRemaining = 0;
                    r->prefixRemaining = 0;
                }
                break;
            }
        }
        RingBuffer& b = *RingBufferNormalize(&r->sendBuffer);
        const int32_t first = std::min(r->sendRemaining, b.capacity - b.readPos);
        int32_t sent = SendFrom(r, b.readPos, first);
        if (sent == first && r->sendRemaining > 0) SendFrom(r, 0, r->sendRemaining);
        PumpNetworkWindow();
        if (r->sendRemaining != 0) break;
    }
    n.sending = 0;
    return 0;
}

int32_t NetWorkSendInternal(Handle handle, const void* data, int32_t length) {
    NetworkState& n = Network();
    if (n.networkReady == 0) return -1;
    PumpNetworkWindow();
    NetworkRecord* r = CheckNetworkRecord(handle, "NetWorkSend", "NetWorkSend");
    if (r == nullptr || length < 0 || (length > 0 && data == nullptr)) return -1;
    if (r->connected == 0) return -1;
    if (r->framed == 0) return PlatformSocketSend(r->socket, data, length);
    SendSocket(handle);
    // What is queued behind the message in flight leaves as one message, which the peer must
    // be able to hold: the queue stops there.
    const int64_t queued = static_cast<int64_t>(r->sendBuffer.stored) - r->sendRemaining + length;
    if (queued > n.maxMessageSize || RingBufferWrite(&r->sendBuffer, data, length) != 0) {
        return LogPrintf("送信データ %d byte の追加に失敗しました in NewWorkSend", length);
    }
    SendSocket(handle);
    return 0;
}
