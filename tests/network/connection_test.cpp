// The life of a connection: loss, automatic closing, the slot limit, failed connects, and
// what shutdown writes.
#include "network_fixture.h"

#include <thread>

namespace {

using Connection = NetworkFixture;

bool SeenClosed(Handle h) {
    return NetworkFixture::IsLive(h) &&
           NetworkFixture::WithRecord(h, [](NetworkRecord* r) { return r->connected == 0; });
}

TEST_F(Connection, LostConnectionIsClosedOnlyAfterTheProgramLooked) {
    for (int noAutoClose : {0, 1}) {
        SCOPED_TRACE(noAutoClose);
        SetNetWorkNoAutoClose(noAutoClose);
        int port = GetListenNetWorkPort() > 0 ? GetListenNetWorkPort() : Listen();
        PlainSocket peer = PlainSocket::Connect(port);
        Handle h = WaitAccepted();
        ASSERT_NE(h, -1);
        peer.Close();
        ASSERT_TRUE(PumpUntil([&] { return SeenClosed(h); }));
        // Unseen, the loss keeps the handle however many frames pass.
        for (int i = 0; i < 20; ++i) ASSERT_EQ(ProcessMessage(), 0);
        ASSERT_TRUE(IsLive(h));
        EXPECT_EQ(GetNetWorkAcceptState(h), 0);
        ASSERT_EQ(ProcessMessage(), 0);
        EXPECT_EQ(IsLive(h), noAutoClose == 1);
        if (noAutoClose == 1) {
            EXPECT_EQ(CloseNetWork(h), 0);
            EXPECT_FALSE(IsLive(h));
        }
        EXPECT_EQ(GetNetWorkAcceptState(h), -1);  // a closed handle is invalid at once
    }
}

TEST_F(Connection, LostConnectionsAreHandedOutOnce) {
    int port = Listen();
    PlainSocket a = PlainSocket::Connect(port);
    Handle ha = WaitAccepted();
    PlainSocket b = PlainSocket::Connect(port);
    Handle hb = WaitAccepted();
    ASSERT_NE(ha, hb);
    EXPECT_EQ(GetLostNetWork(), -1);
    b.Close();
    Handle lost = -1;
    ASSERT_TRUE(PumpUntil([&] { return (lost = GetLostNetWork()) != -1; }));
    EXPECT_EQ(lost, hb);
    EXPECT_EQ(GetLostNetWork(), -1);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_FALSE(IsLive(hb));  // taking it counted as seeing the loss
    EXPECT_TRUE(IsLive(ha));
}

TEST_F(Connection, DataSentBeforeTheCloseIsStillReadable) {
    int port = Listen();
    PlainSocket peer = PlainSocket::Connect(port);
    Handle h = WaitAccepted();
    peer.SendAll(Frame("last words"));
    peer.Close();
    ASSERT_TRUE(PumpUntil([&] { return SeenClosed(h); }));
    ASSERT_EQ(GetNetWorkDataLength(h), 10);
    char buffer[10];
    ASSERT_EQ(NetWorkRecv(h, buffer, 10), 0);
    EXPECT_EQ(std::string(buffer, 10), "last words");
}

TEST_F(Connection, AllSlotsInUseRefusesAcceptUntilOneIsFree) {
    int port = Listen();
    // Fill every connection slot but one with records that hold no socket.
    std::vector<Handle> fillers;
    {
        ApiLockScope lock;
        for (int i = 0; i < NETWORK_CONNECTION_SLOTS - 1; ++i) {
            Handle h = -1;
            NetworkRecord* r = CreateNetworkRecord(&h, 1, 0);
            ASSERT_NE(r, nullptr) << i;
            fillers.push_back(h);
        }
    }
    PlainSocket last = PlainSocket::Connect(port);
    Handle lastHandle = WaitAccepted();
    ASSERT_NE(lastHandle, -1);
    EXPECT_EQ(lastHandle & 0xFFFF, NETWORK_CONNECTION_SLOTS - 1);
    PlainSocket refused = PlainSocket::Connect(port);  // queued by the system
    for (int i = 0; i < 50; ++i) ASSERT_EQ(GetNewAcceptNetWork(), -1);
    EXPECT_GE(CountLines("空きソケットデータがなかったので accept を拒否しました "), 1);

    EXPECT_EQ(CloseNetWork(fillers[1234]), 0);
    Handle late = WaitAccepted();
    ASSERT_NE(late, -1);
    EXPECT_EQ(late & 0xFFFF, 1234);  // the lowest free slot
    refused.SendAll(Frame("queued"));
    EXPECT_TRUE(PumpUntil([&] { return GetNetWorkDataLength(late) == 6; }));
    ApiLockScope lock;
    for (Handle h : fillers) CloseConnection(h);
}

TEST_F(Connection, FailedConnectsEndInTheHandleState) {
    int closedPort = 0;
    { PlainSocket probe = PlainSocket::Listen(&closedPort); }  // a port nobody listens on
    struct Case {
        const char* host;
        int port;
        const char* logLine;
    } cases[] = {
        {"127.0.0.1", closedPort, "connectに失敗しました"},
        {"no-such-host.invalid", 80, "ホスト名の解決に失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Handle h = ConnectNetWork(c.host, c.port);
        ASSERT_NE(h, -1);
        Handle lost = -1;
        ASSERT_TRUE(PumpUntil([&] { return (lost = GetLostNetWork()) != -1; }));
        EXPECT_EQ(lost, h);
        EXPECT_EQ(GetNetWorkConnectingState(h), 0);
        EXPECT_EQ(GetNetWorkAcceptState(h), 0);
        EXPECT_GE(CountLines(c.logLine), 1);
        ASSERT_EQ(ProcessMessage(), 0);
        EXPECT_FALSE(IsLive(h));
    }
    EXPECT_EQ(ConnectNetWork("127.0.0.1", 0), -1);
    EXPECT_EQ(ConnectNetWork("", 80), -1);
}

TEST_F(Connection, ConnectingIsNotALoss) {
    // A connection whose look-up still runs: looking at its state notices no loss, and the
    // pump leaves it alone.
    Handle pending = -1;
    {
        ApiLockScope lock;
        NetworkRecord* r = CreateNetworkRecord(&pending, 1, 1);
        ASSERT_NE(r, nullptr);
        r->connecting = 1;
        r->established = 0;
        EXPECT_EQ(GetNetWorkAcceptStateInternal(pending), 0);
        EXPECT_EQ(r->closeNoticed, 0);
        CloseFinishedConnections();
    }
    EXPECT_TRUE(IsLive(pending));
    EXPECT_EQ(GetNetWorkConnectingState(pending), 1);
    EXPECT_EQ(CloseNetWork(pending), 0);
    // A real one by name ends connected.
    int port = Listen();
    Handle h = ConnectNetWork("localhost", port);
    ASSERT_NE(h, -1);
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(h) == 1; }));
    EXPECT_EQ(GetNetWorkConnectingState(h), 0);
}

TEST_F(Connection, ClosingSendsWhatIsStillQueued) {
    int port = 0;
    PlainSocket listener = PlainSocket::Listen(&port);
    Handle h = ConnectNetWork("127.0.0.1", port);
    PlainSocket peer = listener.Accept();
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(h) == 1; }));
    // More than the socket buffers hold while the peer is not reading yet.
    std::string message(12 * 1024 * 1024, '\0');
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 5 + (i >> 12));
    ASSERT_EQ(NetWorkSend(h, message.data(), static_cast<int32_t>(message.size())), 0);
    ASSERT_GT(WithRecord(h, [](NetworkRecord* r) { return r->sendBuffer.stored; }), 0);
    std::string frame;
    std::thread reader([&] { frame = peer.ReadFrame(); });
    EXPECT_EQ(CloseNetWork(h), 0);  // returns at once: the rest goes in the background
    EXPECT_FALSE(IsLive(h));
    reader.join();
    EXPECT_EQ(frame.size(), message.size());
    EXPECT_TRUE(frame == message);
    EXPECT_EQ(peer.ReadExactly(1), "");  // and then the connection is closed
}

// Whether the peer can read now without waiting (bytes, or the end of the stream).
bool Readable(const PlainSocket& peer) {
    pollfd p{peer.fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

TEST_F(Connection, ClosingMidMessageReturnsAtOnceAndEndsInTheBackground) {
    // The peer completes its message after the close, or never does (its second runs out).
    for (bool completes : {true, false}) {
        SCOPED_TRACE(completes ? "the message completes" : "the peer stays silent");
        int port = GetListenNetWorkPort() > 0 ? GetListenNetWorkPort() : Listen();
        PlainSocket peer = PlainSocket::Connect(port);
        Handle h = WaitAccepted();
        ASSERT_NE(h, -1);
        peer.SendAll(Prefix(100) + std::string(10, 'a'));
        ASSERT_TRUE(PumpUntil([&] {
            return WithRecord(h, [](NetworkRecord* r) { return r->recvRemaining == 90; });
        }));
        EXPECT_EQ(CloseNetWork(h), 0);
        EXPECT_FALSE(IsLive(h));
        EXPECT_EQ(GetNetWorkAcceptState(h), -1);
        // The engine's side still waits for the rest of the message.
        EXPECT_FALSE(Readable(peer));
        if (completes) peer.SendAll(std::string(90, 'b'));
        ASSERT_TRUE(PumpUntil([&] { return Readable(peer); }));
        char c;
        EXPECT_EQ(recv(peer.fd(), &c, 1, 0), 0);  // a clean end of the stream
    }
}

TEST_F(Connection, EventsOfAClosedSocketReachNoOtherConnection) {
    int port = Listen();
    PlainSocket peer = PlainSocket::Connect(port);
    Handle h = WaitAccepted();
    ASSERT_NE(h, -1);
    peer.Close();
    // Another thread than the main one (as the engine's own thread, which also steps the HTTP
    // requests) sees the close posted to the network window (by its own check or by the
    // engine's thread), whose messages only the main thread takes, closes the connection and
    // makes a new one, likely under the same socket number, before the event is handled.
    Handle next = -1;
    bool posted = false;
    std::thread other([&] {
        ApiLockScope lock;
        for (int i = 0; i < 2000 && !posted; ++i) {
            Network().eventsWaiting += PlatformCheckSockets();
            posted = Network().eventsWaiting > 0;
            if (!posted) usleep(1000);
        }
        CloseNetWork(h);
        next = ConnectNetWork("127.0.0.1", port);
    });
    other.join();
    ASSERT_TRUE(posted);
    ASSERT_NE(next, -1);
    // The event must neither be taken for the new connection's nor be reported as unknown.
    ASSERT_TRUE(PumpUntil([&] { return GetNetWorkAcceptState(next) == 1; }));
    for (int i = 0; i < 10; ++i) ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(GetLostNetWork(), -1);
    EXPECT_EQ(GetNetWorkAcceptState(next), 1);
    EXPECT_EQ(CountLines("通信エラー No.1"), 0);
}

TEST_F(Connection, ShutdownClosesEverythingWithItsLogLines) {
    int port = Listen();
    PlainSocket peer = PlainSocket::Connect(port);
    Handle h = WaitAccepted();
    ASSERT_NE(h, -1);
    ASSERT_EQ(EndEngine(), 0);
    ExpectInOrder({"ネットワーク関連の初期化を行います... 完了",
                   "ネットワーク関連の終了処理を行います ",
                   "ネットワーク関連の終了処理は完了しました", "Alloc memory dump"});
    EXPECT_EQ(peer.ReadExactly(1), "");  // the engine's side is closed
    EXPECT_EQ(NetWorkSend(h, "x", 1), -1);
    EXPECT_EQ(StartListenNetWork(0), -1);  // nothing works without the network
}

}  // namespace
