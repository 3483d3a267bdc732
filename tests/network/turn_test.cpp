// A frame's share of a bulk transfer: one ProcessMessage moves at most a turn's bytes (and the
// one call that crosses the mark), and the rest follows in the next frames, intact.
#include "http_servers.h"
#include "network/http_request.h"

#include <atomic>
#include <sys/ioctl.h>
#include <thread>

namespace {

using Turns = NetworkFixture;

constexpr int64_t MOST_PER_FRAME = NETWORK_TURN_BYTES + NETWORK_MOST_PER_CALL;
constexpr int32_t BULK = 12 * 1024 * 1024;

std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + (i >> 12));
    return s;
}

// Waits (bounded) until the socket holds at least atLeast unread bytes or done() holds, so
// that the next frame finds far more waiting than its share.
template <typename Done>
void WaitForWaitingBytes(int fd, int32_t atLeast, Done done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        int waiting = 0;
        if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= atLeast) return;
        usleep(1000);
    }
}

// The frames run here only: the test holds the engine's lock, so its own thread waits.
TEST_F(Turns, AFrameReceivesAtMostItsShare) {
    int port = Listen();
    PlainSocket peer = PlainSocket::Connect(port);
    Handle h = WaitAccepted();
    ASSERT_NE(h, -1);
    const std::string body = Pattern(BULK);
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        peer.SendAll(Frame(body));
        sent = true;
    });
    ApiLockScope lock;
    const int fd = LookupNetworkRecord(h)->socket;
    int64_t most = 0;
    for (int frames = 0; frames < 5000 && LookupNetworkRecord(h)->completeBytes < BULK; ++frames) {
        WaitForWaitingBytes(fd, 2 * 1024 * 1024, [&] { return sent.load(); });
        const int32_t before = LookupNetworkRecord(h)->recvBuffer.stored;
        ASSERT_EQ(ProcessMessage(), 0);
        most = std::max<int64_t>(most, LookupNetworkRecord(h)->recvBuffer.stored - before);
    }
    sender.join();
    EXPECT_LE(most, MOST_PER_FRAME);
    ASSERT_EQ(GetNetWorkDataLength(h), BULK);
    std::string got(BULK, '\0');
    ASSERT_EQ(NetWorkRecv(h, got.data(), BULK), 0);
    EXPECT_TRUE(got == body);
}

TEST_F(Turns, AFrameSendsAtMostItsShare) {
    int port = 0;
    PlainSocket listener = PlainSocket::Listen(&port);
    Handle h = ConnectNetWork("127.0.0.1", port);
    PlainSocket peer = listener.Accept();
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(h) == 1; }));
    const std::string body = Pattern(BULK);
    std::atomic<int64_t> read{0};
    std::string frame;
    std::thread reader([&] {
        std::string prefix = peer.ReadExactly(4);
        while (frame.size() < body.size()) {
            char buffer[65536];
            ssize_t n = recv(peer.fd(), buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            frame.append(buffer, static_cast<size_t>(n));
            read += n;
        }
    });
    ApiLockScope lock;
    ASSERT_EQ(NetWorkSend(h, body.data(), BULK), 0);
    auto queued = [&] { return LookupNetworkRecord(h)->sendBuffer.stored; };
    int64_t most = 0;
    for (int frames = 0; frames < 5000 && queued() > 0; ++frames) {
        // The peer has taken everything that left: the sockets are empty, and would take
        // megabytes at once.
        for (int i = 0; i < 2000 && read.load() < BULK - queued(); ++i) usleep(1000);
        const int32_t before = queued();
        ASSERT_EQ(ProcessMessage(), 0);
        most = std::max<int64_t>(most, before - queued());
    }
    EXPECT_EQ(queued(), 0);
    reader.join();
    EXPECT_LE(most, MOST_PER_FRAME);
    EXPECT_TRUE(frame == body);
}

TEST_F(Turns, AFrameReceivesAtMostItsShareOfAnHttpBody) {
    const std::string body = Pattern(BULK);
    for (bool toMemory : {true, false}) {
        SCOPED_TRACE(toMemory ? "to memory" : "to a file");
        ScriptedServer server(
            {{"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(BULK) + "\r\n\r\n" + body}});
        ApiLockScope lock;
        void* block = nullptr;
        int32_t r = toMemory ? HttpGetToMemory(server.Url().c_str(), &block)
                             : HttpGetToFile(server.Url().c_str(), "body.bin");
        ASSERT_GE(r, 0);
        // Every frame from the start: the step that reads the last header line goes on into
        // the body at once.
        int64_t most = 0;
        for (int frames = 0; frames < 5000 && GetHttpResult(r) == HTTP_RESULT_RUNNING; ++frames) {
            NetworkRecord* connection = LookupNetworkRecord(Http().slots[r]->connection);
            if (connection != nullptr && Http().slots[r]->state >= 1) {
                const int32_t left = BULK - GetHttpReceivedLength(r);
                WaitForWaitingBytes(connection->socket, std::min(left, 2 * 1024 * 1024),
                                    [] { return false; });
            }
            const int32_t before = GetHttpReceivedLength(r);
            ASSERT_EQ(ProcessMessage(), 0);
            most = std::max<int64_t>(most, GetHttpReceivedLength(r) - before);
            // A memory body waits for its pages to be made present; a frame that found none
            // ready leaves the thread making them some time, as a game's frame would.
            if (GetHttpReceivedLength(r) == before) usleep(1000);
        }
        server.Join();
        EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE);
        EXPECT_LE(most, MOST_PER_FRAME);
        if (toMemory) {
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(std::string(static_cast<char*>(block), BULK) == body);
            FreeHttpBody(block);
        } else {
            EXPECT_TRUE(ReadFile(folder_ / "body.bin") == body);
        }
        DeleteHttpRequest(r);
    }
}

}  // namespace
