// The HTTP client against real servers on loopback and against scripted answers.
#include "http_servers.h"
#include "network/http_request.h"

#include "platform/system/large_block.h"

namespace {

// Base of the HTTP fixtures, used directly by tests that need no server or a scripted one. A test
// starts a request, lets Finish pump the engine until it ends, and then reads the outcome through
// the query calls.
class HttpClient : public NetworkFixture {
protected:
    // Runs a request to its end; false if it never ended.
    static bool Finish(int32_t request) {
        // Any result other than running ends the wait, a failure included, so a true return says
        // nothing about success and callers check the result themselves.
        return PumpUntil([&] { return GetHttpResult(request) != HTTP_RESULT_RUNNING; });
    }

    // The length comes from the request, so this has to be called before DeleteHttpRequest. A null
    // block gives an empty string, which lets failed requests be compared with an empty body.
    std::string Body(void* block, int32_t request) {
        if (block == nullptr) return {};
        return std::string(static_cast<const char*>(block),
                           static_cast<size_t>(GetHttpReceivedLength(request)));
    }
};

// The product alone repeats every 256 bytes; the shifted index changes the pattern every 2048
// bytes, so a block that is lost or moved shows up. Byte 0 is 0, byte 1 is 131, and byte 2048 is 0
// ^ 1 = 1. The whole sequence starts over after 512 KiB.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131) ^ (i >> 11));
    return s;
}

// Runs a Python server for each test, serving the www folder with one file of 100000 bytes in it
// and answering the special paths of the script.
class PythonHttp : public HttpClient {
protected:
    void SetUp() override {
        // The base has to go first, because the paths below are built on its folder_.
        HttpClient::SetUp();
        std::filesystem::create_directories(folder_ / "www");
        WriteFile(folder_ / "www" / "file.bin", Pattern(100000));
        WriteFile(folder_ / "server.py", PYTHON_SERVER);
        // The probe socket is closed again when FreePort returns, which leaves the port for the
        // server to bind; the number reaches the script as an argument.
        port_ = FreePort();
        ASSERT_TRUE(server_.Start({"/usr/bin/python3", (folder_ / "server.py").string(),
                                   (folder_ / "www").string(), std::to_string(port_)}));
        // A successful start only means that the process exists. Requests sent before it listens
        // would be turned away, so the test body may not begin earlier.
        ASSERT_TRUE(server_.WaitListening(port_));
    }
    void TearDown() override {
        // The server goes first, while the folder it serves from is still in the hands of the base
        // fixture.
        server_.Stop();
        HttpClient::TearDown();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    ServerProcess server_;
    int port_ = 0;
};

// Both requests are under way together, so their numbers must differ and neither may disturb the
// other. Finishing one also moves the other on.
TEST_F(PythonHttp, GetToFileAndToMemory) {
    const std::string expected = Pattern(100000);
    int32_t toFile = HttpGetToFile(Url("/file.bin").c_str(), "got.bin");
    void* block = nullptr;
    // The block's address is written through the pointer after this call has returned, once the
    // answer is being read, so the variable has to live until the request ends.
    int32_t toMemory = HttpGetToMemory(Url("/file.bin").c_str(), &block);
    ASSERT_GE(toFile, 0);
    ASSERT_GE(toMemory, 0);
    EXPECT_NE(toFile, toMemory);
    ASSERT_TRUE(Finish(toFile));
    ASSERT_TRUE(Finish(toMemory));
    for (int32_t r : {toFile, toMemory}) {
        EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE);
        EXPECT_EQ(GetHttpDetail(r), -1);
        EXPECT_EQ(GetHttpContentLength(r), 100000);
        EXPECT_EQ(GetHttpReceivedLength(r), 100000);
    }
    EXPECT_TRUE(ReadFile(folder_ / "got.bin") == expected);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Body(block, toMemory) == expected);
    // The block belongs to the caller and is released apart from the request, in either order;
    // deleting the request does not take the place of this call.
    FreeHttpBody(block);
    EXPECT_EQ(DeleteHttpRequest(toFile), 0);
    EXPECT_EQ(DeleteHttpRequest(toFile), -1);
    EXPECT_EQ(DeleteHttpRequest(toMemory), 0);
}

// The number of a deleted request, one not handed out here and ones that are negative or large
// must get the same answer from all four queries, while the request still running beside them is
// unaffected.
TEST_F(PythonHttp, QueriesOfANumberThatNamesNoRequestAreToldApart) {
    void* block = nullptr;
    int32_t running = HttpGetToMemory(Url("/file.bin").c_str(), &block);
    int32_t deleted = HttpGetToFile(Url("/file.bin").c_str(), "got.bin");
    ASSERT_GE(running, 0);
    ASSERT_GE(deleted, 0);
    ASSERT_EQ(DeleteHttpRequest(deleted), 0);  // deleted while running: its slot is empty
    EXPECT_EQ(GetHttpResult(running), HTTP_RESULT_RUNNING);
    // The detail is -1 while a request runs as well as after success, so it can only be read
    // together with the result.
    EXPECT_EQ(GetHttpDetail(running), -1);
    for (int32_t none : {deleted, 7, -1, 100, 12345}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(GetHttpResult(none), HTTP_NO_REQUEST);
        EXPECT_EQ(GetHttpDetail(none), HTTP_NO_REQUEST);
        EXPECT_EQ(GetHttpReceivedLength(none), HTTP_NO_REQUEST);
        EXPECT_EQ(GetHttpContentLength(none), HTTP_NO_REQUEST);
    }
    ASSERT_TRUE(Finish(running));
    EXPECT_EQ(GetHttpResult(running), HTTP_RESULT_DONE);
    FreeHttpBody(block);
}

TEST_F(PythonHttp, SuccessfulRequestsLogNoError) {
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        void* block = nullptr;
        // Even rounds write to a file and odd rounds to memory, ten of each. On even rounds block
        // stays null and is passed to FreeHttpBody as it is.
        int32_t r = i % 2 == 0 ? HttpGetToFile(Url("/file.bin").c_str(), "got.bin")
                               : HttpGetToMemory(Url("/file.bin").c_str(), &block);
        ASSERT_GE(r, 0);
        ASSERT_TRUE(Finish(r));
        EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE);
        FreeHttpBody(block);
        EXPECT_EQ(DeleteHttpRequest(r), 0);
    }
    // A few more frames for events of the closed connections still on their way.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(CountLines("通信エラー No.1"), 0);
}

// Without a length, the end of the connection marks the end of the body. That is enough for a
// file, which can grow, but a memory request fails with detail 3. A 404 gives detail 1 and a 500
// gives detail 0, wherever the body was to go.
TEST_F(PythonHttp, AnswersWithoutLengthAndFailingStatuses) {
    struct Case {
        const char* path;
        bool toMemory;
        int32_t result;
        int32_t detail;
    } cases[] = {
        {"/nolength", false, HTTP_RESULT_DONE, -1},
        {"/nolength", true, HTTP_RESULT_FAILED, 3},  // no length: no block to fill
        {"/status/404", false, HTTP_RESULT_FAILED, 1},
        {"/status/500", true, HTTP_RESULT_FAILED, 0},
        {"/missing.bin", true, HTTP_RESULT_FAILED, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.toMemory ? " to memory" : " to file"));
        // Starts as a value that is not null, so the check for null below proves that the engine
        // cleared the pointer and not merely that it left it alone.
        void* block = reinterpret_cast<void*>(1);
        int32_t r = c.toMemory ? HttpGetToMemory(Url(c.path).c_str(), &block)
                               : HttpGetToFile(Url(c.path).c_str(), "answer.txt");
        ASSERT_GE(r, 0);
        ASSERT_TRUE(Finish(r));
        EXPECT_EQ(GetHttpResult(r), c.result);
        EXPECT_EQ(GetHttpDetail(r), c.detail);
        if (c.toMemory) {
            EXPECT_EQ(block, nullptr);
        }
        if (!c.toMemory && c.result == HTTP_RESULT_DONE) {
            // The script sends the 15 characters a hundred times, so the file has to hold 1500
            // bytes.
            std::string body;
            for (int i = 0; i < 100; ++i) body += "no length body ";
            EXPECT_EQ(ReadFile(folder_ / "answer.txt"), body);
            EXPECT_EQ(GetHttpReceivedLength(r), static_cast<int32_t>(body.size()));
        }
        DeleteHttpRequest(r);
    }
    EXPECT_EQ(CountLines("接続に失敗しました (戻り値:404)"), 2);  // both GETs log it
    EXPECT_EQ(CountLines("接続に失敗しました (戻り値:500)"), 1);
}

// The handler reads the whole announced body before it answers and then returns the same bytes, so
// the comparison covers both directions: 24 MiB sent, then 24 MiB received into memory.
TEST_F(PythonHttp, PostSendsEveryByteAcrossFrames) {
    // Far more than a socket takes at once: the request goes out over several frames.
    const std::string data = Pattern(24 * 1024 * 1024);
    void* block = nullptr;
    int32_t r =
        HttpPost(Url("/echo").c_str(), data.data(), static_cast<int32_t>(data.size()), &block);
    ASSERT_GE(r, 0);
    ASSERT_TRUE(Finish(r));
    EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE);
    EXPECT_EQ(GetHttpContentLength(r), static_cast<int32_t>(data.size()));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Body(block, r) == data);
    FreeHttpBody(block);
}

// A HEAD answer announces the length of the file but carries no body, so the request has to finish
// at the headers; waiting for the 100000 bytes would never end.
TEST_F(PythonHttp, HeadEndsWithTheLength) {
    int32_t r = HttpHead(Url("/file.bin").c_str());
    ASSERT_TRUE(Finish(r));
    EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE);
    EXPECT_EQ(GetHttpContentLength(r), 100000);
    EXPECT_EQ(GetHttpReceivedLength(r), 0);
}

// Refusal happens in the call itself, which returns -1 and hands out no request number, so no
// server is needed here.
TEST_F(HttpClient, UrlsOtherThanHttpAreRefused) {
    void* block = nullptr;
    // Besides other schemes these are a missing host, port 0, a port above 65535, a space, which
    // would split the request line, and a line break, which would add a header line of the URL's
    // own choosing.
    const char* refused[] = {"gopher://127.0.0.1/x", "ftp://host/x",       "http://",
                             "http://host:0/",       "http://host:99999/", "http://host/a b",
                             "http://host/a\r\nX: y"};
    for (const char* url : refused) EXPECT_EQ(HttpGetToMemory(url, &block), -1) << url;
    EXPECT_EQ(CountLines("http:// と https:// 以外のURLには対応していません (gopher://127.0.0.1/x)"), 1);
    EXPECT_EQ(HttpGetToMemory(nullptr, &block), -1);
}

// The three methods differ in more than the verb: GET ends its lines with CR LF and sends Host and
// Connection, POST uses bare line feeds and a Content-Length, and HEAD is the request line alone.
// The scripted server stops reading at the blank line, so the three bytes of the POST body are not
// part of the recorded text.
TEST_F(HttpClient, RequestTextsAreExact) {
    struct Case {
        int method;
        const char* expected;
    } cases[] = {
        {HTTP_METHOD_GET,
         "GET /a/b?c=1 HTTP/1.0\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n"},
        {HTTP_METHOD_POST, "POST /a/b?c=1 HTTP/1.0\nHost: 127.0.0.1:%d\nContent-Length: 3\n\n"},
        {HTTP_METHOD_HEAD, "HEAD /a/b?c=1 HTTP/1.0\n\n"},
    };
    for (const Case& c : cases) {
        ScriptedServer server({{"HTTP/1.0 404 Not Found\r\n\r\n"}});
        void* block = nullptr;
        std::string url = server.Url("/a/b?c=1");
        int32_t r = c.method == HTTP_METHOD_GET    ? HttpGetToMemory(url.c_str(), &block)
                    : c.method == HTTP_METHOD_POST ? HttpPost(url.c_str(), "xyz", 3, &block)
                                                   : HttpHead(url.c_str());
        ASSERT_TRUE(Finish(r));
        // The server's thread writes the recorded request, so it has to be joined before the text
        // is read.
        server.Join();
        char expected[200];
        // The HEAD text has no place for the port; snprintf ignores the argument left over.
        std::snprintf(expected, sizeof(expected), c.expected, server.port());
        EXPECT_EQ(server.request(), expected);
        DeleteHttpRequest(r);
    }
}

TEST_F(HttpClient, EachHeaderLineTakesOneStep) {
    ScriptedServer server(
        {{"HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\nContent-Length: 10\r\nD: 4\r\nE: "
          "5\r\n\r\n0123456789",
          300}});  // answered a while after the request, not within its step
    // The lock keeps the engine's own thread from stepping: only this test steps the request,
    // and it moves the sockets on by hand.
    ApiLockScope lock;
    void* block = nullptr;
    int32_t r = HttpGetToMemory(server.Url().c_str(), &block);
    ASSERT_GE(r, 0);
    // Reads the engine's own slot table, which the lock held above keeps still.
    const Handle connection = Http().slots[r]->connection;
    // Moves the sockets and pending connects on but steps no request, so the steps counted below
    // are the test's own. It gives up after 5000 rounds of at least a millisecond, about five
    // seconds.
    auto pumpUntil = [&](auto done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            PumpNetworkWindow();
            AdvanceConnects();
            usleep(1000);
        }
        return done();
    };
    ASSERT_TRUE(pumpUntil([&] { return LookupNetworkRecord(connection)->connected == 1; }));
    StepHttpRequest(r);  // sends the request; no answer yet
    EXPECT_EQ(Http().slots[r]->state, 1);
    server.Join();  // the whole answer has been sent
    ASSERT_TRUE(pumpUntil([&] { return GetNetWorkDataLengthInternal(connection) > 0; }));
    int steps = 0;
    // Step 1 takes the status line and A, steps 2 to 5 take B, Content-Length, D and E, and step 6
    // takes the blank line with the ten body bytes. The limit of 20 turns a request that never
    // ends into a wrong count instead of an endless loop.
    while (GetHttpResult(r) == HTTP_RESULT_RUNNING && steps < 20) {
        StepHttpRequest(r);
        ++steps;
    }
    EXPECT_EQ(steps, 6);  // status and first header, four more headers, blank line and body
    EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE);
    EXPECT_EQ(Body(block, r), "0123456789");
    FreeHttpBody(block);
}

// Scripted answers and how each request ends.
struct ScriptCase {
    const char* name;
    // Played in order by a ScriptedServer, which closes the connection after the last one; with no
    // pieces it closes right after the request.
    std::vector<ScriptedServer::Piece> pieces;
    bool toMemory;
    int32_t result;
    // Stays -1 on success. In these cases 3 goes with a connection that ended too early, 2 with a
    // body too large for memory and 0 with an answer that is malformed.
    int32_t detail;
    std::string body;  // in memory or in the file
    // Part of a log line that must appear, or null where none is looked for.
    const char* logLine;
};

TEST_F(HttpClient, ScriptedAnswersEndAsTheyShould) {
    const std::string head = "HTTP/1.0 200 OK\r\n";
    std::vector<ScriptedServer::Piece> drip = {{head + "Content-Length: 12\r\n\r\n"}};
    // Twelve pieces of one character, 5 ms apart, so the body takes about 60 ms and arrives over
    // many reads.
    for (char c : std::string("drip by drip")) drip.push_back({std::string(1, c), 5});
    // The lengths sit on either side of what 32 bits hold: 99999999999 is refused as a header,
    // while 2000000000 is below 2147483647, passes as a header and fails only when memory is
    // needed for it. An empty piece with a pause keeps the connection open that much longer, which
    // delays the end of a body without a length.
    const ScriptCase cases[] = {
        {"closes before the announced length",
         {{head + "Content-Length: 100\r\n\r\n0123456789"}},
         true,
         HTTP_RESULT_FAILED,
         3,
         "",
         nullptr},
        {"closes early, to a file",
         {{head + "Content-Length: 100\r\n\r\n0123456789"}},
         false,
         HTTP_RESULT_FAILED,
         3,
         "0123456789",
         nullptr},
        {"a slow server that drips", drip, true, HTTP_RESULT_DONE, -1, "drip by drip", nullptr},
        {"no length, closed a while after the body",
         {{head + "\r\nthe body"}, {"", 300}},
         false,
         HTTP_RESULT_DONE,
         -1,
         "the body",
         nullptr},
        {"bytes past the length are not the body",
         {{head + "Content-Length: 4\r\n\r\nbodyEXTRA"}},
         false,
         HTTP_RESULT_DONE,
         -1,
         "body",
         nullptr},
        {"a header line longer than a line",
         {{head + "X: " + std::string(300, 'x') + "\r\n\r\n"}},
         true,
         HTTP_RESULT_FAILED,
         0,
         "",
         "HTTPの応答の行が長すぎます"},
        {"a status line longer than a line",
         {{"HTTP/1.0 200 " + std::string(300, 'y') + "\r\n"}},
         true,
         HTTP_RESULT_FAILED,
         0,
         "",
         "HTTPの応答の行が長すぎます"},
        {"a negative length",
         {{head + "Content-Length: -5\r\n\r\n"}},
         true,
         HTTP_RESULT_FAILED,
         0,
         "",
         "Content-Length が正しくありません"},
        {"a length beyond 32 bits",
         {{head + "Content-Length: 99999999999\r\n\r\n"}},
         true,
         HTTP_RESULT_FAILED,
         0,
         "",
         "Content-Length が正しくありません"},
        {"a length of no digits",
         {{head + "Content-Length: lots\r\n\r\n"}},
         false,
         HTTP_RESULT_FAILED,
         0,
         "",
         "Content-Length が正しくありません"},
        {"a body larger than memory may hold",
         {{head + "Content-Length: 2000000000\r\n\r\n"}},
         true,
         HTTP_RESULT_FAILED,
         2,
         "",
         nullptr},
        {"two different lengths",
         {{head + "Content-Length: 3\r\nContent-Length: 5\r\n\r\nabc"}},
         true,
         HTTP_RESULT_FAILED,
         0,
         "",
         "異なる Content-Length"},
        {"the same length twice",
         {{head + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc"}},
         true,
         HTTP_RESULT_DONE,
         -1,
         "abc",
         nullptr},
        {"closed before any answer", {}, true, HTTP_RESULT_FAILED, 3, "", nullptr},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is read under the lock, and the lambda lets go of the lock again before the
        // request starts.
        const int32_t blocks = [] {
            ApiLockScope lock;
            return GetTrackedBlockCount();
        }();
        ScriptedServer server(c.pieces);
        void* block = nullptr;
        int32_t r = c.toMemory ? HttpGetToMemory(server.Url().c_str(), &block)
                               : HttpGetToFile(server.Url().c_str(), "body.txt");
        ASSERT_GE(r, 0);
        ASSERT_TRUE(Finish(r));
        EXPECT_EQ(GetHttpResult(r), c.result);
        EXPECT_EQ(GetHttpDetail(r), c.detail);
        if (c.toMemory) {
            EXPECT_EQ(Body(block, r), c.body);
            // A failed memory request leaves no partial block behind: with 10 of 100 bytes
            // received the pointer is null, whereas the file of the same case keeps its ten bytes.
            EXPECT_EQ(block == nullptr, c.result != HTTP_RESULT_DONE);
        } else {
            // All file cases share one name, so old contents must be gone too: the case without
            // digits expects an empty body although an earlier case left "body" in the file.
            EXPECT_EQ(ReadFile(folder_ / "body.txt"), c.body);
        }
        if (c.logLine != nullptr) {
            EXPECT_GE(CountLines(c.logLine), 1);
        }
        FreeHttpBody(block);
        EXPECT_EQ(DeleteHttpRequest(r), 0);
        // Taken last in the round, so it is released before the next case starts its server and
        // request.
        ApiLockScope lock;
        EXPECT_EQ(GetTrackedBlockCount(), blocks);  // nothing left behind
    }
}

TEST_F(HttpClient, DeletingARunningMemoryRequestKeepsThePartialBody) {
    // Half of the announced ten bytes arrive; the empty piece then holds the connection open for
    // another second, so the request is still running when it is deleted.
    ScriptedServer server({{"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n01234"}, {"", 1000}});
    void* block = nullptr;
    int32_t r = HttpGetToMemory(server.Url().c_str(), &block);
    ASSERT_TRUE(PumpUntil([&] { return GetHttpReceivedLength(r) == 5; }));
    EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_RUNNING);
    ASSERT_EQ(DeleteHttpRequest(r), 0);
    ASSERT_NE(block, nullptr);
    // Only the first five bytes have been received, and the count is written out because the
    // deleted request can no longer be asked for its length.
    EXPECT_EQ(std::string(static_cast<char*>(block), 5), "01234");
    FreeHttpBody(block);
}

}  // namespace

namespace {

// lighttpd from the system, with a configuration of the test's own on a free loopback port.
class LighttpdHttp : public HttpClient {
protected:
    void SetUp() override {
        HttpClient::SetUp();
        std::filesystem::create_directories(folder_ / "www");
        port_ = FreePort();
        // Binds to loopback only and gives files of every name one type.
        WriteFile(folder_ / "lighttpd.conf",
                  "server.document-root = \"" + (folder_ / "www").string() + "\"\n" +
                      "server.bind = \"127.0.0.1\"\nserver.port = " + std::to_string(port_) +
                      "\nserver.errorlog = \"" + (folder_ / "lighttpd.log").string() + "\"\n" +
                      "mimetype.assign = (\"\" => \"application/octet-stream\")\n" +
                      // The engine's HEAD and POST texts end their lines with a bare line
                      // feed, which lighttpd answers with 400 unless told to accept it.
                      "server.http-parseopts = (\"header-strict\" => \"disable\")\n");
        // The -D option keeps lighttpd in the foreground. Otherwise the started process would exit
        // after leaving a background one behind, WaitListening would take it for dead and Stop
        // would not reach the real server.
        ASSERT_TRUE(server_.Start(
            {"/usr/sbin/lighttpd", "-D", "-f", (folder_ / "lighttpd.conf").string()}));
        ASSERT_TRUE(server_.WaitListening(port_)) << ReadFile(folder_ / "lighttpd.log");
    }
    void TearDown() override {
        server_.Stop();
        HttpClient::TearDown();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    ServerProcess server_;
    int port_ = 0;
};

TEST_F(LighttpdHttp, SixtyFourMegabytesToMemoryAndToFile) {
    // Two transfers of 67108864 bytes run side by side, one into memory and one into a file, each
    // many times larger than a single read.
    const std::string big = Pattern(64 * 1024 * 1024);
    WriteFile(folder_ / "www" / "big.bin", big);
    void* block = nullptr;
    int32_t toMemory = HttpGetToMemory(Url("/big.bin").c_str(), &block);
    int32_t toFile = HttpGetToFile(Url("/big.bin").c_str(), "big-copy.bin");
    ASSERT_TRUE(Finish(toMemory));
    ASSERT_TRUE(Finish(toFile));
    for (int32_t r : {toMemory, toFile}) {
        EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE);
        EXPECT_EQ(GetHttpReceivedLength(r), static_cast<int32_t>(big.size()));
    }
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Body(block, toMemory) == big);
    EXPECT_TRUE(ReadFile(folder_ / "big-copy.bin") == big);
    FreeHttpBody(block);
}

// A body held in memory is received only into pages already made present: while they are
// not, the bytes wait in the socket and the frames go on; then the body arrives whole.
TEST_F(LighttpdHttp, AMemoryBodyWaitsForItsPagesToBePresent) {
    const std::string big = Pattern(16 * 1024 * 1024);
    WriteFile(folder_ / "www" / "big.bin", big);
    // This hold outlasts the request, so until it is lifted below only EXPECTs are used: an ASSERT
    // would leave the test with filling still held for whatever runs next.
    PlatformHoldLargeBlockFilling(true);
    void* block = nullptr;
    int32_t r = HttpGetToMemory(Url("/big.bin").c_str(), &block);
    EXPECT_GE(r, 0);
    // The length is -1 until the header has been read, so this waits for the point at which the
    // body could begin to arrive.
    const bool started = PumpUntil([&] { return GetHttpContentLength(r) != -1; });
    // A hundred frames over at least 100 ms give the body time to come in; the received length
    // must still be 0, with the request running rather than failed.
    for (int frame = 0; frame < 100; ++frame) {
        ProcessMessage();
        usleep(1000);
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(GetHttpReceivedLength(r), 0);
    EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_RUNNING);
    PlatformHoldLargeBlockFilling(false);
    ASSERT_TRUE(Finish(r));
    EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Body(block, r) == big);
    FreeHttpBody(block);
    EXPECT_EQ(DeleteHttpRequest(r), 0);
}

// The HEAD reports the 12 bytes of the small file, and a missing file gives detail 1, the same as
// from the Python server.
TEST_F(LighttpdHttp, HeadAndMissingFiles) {
    WriteFile(folder_ / "www" / "small.txt", "twelve bytes");
    int32_t head = HttpHead(Url("/small.txt").c_str());
    void* block = nullptr;
    int32_t missing = HttpGetToMemory(Url("/nothing-here").c_str(), &block);
    ASSERT_TRUE(Finish(head));
    ASSERT_TRUE(Finish(missing));
    EXPECT_EQ(GetHttpResult(head), HTTP_RESULT_DONE);
    EXPECT_EQ(GetHttpContentLength(head), 12);
    EXPECT_EQ(GetHttpResult(missing), HTTP_RESULT_FAILED);
    EXPECT_EQ(GetHttpDetail(missing), 1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(DeleteHttpRequest(head), 0);
}

}  // namespace
