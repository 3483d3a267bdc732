// resolver.h: host names to IPv4 addresses without blocking the caller. A dotted address is
// answered at once; a name is looked up in the background and polled for.
#pragma once

#include <cstdint>

using PlatformResolveTicket = int32_t;  // 0 = none

// Starts a look-up. Returns a ticket, or 0 when none can be started.
PlatformResolveTicket PlatformResolveStart(const char* host);
// 1 while running; 0 with the address (network order) once found; -1 once it failed. A
// finished ticket stays readable until it is ended.
int32_t PlatformResolvePoll(PlatformResolveTicket ticket, uint8_t address[4]);
// Forgets the ticket (cancelling a running look-up).
void PlatformResolveEnd(PlatformResolveTicket ticket);
// 1 when text is a dotted IPv4 address, with its bytes.
int32_t PlatformParseIPv4(const char* text, uint8_t address[4]);
