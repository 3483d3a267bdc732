// network_send.cpp: sending. A framed connection queues what the program sends; whatever is
// queued when the previous message has gone out completely leaves as the next message,
// behind its 4-byte little-endian length.
#include "network/network_record.h"
#include "support/log.h"

#include "platform/thread/clock.h"

#include <algorithm>

namespace {

void EncodePrefix(uint32_t size, uint8_t prefix[NETWORK_PREFIX_SIZE]) {
    prefix[0] = static_cast<uint8_t>(size);
    prefix[1] = static_cast<uint8_t>(size >> 8);
    prefix[2] = static_cast<uint8_t>(size >> 16);
    prefix[3] = static_cast<uint8_t>(size >> 24);
}

// Accounts for sent bytes: the prefix bytes owed go first, then the message's body.
void CountSent(NetworkRecord* r, int32_t sent) {
    const int32_t ofPrefix = std::min(sent, r->prefixRemaining);
    r->prefixRemaining -= ofPrefix;
    r->sendRemaining -= sent - ofPrefix;
}

// Sends what is owed of the outgoing message (the rest of its prefix, then its body from
// the buffer, in two pieces when it wraps around the end), at most limit bytes, in one call.
// The bytes sent, or -1.
int32_t SendOwed(NetworkRecord* r, int32_t limit) {
    uint8_t prefix[NETWORK_PREFIX_SIZE];
    EncodePrefix(static_cast<uint32_t>(r->sendRemaining), prefix);
    PlatformSocketPiece pieces[3];
    int32_t count = 0;
    if (r->prefixRemaining > 0) {
        pieces[count++] = PlatformSocketPiece{prefix + NETWORK_PREFIX_SIZE - r->prefixRemaining,
                                              r->prefixRemaining};
        limit -= r->prefixRemaining;
    }
    RingBuffer& b = *RingBufferNormalize(&r->sendBuffer);
    const int32_t bodyWanted = std::min(r->sendRemaining, limit);
    const int32_t first = std::min(bodyWanted, b.capacity - b.readPos);
    pieces[count++] = PlatformSocketPiece{b.data + b.readPos, first};
    if (bodyWanted > first) pieces[count++] = PlatformSocketPiece{b.data, bodyWanted - first};
    const int32_t sent = PlatformSocketSendPieces(r->socket, pieces, count);
    if (sent <= 0) return sent;
    const int32_t body = sent - std::min(sent, r->prefixRemaining);
    b.readPos = body <= first ? b.readPos + body : body - first;
    b.stored -= body;
    CountSent(r, sent);
    return sent;
}

// A message that goes out with nothing queued before it is sent from the program's memory;
// only what the socket does not take is queued. The buffer already has room for all of it,
// so queueing cannot fail once bytes have gone. False when this way does not apply.
bool SendDirectly(NetworkRecord* r, const void* data, int32_t length) {
    RingBuffer& b = r->sendBuffer;
    if (length == 0 || b.stored != 0 || r->sendRemaining != 0 || r->prefixRemaining != 0 ||
        r->socket == 0 || r->connecting != 0 || b.capacity < length ||
        !PlatformSocketMayTakeData(r->socket)) {
        return false;
    }
    uint8_t prefix[NETWORK_PREFIX_SIZE];
    EncodePrefix(static_cast<uint32_t>(length), prefix);
    // At most one call's worth goes now; the rest is queued for the turns to come.
    const PlatformSocketPiece pieces[2] = {
        {prefix, NETWORK_PREFIX_SIZE},
        {const_cast<void*>(data), std::min(length, NETWORK_MOST_PER_CALL - NETWORK_PREFIX_SIZE)}};
    int32_t sent = PlatformSocketSendPieces(r->socket, pieces, 2);
    NetworkTurnMoved(sent);
    if (sent > 0) {
        r->sendRemaining = length;
        r->prefixRemaining = NETWORK_PREFIX_SIZE;
        CountSent(r, sent);
    } else {
        sent = 0;  // not started: the message goes as queued bytes later
    }
    const int32_t bodySent = length - (sent > 0 ? r->sendRemaining : length);
    RingBufferWrite(&b, static_cast<const uint8_t*>(data) + bodySent, length - bodySent);
    return true;
}

}  // namespace

int32_t SendSocket(Handle handle) {
    NetworkState& n = Network();
    if (n.networkReady == 0 || n.sending != 0) return -1;
    DispatchNetworkMessages();
    NetworkRecord* r = CheckNetworkRecord(handle, "SendSocket", "SendSocket");
    if (r == nullptr) return -1;
    return SendFramed(r);
}

int32_t SendFramed(NetworkRecord* r) {
    NetworkState& n = Network();
    if (n.sending != 0) return -1;
    if (r->framed == 0 || r->socket == 0 || r->connecting != 0) return 0;
    NetworkTurnScope turn;
    n.sending = 1;
    // A full socket says so when it has room again: until then there is no point in trying.
    while (r->sendBuffer.stored > 0 && PlatformSocketMayTakeData(r->socket)) {
        const bool starting = r->sendRemaining == 0;
        if (starting) {
            // Whatever is queued now leaves as the next message.
            r->sendRemaining = r->sendBuffer.stored;
            r->prefixRemaining = NETWORK_PREFIX_SIZE;
        }
        const int32_t asked =
            std::min(r->prefixRemaining + r->sendRemaining, NETWORK_MOST_PER_CALL);
        const int32_t sent = SendOwed(r, asked);
        if (sent <= 0) {
            // Nothing went: a message just started starts afresh next time.
            if (starting) {
                r->sendRemaining = 0;
                r->prefixRemaining = 0;
            }
            break;
        }
        NetworkTurnMoved(sent);
        if (r->closing != 0) r->sendIdleMs = PlatformMilliseconds();
        DispatchNetworkMessages();
        if (sent < asked) break;  // the socket is full: its write event says when it has room
        if (!NetworkTurnLeft()) {
            // The socket would take more: ask for its write event, so the next check carries on.
            if (r->sendBuffer.stored > 0) PlatformSocketRemind(r->socket, FD_WRITE);
            break;
        }
    }
    n.sending = 0;
    return 0;
}

int32_t NetWorkSendInternal(Handle handle, const void* data, int32_t length) {
    NetworkState& n = Network();
    if (n.networkReady == 0) return -1;
    DispatchNetworkMessages();
    NetworkRecord* r = CheckNetworkRecord(handle, "NetWorkSend", "NetWorkSend");
    if (r == nullptr || length < 0 || (length > 0 && data == nullptr)) return -1;
    if (r->connected == 0) return -1;
    if (r->framed == 0) return PlatformSocketSend(r->socket, data, length);
    NetworkTurnScope turn;
    SendSocket(handle);
    // What is queued behind the message in flight leaves as one message, which the peer must
    // be able to hold: the queue stops there.
    const int64_t queued = static_cast<int64_t>(r->sendBuffer.stored) - r->sendRemaining + length;
    if (queued > n.maxMessageSize ||
        (!SendDirectly(r, data, length) && (ReserveNetworkBuffer(&r->sendBuffer, length) != 0 ||
                                            RingBufferWrite(&r->sendBuffer, data, length) != 0))) {
        return LogPrintf("送信データ %d byte の追加に失敗しました in NewWorkSend", length);
    }
    SendSocket(handle);
    return 0;
}
