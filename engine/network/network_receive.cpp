// network_receive.cpp: receiving. A framed connection collects length-prefixed messages in its
// receive buffer (bodies only) and counts the bytes of complete ones; a raw connection hands
// the program's calls to the socket.
#include "network/network_record.h"
#include "support/log.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes read past the message being received (the next prefixes and bodies) land here and are
// sorted into the receive buffer at once. While a large body is still to come most of a read
// goes straight into the buffer, and only a little room is left for what follows it, so that
// few bytes take the extra copy; between messages the whole spill area is offered.
constexpr int32_t SPILL_SIZE = 64 * 1024;
constexpr int32_t SPILL_BEHIND_LARGE_BODY = 4 * 1024;
constexpr int32_t LARGE_BODY = 16 * 1024;
uint8_t spill[SPILL_SIZE];

// The receive buffer holds at most this many of the largest messages; reads stop there until
// the program takes some, so that a peer that sends faster than the program reads meets TCP's
// flow control instead of growing the buffer without bound. A message under way always fits
// behind what the program can take, so the connection never stalls on its own bound.
constexpr int64_t UNREAD_MESSAGES_HELD = 4;

// How many more bytes one read may take from the socket without the buffer passing its bound
// (prefixes count too, though they are not kept: the bound is never passed).
int64_t RoomUnderBound(const NetworkRecord* r) {
    return UNREAD_MESSAGES_HELD * static_cast<int64_t>(Network().maxMessageSize) -
           r->recvBuffer.stored;
}

// A single pass takes at most this many reads, so that a peer that never stops sending cannot
// hold the frame; what is left is announced by the next check.
constexpr int32_t READS_PER_PASS = 64;

// A closing connection's complete messages will never be taken: they are dropped as they come.
void DropCompleteMessages(NetworkRecord* r) {
    RingBuffer& b = r->recvBuffer;
    if (r->completeBytes <= 0 || b.capacity == 0) return;
    b.readPos =
        static_cast<int32_t>((static_cast<int64_t>(b.readPos) + r->completeBytes) % b.capacity);
    b.stored -= r->completeBytes;
    r->completeBytes = 0;
}

// Starts the incoming message announced by a complete prefix. False when it cannot be held
// (the record is then in error).
bool StartIncomingMessage(NetworkRecord* r) {
    const uint8_t* p = r->prefixBytes;
    const uint32_t size = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    r->prefixHave = 0;
    // A peer decides this number: never reserve more than a message may hold.
    if (size > static_cast<uint32_t>(Network().maxMessageSize) ||
        ReserveNetworkBuffer(&r->recvBuffer, static_cast<int32_t>(size)) != 0) {
        LogPrintf(
            "受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %d byte)",
            static_cast<int32_t>(size));
        r->error = 1;
        return false;
    }
    r->recvRemaining = static_cast<int32_t>(size);
    r->messageSize = static_cast<int32_t>(size);
    return true;
}

// Counts body bytes of the incoming message that are now in the buffer.
void CountBodyBytes(NetworkRecord* r, int32_t count) {
    r->recvRemaining -= count;
    if (r->recvRemaining == 0) r->completeBytes += r->messageSize;
}

// Sorts bytes that followed the message being received: prefix bytes start messages (an
// empty one is complete at once), body bytes go to the buffer. False when a message cannot
// be held.
bool SortSpilledBytes(NetworkRecord* r, const uint8_t* bytes, int32_t count) {
    while (count > 0) {
        if (r->recvRemaining == 0) {
            const int32_t take = std::min(NETWORK_PREFIX_SIZE - r->prefixHave, count);
            std::memcpy(r->prefixBytes + r->prefixHave, bytes, static_cast<size_t>(take));
            r->prefixHave += take;
            bytes += take;
            count -= take;
            if (r->prefixHave < NETWORK_PREFIX_SIZE) break;
            if (!StartIncomingMessage(r)) return false;
            continue;
        }
        const int32_t take = std::min(r->recvRemaining, count);
        RingBufferWrite(&r->recvBuffer, bytes, take);  // room was reserved with the prefix
        bytes += take;
        count -= take;
        CountBodyBytes(r, take);
    }
    return true;
}

// The free space for the rest of the incoming message, at most limit bytes, in at most two
// pieces around the end of the buffer (room for all of it was reserved when it started).
// Returns the piece count.
int32_t BodyPieces(NetworkRecord* r, int32_t limit, PlatformSocketPiece* pieces) {
    const int32_t wanted = std::min(r->recvRemaining, limit);
    if (wanted <= 0) return 0;
    RingBuffer& b = *RingBufferNormalize(&r->recvBuffer);
    const bool wrapped = b.stored > 0 && b.writePos < b.readPos;
    const int32_t contiguous = wrapped ? b.readPos - b.writePos : b.capacity - b.writePos;
    const int32_t first = std::min(wanted, contiguous);
    pieces[0] = PlatformSocketPiece{b.data + b.writePos, first};
    if (first == wanted || wrapped) return 1;
    pieces[1] = PlatformSocketPiece{b.data, wanted - first};
    return 2;
}

// Moves the buffer's write position past count bytes received into the pieces.
void AdvanceWrite(RingBuffer* b, const PlatformSocketPiece* pieces, int32_t count) {
    if (count <= pieces[0].size) {
        b->writePos += count;
    } else {
        b->writePos = count - pieces[0].size;
    }
    b->stored += count;
}

}  // namespace

int32_t RecvSocket(Handle handle) {
    NetworkState& n = Network();
    if (n.networkReady == 0 || n.receiving != 0) return -1;
    DispatchNetworkMessages();
    NetworkRecord* r = CheckNetworkRecord(handle, "RecvSocket", "RecvSocket");
    if (r == nullptr) return -1;
    return ReceiveFramed(r);
}

int32_t ReceiveFramed(NetworkRecord* r) {
    NetworkState& n = Network();
    if (n.receiving != 0) return -1;
    if (r->framed == 0 || r->socket == 0 || r->error != 0) return 0;
    NetworkTurnScope turn;
    n.receiving = 1;
    int32_t result = 0;
    // Each read fills the rest of the incoming message straight into the buffer and spills
    // whatever follows, within the buffer's bound and the size of one call; reading stops once
    // the socket is empty or the turn is over (the socket's read event then comes again).
    for (int32_t pass = 0; pass < READS_PER_PASS && PlatformSocketMayHaveData(r->socket); ++pass) {
        const int32_t limit =
            static_cast<int32_t>(std::min<int64_t>(RoomUnderBound(r), NETWORK_MOST_PER_CALL));
        if (limit <= 0) break;
        PlatformSocketPiece pieces[3];
        const int32_t bodyPieces = BodyPieces(r, limit, pieces);
        int32_t forBody = 0;
        for (int32_t i = 0; i < bodyPieces; ++i) forBody += pieces[i].size;
        const int32_t spillSize = std::min(
            limit - forBody, r->recvRemaining >= LARGE_BODY ? SPILL_BEHIND_LARGE_BODY : SPILL_SIZE);
        int32_t count = bodyPieces;
        if (spillSize > 0) pieces[count++] = PlatformSocketPiece{spill, spillSize};
        const int32_t asked = forBody + std::max(spillSize, 0);
        const int32_t got = PlatformSocketRecvPieces(r->socket, pieces, count);
        if (got == 0) r->peerEnded = 1;
        if (got <= 0) break;
        NetworkTurnMoved(got);
        const int32_t body = std::min(got, forBody);
        if (body > 0) {
            AdvanceWrite(&r->recvBuffer, pieces, body);
            CountBodyBytes(r, body);
        }
        if (got > body && !SortSpilledBytes(r, spill, got - body)) {
            result = -1;
            break;
        }
        if (r->closing != 0) DropCompleteMessages(r);
        DispatchNetworkMessages();
        if (got < asked || !NetworkTurnLeft()) break;  // that was all there was, or all for now
    }
    n.receiving = 0;
    return result;
}

int32_t NetWorkRecvInternal(Handle handle, void* buffer, int32_t size) {
    if (Network().networkReady == 0) return -1;
    NetworkTurnScope turn;
    DispatchNetworkMessages();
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
    DispatchNetworkMessages();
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
    NetworkTurnScope turn;
    DispatchNetworkMessages();
    NetworkRecord* r = CheckNetworkRecord(handle, "GetNetWorkDataLength", "GetNetWorkDataLength");
    if (r == nullptr) return -1;
    if (r->framed == 0) {
        if (r->socket == 0) return 0;
        uint8_t byte;
        int32_t peeked = PlatformSocketRecv(r->socket, &byte, 1, SOCKET_PEEK);
        // Nothing waiting yet is 0, as at the end of the stream; -1 stays the answer for a bad
        // handle or a failed connection.
        if (peeked < 0 && PlatformSocketLastError() == SOCKET_ERROR_WOULD_BLOCK) return 0;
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
