// public_network.cpp: the locked public functions of the network and the HTTP client.
#include "vaskel.h"

#include "core/api_lock.h"
#include "core/public_text.h"
#include "network/http_request.h"
#include "network/network_record.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include "platform/net/tls.h"

#include <cstdio>
#include <cstring>

// Gives a program its connections and its HTTP requests, both kept in shared state that is touched
// under the API lock. The mode settings are stored as "raw" and "no auto close" but passed on
// inverted, so 0 in both gives 1 and 1. They are read when a connection is made, so set them
// before connecting. HTTP requests are known by a slot number, which the query functions look up
// afresh on each call.
Handle ConnectNetWork(const char* host, int32_t port) {
    ApiLockScope lock;
    NetworkState& n = Network();
    return ConnectNetWorkInternal(host, port, 1 - n.rawMode, 1 - n.noAutoClose);
}

int32_t GetNetWorkConnectingState(Handle network) {
    ApiLockScope lock;
    NetworkRecord* r = LookupNetworkRecord(network);
    return r == nullptr ? -1 : r->connecting;
}

int32_t StartListenNetWork(int32_t port) {
    ApiLockScope lock;
    return StartListenNetWorkInternal(port);
}

int32_t StopListenNetWork() {
    ApiLockScope lock;
    return StopListenNetWorkInternal();
}

int32_t GetListenNetWorkPort() {
    ApiLockScope lock;
    NetworkRecord* r = Network().listeningRecord;
    // The listening record is tested first, so the socket is read only when a record exists and
    // the network is ready.
    return r == nullptr || Network().networkReady == 0 ? -1 : PlatformSocketLocalPort(r->socket);
}

Handle GetNewAcceptNetWork() {
    ApiLockScope lock;
    if (Network().networkReady == 0) return -1;
    // Pumped before the list is read, so that a connection the sockets have already reported can
    // be handed out by this very call.
    PumpNetworkWindow();
    return TakeNetworkHandle(&Network().accepted);
}

Handle GetLostNetWork() {
    ApiLockScope lock;
    if (Network().networkReady == 0) return -1;
    PumpNetworkWindow();
    Handle handle = TakeNetworkHandle(&Network().lost);
    // Runs for a real handle only; its answer is not used, and the caller gets the handle either
    // way.
    if (handle != -1) GetNetWorkAcceptStateInternal(handle);
    return handle;
}

int32_t GetNetWorkAcceptState(Handle network) {
    ApiLockScope lock;
    PumpNetworkWindow();  // a connect or a loss the sockets report now counts
    return GetNetWorkAcceptStateInternal(network);
}

int32_t NetWorkSend(Handle network, const void* data, int32_t length) {
    ApiLockScope lock;
    return NetWorkSendInternal(network, data, length);
}

int32_t NetWorkRecv(Handle network, void* buffer, int32_t size) {
    ApiLockScope lock;
    return NetWorkRecvInternal(network, buffer, size);
}

int32_t NetWorkRecvToPeek(Handle network, void* buffer, int32_t size) {
    ApiLockScope lock;
    return NetWorkRecvToPeekInternal(network, buffer, size);
}

int32_t GetNetWorkDataLength(Handle network) {
    ApiLockScope lock;
    return GetNetWorkDataLengthInternal(network);
}

int32_t CloseNetWork(Handle network) {
    ApiLockScope lock;
    // The listening record has its own way out.
    if (Network().listeningRecord != nullptr &&
        LookupNetworkRecord(network) == Network().listeningRecord) {
        // Refused here so that the listening socket is closed through StopListenNetWork. The null
        // test before it matters: without a listener, an unknown handle would compare equal to
        // null and also end here.
        return -1;
    }
    return CloseConnection(network);
}

int32_t GetNetWorkIP(Handle network, uint8_t address[4]) {
    ApiLockScope lock;
    NetworkRecord* r = LookupNetworkRecord(network);
    if (r == nullptr || address == nullptr) return -1;
    // The caller must supply room for four bytes; the array size in the parameter is not enforced
    // by the language.
    std::memcpy(address, r->peerAddress, 4);
    return 0;
}

int32_t GetNetWorkPort(Handle network) {
    ApiLockScope lock;
    NetworkRecord* r = LookupNetworkRecord(network);
    if (r == nullptr) return -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r->peerPort);
    // Reads the port byte by byte in memory order, high byte first, so the result does not depend
    // on the machine's byte order: 0x1F 0x90 gives 8080.
    return bytes[0] << 8 | bytes[1];
}

int32_t SetNetWorkRawMode(int32_t flag) {
    ApiLockScope lock;
    // Reduced to 0 or 1 because ConnectNetWork subtracts it from 1; a stored 5 would be passed on
    // as -4.
    Network().rawMode = flag != 0 ? 1 : 0;
    return 0;
}

int32_t SetNetWorkNoAutoClose(int32_t flag) {
    ApiLockScope lock;
    Network().noAutoClose = flag != 0 ? 1 : 0;
    return 0;
}

int32_t SetNetWorkMaxMessageSize(int32_t bytes) {
    ApiLockScope lock;
    if (bytes <= 0) return -1;
    Network().maxMessageSize = bytes;
    return 0;
}

int32_t HttpGetToFile(const char* url, const char* path) {
    ApiLockScope lock;
    if (path == nullptr) return -1;
    // A file request names a path and has no body pointer; the memory requests below do the
    // reverse.
    return CreateHttpRequest(HTTP_METHOD_GET, url, HTTP_DESTINATION_FILE, path, nullptr, nullptr,
                             0);
}

int32_t HttpGetToMemory(const char* url, void** body) {
    ApiLockScope lock;
    if (body == nullptr) return -1;
    return CreateHttpRequest(HTTP_METHOD_GET, url, HTTP_DESTINATION_MEMORY, nullptr, body, nullptr,
                             0);
}

int32_t HttpPost(const char* url, const void* data, int32_t length, void** body) {
    ApiLockScope lock;
    if (body == nullptr) return -1;
    return CreateHttpRequest(HTTP_METHOD_POST, url, HTTP_DESTINATION_MEMORY, nullptr, body, data,
                             length);
}

int32_t HttpHead(const char* url) {
    ApiLockScope lock;
    // A HEAD reply carries no body, so neither a path nor a body pointer is given.
    return CreateHttpRequest(HTTP_METHOD_HEAD, url, HTTP_DESTINATION_FILE, nullptr, nullptr,
                             nullptr, 0);
}

namespace {

const HttpRequest* RequestAt(int32_t request) {
    // Any number from the program is accepted and checked here. An unused slot holds null too, so
    // callers need one test for both cases. The caller must hold the API lock while it uses the
    // result.
    if (request < 0 || request >= HTTP_SLOT_COUNT) return nullptr;
    return Http().slots[request];
}

}  // namespace

int32_t GetHttpResult(int32_t request) {
    ApiLockScope lock;
    const HttpRequest* r = RequestAt(request);
    // A missing request has its own code, which keeps it apart from the results a request can
    // have.
    return r == nullptr ? HTTP_NO_REQUEST : r->result;
}

int32_t GetHttpDetail(int32_t request) {
    ApiLockScope lock;
    const HttpRequest* r = RequestAt(request);
    return r == nullptr ? HTTP_NO_REQUEST : r->detail;
}

int32_t GetHttpDetailText(int32_t request, char* text, int32_t size) {
    ApiLockScope lock;
    const HttpRequest* r = RequestAt(request);
    // Text longer than the buffer is cut to size - 1 bytes and still terminated, and the call
    // still returns 0.
    if (r == nullptr || text == nullptr || size <= 0) return -1;
    // The words are ASCII: the same bytes whichever strings the program uses.
    std::snprintf(text, static_cast<size_t>(size), "%s", HttpDetailText(r));
    return 0;
}

int32_t GetHttpReceivedLength(int32_t request) {
    ApiLockScope lock;
    const HttpRequest* r = RequestAt(request);
    return r == nullptr ? HTTP_NO_REQUEST : r->received;
}

int32_t GetHttpContentLength(int32_t request) {
    ApiLockScope lock;
    const HttpRequest* r = RequestAt(request);
    return r == nullptr ? HTTP_NO_REQUEST : r->contentLength;
}

int32_t DeleteHttpRequest(int32_t request) {
    ApiLockScope lock;
    return DeleteHttpRequestInternal(request);
}

int32_t FreeHttpBody(void* body) {
    ApiLockScope lock;
    TrackedFree(body);
    return 0;
}

int32_t SetHttpMaxMemorySize(int32_t bytes) {
    ApiLockScope lock;
    // Zero is accepted here, unlike the message size limit above, which must be positive.
    if (bytes < 0) return -1;
    Http().maxMemoryBody = bytes;
    return 0;
}

int32_t SetHttpCaFile(const char* path) {
    ApiLockScope lock;
    PublicString enginePath(path);
    // A null path is passed on as null; only a path that was given but could not be converted is
    // refused.
    if (path != nullptr && enginePath.Get() == nullptr) return -1;
    if (PlatformTlsSetCaFile(enginePath.Get()) != 0) {
        return LogPrintf("CA証明書のファイル %s を読み込めませんでした", enginePath.Get());
    }
    return 0;
}
