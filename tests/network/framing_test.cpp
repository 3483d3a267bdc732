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
    EXPECT_EQ(GetNetWorkDataLength(h), -1);  // nothing to peek: the socket would block
    peer.SendAll("abc");
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(h) == 1; }));
    char buffer[8] = {};
    EXPECT_EQ(NetWorkRecvToPeek(h, buffer, 8), 3);
    EXPECT_EQ(NetWorkRecv(h, buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(NetWorkSend(h, "xyz", 3), 3);
    EXPECT_EQ(peer.ReadExactly(3), "xyz");  // no length prefix
}

}  // namespace
