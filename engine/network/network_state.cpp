// network_state.cpp: the module state, handle validation, the list of records, creating and
// destroying records, the network window's pump and the queues of handles for the program.
#include "network/network_record.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include "platform/thread/clock.h"
#include "platform/window/message_queue.h"

#include <algorithm>
#include <cstddef>

NetworkState& Network() {
    static NetworkState state;
    return state;
}

NetworkRecord* LookupNetworkRecord(Handle handle) {
    NetworkState& n = Network();
    if (n.networkReady == 0) return nullptr;
    return static_cast<NetworkRecord*>(LookupHandle(&n.table, handle));
}

NetworkRecord* CheckNetworkRecord(Handle handle, const char* notInUseName, const char* errorName) {
    NetworkRecord* record = LookupNetworkRecord(handle);
    if (record == nullptr) return nullptr;
    if (record->inUse == 0) {
        LogPrintf("有効なネットワークハンドルではありません in %s", notInUseName);
        return nullptr;
    }
    if (record->error != 0) {
        LogPrintf("このネットワークハンドルにはエラーが発生しています in %s", errorName);
        return nullptr;
    }
    return record;
}

void LinkNetworkRecord(NetworkRecord* record) {
    NetworkListNode& sentinel = Network().sentinel;
    NetworkListNode* node = &record->node;
    node->record = record;
    node->next = &sentinel;
    node->previous = sentinel.previous;
    sentinel.previous->next = node;
    sentinel.previous = node;
}

void UnlinkNetworkRecord(NetworkRecord* record) {
    NetworkListNode* node = &record->node;
    if (node->previous == nullptr || node->next == nullptr) return;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->previous = nullptr;
    node->next = nullptr;
}

NetworkRecord* CreateNetworkRecord(Handle* handleOut, int32_t framed, int32_t autoClose) {
    NetworkState& n = Network();
    if (HandleTableFull(&n.table) != 0) return nullptr;
    auto* record = static_cast<NetworkRecord*>(AllocateHandleRecord(sizeof(NetworkRecord)));
    if (record == nullptr) return nullptr;
    Handle handle = AllocateHandleSlot(&n.table, record);
    if (handle < 0) {
        TrackedFree(record);
        return nullptr;
    }
    record->inUse = 1;
    record->established = 1;
    record->framed = framed;
    record->autoClose = autoClose;
    record->node.handle = handle;
    LinkNetworkRecord(record);
    *handleOut = handle;
    return record;
}

void DestroyNetworkRecord(NetworkRecord* record) {
    NetworkState& n = Network();
    UnlinkNetworkRecord(record);
    RingBufferRelease(&record->recvBuffer);
    RingBufferRelease(&record->sendBuffer);
    if (record->resolve != 0) PlatformResolveEnd(record->resolve);
    if (record == n.listeningRecord) n.listeningRecord = nullptr;
    if (record->closing != 0) n.closingCount -= 1;
    if (record->node.handle != -1) {
        ReleaseHandleSlot(&n.table, HandleSlot(record->node.handle), record);
    } else {
        TrackedFree(record);  // a closing record gave its slot up when it was closed
    }
    // A connection refused while every slot was taken waits in the listener's queue: offer
    // it again now that a slot is free.
    if (n.listeningRecord != nullptr && n.listeningRecord->socket != 0)
        PlatformSocketRetryAccept(n.listeningRecord->socket);
}

namespace {

// Pumps nested in an event's handling only take what is queued already, so that a burst of
// events is handled one after another rather than ever deeper.
int32_t pumpDepth = 0;

}  // namespace

void PumpNetworkWindow() {
    NetworkState& n = Network();
    if (n.networkReady == 0 || n.networkWindow == nullptr || n.windowDestroyed != 0) return;
    if (pumpDepth == 0) n.eventsWaiting += PlatformCheckSockets();
    DispatchNetworkMessages();
}

void DispatchNetworkMessages() {
    NetworkState& n = Network();
    // Only the readiness check posts to the network window: with nothing posted there is
    // nothing to look for.
    if (n.eventsWaiting <= 0 || n.networkReady == 0 || n.networkWindow == nullptr ||
        n.windowDestroyed != 0) {
        return;
    }
    pumpDepth += 1;
    PlatformMessage message;
    while (n.eventsWaiting > 0 && n.networkWindow != nullptr && n.windowDestroyed == 0 &&
           PlatformPeekMessage(&message, n.networkWindow, true)) {
        PlatformTranslateMessage(&message);
        PlatformDispatchMessage(&message);
    }
    pumpDepth -= 1;
}

NetworkTurnScope::NetworkTurnScope() {
    NetworkState& n = Network();
    if (n.turnDepth++ > 0) return;
    const uint64_t ticksPerMicrosecond = PlatformCounterFrequency() / 1000000 + 1;
    n.turnEnd = PlatformCounter() + NETWORK_TURN_MICROSECONDS * ticksPerMicrosecond;
    n.turnBytes = 0;
}

NetworkTurnScope::~NetworkTurnScope() { Network().turnDepth -= 1; }

bool NetworkTurnLeft() {
    NetworkState& n = Network();
    // Outside any turn (start-up, shutdown) nothing is cut short.
    if (n.turnDepth == 0) return true;
    return n.turnBytes < NETWORK_TURN_BYTES && PlatformCounter() < n.turnEnd;
}

void NetworkTurnMoved(int64_t bytes) {
    if (bytes > 0) Network().turnBytes += bytes;
}

int32_t ReserveNetworkBuffer(RingBuffer* buffer, int32_t n) {
    // Growing ahead by what is held doubles the buffer, up to a bound per growth.
    constexpr int64_t MOST_AHEAD = 16 * 1024 * 1024;
    constexpr int64_t SLACK = 1000;
    if (n < 0 || buffer->capacity - buffer->stored >= n) return RingBufferReserve(buffer, n);
    const int64_t ahead = std::min<int64_t>(buffer->stored, MOST_AHEAD);
    if (static_cast<int64_t>(buffer->stored) + n + ahead + SLACK > INT32_MAX) {
        return RingBufferReserve(buffer, n);
    }
    return RingBufferReserve(buffer, static_cast<int32_t>(n + ahead));
}

void PushNetworkHandle(NetworkHandleQueue* queue, Handle handle) {
    constexpr int32_t size = NETWORK_CONNECTION_SLOTS + 1;
    if (queue->count == size) {  // only stale handles can fill it: drop the oldest
        queue->head = (queue->head + 1) % size;
        queue->count -= 1;
    }
    queue->handles[(queue->head + queue->count) % size] = handle;
    queue->count += 1;
}

Handle TakeNetworkHandle(NetworkHandleQueue* queue) {
    constexpr int32_t size = NETWORK_CONNECTION_SLOTS + 1;
    while (queue->count > 0) {
        Handle handle = queue->handles[queue->head];
        queue->head = (queue->head + 1) % size;
        queue->count -= 1;
        if (LookupNetworkRecord(handle) != nullptr) return handle;  // skip closed ones
    }
    return -1;
}
