// tls.cpp: TLS client sessions over the engine's non-blocking sockets (OpenSSL).
#include "platform/net/tls.h"

#include "platform/file/path.h"
#include "platform/net/resolver.h"
#include "platform/net/socket_internal.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>

namespace {

// Bytes a peek can see ahead of what has been taken: enough for a header line.
constexpr int32_t PEEK_CAPACITY = 4096;
// With read-ahead the library takes up to this much ciphertext from the socket in one read,
// several records at a time, instead of a header and a body per record.
constexpr size_t READ_AHEAD_BYTES = 64 * 1024;

struct Session {
    SSL* ssl = nullptr;   // made once the context is ready
    char host[256] = {};  // the name (or address) the session is for
    bool ready = false;   // the handshake is done
    bool failed = false;  // the handshake failed
    bool ended = false;   // the peer ended its stream
    bool broken = false;  // a read or write failed for good
    PlatformTlsFailure failure = PlatformTlsFailure::NONE;
    char failureText[160] = {};
    uint8_t peeked[PEEK_CAPACITY];  // plaintext read for a peek and not yet taken
    int32_t peekStart = 0;
    int32_t peekEnd = 0;
};

// Loading the system's certificate store reads and parses every certificate in it, tens of
// milliseconds: the context is built on a thread of its own, started by the first https request
// (and again after the CA file changes), and handshakes wait for it without holding a frame.
struct TlsState {
    std::mutex lock;
    SSL_CTX* context = nullptr;  // null until built, and again after the CA file changes
    std::string caFile;          // host path of the extra CA file, empty for none
    uint32_t generation = 0;     // counts CA file changes: a build for an older one is dropped
    std::thread builder;
    bool building = false;
    bool buildFailed = false;
    std::unordered_map<int32_t, Session*> sessions;
    std::atomic<int32_t> count{0};  // sessions live: plain sockets skip the look-up while 0

    ~TlsState() {
        if (builder.joinable()) builder.join();
        SSL_CTX_free(context);
    }
};

TlsState& Tls() {
    static TlsState state;
    return state;
}

SSL_CTX* MakeContext(const std::string& caFile) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) return nullptr;
    bool ok = SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_default_verify_paths(context) == 1;
    if (ok && !caFile.empty()) {
        ok = SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) == 1;
    }
    if (!ok) {
        SSL_CTX_free(context);
        ERR_clear_error();
        return nullptr;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Writes return what went out when the socket fills, and are retried from wherever the
    // caller keeps the rest, as with a plain socket.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A server that closes without a closing alert ends its stream, as a plain one does; a
    // body with a length is still checked against it.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_read_ahead(context, 1);
    SSL_CTX_set_default_read_buffer_len(context, READ_AHEAD_BYTES);
    return context;
}

void Fail(Session* s, PlatformTlsFailure failure, const char* text);

// The sessions' own way to the socket: the library's socket BIO writes with write(), which
// raises SIGPIPE on a connection the peer has reset and would end the program; these send with
// MSG_NOSIGNAL, as the engine's plain sends do.
int32_t SocketOf(BIO* bio) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

bool MustRetry(int errnoValue) {
    return errnoValue == EAGAIN || errnoValue == EWOULDBLOCK || errnoValue == EINTR;
}

int SocketBioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t n = send(SocketOf(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && MustRetry(errno)) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int SocketBioRead(BIO* bio, char* out, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t n = recv(SocketOf(bio), out, static_cast<size_t>(size), 0);
    if (n < 0 && MustRetry(errno)) BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

long SocketBioControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;  // nothing is held back
}

int SocketBioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

// Made once, kept for the program's life. Null when the library cannot make it.
BIO_METHOD* SocketBioMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "engine socket");
        if (m != nullptr &&
            (BIO_meth_set_write(m, SocketBioWrite) != 1 || BIO_meth_set_read(m, SocketBioRead) != 1 ||
             BIO_meth_set_ctrl(m, SocketBioControl) != 1 ||
             BIO_meth_set_create(m, SocketBioCreate) != 1)) {
            BIO_meth_free(m);
            m = nullptr;
        }
        return m;
    }();
    return method;
}

// Starts building the context unless it is there or being built. Called with the lock held.
void StartBuildLocked(TlsState& t) {
    if (t.context != nullptr || t.building) return;
    if (t.builder.joinable()) t.builder.join();  // an earlier build, already over
    t.building = true;
    t.buildFailed = false;
    t.builder = std::thread([caFile = t.caFile, generation = t.generation] {
        SSL_CTX* context = MakeContext(caFile);
        TlsState& state = Tls();
        std::lock_guard<std::mutex> guard(state.lock);
        state.building = false;
        if (generation != state.generation) {
            SSL_CTX_free(context);
            return;
        }
        state.context = context;
        state.buildFailed = context == nullptr;
    });
}

// Makes the session's SSL once the context is ready: 1 made, 0 not yet, -1 failed.
int32_t AttachLocked(TlsState& t, int32_t fd, Session* s) {
    if (s->ssl != nullptr) return 1;
    if (t.context == nullptr) {
        if (t.buildFailed && !t.building) {
            t.buildFailed = false;  // the next request tries again
            Fail(s, PlatformTlsFailure::PROTOCOL, "the certificate store could not be loaded");
            return -1;
        }
        StartBuildLocked(t);
        return 0;
    }
    SSL* ssl = SSL_new(t.context);
    BIO* bio = ssl != nullptr && SocketBioMethod() != nullptr ? BIO_new(SocketBioMethod()) : nullptr;
    bool ok = bio != nullptr;
    if (ok) {
        BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
        SSL_set_bio(ssl, bio, bio);  // the session owns it from here
    }
    uint8_t address[4];
    if (ok && PlatformParseIPv4(s->host, address) == 1) {
        // An address is checked against the certificate's addresses, and is never sent as
        // the server name.
        ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), s->host) == 1;
    } else if (ok) {
        // A wildcard stands for a whole leftmost label only ("*.example.com"), as browsers
        // read it.
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        ok = SSL_set_tlsext_host_name(ssl, s->host) == 1 && SSL_set1_host(ssl, s->host) == 1;
    }
    if (!ok) {
        SSL_free(ssl);
        ERR_clear_error();
        Fail(s, PlatformTlsFailure::PROTOCOL, "no TLS session could be made");
        return -1;
    }
    SSL_set_connect_state(ssl);
    s->ssl = ssl;
    return 1;
}

Session* Find(int32_t fd) {
    TlsState& t = Tls();
    if (t.count.load(std::memory_order_acquire) == 0) return nullptr;
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.sessions.find(fd);
    return found == t.sessions.end() ? nullptr : found->second;
}

void CopyText(char* out, size_t size, const char* text) {
    if (size == 0) return;
    std::snprintf(out, size, "%s", text);
}

void Fail(Session* s, PlatformTlsFailure failure, const char* text) {
    s->failed = true;
    s->failure = failure;
    CopyText(s->failureText, sizeof(s->failureText), text);
}

PlatformTlsFailure FromVerifyResult(long result) {
    switch (result) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return PlatformTlsFailure::EXPIRED;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return PlatformTlsFailure::NOT_YET_VALID;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return PlatformTlsFailure::WRONG_NAME;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return PlatformTlsFailure::UNTRUSTED;
        default:
            return PlatformTlsFailure::CERTIFICATE;
    }
}

// A handshake that did not go on: why.
void ClassifyHandshakeFailure(Session* s, int error) {
    const long verify = SSL_get_verify_result(s->ssl);
    if (verify != X509_V_OK) {
        Fail(s, FromVerifyResult(verify), X509_verify_cert_error_string(verify));
    } else if (error == SSL_ERROR_ZERO_RETURN ||
               (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
        Fail(s, PlatformTlsFailure::CLOSED,
             errno != 0 ? std::strerror(errno) : "the connection was closed");
    } else {
        char text[160];
        ERR_error_string_n(ERR_peek_last_error(), text, sizeof(text));
        Fail(s, PlatformTlsFailure::PROTOCOL, text);
    }
    ERR_clear_error();
}

// After a read or write that did nothing: true when it only has to wait for the socket.
bool MustWait(Session* s, int error) {
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
    if (error == SSL_ERROR_ZERO_RETURN) {
        s->ended = true;
    } else {
        s->broken = true;
    }
    ERR_clear_error();
    return false;
}

// Reads plaintext into size bytes at buffer until they are full or the socket has no more.
int64_t ReadPlain(Session* s, uint8_t* buffer, int64_t size) {
    int64_t got = 0;
    while (got < size && !s->ended && !s->broken) {
        size_t n = 0;
        ERR_clear_error();
        const size_t asked = static_cast<size_t>(std::min<int64_t>(size - got, INT_MAX));
        if (SSL_read_ex(s->ssl, buffer + got, asked, &n) == 1) {
            got += static_cast<int64_t>(n);
            continue;
        }
        if (MustWait(s, SSL_get_error(s->ssl, 0))) break;
    }
    return got;
}

// What a read that delivered nothing reports: 0 at the end of the stream, else -1 and why.
int64_t NothingRead(const Session* s, int* errnoOut) {
    if (s->ended) return 0;
    *errnoOut = s->broken ? ECONNRESET : EAGAIN;
    return -1;
}

}  // namespace

int32_t PlatformTlsSetCaFile(const char* enginePath) {
    std::string caFile;
    if (enginePath != nullptr && enginePath[0] != 0) {
        PlatformHostPath path;
        if (PlatformResolvePath(enginePath, &path) != 0) return -1;
        caFile.assign(path.text, path.length);
        // Read now, so that a file that cannot serve is refused here and not at every request.
        X509_STORE* trial = X509_STORE_new();
        const bool ok = trial != nullptr && X509_STORE_load_file(trial, caFile.c_str()) == 1;
        X509_STORE_free(trial);
        ERR_clear_error();
        if (!ok) return -1;
    }
    TlsState& t = Tls();
    std::lock_guard<std::mutex> guard(t.lock);
    t.caFile = caFile;
    t.generation += 1;
    // Sessions hold their own reference: they keep the context they started with.
    SSL_CTX_free(t.context);
    t.context = nullptr;
    t.buildFailed = false;
    return 0;
}

void PlatformTlsPrepare() {
    TlsState& t = Tls();
    std::lock_guard<std::mutex> guard(t.lock);
    StartBuildLocked(t);
}

int32_t PlatformTlsStart(PlatformSocket socket, const char* host) {
    if (socket <= 0 || host == nullptr || host[0] == 0) return -1;
    TlsState& t = Tls();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.sessions.count(socket) != 0 || std::strlen(host) >= sizeof(Session::host)) return -1;
    auto* s = new (std::nothrow) Session;
    if (s == nullptr) return -1;
    std::memcpy(s->host, host, std::strlen(host) + 1);
    t.sessions[socket] = s;
    t.count.fetch_add(1, std::memory_order_release);
    StartBuildLocked(t);
    return 0;
}

int32_t PlatformTlsHandshake(PlatformSocket socket) {
    Session* s = Find(socket);
    if (s == nullptr || s->failed) return -1;
    if (s->ready) return 1;
    if (s->ssl == nullptr) {
        TlsState& t = Tls();
        std::lock_guard<std::mutex> guard(t.lock);
        const int32_t attached = AttachLocked(t, socket, s);
        if (attached <= 0) return attached;
    }
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(s->ssl);
    if (result == 1) {
        s->ready = true;
        return 1;
    }
    const int error = SSL_get_error(s->ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
    ClassifyHandshakeFailure(s, error);
    return -1;
}

PlatformTlsFailure PlatformTlsFailureOf(PlatformSocket socket, char* text, int32_t size) {
    Session* s = Find(socket);
    const PlatformTlsFailure failure = s != nullptr ? s->failure : PlatformTlsFailure::NONE;
    if (text != nullptr && size > 0) {
        CopyText(text, static_cast<size_t>(size), s != nullptr ? s->failureText : "");
    }
    return failure;
}

const char* PlatformTlsVersion(PlatformSocket socket) {
    Session* s = Find(socket);
    return s != nullptr && s->ready ? SSL_get_version(s->ssl) : nullptr;
}

bool TlsReceive(int32_t fd, void* buffer, int64_t size, bool peek, int64_t* result,
                int* errnoOut) {
    Session* s = Find(fd);
    if (s == nullptr) return false;
    *result = -1;
    if (size < 0) {
        *errnoOut = EINVAL;
        return true;
    }
    if (!s->ready) {
        *errnoOut = s->failed ? ECONNRESET : EAGAIN;
        return true;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    if (peek) {
        const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(size, PEEK_CAPACITY));
        if (s->peekEnd - s->peekStart < wanted) {
            std::memmove(s->peeked, s->peeked + s->peekStart,
                         static_cast<size_t>(s->peekEnd - s->peekStart));
            s->peekEnd -= s->peekStart;
            s->peekStart = 0;
            s->peekEnd +=
                static_cast<int32_t>(ReadPlain(s, s->peeked + s->peekEnd, wanted - s->peekEnd));
        }
        const int32_t have = std::min(wanted, s->peekEnd - s->peekStart);
        if (have > 0) std::memcpy(out, s->peeked + s->peekStart, static_cast<size_t>(have));
        *result = have > 0 || size == 0 ? have : NothingRead(s, errnoOut);
        return true;
    }
    // What a peek read comes first.
    const int64_t fromPeek = std::min<int64_t>(size, s->peekEnd - s->peekStart);
    if (fromPeek > 0) {
        std::memcpy(out, s->peeked + s->peekStart, static_cast<size_t>(fromPeek));
        s->peekStart += static_cast<int32_t>(fromPeek);
    }
    const int64_t got = fromPeek + ReadPlain(s, out + fromPeek, size - fromPeek);
    *result = got > 0 || size == 0 ? got : NothingRead(s, errnoOut);
    return true;
}

bool TlsSend(int32_t fd, const void* data, int64_t size, int64_t* result, int* errnoOut) {
    Session* s = Find(fd);
    if (s == nullptr) return false;
    *result = -1;
    if (size < 0) {
        *errnoOut = EINVAL;
        return true;
    }
    if (!s->ready || s->broken) {
        *errnoOut = s->failed || s->broken ? EPIPE : EAGAIN;
        return true;
    }
    if (size == 0) {
        *result = 0;
        return true;
    }
    size_t sent = 0;
    ERR_clear_error();
    const size_t asked = static_cast<size_t>(std::min<int64_t>(size, INT_MAX));
    if (SSL_write_ex(s->ssl, data, asked, &sent) == 1) {
        *result = static_cast<int64_t>(sent);
        return true;
    }
    const int error = SSL_get_error(s->ssl, 0);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        *errnoOut = EAGAIN;
        return true;
    }
    s->broken = true;
    ERR_clear_error();
    *errnoOut = EPIPE;
    return true;
}

void EndTls(int32_t fd) {
    TlsState& t = Tls();
    Session* s = nullptr;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto found = t.sessions.find(fd);
        if (found == t.sessions.end()) return;
        s = found->second;
        t.sessions.erase(found);
        t.count.fetch_sub(1, std::memory_order_release);
    }
    // One closing alert if the socket takes it now; the close does not wait for the peer's.
    if (s->ready && !s->broken) {
        ERR_clear_error();
        SSL_shutdown(s->ssl);
    }
    ERR_clear_error();
    SSL_free(s->ssl);  // null when the context never came
    delete s;
}
