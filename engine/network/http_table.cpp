// http_table.cpp: the request table: creating a request from a URL, finishing and deleting.
#include "network/http_request.h"
#include "network/network_record.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include "platform/net/tls.h"
#include "platform/system/large_block.h"

#include <cstring>

namespace {

bool StartsWithScheme(const char* url, const char* scheme) {
    for (int i = 0; scheme[i] != 0; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

}  // namespace

// The table is built on the first call, with every slot null. A null slot is what marks an index
// as free throughout this file.
HttpState& Http() {
    static HttpState state{{}, 0, HTTP_DEFAULT_MAX_MEMORY_BODY};
    return state;
}

int32_t ParseHttpUrl(const char* url, char host[128], int32_t* port, char path[256],
                     int32_t* secure) {
    if (url == nullptr) return LogWrite("URLが指定されていません\n");
    if (StartsWithScheme(url, "http://")) {
        *secure = 0;
    } else if (StartsWithScheme(url, "https://")) {
        *secure = 1;
    } else {
        return LogPrintf("http:// と https:// 以外のURLには対応していません (%.64s)", url);
    }
    const char* at = url + (*secure != 0 ? 8 : 7);
    const char* hostEnd = at + std::strcspn(at, ":/");
    const size_t hostLength = static_cast<size_t>(hostEnd - at);
    if (hostLength == 0 || hostLength >= 128) return LogWrite("URLのホスト名が正しくありません\n");
    std::memcpy(host, at, hostLength);
    host[hostLength] = 0;
    *port = *secure != 0 ? 443 : 80;
    at = hostEnd;
    if (*at == ':') {
        int32_t value = 0;
        int32_t digits = 0;
        // Stops after six digits, so the value stays at or below 999999 and cannot overflow. A
        // seventh digit is left at the cursor, where the check below refuses it because only '/'
        // or the end may follow a port.
        for (++at; *at >= '0' && *at <= '9' && digits < 6; ++at, ++digits)
            value = value * 10 + (*at - '0');
        if (digits == 0 || value < 1 || value > 65535 || (*at != '/' && *at != 0)) {
            return LogWrite("URLのポート番号が正しくありません\n");
        }
        *port = value;
    }
    // A URL that ends after the host or port asks for the root, since the request line needs a
    // path.
    const char* pathStart = *at == 0 ? "/" : at;
    const size_t pathLength = std::strlen(pathStart);
    // The path goes into the request line as it stands: no room for line breaks or spaces.
    if (pathLength >= 256 || std::strpbrk(pathStart, " \r\n\t") != nullptr) {
        return LogWrite("URLのパスが正しくありません\n");
    }
    std::memcpy(path, pathStart, pathLength + 1);
    // The host is also written into the Host header, so spaces, control characters (line breaks
    // among them) and bytes from 0x7F up are refused, as is a user name before '@'.
    for (size_t i = 0; i < hostLength; ++i) {
        unsigned char c = static_cast<unsigned char>(host[i]);
        if (c <= ' ' || c == '@' || c >= 0x7F) return LogWrite("URLのホスト名が正しくありません\n");
    }
    return 0;
}

// Everything that can fail comes before the slot is filled, so each failure frees just what was
// made so far, and StepHttpRequest never meets a half-built request. The post data is copied, so
// the caller may release its own after the call.
int32_t CreateHttpRequest(int32_t method, const char* url, int32_t destination,
                          const char* filePath, void** memoryOut, const void* postData,
                          int32_t postLength) {
    HttpState& h = Http();
    char host[128];
    char path[256];
    int32_t port = 0;
    int32_t secure = 0;
    if (ParseHttpUrl(url, host, &port, path, &secure) != 0) return -1;
    if (postLength < 0 || (postLength > 0 && postData == nullptr)) {
        return LogWrite("送信するデータの指定が正しくありません\n");
    }
    int32_t index = 0;
    while (index < HTTP_SLOT_COUNT && h.slots[index] != nullptr) ++index;
    if (index == HTTP_SLOT_COUNT) return LogWrite("HTTPリクエストの数が上限に達しています\n");

    auto* r = static_cast<HttpRequest*>(TrackedAllocZero(sizeof(HttpRequest), "", 0));
    if (r == nullptr) return LogWrite("HTTPリクエスト用のメモリの確保に失敗しました\n");
    r->method = method;
    r->result = HTTP_RESULT_RUNNING;
    r->detail = -1;
    // -1 and PLATFORM_INVALID_FILE mean "nothing to close" to FinishHttpRequest; zeroed memory
    // would not say that for the connection.
    r->connection = -1;
    r->destination = destination;
    r->file = PLATFORM_INVALID_FILE;
    r->memoryOut = memoryOut;
    r->contentLength = -1;
    r->port = port;
    r->secure = secure;
    std::memcpy(r->host, host, sizeof(host));
    std::memcpy(r->path, path, sizeof(path));
    // The block is allocated only when a Content-Length header arrives. Until then the program's
    // pointer reads null.
    if (memoryOut != nullptr) *memoryOut = nullptr;
    if (postLength > 0) {
        r->postData = static_cast<uint8_t*>(TrackedAlloc(postLength, "", 0));
        if (r->postData == nullptr) {
            TrackedFree(r);
            return LogWrite("HTTPリクエスト用のメモリの確保に失敗しました\n");
        }
        std::memcpy(r->postData, postData, static_cast<size_t>(postLength));
        r->postLength = postLength;
    }
    if (destination == HTTP_DESTINATION_FILE && filePath != nullptr) {
        // An existing file is emptied here, before the server has answered, and stays emptied if
        // the request fails later.
        r->file = PlatformOpenFile(filePath, PLATFORM_FILE_WRITE, PLATFORM_SHARE_READ,
                                   PLATFORM_CREATE_ALWAYS);
        if (r->file == PLATFORM_INVALID_FILE) {
            TrackedFree(r->postData);
            TrackedFree(r);
            return LogPrintf("受信データを書き込むファイル %s を開けませんでした", filePath);
        }
    }
    // The request's connection stays open until the request ends, whatever the program's
    // auto-close setting: its body is read after the server has closed.
    if (secure != 0) PlatformTlsPrepare();  // loads beside the connect
    // Unframed, because HTTP bytes must go out without the engine's own framing, and without
    // auto-close. The host may still be being looked up when this returns; StepHttpRequest waits
    // while the record is connecting.
    r->connection = ConnectNetWorkInternal(host, port, 0, 0);
    if (r->connection < 0) {
        if (r->file != PLATFORM_INVALID_FILE) PlatformCloseFile(r->file);
        TrackedFree(r->postData);
        TrackedFree(r);
        return -1;
    }
    h.slots[index] = r;
    h.count += 1;
    return index;
}

// Releases what the request holds but keeps the record in its slot, so result and detail stay
// readable and a step that called this may still touch the request. Each resource is reset once
// released, which lets DeleteHttpRequestInternal call it again on an ended request.
int32_t FinishHttpRequest(int32_t index, int32_t result, int32_t detail) {
    if (index < 0 || index >= HTTP_SLOT_COUNT || Http().slots[index] == nullptr) return -1;
    HttpRequest* r = Http().slots[index];
    if (r->connection != -1) {
        CloseConnection(r->connection);
        r->connection = -1;
    }
    TrackedFree(r->postData);
    r->postData = nullptr;
    TrackedFree(r->sendData);
    r->sendData = nullptr;
    if (r->file != PLATFORM_INVALID_FILE) {
        // Closing a file after megabytes were written can take the system milliseconds: not
        // in the frame.
        PlatformCloseFileInBackground(r->file);
        r->file = PLATFORM_INVALID_FILE;
    }
    // The first ending wins. A request that failed with detail 1 and is then deleted with DONE and
    // -1 keeps FAILED and 1.
    if (r->result == HTTP_RESULT_RUNNING) r->result = result;
    if (r->detail == -1) r->detail = detail;
    PlatformReleaseLargeBlock(r->bodyPages);  // before the body can be freed
    r->bodyPages = nullptr;
    if (r->memoryOut != nullptr && r->result != HTTP_RESULT_DONE) {
        TrackedFree(*r->memoryOut);
        *r->memoryOut = nullptr;
    }
    // Once ended, the body's pointer is the program's alone: later finishes (a delete, the
    // shutdown) never write through it again.
    r->memoryOut = nullptr;
    return 0;
}

int32_t DeleteHttpRequestInternal(int32_t index) {
    if (index < 0 || index >= HTTP_SLOT_COUNT || Http().slots[index] == nullptr) return -1;
    // Must come before the free, since it works on the record. It also ends a request that is
    // still running.
    FinishHttpRequest(index, HTTP_RESULT_DONE, -1);
    TrackedFree(Http().slots[index]);
    // The index is free again from here, and CreateHttpRequest hands out the lowest free one, so
    // an old index may soon name another request.
    Http().slots[index] = nullptr;
    Http().count -= 1;
    return 0;
}

int32_t DeleteAllHttpRequests() {
    for (int32_t i = 0; i < HTTP_SLOT_COUNT; ++i) {
        if (Http().slots[i] != nullptr) DeleteHttpRequestInternal(i);
    }
    return 0;
}
