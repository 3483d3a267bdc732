// Any bytes as a server's answer to a request: status line, header lines and body, read the
// way the request steps read them. The first byte chooses the method and the destination.
#include "fuzz_network.h"
#include "network/http_request.h"
#include "support/tracked_memory.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFuzzNetwork();
    Http().maxMemoryBody = 1024 * 1024;
    if (size == 0) return 0;
    int peer = -1;
    Handle connection = MakeFuzzConnection(0, &peer);
    if (connection == -1) return 0;
    auto* r = static_cast<HttpRequest*>(TrackedAllocZero(sizeof(HttpRequest), "", 0));
    void* body = nullptr;
    r->method = data[0] % 3;
    r->result = HTTP_RESULT_RUNNING;
    r->detail = -1;
    r->connection = connection;
    r->destination = (data[0] >> 2) & 1;
    r->file = PLATFORM_INVALID_FILE;
    r->memoryOut = r->destination == HTTP_DESTINATION_MEMORY ? &body : nullptr;
    r->contentLength = -1;
    r->port = 80;
    std::strcpy(r->host, "fuzz");
    std::strcpy(r->path, "/");
    Http().slots[0] = r;
    Http().count = 1;
    PlayPeer(peer, data + 1, size - 1);
    for (int step = 0; step < 400 && r->result == HTTP_RESULT_RUNNING; ++step) {
        PumpNetworkWindow();
        StepHttpRequest(0);
    }
    DeleteHttpRequestInternal(0);
    TrackedFree(body);
    close(peer);
    return 0;
}
