// network_events.cpp: the socket events the network window receives, accepting connections,
// and the connection state the program reads.
#include "network/network_record.h"
#include "support/log.h"

namespace {

// Socket events name the socket and not the handle, so the record is found by walking the list.
NetworkRecord* FindBySocket(PlatformSocket socket) {
    NetworkListNode* sentinel = &Network().sentinel;
    for (NetworkListNode* node = sentinel->next; node != sentinel; node = node->next) {
        if (node->record->socket == socket) return node->record;
    }
    return nullptr;
}

// Reports a connection once at most. A handle of -1 means the program has already closed it and
// has nothing left to be told.
void ReportLost(NetworkRecord* r) {
    if (r->lostReported != 0 || r->node.handle == -1) return;
    r->lostReported = 1;
    PushNetworkHandle(&Network().lost, r->node.handle);
}

// connecting ends either way. On an error connected is left as it was, so readers stop waiting and
// see the connection as down.
void OnConnect(NetworkRecord* r, int32_t error) {
    r->connecting = 0;
    if (error == 0) {
        r->connected = 1;
        r->established = 1;
        return;
    }
    LogNetworkError(error, "connectに失敗しました");
    ReportLost(r);
}

}  // namespace

int32_t AcceptNetWork() {
    NetworkState& n = Network();
    if (n.networkReady == 0 || n.listeningRecord == nullptr) return -1;
    DispatchNetworkMessages();
    // Checked again because the dispatch just above runs event handling, and the accept below
    // reads through this pointer.
    if (n.listeningRecord == nullptr) return -1;
    if (HandleTableFull(&n.table) != 0) {
        return LogWrite("空きソケットデータがなかったので accept を拒否しました \n");
    }
    Handle handle = -1;
    // The program's settings are stored as negatives, so they are flipped here: a rawMode of 1
    // gives framed 0.
    NetworkRecord* r = CreateNetworkRecord(&handle, 1 - n.rawMode, 1 - n.noAutoClose);
    if (r == nullptr) return LogWrite("ソケット用のメモリの確保に失敗しました\n");
    r->connected = 1;
    r->socket = PlatformSocketAccept(n.listeningRecord->socket, r->peerAddress, &r->peerPort);
    if (r->socket == 0) {
        int32_t error = PlatformSocketLastError();
        DestroyNetworkRecord(r);
        return LogNetworkError(error, "acceptに失敗しました");
    }
    if (PlatformSocketSelect(r->socket, n.networkWindow, WM_NETWORK_EVENT,
                             FD_READ | FD_WRITE | FD_CLOSE) != 0) {
        LogNetworkError(PlatformSocketLastError(), "WSAAsyncSelectのエラー in AcceptNetWork");
        PlatformSocketClose(r->socket);
        DestroyNetworkRecord(r);
        return -1;
    }
    // Last, so the program learns of a new connection only once its socket is accepted and its
    // events are set up.
    PushNetworkHandle(&n.accepted, handle);
    return 1;
}

// The message packs the event in the low 16 bits of lParam and the error in the next 16.
// 0x274D0010 is event 0x10, FD_CONNECT, with error 0x274D, which is 10061, connection refused.
intptr_t DispatchSocketEvent(intptr_t lParam, uintptr_t wParam) {
    NetworkRecord* r = FindBySocket(static_cast<PlatformSocket>(wParam));
    if (r == nullptr) return LogWrite("通信エラー No.1\n"), 0;
    const int32_t event = static_cast<int32_t>(lParam & 0xFFFF);
    const int32_t error = static_cast<int32_t>((lParam >> 16) & 0xFFFF);
    switch (event) {
        case FD_READ:
            // A connection the program has closed has no handle left; its data still moves.
            if (r->closing != 0) {
                ReceiveFramed(r);
            } else {
                RecvSocket(r->node.handle);
            }
            break;
        case FD_WRITE:
            if (r->closing != 0) {
                SendFramed(r);
            } else {
                SendSocket(r->node.handle);
            }
            break;
        case FD_ACCEPT:
            return AcceptNetWork();
        case FD_CONNECT:
            OnConnect(r, error);
            break;
        case FD_CLOSE:
            r->connected = 0;
            // Starts the notice afresh, so an auto-close connection stays until the program has
            // looked at its state after the close.
            r->closeNoticed = 0;
            ReportLost(r);
            break;
        default:
            break;
    }
    return 1;
}

// Gives 1 while connected, 0 when not, and -1 without a network or a valid handle. Looking has an
// effect: seeing a lost connection marks it as noticed, which allows CloseFinishedConnections to
// close it.
int32_t GetNetWorkAcceptStateInternal(Handle handle) {
    if (Network().networkReady == 0) return -1;
    // Before the look-up, so that a close already waiting in the messages shows in this answer.
    DispatchNetworkMessages();
    NetworkRecord* r =
        CheckNetworkRecord(handle, "GetNetWorkAcceptState", "GetNetWorkAcceptStateh");
    if (r == nullptr) return -1;
    // A connection still being made has not been lost: looking at it notices nothing.
    if (r->connected == 0 && r->closeNoticed == 0 && r->connecting == 0) r->closeNoticed = 1;
    return r->connected;
}

void CloseFinishedConnections() {
    NetworkState& n = Network();
    if (n.networkReady == 0) return;
    NetworkListNode* sentinel = &n.sentinel;
    for (NetworkListNode* node = sentinel->next; node != sentinel;) {
        NetworkRecord* r = node->record;
        // Taken before the close, which may remove the current node from the list.
        node = node->next;
        if (r->inUse == 0 || r == n.listeningRecord) continue;
        // An error closes the connection whatever its auto-close setting. Without one, it must be
        // down, noticed, set to auto-close and not still connecting. The listener is never closed
        // here.
        if (r->error != 0 || (r->connected == 0 && r->closeNoticed != 0 && r->autoClose != 0 &&
                              r->connecting == 0)) {
            CloseConnection(r->node.handle);
        }
    }
}
