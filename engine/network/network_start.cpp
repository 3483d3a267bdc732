// network_start.cpp: starting and ending the network: the window that receives the socket
// events, the handle table, and closing every connection at the end.
#include "network/network_record.h"
#include "support/log.h"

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

// Up to a millisecond for the socket to move on. A socket that gave nothing the last time
// (its peer may be gone, so it reads as ready for ever) is looked at once and left for the
// millisecond.
void WaitOnSocket(PlatformSocket socket, int32_t event, bool movedOn) {
    if (socket != 0) PlatformSocketWait(socket, event, movedOn ? 1 : 0);
    if (socket == 0 || !movedOn) PlatformSleep(1);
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
    n.networkWindow = PlatformCreateMessageWindow(NetworkWindowProc);
    if (n.networkWindow == nullptr)
        return LogWrite("ネットワーク用ウインドウの作成に失敗しました\n");
    n.networkReady = 1;
    LogWrite("完了\n");
    return 0;
}

int32_t CloseConnection(Handle handle) {
    NetworkState& n = Network();
    if (LookupNetworkRecord(handle) == nullptr) return -1;
    DispatchNetworkMessages();
    NetworkRecord* r = LookupNetworkRecord(handle);
    if (r == nullptr) return -1;
    // What is on its way in or out gets a second to finish, waiting on the socket in between;
    // the rest of a message whose sender has ended its stream is not waited for.
    uint32_t start = PlatformMilliseconds();
    while (r->recvRemaining != 0 && r->error == 0 && r->peerEnded == 0 &&
           PlatformMilliseconds() - start < 1000) {
        const int32_t before = r->recvRemaining;
        RecvSocket(handle);
        if (r->recvRemaining != 0) WaitOnSocket(r->socket, FD_READ, r->recvRemaining != before);
    }
    start = PlatformMilliseconds();
    while (r->sendBuffer.stored > 0 && r->connected != 0 && PlatformMilliseconds() - start < 1000) {
        const int32_t before = r->sendBuffer.stored;
        SendSocket(handle);
        if (r->sendBuffer.stored > 0)
            WaitOnSocket(r->socket, FD_WRITE, r->sendBuffer.stored != before);
    }
    if (r->socket != 0) {
        PlatformSocketSelect(r->socket, n.networkWindow, 0, 0);
        PlatformSocketClose(r->socket);
        r->socket = 0;
    }
    r->inUse = 0;
    r->connected = 0;
    r->closeNoticed = 1;
    r->connecting = 0;
    DestroyNetworkRecord(r);
    return 0;
}

void EndNetwork() {
    NetworkState& n = Network();
    if (n.networkReady == 0) return;
    LogWrite("ネットワーク関連の終了処理を行います \n");
    for (int32_t slot = 0; slot <= NETWORK_CONNECTION_SLOTS; ++slot) {
        auto* r = static_cast<NetworkRecord*>(n.slots[slot]);
        if (r != nullptr) CloseConnection(MakeHandle(HANDLE_KIND_NETWORK, r->checkCounter, slot));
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
