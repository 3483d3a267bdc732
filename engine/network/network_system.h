// network_system.h: the network and HTTP entry points the engine core calls.
#pragma once

#include <cstdint>

void ClearHttpHandles();
void ReleaseAllHttpHandles();
void EndNetwork();
void PumpNetwork();       // socket events and finished connections
void StepHttpRequests();  // one step of every live request
intptr_t HandleSocketNotify(uintptr_t wParam, intptr_t lParam);
