// Peers that send absurd lengths or never read.
#include "network_fixture.h"

#include <thread>

namespace {

using HostilePeer = NetworkFixture;

// Each prefix goes out as four raw bytes, and the log lines show the engine taking it as a signed
// 32-bit size: 0xFFFFFFFF is logged as -1 and 0x80000000 as -2147483648. The 16777217 case is
// positive and one byte over 16 MiB, so it tests the upper bound rather than the sign.
TEST_F(HostilePeer, AbsurdLengthPrefixesPutTheConnectionInError) {
    struct Case {
        uint32_t prefix;
        const char* logLine;
    } cases[] = {
        {0x7FFFFFFFu, "(データサイズ 2147483647 byte)"},
        {0xFFFFFFFFu, "(データサイズ -1 byte)"},
        {0x80000000u, "(データサイズ -2147483648 byte)"},
        {16 * 1024 * 1024 + 1, "(データサイズ 16777217 byte)"},
    };
    int port = Listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        PlainSocket peer = PlainSocket::Connect(port);
        Handle h = WaitAccepted();
        ASSERT_NE(h, -1);
        // Taken after the accept, so what the connection itself holds is already counted and only
        // growth caused by the prefix shows in the comparison below.
        int32_t blocksBefore = WithRecord(h, [](NetworkRecord*) { return GetTrackedTotalSize(); });
        peer.SendAll(Prefix(c.prefix) + "some bytes");
        ASSERT_TRUE(PumpUntil([&] { return !IsLive(h); }));  // in error, closed at the next pump
        EXPECT_GE(
            CountLines(std::string("受信データを保存するリングバッファのリサイズに失敗しました") +
                       c.logLine),
            1);
        // Nothing near the announced size was ever reserved.
        EXPECT_LT(WithRecord(-1, [](NetworkRecord*) { return GetTrackedTotalSize(); }),
                  blocksBefore + 1024 * 1024);
        EXPECT_EQ(peer.ReadExactly(1), "");  // the engine closed its side
    }
}

// The bound is inclusive: a body of 100 bytes is received, one of 101 closes the connection. The
// refused setting of 0 has to leave the 100 in force, or the second message would be measured
// against something else.
TEST_F(HostilePeer, MaximumMessageSizeIsASetting) {
    ASSERT_EQ(SetNetWorkMaxMessageSize(100), 0);
    EXPECT_EQ(SetNetWorkMaxMessageSize(0), -1);
    int port = Listen();
    PlainSocket peer = PlainSocket::Connect(port);
    Handle h = WaitAccepted();
    peer.SendAll(Frame(std::string(100, 'a')));
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 100; }));
    peer.SendAll(Frame(std::string(101, 'b')));
    ASSERT_TRUE(PumpUntil([&] { return !IsLive(h); }));
    EXPECT_EQ(CountLines("(データサイズ 101 byte)"), 1);
}

TEST_F(HostilePeer, APeerSendingFasterThanTheProgramReadsIsHeldBackNotBuffered) {
    // The largest message, and how many the peer sends: far more than the sockets hold, and
    // (small messages) far more than one read takes.
    struct Case {
        int32_t maxMessage;
        uint32_t messages;
    } cases[] = {{64, 20000}, {1000, 3000}, {64 * 1024, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxMessage);
        ASSERT_EQ(SetNetWorkMaxMessageSize(c.maxMessage), 0);  // at most 4 unread are held
        // The first case opens the port; the later ones find it still listening and connect to it
        // again.
        int port = GetListenNetWorkPort() > 0 ? GetListenNetWorkPort() : Listen();
        PlainSocket peer = PlainSocket::Connect(port);
        Handle h = WaitAccepted();
        ASSERT_NE(h, -1);
        const int32_t size = c.maxMessage;
        // Sending needs a thread of its own: once the engine stops taking bytes and the sockets
        // are full, SendAll blocks until this thread reads. Up to the join only EXPECTs are used,
        // because an ASSERT would return while the thread is joinable, and destroying such a
        // std::thread ends the program.
        std::thread sender([&] {
            std::string stream;
            std::string body(size, '\0');
            for (uint32_t m = 0; m < c.messages; ++m) {
                // Each four-byte word of the body holds the message number. The three sizes are
                // multiples of 4, so the word at size - 4 is whole and carries the number as well.
                for (int32_t i = 0; i + 4 <= size; i += 4) std::memcpy(&body[i], &m, 4);
                stream += Frame(body);
                if (stream.size() >= 1024 * 1024 || m + 1 == c.messages) {
                    peer.SendAll(stream);
                    stream.clear();
                }
            }
        });
        // The program does not read for a while: what the engine holds stays within the bound.
        int32_t most = 0;
        // The condition is never true, so the pump runs to its limit and its result means nothing;
        // the lambda is there to sample the fill level. With 64-byte messages the bound is 4 * 64
        // = 256 bytes.
        PumpUntil(
            [&] {
                most = std::max(
                    most, WithRecord(h, [](NetworkRecord* r) { return r->recvBuffer.stored; }));
                return false;
            },
            300);
        EXPECT_GT(most, 0);
        EXPECT_LE(most, 4 * size);
        // Then it reads: every message arrives, in order.
        std::string message(size, '\0');
        uint32_t next = 0;
        PumpUntil([&] {
            while (GetNetWorkDataLength(h) >= size) {
                if (NetWorkRecv(h, message.data(), size) != 0) return true;
                uint32_t first, last;
                std::memcpy(&first, &message[0], 4);
                // Comparing the first and the last word catches a message put together from the
                // parts of two neighbours.
                std::memcpy(&last, &message[size - 4], 4);
                EXPECT_EQ(first, next);
                EXPECT_EQ(last, next);
                ++next;
                most = std::max(
                    most, WithRecord(h, [](NetworkRecord* r) { return r->recvBuffer.stored; }));
            }
            return next == c.messages;
        });
        sender.join();
        EXPECT_EQ(next, c.messages);
        EXPECT_LE(most, 4 * size);
        EXPECT_EQ(CloseNetWork(h), 0);
    }
}

TEST_F(HostilePeer, SenderToAPeerThatNeverReadsSeesMinusOneAndLosesNothing) {
    ASSERT_EQ(SetNetWorkMaxMessageSize(1024 * 1024), 0);
    int port = 0;
    PlainSocket listener = PlainSocket::Listen(&port);
    Handle h = ConnectNetWork("127.0.0.1", port);
    PlainSocket peer = listener.Accept();
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(h) == 1; }));
    // Numbered 64 KiB pieces until the queue refuses one.
    const int32_t piece = 64 * 1024;
    std::string data(piece, '\0');
    uint32_t pieces = 0;
    // The cap ends the loop should the queue never refuse. After the break, pieces is the count of
    // accepted sends: if number 40 is refused, numbers 0 to 39 must arrive.
    for (; pieces < 10000; ++pieces) {
        for (int32_t i = 0; i < piece; i += 4) std::memcpy(&data[i], &pieces, 4);
        if (NetWorkSend(h, data.data(), piece) != 0) break;
    }
    ASSERT_LT(pieces, 10000u);
    EXPECT_GE(CountLines("送信データ 65536 byte の追加に失敗しました in NewWorkSend"), 1);
    // Queued behind the message in flight: at most the bound.
    EXPECT_LE(
        WithRecord(h, [](NetworkRecord* r) { return r->sendBuffer.stored - r->sendRemaining; }),
        1024 * 1024);

    // Now the peer reads: every accepted piece arrives, in order, and nothing else.
    std::string received;
    std::thread reader([&] {
        const size_t total = static_cast<size_t>(pieces) * piece;
        // Counts bytes, not frames, since pieces queued behind the one in flight may leave as a
        // single message. An empty frame means the stream has ended.
        while (received.size() < total) {
            std::string frame = peer.ReadFrame();
            if (frame.empty()) break;
            received += frame;
        }
    });
    bool drained = PumpUntil(
        [&] { return WithRecord(h, [](NetworkRecord* r) { return r->sendBuffer.stored == 0; }); });
    reader.join();
    ASSERT_TRUE(drained);
    ASSERT_EQ(received.size(), static_cast<size_t>(pieces) * piece);
    for (uint32_t p = 0; p < pieces; ++p) {
        uint32_t first, last;
        std::memcpy(&first, &received[static_cast<size_t>(p) * piece], 4);
        std::memcpy(&last, &received[static_cast<size_t>(p + 1) * piece - 4], 4);
        ASSERT_EQ(first, p);
        ASSERT_EQ(last, p);
    }
}

}  // namespace
