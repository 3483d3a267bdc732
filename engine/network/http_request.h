// http_request.h: the HTTP/1.0 requests the engine runs beside the program's frames, each in
// a slot of a table of 100, advanced one step per frame over a raw connection.
#pragma once

#include "vaskel.h"

#include "platform/file/file.h"

#include <cstdint>

struct PlatformLargeBlock;

constexpr int32_t HTTP_SLOT_COUNT = 100;
constexpr int32_t HTTP_METHOD_GET = 0;
constexpr int32_t HTTP_METHOD_POST = 1;
constexpr int32_t HTTP_METHOD_HEAD = 2;
constexpr int32_t HTTP_RESULT_RUNNING = -1;
constexpr int32_t HTTP_RESULT_DONE = 0;
constexpr int32_t HTTP_RESULT_FAILED = 2;
constexpr int32_t HTTP_DESTINATION_FILE = 0;
constexpr int32_t HTTP_DESTINATION_MEMORY = 1;
constexpr int32_t HTTP_DEFAULT_MAX_MEMORY_BODY = 256 * 1024 * 1024;
// Where an https request's handshake stands.
constexpr int32_t HTTP_TLS_NOT_STARTED = 0;
constexpr int32_t HTTP_TLS_HANDSHAKE = 1;
constexpr int32_t HTTP_TLS_READY = 2;

struct HttpRequest {
    int32_t method;         // HTTP_METHOD_*
    int32_t sent;           // bytes of the request already sent
    int32_t state;          // step of the method's state machine
    int32_t sendLength;     // bytes of the request (text and data)
    int32_t result;         // HTTP_RESULT_*
    int32_t detail;         // -1; on failure 1 = 404, 0 = other answer, 2 = no memory, 3 = lost
    Handle connection;      // raw network handle, -1 when closed
    int32_t destination;    // HTTP_DESTINATION_*
    PlatformFile file;      // open for writing with a file destination
    void** memoryOut;       // where the body block's address goes with a memory destination
    int32_t contentLength;  // from the Content-Length header, -1 until one arrives
    int32_t received;       // body bytes received so far
    uint8_t* sendData;      // the request as it goes out, freed once sent
    char host[128];         // as used in the Host header
    char path[256];         // as sent in the request line
    uint8_t* postData;      // copy of the data to POST (freed when the request ends)
    int32_t postLength;
    int32_t port;                   // as used in the Host header
    PlatformLargeBlock* bodyPages;  // the memory body's pages made present ahead, or null
    int32_t secure;                 // an https URL: the connection runs TLS
    int32_t tlsState;               // HTTP_TLS_*
    char detailText[160];           // what went wrong, in words, once the request failed
};

struct HttpState {
    HttpRequest* slots[HTTP_SLOT_COUNT];
    int32_t count;
    int32_t maxMemoryBody;  // largest body held in memory
};

HttpState& Http();

int32_t StepHttpRequest(int32_t index);
int32_t FinishHttpRequest(int32_t index, int32_t result, int32_t detail);
int32_t DeleteHttpRequestInternal(int32_t index);
int32_t DeleteAllHttpRequests();

// Creating requests from a URL "http://host[:port]/path" or "https://host[:port]/path": the
// slot index, or -1 (logged).
int32_t CreateHttpRequest(int32_t method, const char* url, int32_t destination,
                          const char* filePath, void** memoryOut, const void* postData,
                          int32_t postLength);
// Splits a URL (secure: 1 for https); 0, or -1 (logged) for another scheme or parts that do
// not fit.
int32_t ParseHttpUrl(const char* url, char host[128], int32_t* port, char path[256],
                     int32_t* secure);
// The words for a request's detail: what went wrong, or "" while nothing did.
const char* HttpDetailText(const HttpRequest* r);
