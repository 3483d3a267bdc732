// network_connect.cpp: the ways into the network for a program: listening on a port and
// connecting to a host. A host name is looked up in the background; the connection's state
// says how it went.
#include "network/network_record.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include <cstring>

namespace {

// Lays the bytes out high first whatever the machine's own order: 8080 is 0x1F90 and is stored as
// 1F, 90.
uint16_t ToNetworkOrder(int32_t port) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
    uint16_t value;
    std::memcpy(&value, bytes, 2);
    return value;
}

// Clearing connecting lets a waiting reader such as StepHttpRequest go on and find the connection
// down. lostReported keeps the handle from entering the lost list twice.
void FailConnect(NetworkRecord* r) {
    r->connecting = 0;
    if (r->lostReported == 0) {
        r->lostReported = 1;
        PushNetworkHandle(&Network().lost, r->node.handle);
    }
}

// Moves an outgoing connection on once its name is known: start the connect.
void AdvanceConnect(NetworkRecord* r) {
    // Filled in by the poll. State 1 means the look-up is still running, and AdvanceConnects asks
    // again later; a negative state means it failed.
    uint8_t address[4];
    int32_t state = PlatformResolvePoll(r->resolve, address);
    if (state == 1) return;
    PlatformResolveEnd(r->resolve);
    // AdvanceConnects picks records by a nonzero resolve, so clearing it makes sure the connect is
    // started once only.
    r->resolve = 0;
    if (state < 0) {
        LogWrite("ホスト名の解決に失敗しました\n");
        FailConnect(r);
        return;
    }
    std::memcpy(r->peerAddress, address, 4);
    r->peerPort = r->connectPort;
    r->socket = PlatformSocketConnect(address, r->connectPort);
    if (r->socket == 0) {
        LogNetworkError(PlatformSocketLastError(), "connectに失敗しました");
        FailConnect(r);
        return;
    }
    // On success connecting stays 1: the outcome arrives as FD_CONNECT, and OnConnect clears it.
    if (PlatformSocketSelect(r->socket, Network().networkWindow, WM_NETWORK_EVENT,
                             FD_READ | FD_WRITE | FD_CLOSE | FD_CONNECT) != 0) {
        LogNetworkError(PlatformSocketLastError(), "WSAAsyncSelectのエラー in ConnectNetWork");
        PlatformSocketClose(r->socket);
        // With no socket left, no later event can be matched to this record by its old socket
        // value.
        r->socket = 0;
        FailConnect(r);
    }
}

}  // namespace

// Polls the running look-ups without waiting on them. A failed one stays in the list with its
// record, so following node->next after the call still works.
void AdvanceConnects() {
    NetworkState& n = Network();
    if (n.networkReady == 0) return;
    NetworkListNode* sentinel = &n.sentinel;
    for (NetworkListNode* node = sentinel->next; node != sentinel; node = node->next) {
        if (node->record->resolve != 0) AdvanceConnect(node->record);
    }
}

// A handle means the attempt has begun, not that it succeeded. A failed look-up or connect, even
// one found at once, shows up in the connection's state and in the lost list; -1 is for an attempt
// that could not begin.
Handle ConnectNetWorkInternal(const char* host, int32_t port, int32_t framed, int32_t autoClose) {
    NetworkState& n = Network();
    if (n.networkReady == 0) return -1;
    if (host == nullptr || host[0] == '\0' || port <= 0 || port > 65535) {
        return LogWrite("接続先の指定が正しくありません\n");
    }
    Handle handle = -1;
    NetworkRecord* r = CreateNetworkRecord(&handle, framed, autoClose);
    if (r == nullptr) return LogWrite("空きソケットデータがなかったので接続できません\n");
    // Set before the first AdvanceConnect, which may clear it again on failure. While it is set, a
    // connected of 0 reads as "not there yet" and not as a lost connection.
    r->connecting = 1;
    r->established = 0;
    r->connectPort = ToNetworkOrder(port);
    r->resolve = PlatformResolveStart(host);
    if (r->resolve == 0) {
        DestroyNetworkRecord(r);
        return LogWrite("ホスト名の解決を開始できませんでした\n");
    }
    AdvanceConnect(r);  // an address needs no look-up: connect at once
    return handle;
}

// One listener at a time, kept in a fixed slot of the handle table. Unlike a connect, port 0 is
// accepted here.
int32_t StartListenNetWorkInternal(int32_t port) {
    NetworkState& n = Network();
    if (n.networkReady == 0) return -1;
    if (n.listeningRecord != nullptr) return LogWrite("既に接続の受付を行っています\n");
    if (port < 0 || port > 65535) return LogWrite("接続を受け付けるポート番号が正しくありません\n");
    auto* r = static_cast<NetworkRecord*>(AllocateHandleRecord(sizeof(NetworkRecord)));
    if (r == nullptr) return LogWrite("ソケット用のメモリの確保に失敗しました\n");
    r->socket = PlatformSocketListen(port, 128);
    if (r->socket == 0) {
        // Read before the free, so that no later call can replace the error being logged.
        int32_t error = PlatformSocketLastError();
        TrackedFree(r);
        return LogNetworkError(error, "listenに失敗しました");
    }
    Handle handle = AllocateHandleSlotAt(&n.table, NETWORK_LISTENING_SLOT, -1, r);
    r->inUse = 1;
    r->connected = 1;
    r->established = 1;
    r->node.handle = handle;
    LinkNetworkRecord(r);
    n.listeningRecord = r;
    // A listening socket carries no data, so accept events are the only ones asked for.
    if (PlatformSocketSelect(r->socket, n.networkWindow, WM_NETWORK_EVENT, FD_ACCEPT) != 0) {
        PlatformSocketClose(r->socket);
        r->socket = 0;
        DestroyNetworkRecord(r);
        return LogNetworkError(PlatformSocketLastError(),
                               "WSAAsyncSelectのエラー in ListenNetWork");
    }
    return 0;
}

int32_t StopListenNetWorkInternal() {
    NetworkState& n = Network();
    if (n.networkReady == 0 || n.listeningRecord == nullptr) return -1;
    return CloseConnection(n.listeningRecord->node.handle);
}
