// network_system.cpp: what the engine core calls: start-up, the per-frame pump and request
// steps, and shutdown.
#include "network/network_system.h"

#include "network/http_request.h"
#include "network/network_record.h"

void ClearHttpHandles() {
    HttpState& h = Http();
    for (HttpRequest*& slot : h.slots) slot = nullptr;
    h.count = 0;
}

void StartNetwork() { InitNetwork(); }

void ReleaseAllHttpHandles() { DeleteAllHttpRequests(); }

void PumpNetwork() {
    NetworkTurnScope turn;
    PumpNetworkWindow();
    AdvanceConnects();
    AdvanceClosings();
    CloseFinishedConnections();
}

void StepHttpRequests() {
    HttpState& h = Http();
    if (h.count == 0) return;
    // The requests share one turn of their own, so a bulk connection cannot starve them.
    NetworkTurnScope turn;
    for (int32_t i = 0; i < HTTP_SLOT_COUNT; ++i) {
        if (h.slots[i] != nullptr) StepHttpRequest(i);
    }
}

// The main window's procedure passes lParam first, as the socket layer's dispatcher takes it.
intptr_t HandleSocketNotify(uintptr_t lParam, intptr_t wParam) {
    return DispatchSocketEvent(static_cast<intptr_t>(lParam), static_cast<uintptr_t>(wParam));
}
