// resolver.cpp: background host look-ups with glibc's asynchronous getaddrinfo, so that a
// frame never waits for a name server.
#include "platform/net/resolver.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <unordered_map>
#include <vector>

namespace {

// Runs each host look-up as a heap record filed under an integer ticket in one process-wide table.
// Starting either settles a dotted address on the spot or hands the record to glibc; polling moves
// it from running to found or failed, and ending removes it. glibc keeps pointers into a running
// record, so one that can't be cancelled at once is parked and freed by a later start.
struct Lookup {
    std::string host;
    addrinfo hints{};
    gaicb request{};
    int32_t state = 1;  // 1 running, 0 found, -1 failed
    uint8_t address[4] = {};
};

struct Resolver {
    std::unordered_map<int32_t, Lookup*> lookups;
    std::vector<Lookup*> abandoned;  // cancelled while the library still held them
    int32_t nextTicket = 1;
};

Resolver& State() {
    static Resolver resolver;
    return resolver;
}

// Finishes a lookup whose request has ended: reads the first IPv4 address.
void Settle(Lookup* l) {
    int error = gai_error(&l->request);
    if (error == EAI_INPROGRESS) return;
    // Failure is assumed first, so an answer holding no IPv4 entry also ends as -1.
    l->state = -1;
    if (error == 0) {
        for (addrinfo* a = l->request.ar_result; a != nullptr; a = a->ai_next) {
            if (a->ai_family != AF_INET) continue;
            std::memcpy(l->address, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
            l->state = 0;
            break;
        }
    }
    if (l->request.ar_result != nullptr) {
        freeaddrinfo(l->request.ar_result);
        // Cleared so that ending the ticket later doesn't free the list twice.
        l->request.ar_result = nullptr;
    }
}

void SweepAbandoned() {
    auto& list = State().abandoned;
    std::erase_if(list, [](Lookup* l) {
        if (gai_error(&l->request) == EAI_INPROGRESS) return false;
        if (l->request.ar_result != nullptr) freeaddrinfo(l->request.ar_result);
        delete l;
        return true;
    });
}

}  // namespace

int32_t PlatformParseIPv4(const char* text, uint8_t address[4]) {
    in_addr parsed{};
    if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1) return 0;
    std::memcpy(address, &parsed.s_addr, 4);
    return 1;
}

PlatformResolveTicket PlatformResolveStart(const char* host) {
    if (host == nullptr || host[0] == '\0') return 0;
    SweepAbandoned();
    Resolver& r = State();
    auto* l = new Lookup;
    l->host = host;
    if (PlatformParseIPv4(host, l->address)) {
        l->state = 0;
    } else {
        l->hints.ai_family = AF_INET;
        l->hints.ai_socktype = SOCK_STREAM;
        // Points into the record's own copy of the name, since the caller's string may be gone
        // before the look-up ends.
        l->request.ar_name = l->host.c_str();
        l->request.ar_request = &l->hints;
        gaicb* list[1] = {&l->request};
        if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
            delete l;
            return 0;
        }
    }
    int32_t ticket = r.nextTicket;
    // Wraps from 2147483647 to 1, so 0 keeps meaning no ticket.
    r.nextTicket = r.nextTicket == INT32_MAX ? 1 : r.nextTicket + 1;
    r.lookups[ticket] = l;
    return ticket;
}

int32_t PlatformResolvePoll(PlatformResolveTicket ticket, uint8_t address[4]) {
    auto it = State().lookups.find(ticket);
    if (it == State().lookups.end()) return -1;
    Lookup* l = it->second;
    // Only a running look-up is settled; later polls repeat the stored result.
    if (l->state == 1) Settle(l);
    if (l->state == 0) std::memcpy(address, l->address, 4);
    return l->state;
}

void PlatformResolveEnd(PlatformResolveTicket ticket) {
    Resolver& r = State();
    auto it = r.lookups.find(ticket);
    if (it == r.lookups.end()) return;
    Lookup* l = it->second;
    r.lookups.erase(it);
    // A failed cancel can also mean the request has just finished, so gai_error decides whether
    // the record must be parked or can be freed now.
    if (l->state == 1 && gai_cancel(&l->request) != EAI_CANCELED &&
        gai_error(&l->request) == EAI_INPROGRESS) {
        r.abandoned.push_back(l);  // the library still writes into it
        return;
    }
    // Still set when the look-up finished but no poll settled it.
    if (l->request.ar_result != nullptr) freeaddrinfo(l->request.ar_result);
    delete l;
}
