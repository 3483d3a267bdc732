// Framed connections over loopback: engine pairs and engine connections with plain peers.
#include "network_fixture.h"

#include <thread>

namespace {

using Framing = NetworkFixture;

TEST_F(Framing, EnginePairExchangesMessagesBothWays) {
    int port = Listen();
    ASSERT_GT(port, 0);
    Handle client = ConnectNetWork("127.0.0.1", port);
    ASSERT_NE(client, -1);
    Handle server = WaitAccepted();
    ASSERT_NE(server, -1);
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(client) == 1; }));
    EXPECT_EQ(GetNetWorkConnectingState(client), 0);

    ASSERT_EQ(NetWorkSend(client, "hello", 5), 0);
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(server) == 5; }));
    char got[16] = {};
    ASSERT_EQ(NetWorkRecv(server, got, 5), 0);
    EXPECT_STREQ(got, "hello");
    EXPECT_EQ(GetNetWorkDataLength(server), 0);

    ASSERT_EQ(NetWorkSend(server, "reply!", 6), 0);
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(client) == 6; }));
    char peeked[8] = {};
    ASSERT_EQ(NetWorkRecvToPeek(client, peeked, 6), 0);
    EXPECT_EQ(GetNetWorkDataLength(client), 6);  // a peek takes nothing
    ASSERT_EQ(NetWorkRecv(client, got, 6), 0);
    EXPECT_EQ(std::string(got, 6), "reply!");
    EXPECT_EQ(std::string(peeked, 6), "reply!");

    uint8_t address[4] = {};
    ASSERT_EQ(GetNetWorkIP(server, address), 0);
    EXPECT_EQ(address[0], 127);
    EXPECT_EQ(address[3], 1);
    EXPECT_EQ(GetNetWorkPort(client), port);
}

// Bytes a plain peer sends in pieces, and the complete length the engine reports after each.
struct PieceCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<int32_t> lengths;
};

TEST_F(Framing, CompleteBytesCountOnlyWholeMessages) {
    const std::string ten = "0123456789";
    std::string tiny;
    for (int i = 0; i < 1000; ++i) tiny += Frame("x");
    const PieceCase cases[] = {
        {"ten bytes in pieces of 3, 4, 3",
         {Prefix(10) + ten.substr(0, 3), ten.substr(3, 4), ten.substr(7, 3)},
         {0, 0, 10}},
        {"a prefix in two pieces", {Prefix(5).substr(0, 2), Prefix(5).substr(2) + "abcde"}, {0, 5}},
        {"an empty message does not stop the pass", {Prefix(0) + Frame("abc")}, {3}},
        {"a flood of one-byte messages", {tiny}, {1000}},
    };
    int port = Listen();
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlainSocket peer = PlainSocket::Connect(port);
        Handle h = WaitAccepted();
        ASSERT_NE(h, -1);
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            peer.SendAll(c.pieces[i]);
            int32_t want = c.lengths[i];
            if (want > 0) {
                EXPECT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == want; }))
                    << "piece " << i << ": " << GetNetWorkDataLength(h);
            } else {
                // Nothing complete yet: however often the engine looks, the count stays 0.
                for (int k = 0; k < 20; ++k) ASSERT_EQ(GetNetWorkDataLength(h), 0) << "piece " << i;
            }
        }
        EXPECT_EQ(CloseNetWork(h), 0);
    }
}

TEST_F(Framing, ReceivingMoreThanIsCompleteTakesNothing) {
    int port = Listen();
    PlainSocket peer = PlainSocket::Connect(port);
    Handle h = WaitAccepted();
    // Four complete bytes, then the start of a six-byte message.
    peer.SendAll(Frame("abcd") + Prefix(6) + "ef");
    ASSERT_TRUE(PumpUntil([&] {
        return WithRecord(
            h, [](NetworkRecord* r) { return r->completeBytes == 4 && r->recvBuffer.stored == 6; });
    }));
    char buffer[8] = {};
    EXPECT_EQ(NetWorkRecv(h, buffer, 6), -1);
    EXPECT_EQ(NetWorkRecvToPeek(h, buffer, 6), -1);
    EXPECT_EQ(GetNetWorkDataLength(h), 4);
    ASSERT_EQ(NetWorkRecv(h, buffer, 4), 0);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(GetNetWorkDataLength(h), 0);
    EXPECT_EQ(NetWorkRecv(h, buffer, 1), -1);
    peer.SendAll("ghij");
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 6; }));
    ASSERT_EQ(NetWorkRecv(h, buffer, 6), 0);
    EXPECT_EQ(std::string(buffer, 6), "efghij");
}

TEST_F(Framing, SendsQueuedWhileOneIsInFlightTravelTogether) {
    int port = 0;
    PlainSocket listener = PlainSocket::Listen(&port);
    Handle h = ConnectNetWork("127.0.0.1", port);
    PlainSocket peer = listener.Accept();
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(h) == 1; }));
    // A message larger than the socket buffers stays in flight while the peer does not read.
    const std::string big(8 * 1024 * 1024, 'B');
    ASSERT_EQ(NetWorkSend(h, big.data(), static_cast<int32_t>(big.size())), 0);
    ASSERT_GT(WithRecord(h, [](NetworkRecord* r) { return r->sendRemaining; }), 0);
    ASSERT_EQ(NetWorkSend(h, "12345", 5), 0);
    ASSERT_EQ(NetWorkSend(h, "67890", 5), 0);

    std::vector<std::string> frames;
    std::thread reader([&] {
        frames.push_back(peer.ReadFrame());
        frames.push_back(peer.ReadFrame());
    });
    bool sent = PumpUntil(
        [&] { return WithRecord(h, [](NetworkRecord* r) { return r->sendBuffer.stored == 0; }); });
    reader.join();
    ASSERT_TRUE(sent);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), big.size());
    EXPECT_EQ(frames[0], big);
    EXPECT_EQ(frames[1], "1234567890");
}

// The stored bytes of a ring buffer run from its read position to its write position.
bool PositionsAgree(const RingBuffer& b) {
    if (b.capacity == 0) return b.stored == 0;
    const int64_t span = (static_cast<int64_t>(b.writePos) - b.readPos + b.capacity) % b.capacity;
    return span == b.stored % b.capacity;
}

// Bytes that tell where in which message they stand.
std::string Pattern(size_t size, int seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 13 + (i >> 10));
    return s;
}

// Message bodies of many sizes with bytes that tell where they came from.
std::vector<std::string> MixedBodies() {
    const size_t sizes[] = {0, 1, 3, 5000, 70000, 300000, 2, 1 << 20, 7, 65536, 0, 4};
    std::vector<std::string> bodies;
    for (size_t m = 0; m < std::size(sizes); ++m)
        bodies.push_back(Pattern(sizes[m], static_cast<int>(m) * 37));
    return bodies;
}

TEST_F(Framing, MixedSizesArriveIntactHoweverTheReadsCut) {
    int port = Listen();
    PlainSocket peer = PlainSocket::Connect(port);
    Handle h = WaitAccepted();
    ASSERT_NE(h, -1);
    std::string stream, expected;
    for (const std::string& body : MixedBodies()) {
        stream += Frame(body);
        expected += body;
    }
    std::thread sender([&] { peer.SendAll(stream); });
    // Odd-sized takes leave parts of messages behind, so later ones wrap around the end of the
    // receive buffer and arrive behind bytes still held.
    const int32_t takes[] = {777, 1, 12345, 65536, 3};
    std::string got;
    char buffer[65536];
    for (int i = 0; got.size() < expected.size(); ++i) {
        const int32_t want =
            std::min<int32_t>(takes[i % 5], static_cast<int32_t>(expected.size() - got.size()));
        ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) >= want; })) << got.size();
        ASSERT_EQ(NetWorkRecv(h, buffer, want), 0);
        got.append(buffer, static_cast<size_t>(want));
    }
    sender.join();
    EXPECT_EQ(GetNetWorkDataLength(h), 0);
    EXPECT_TRUE(got == expected);
    EXPECT_TRUE(WithRecord(h, [](NetworkRecord* r) { return PositionsAgree(r->recvBuffer); }));
}

TEST_F(Framing, MixedSizesLeaveIntactHoweverTheSocketTakesThem) {
    int port = 0;
    PlainSocket listener = PlainSocket::Listen(&port);
    Handle h = ConnectNetWork("127.0.0.1", port);
    PlainSocket peer = listener.Accept();
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(h) == 1; }));
    // Two rounds: the second starts with buffers grown by the first, and with sends that go
    // straight out while nothing is queued.
    std::string expected;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& body : MixedBodies()) {
            ASSERT_EQ(NetWorkSend(h, body.data(), static_cast<int32_t>(body.size())), 0);
            expected += body;
        }
    }
    // Boundaries move (what is queued behind a message in flight leaves as one), the bytes
    // in order do not.
    std::string received;
    std::thread reader([&] {
        while (received.size() < expected.size()) {
            std::string prefix = peer.ReadExactly(4);
            if (prefix.size() < 4) break;
            uint32_t size = static_cast<uint8_t>(prefix[0]) | static_cast<uint8_t>(prefix[1]) << 8 |
                            static_cast<uint8_t>(prefix[2]) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(prefix[3])) << 24;
            received += peer.ReadExactly(size);
        }
    });
    bool sent = PumpUntil(
        [&] { return WithRecord(h, [](NetworkRecord* r) { return r->sendBuffer.stored == 0; }); });
    reader.join();
    ASSERT_TRUE(sent);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(WithRecord(h, [](NetworkRecord* r) { return PositionsAgree(r->sendBuffer); }));
}

// Bytes that reach the end of a connection's buffer go on at its start, both ways.
TEST_F(Framing, BodiesWrapAroundTheEndOfTheBuffers) {
    int port = Listen();
    PlainSocket peer = PlainSocket::Connect(port);
    Handle h = WaitAccepted();
    ASSERT_NE(h, -1);
    // Taking the first message leaves the receive buffer empty a little before its end: the
    // next body, announced first and sent later, is received across the end.
    const std::string first = Pattern(3 * 1024 * 1024, 1);
    const std::string second = Pattern(2 * 1024 * 1024, 2);
    std::string got(first.size(), '\0');
    peer.SendAll(Frame(first));
    ASSERT_TRUE(
        PumpUntil([&] { return GetNetWorkDataLength(h) == static_cast<int32_t>(first.size()); }));
    ASSERT_EQ(NetWorkRecv(h, got.data(), static_cast<int32_t>(first.size())), 0);
    EXPECT_TRUE(got == first);
    peer.SendAll(Prefix(static_cast<uint32_t>(second.size())));
    ASSERT_TRUE(PumpUntil([&] {
        return WithRecord(h, [&](NetworkRecord* r) {
            return r->recvRemaining == static_cast<int32_t>(second.size());
        });
    }));
    ASSERT_LT(
        WithRecord(
            h, [](NetworkRecord* r) { return r->recvBuffer.capacity - r->recvBuffer.writePos; }),
        static_cast<int32_t>(second.size()));
    peer.SendAll(second);
    ASSERT_TRUE(
        PumpUntil([&] { return GetNetWorkDataLength(h) == static_cast<int32_t>(second.size()); }));
    got.assign(second.size(), '\0');
    ASSERT_EQ(NetWorkRecv(h, got.data(), static_cast<int32_t>(second.size())), 0);
    EXPECT_TRUE(got == second);
    EXPECT_TRUE(WithRecord(h, [](NetworkRecord* r) { return PositionsAgree(r->recvBuffer); }));

    // A message larger than the socket buffers stays in flight with its start sent while the
    // peer does not read; what is queued behind it fills the end of the send buffer and goes
    // on at its start.
    int plainPort = 0;
    PlainSocket listener = PlainSocket::Listen(&plainPort);
    Handle out = ConnectNetWork("127.0.0.1", plainPort);
    PlainSocket reader = listener.Accept();
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(out) == 1; }));
    const std::string big = Pattern(12 * 1024 * 1024, 3);
    const std::string behind = Pattern(700 * 1024, 4);
    ASSERT_EQ(NetWorkSend(out, big.data(), static_cast<int32_t>(big.size())), 0);
    ASSERT_GT(WithRecord(out, [](NetworkRecord* r) { return r->sendRemaining; }), 0);
    ASSERT_EQ(NetWorkSend(out, behind.data(), static_cast<int32_t>(behind.size())), 0);
    ASSERT_EQ(NetWorkSend(out, "tail", 4), 0);
    std::vector<std::string> frames;
    std::thread read([&] {
        frames.push_back(reader.ReadFrame());
        frames.push_back(reader.ReadFrame());
    });
    bool sent = PumpUntil([&] {
        return WithRecord(out, [](NetworkRecord* r) { return r->sendBuffer.stored == 0; });
    });
    read.join();
    ASSERT_TRUE(sent);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0] == big);
    EXPECT_TRUE(frames[1] == behind + "tail");
    EXPECT_TRUE(WithRecord(out, [](NetworkRecord* r) { return PositionsAgree(r->sendBuffer); }));
}

TEST_F(Framing, EightMegabyteMessagesPassBetweenEngineConnections) {
    int port = Listen();
    Handle client = ConnectNetWork("localhost", port);
    Handle server = WaitAccepted();
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(client) == 1; }));
    std::string message(8 * 1024 * 1024, '\0');
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7 + (i >> 13));
    ASSERT_EQ(NetWorkSend(client, message.data(), static_cast<int32_t>(message.size())), 0);
    const int32_t size = static_cast<int32_t>(message.size());
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(server) == size; }));
    std::string got(message.size(), '\0');
    ASSERT_EQ(NetWorkRecv(server, got.data(), size), 0);
    EXPECT_TRUE(got == message);
}

TEST_F(Framing, RawModePassesBytesStraightThrough) {
    SetNetWorkRawMode(TRUE);
    int port = Listen();
    PlainSocket peer = PlainSocket::Connect(port);
    Handle h = WaitAccepted();
    ASSERT_NE(h, -1);
    // Nothing waiting is 0, told apart from the -1 of a handle that names no connection.
    EXPECT_EQ(GetNetWorkDataLength(h), 0);
    peer.SendAll("abc");
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 1; }));
    char buffer[8] = {};
    EXPECT_EQ(NetWorkRecvToPeek(h, buffer, 8), 3);
    EXPECT_EQ(NetWorkRecv(h, buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(NetWorkSend(h, "xyz", 3), 3);
    EXPECT_EQ(peer.ReadExactly(3), "xyz");  // no length prefix
    EXPECT_EQ(GetNetWorkDataLength(h), 0);
    EXPECT_EQ(CloseNetWork(h), 0);
    EXPECT_EQ(GetNetWorkDataLength(h), -1);
}

}  // namespace
