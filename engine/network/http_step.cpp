// http_step.cpp: one step of a request per frame. Each state falls through to the next as
// soon as it completes; a state that must wait for data returns and resumes next frame.
#include "network/http_request.h"
#include "network/network_record.h"
#include "support/log.h"
#include "support/text.h"
#include "support/tracked_memory.h"

#include "platform/net/tls.h"
#include "platform/system/large_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t BODY_PIECE = 4096;
constexpr int32_t LINE_PEEK = 255;
uint8_t getBuffer[BODY_PIECE];
uint8_t postBuffer[BODY_PIECE];

// Formats the request text (and the data of a POST) once and sends what the socket takes;
// true once everything has gone. A full socket leaves the rest for the next frames.
bool SendRequest(HttpRequest* r) {
    if (r->sendData == nullptr && r->sent == 0) {
        char text[600];
        int length = 0;
        switch (r->method) {
            case HTTP_METHOD_GET:
                length =
                    std::snprintf(text, sizeof(text),
                                  "GET %s HTTP/1.0\r\nHost: %s:%d\r\nConnection: close\r\n\r\n",
                                  r->path, r->host, r->port);
                break;
            case HTTP_METHOD_POST:
                length = std::snprintf(text, sizeof(text),
                                       "POST %s HTTP/1.0\nHost: %s:%d\nContent-Length: %d\n\n",
                                       r->path, r->host, r->port, r->postLength);
                break;
            default:
                length = std::snprintf(text, sizeof(text), "HEAD %s HTTP/1.0\n\n", r->path);
                break;
        }
        const int64_t total = static_cast<int64_t>(length) + r->postLength;
        if (total > INT32_MAX) return false;
        r->sendData = static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(total), "", 0));
        if (r->sendData == nullptr) return false;
        std::memcpy(r->sendData, text, static_cast<size_t>(length));
        if (r->postLength > 0) std::memcpy(r->sendData + length, r->postData, r->postLength);
        r->sendLength = static_cast<int32_t>(total);
    }
    while (r->sendData != nullptr && r->sent < r->sendLength) {
        const int32_t asked = std::min(r->sendLength - r->sent, NETWORK_MOST_PER_CALL);
        int32_t n = NetWorkSendInternal(r->connection, r->sendData + r->sent, asked);
        if (n <= 0) return false;
        r->sent += n;
        NetworkTurnMoved(n);
        // The rest goes in the next frames' steps.
        if (r->sent < r->sendLength && (n < asked || !NetworkTurnLeft())) return false;
    }
    TrackedFree(r->sendData);
    r->sendData = nullptr;
    return true;
}

// After RecvTextLine found no line: true when a whole line-sized peek holds no line feed, so
// the line can never be read.
bool LineTooLong(Handle connection) {
    char peeked[LINE_PEEK];
    int32_t n = NetWorkRecvToPeekInternal(connection, peeked, LINE_PEEK);
    return n == LINE_PEEK && std::memchr(peeked, '\n', LINE_PEEK) == nullptr;
}

// The next header line; 1 with a line, 0 while it has not arrived, -1 when the request was
// ended because the line is too long.
int32_t NextLine(int32_t index, HttpRequest* r, char* line) {
    if (RecvTextLine(r->connection, line) == 0) return 1;
    if (!LineTooLong(r->connection)) return 0;
    LogWrite("HTTPの応答の行が長すぎます\n");
    FinishHttpRequest(index, HTTP_RESULT_FAILED, 0);
    return -1;
}

bool StartsWith(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The value of a Content-Length line: digits only (spaces around them allowed), at most
// INT32_MAX; -1 for anything else.
int32_t ContentLengthValue(const char* line) {
    const char* p = line + std::strlen("Content-Length:");
    while (*p == ' ' || *p == '\t') ++p;
    int64_t value = 0;
    int32_t digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) return -1;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
    return digits > 0 && *p == 0 ? static_cast<int32_t>(value) : -1;
}

// A Content-Length header: the length, and with a memory destination the block for the body.
// 0, or -1 when the request was ended.
int32_t TakeContentLength(int32_t index, HttpRequest* r, const char* line) {
    int32_t value = ContentLengthValue(line);
    if (value < 0) {
        LogPrintf("HTTPの応答の Content-Length が正しくありません (%.64s)", line);
        FinishHttpRequest(index, HTTP_RESULT_FAILED, 0);
        return -1;
    }
    if (r->contentLength != -1) {
        if (value == r->contentLength) return 0;  // said twice, the same
        LogWrite("HTTPの応答に異なる Content-Length が複数あります\n");
        FinishHttpRequest(index, HTTP_RESULT_FAILED, 0);
        return -1;
    }
    r->contentLength = value;
    if (r->destination == HTTP_DESTINATION_MEMORY && r->method != HTTP_METHOD_HEAD) {
        void* block = value <= Http().maxMemoryBody ? TrackedAlloc(value, "", 0) : nullptr;
        if (block == nullptr) {
            FinishHttpRequest(index, HTTP_RESULT_FAILED, 2);
            return -1;
        }
        r->bodyPages = PlatformPrepareLargeBlock(block, static_cast<size_t>(value));
        *r->memoryOut = block;
    }
    return 0;
}

bool ConnectionFinished(Handle connection) {
    return GetNetWorkAcceptStateInternal(connection) != 1 &&
           GetNetWorkDataLengthInternal(connection) <= 0;
}

// The body. Returns when it must wait; ends the request when it is complete.
void ReceiveBody(int32_t index, HttpRequest* r) {
    if (r->destination == HTTP_DESTINATION_MEMORY && r->contentLength == -1) {
        // Without a length there is no block to fill.
        FinishHttpRequest(index, HTTP_RESULT_FAILED, 3);
        return;
    }
    uint8_t* buffer = r->method == HTTP_METHOD_POST ? postBuffer : getBuffer;
    for (;;) {
        bool done = r->contentLength != -1 ? r->received >= r->contentLength
                                           : ConnectionFinished(r->connection);
        if (done) break;
        int32_t n;
        if (r->destination == HTTP_DESTINATION_FILE) {
            int32_t want = BODY_PIECE;
            // Bytes past the announced length are not the body.
            if (r->contentLength != -1) want = std::min(want, r->contentLength - r->received);
            n = NetWorkRecvInternal(r->connection, buffer, want);
            if (n < 0) return;
            if (n > 0 && r->file != PLATFORM_INVALID_FILE) PlatformWriteFile(r->file, buffer, n);
        } else {
            auto* block = static_cast<uint8_t*>(*r->memoryOut);
            // Only into pages already made present: the first write into a fresh one would
            // hold the frame while the system clears it. The rest waits in the socket.
            const int32_t most = std::min(r->contentLength - r->received, NETWORK_MOST_PER_CALL);
            const auto want = static_cast<int32_t>(PlatformLargeBlockReady(
                r->bodyPages, static_cast<size_t>(r->received), static_cast<size_t>(most)));
            if (want == 0) return;
            n = NetWorkRecvInternal(r->connection, block + r->received, want);
            if (n < 0) return;
        }
        r->received += n;
        NetworkTurnMoved(n);
        done = r->contentLength != -1 ? r->received >= r->contentLength
                                      : ConnectionFinished(r->connection);
        if (done) break;
        if (n == 0 || !NetworkTurnLeft()) return;  // the rest comes in the next frames' steps
        if (r->method == HTTP_METHOD_POST && r->contentLength == -1) return;
    }
    r->state = 4;
    FinishHttpRequest(index, HTTP_RESULT_DONE, -1);
}

void StepMethod(int32_t index, HttpRequest* r) {
    char line[LINE_PEEK + 1];
    switch (r->state) {
        case 0:
            if (!SendRequest(r)) return;
            r->state = 1;
            [[fallthrough]];
        case 1: {
            if (NextLine(index, r, line) <= 0) return;
            int32_t status = ParseIntAfterSpace(line);
            if (status != 200) {
                if (r->method == HTTP_METHOD_GET)
                    LogPrintf("接続に失敗しました (戻り値:%d)", status);
                FinishHttpRequest(index, HTTP_RESULT_FAILED, status == 404 ? 1 : 0);
                return;
            }
            r->state = 2;
            [[fallthrough]];
        }
        case 2:
            if (NextLine(index, r, line) <= 0) return;
            if (r->method == HTTP_METHOD_HEAD) {
                if (!StartsWith(line, "Content-Length:")) return;
                if (TakeContentLength(index, r, line) != 0) return;
                r->state = 3;
                FinishHttpRequest(index, HTTP_RESULT_DONE, -1);
                return;
            }
            if (StrFindChar(line, ':') != nullptr) {
                if (StartsWith(line, "Content-Length:")) TakeContentLength(index, r, line);
                return;  // one header line per frame
            }
            r->state = 3;
            [[fallthrough]];
        case 3:
            ReceiveBody(index, r);
            return;
        default:
            FinishHttpRequest(index, HTTP_RESULT_DONE, -1);
            return;
    }
}

// What the detail of a failed handshake is, and the words that say why.
struct TlsFailureWords {
    PlatformTlsFailure failure;
    int32_t detail;
    const char* text;
};
constexpr TlsFailureWords TLS_FAILURES[] = {
    {PlatformTlsFailure::EXPIRED, HTTP_DETAIL_CERTIFICATE, "certificate expired"},
    {PlatformTlsFailure::NOT_YET_VALID, HTTP_DETAIL_CERTIFICATE, "certificate not yet valid"},
    {PlatformTlsFailure::WRONG_NAME, HTTP_DETAIL_CERTIFICATE, "certificate for another name"},
    {PlatformTlsFailure::UNTRUSTED, HTTP_DETAIL_CERTIFICATE, "certificate not trusted"},
    {PlatformTlsFailure::CERTIFICATE, HTTP_DETAIL_CERTIFICATE, "certificate refused"},
    {PlatformTlsFailure::PROTOCOL, HTTP_DETAIL_TLS, "TLS handshake failed"},
    {PlatformTlsFailure::CLOSED, 3, "connection closed during the TLS handshake"},
};

// Ends a request whose handshake failed, with the reason in its detail text and the log.
void FailHandshake(int32_t index, HttpRequest* r, PlatformSocket socket) {
    char why[128];
    const PlatformTlsFailure failure = PlatformTlsFailureOf(socket, why, sizeof(why));
    TlsFailureWords words{failure, HTTP_DETAIL_TLS, "TLS session could not be started"};
    for (const TlsFailureWords& w : TLS_FAILURES) {
        if (w.failure == failure) words = w;
    }
    if (failure == PlatformTlsFailure::NONE) std::snprintf(why, sizeof(why), "%s", "no session");
    std::snprintf(r->detailText, sizeof(r->detailText), "%s: %s", words.text, why);
    LogPrintf("HTTPSの接続に失敗しました (%s:%d %s)", r->host, r->port, r->detailText);
    FinishHttpRequest(index, HTTP_RESULT_FAILED, words.detail);
}

// An https request's handshake, after its connect: true once the request may go on. The
// handshake moves with what the socket has and never waits; a refused certificate, a failed
// handshake or a close ends the request.
bool AdvanceTls(int32_t index, HttpRequest* r, NetworkRecord* connection) {
    if (r->tlsState == HTTP_TLS_READY) return true;
    if (connection == nullptr || connection->socket == 0 || connection->established == 0) {
        return true;  // never connected: the checks that follow end it as lost
    }
    if (r->tlsState == HTTP_TLS_NOT_STARTED) {
        if (PlatformTlsStart(connection->socket, r->host) != 0) {
            FailHandshake(index, r, connection->socket);
            return false;
        }
        r->tlsState = HTTP_TLS_HANDSHAKE;
    }
    const int32_t progress = PlatformTlsHandshake(connection->socket);
    if (progress == 0) return false;
    if (progress < 0) {
        FailHandshake(index, r, connection->socket);
        return false;
    }
    r->tlsState = HTTP_TLS_READY;
    return true;
}

}  // namespace

const char* HttpDetailText(const HttpRequest* r) {
    if (r->result != HTTP_RESULT_FAILED) return "";
    if (r->detailText[0] != 0) return r->detailText;
    switch (r->detail) {
        case 1:
            return "not found (404)";
        case 2:
            return "no memory for the body";
        case 3:
            return "connection lost";
        default:
            return "the server's answer was not 200 or could not be read";
    }
}

int32_t StepHttpRequest(int32_t index) {
    if (index < 0 || index >= HTTP_SLOT_COUNT || Http().slots[index] == nullptr) return -1;
    HttpRequest* r = Http().slots[index];
    if (r->result != HTTP_RESULT_RUNNING) return 0;
    NetworkRecord* connection = LookupNetworkRecord(r->connection);
    if (connection != nullptr && connection->connecting != 0) return 0;  // not there yet
    if (r->secure != 0 && !AdvanceTls(index, r, connection)) return 0;
    if (connection == nullptr || ConnectionFinished(r->connection)) {
        // A body without a length ends with the connection: when the close is seen in a later
        // frame than its last bytes, the body is complete.
        bool bodyEnded =
            r->state == 3 && r->contentLength == -1 && r->destination == HTTP_DESTINATION_FILE;
        if (bodyEnded) r->state = 4;
        FinishHttpRequest(index, bodyEnded ? HTTP_RESULT_DONE : HTTP_RESULT_FAILED,
                          bodyEnded ? -1 : 3);
        return 0;
    }
    StepMethod(index, r);
    return 0;
}
