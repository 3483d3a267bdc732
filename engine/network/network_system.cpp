// network_system.cpp: no connection or request can exist yet, so there is nothing to pump,
// step or release.
#include "network/network_system.h"

void ClearHttpHandles() {}
void ReleaseAllHttpHandles() {}
void EndNetwork() {}
void PumpNetwork() {}
void StepHttpRequests() {}
intptr_t HandleSocketNotify(uintptr_t, intptr_t) { return 0; }
