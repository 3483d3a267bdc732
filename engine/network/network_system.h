// network_system.h: the network and HTTP entry points the engine core calls.
#pragma once

#include <cstdint>

void ClearHttpHandles();
void StartNetwork();  // the network window and the connection table
void ReleaseAllHttpHandles();
void EndNetwork();
void PumpNetwork();       // socket events, connects under way and finished connections
void StepHttpRequests();  // one step of every live request
intptr_t HandleSocketNotify(uintptr_t lParam, intptr_t wParam);
