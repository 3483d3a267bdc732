// network_start.cpp: starting and ending the network: the window that receives the socket
// events, the handle table, and closing every connection at the end.
#include "network/network_record.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include "platform/thread/clock.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

#include <cstddef>

namespace {

intptr_t NetworkWindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) {
    switch (message) {
        case WM_NETWORK_EVENT:
            Network().eventsWaiting -= 1;
            return DispatchSocketEvent(lParam, wParam);
        case WM_DESTROY:
            Network().windowDestroyed = 1;
            return 0;
        default:
            return PlatformDefWindowProc(window, message, wParam, lParam);
    }
}

// Whether a connection still has data on its way: the rest of an incoming message (unless
// the peer has ended its stream), or queued bytes while it is connected.
bool ReceiveInFlight(const NetworkRecord* r) {
    return r->socket != 0 && r->error == 0 && r->recvRemaining != 0 && r->peerEnded == 0;
}

bool SendInFlight(const NetworkRecord* r) {
    return r->socket != 0 && r->error == 0 && r->sendBuffer.stored > 0 && r->connected != 0;
}

// Stops the socket's events (dropping those posted and not yet handled, which would otherwise
// reach a later socket with the same number), closes it and frees the record.
void CloseNow(NetworkRecord* r) {
    NetworkState& n = Network();
    if (r->socket != 0) {
        PlatformSocketSelect(r->socket, n.networkWindow, 0, 0);
        if (n.networkWindow != nullptr) {
            n.eventsWaiting -= PlatformRemoveMessages(n.networkWindow, WM_NETWORK_EVENT,
                                                      static_cast<uintptr_t>(r->socket));
            if (n.eventsWaiting < 0) n.eventsWaiting = 0;
        }
        PlatformSocketClose(r->socket);
        r->socket = 0;
    }
    r->inUse = 0;
    r->connected = 0;
    r->closeNoticed = 1;
    r->connecting = 0;
    DestroyNetworkRecord(r);
}

// Hands a connection with data in flight to the background: the record moves to a block of
// its own (the handle's slot is freed, so the handle is invalid at once) and stays in the list,
// where the pump moves its data on. False when there was no memory for that.
bool CloseInBackground(NetworkRecord* r) {
    NetworkState& n = Network();
    auto* closing = static_cast<NetworkRecord*>(AllocateHandleRecord(sizeof(NetworkRecord)));
    if (closing == nullptr) return false;
    UnlinkNetworkRecord(r);
    *closing = *r;  // the buffers go with it
    closing->node = NetworkListNode{-1, nullptr, nullptr, nullptr};
    closing->inUse = 0;
    closing->closing = 1;
    closing->closeStartMs = PlatformMilliseconds();
    closing->sendIdleMs = closing->closeStartMs;
    closing->completeBytes = 0;  // nobody will take them: dropped with the next receive
    LinkNetworkRecord(closing);
    n.closingCount += 1;
    r->recvBuffer = RingBuffer{};
    r->sendBuffer = RingBuffer{};
    r->resolve = 0;
    ReleaseHandleSlot(&n.table, HandleSlot(r->node.handle), r);
    // A connection refused while every slot was taken may come in now.
    if (n.listeningRecord != nullptr && n.listeningRecord->socket != 0)
        PlatformSocketRetryAccept(n.listeningRecord->socket);
    return true;
}

// Waits up to a millisecond for something to move on one of the closing sockets.
void WaitOnClosings() {
    NetworkListNode* sentinel = &Network().sentinel;
    for (NetworkListNode* node = sentinel->next; node != sentinel; node = node->next) {
        NetworkRecord* r = node->record;
        if (r->closing == 0 || r->socket == 0) continue;
        PlatformSocketWait(
            r->socket, (ReceiveInFlight(r) ? FD_READ : 0) | (SendInFlight(r) ? FD_WRITE : 0), 1);
        return;
    }
    PlatformSleep(1);
}

}  // namespace

int32_t InitNetwork() {
    NetworkState& n = Network();
    if (n.networkReady != 0) return 0;
    LogWrite("ネットワーク関連の初期化を行います... ");
    if (n.maxMessageSize <= 0) n.maxMessageSize = NETWORK_DEFAULT_MAX_MESSAGE;
    InitHandleTable(&n.table, HANDLE_KIND_NETWORK, n.slots, NETWORK_CONNECTION_SLOTS + 1,
                    static_cast<int32_t>(offsetof(NetworkRecord, checkCounter)));
    n.listeningRecord = nullptr;
    n.sentinel = NetworkListNode{-1, nullptr, &n.sentinel, &n.sentinel};
    n.receiving = 0;
    n.sending = 0;
    n.accepted.count = 0;
    n.lost.count = 0;
    n.windowDestroyed = 0;
    n.eventsWaiting = 0;
    n.closingCount = 0;
    n.turnDepth = 0;
    n.networkWindow = PlatformCreateMessageWindow(NetworkWindowProc);
    if (n.networkWindow == nullptr)
        return LogWrite("ネットワーク用ウインドウの作成に失敗しました\n");
    n.networkReady = 1;
    LogWrite("完了\n");
    return 0;
}

int32_t CloseConnection(Handle handle) {
    if (LookupNetworkRecord(handle) == nullptr) return -1;
    DispatchNetworkMessages();
    NetworkRecord* r = LookupNetworkRecord(handle);
    if (r == nullptr) return -1;
    {
        // What can move now does; what cannot is not waited for here.
        NetworkTurnScope turn;
        if (ReceiveInFlight(r)) ReceiveFramed(r);
        if (SendInFlight(r)) SendFramed(r);
    }
    if ((ReceiveInFlight(r) || SendInFlight(r)) && CloseInBackground(r)) return 0;
    CloseNow(r);
    return 0;
}

void AdvanceClosings() {
    NetworkState& n = Network();
    if (n.networkReady == 0 || n.closingCount == 0) return;
    NetworkListNode* sentinel = &n.sentinel;
    for (NetworkListNode* node = sentinel->next; node != sentinel;) {
        NetworkRecord* r = node->record;
        node = node->next;
        if (r->closing == 0) continue;
        // The rest of an incoming message gets its second from the close; the send queue,
        // which the peer is waiting for, goes on while it moves and gets a second when it
        // does not.
        const uint32_t now = PlatformMilliseconds();
        const bool receiving = ReceiveInFlight(r) && now - r->closeStartMs < NETWORK_CLOSE_GRACE_MS;
        if (receiving) ReceiveFramed(r);
        if (SendInFlight(r)) SendFramed(r);
        const bool sending =
            SendInFlight(r) && PlatformMilliseconds() - r->sendIdleMs < NETWORK_CLOSE_GRACE_MS;
        if (!(receiving && ReceiveInFlight(r)) && !sending) CloseNow(r);
    }
}

void EndNetwork() {
    NetworkState& n = Network();
    if (n.networkReady == 0) return;
    LogWrite("ネットワーク関連の終了処理を行います \n");
    for (int32_t slot = 0; slot <= NETWORK_CONNECTION_SLOTS; ++slot) {
        auto* r = static_cast<NetworkRecord*>(n.slots[slot]);
        if (r != nullptr) CloseConnection(MakeHandle(HANDLE_KIND_NETWORK, r->checkCounter, slot));
    }
    // The closed connections still moving data get the rest of their grace now.
    while (n.closingCount > 0) {
        PumpNetworkWindow();
        AdvanceClosings();
        if (n.closingCount > 0) WaitOnClosings();
    }
    if (n.networkWindow != nullptr) {
        PlatformPostMessage(n.networkWindow, WM_CLOSE, 0, 0);
        PlatformMessage message;
        while (n.windowDestroyed == 0 && PlatformPeekMessage(&message, n.networkWindow, true)) {
            PlatformTranslateMessage(&message);
            PlatformDispatchMessage(&message);
        }
        // Another thread than the window's owner cannot take the message: end it here.
        if (n.windowDestroyed == 0) PlatformDestroyWindow(n.networkWindow);
        n.networkWindow = nullptr;
    }
    ResetHandleTable(&n.table);
    n.accepted.count = 0;
    n.lost.count = 0;
    n.networkReady = 0;
    LogWrite("ネットワーク関連の終了処理は完了しました\n");
}
