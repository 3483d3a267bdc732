// network_fixture.h: a running engine (dummy drivers) for the network tests, plain sockets for
// peers the test writes itself, and waiting by pumping the engine.
#pragma once

#include "vaskel.h"

#include "common/engine_fixture.h"
#include "core/api_lock.h"
#include "network/network_record.h"
#include "support/tracked_memory.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// A blocking plain socket: the peer the engine talks to.
class PlainSocket {
public:
    PlainSocket() = default;
    explicit PlainSocket(int fd) : fd_(fd) {}
    PlainSocket(PlainSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    PlainSocket& operator=(PlainSocket&& other) noexcept {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
        return *this;
    }
    ~PlainSocket() { Close(); }

    static PlainSocket Connect(int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            close(fd);
            return PlainSocket();
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        return PlainSocket(fd);
    }

    // A listening socket on a free loopback port.
    static PlainSocket Listen(int* port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(fd, 16);
        socklen_t length = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        *port = ntohs(a.sin_port);
        return PlainSocket(fd);
    }

    PlainSocket Accept() const { return PlainSocket(accept(fd_, nullptr, nullptr)); }

    bool Valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void SendAll(const std::string& bytes) const {
        size_t at = 0;
        while (at < bytes.size()) {
            ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }

    // Reads exactly n bytes (fewer when the connection ends).
    std::string ReadExactly(size_t n) const {
        std::string out(n, '\0');
        size_t at = 0;
        while (at < n) {
            ssize_t got = recv(fd_, out.data() + at, n - at, 0);
            if (got <= 0) break;
            at += static_cast<size_t>(got);
        }
        out.resize(at);
        return out;
    }

    // One framed message: its 4-byte little-endian length, then its bytes.
    std::string ReadFrame() const {
        std::string prefix = ReadExactly(4);
        if (prefix.size() < 4) return {};
        uint32_t size = static_cast<uint8_t>(prefix[0]) | static_cast<uint8_t>(prefix[1]) << 8 |
                        static_cast<uint8_t>(prefix[2]) << 16 |
                        static_cast<uint32_t>(static_cast<uint8_t>(prefix[3])) << 24;
        return ReadExactly(size);
    }

    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

inline std::string Prefix(uint32_t size) {
    std::string p(4, '\0');
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return p;
}

inline std::string Frame(const std::string& body) {
    return Prefix(static_cast<uint32_t>(body.size())) + body;
}

class NetworkFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ChangeWindowMode(TRUE);
        // Settings outlive the engine: every test starts from the defaults.
        SetNetWorkRawMode(FALSE);
        SetNetWorkNoAutoClose(FALSE);
        SetNetWorkMaxMessageSize(NETWORK_DEFAULT_MAX_MESSAGE);
        ASSERT_EQ(InitEngine(), 0);
    }

    void TearDown() override {
        EndEngine();
        EngineFixture::TearDown();
    }

    // Pumps the engine until done() holds; false when it never did within the bound (about
    // ten seconds of pumping: a hang, not a measurement).
    static bool PumpUntil(const std::function<bool()>& done, int rounds = 10000) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            if (ProcessMessage() != 0) return false;
            usleep(1000);
        }
        return done();
    }

    // Listens on a free port and returns it.
    static int Listen() {
        EXPECT_EQ(StartListenNetWork(0), 0);
        return GetListenNetWorkPort();
    }

    // The next accepted connection (pumping until one comes), or -1.
    static Handle WaitAccepted() {
        Handle accepted = -1;
        PumpUntil([&] { return (accepted = GetNewAcceptNetWork()) != -1; });
        return accepted;
    }

public:
    // The engine's view of a record, read under the engine's lock.
    template <typename F>
    static auto WithRecord(Handle handle, F read) {
        ApiLockScope lock;
        return read(LookupNetworkRecord(handle));
    }

    static bool IsLive(Handle handle) {
        return WithRecord(handle, [](NetworkRecord* r) { return r != nullptr; });
    }
};
