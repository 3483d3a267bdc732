// The HTTP client over TLS: lighttpd (and Python for POST) on loopback with certificates the
// test makes with the openssl command: a CA, a good certificate, an expired one, one for
// another name and a self-signed one.
#include "http_servers.h"
#include "network/http_request.h"

#include <algorithm>
#include <cstdlib>
#include <sys/ioctl.h>

namespace {

// Checks the engine's HTTPS client from outside: a test starts a real TLS server (or a bare
// socket) on loopback, starts requests with the engine's public calls, pumps frames until they
// leave the running state, then compares result, detail, body and log lines. Certificates are made
// before a server starts, because the server loads them from the test's folder, and a test that
// needs the test CA names it with SetHttpCaFile before its request. One fixture holds the shared
// waiting and detail-text helpers; a second adds lighttpd with one port per certificate. Bodies
// come from a computed byte pattern, so that lost or shifted data shows up in a plain comparison.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    // The product alone repeats every 256 bytes; the shifted term changes every 2048, so
    // neighbouring blocks differ. Byte 0 is 0, while byte 2048 is 0 ^ 1 = 1. The whole pattern
    // repeats after 256 * 2048 = 524288 bytes.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131) ^ (i >> 11));
    return s;
}

// Runs a shell command in the test's folder; true when it succeeded.
bool Run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// The certificates, made in the test's folder: ca.pem signs good, expired and wrong;
// self.pem signs itself. good, expired and self name localhost and 127.0.0.1; wrong names
// another host only.
bool MakeCertificates() {
    // -nodes leaves the private keys without a passphrase, so the servers can load them with
    // nobody there to type one.
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    const std::string names = "subjectAltName=DNS:localhost,IP:127.0.0.1";
    // ok carries the first failure forward: once one command fails, the && below skips the openssl
    // commands that follow and the function returns false.
    bool ok = Run("openssl req -x509 " + key +
                  " -keyout ca.key -out ca.pem -days 30 -subj /CN=Vaskel-Test-CA");
    // Signing a request takes the extensions from a file, so the names are written out here; the
    // self-signed certificate gets the same string through -addext.
    WriteFile("names.ext", names + "\n");
    WriteFile("wrong.ext", "subjectAltName=DNS:wrong.example\n");
    struct Leaf {
        const char* name;
        const char* days;
        const char* extensions;
    };
    // A lifetime of -1 days puts the end date in the past, so the certificate is expired as soon
    // as it is made. Expired and wrong each differ from good in one respect, which leaves a single
    // reason for a refusal.
    for (const Leaf& leaf : {Leaf{"good", "30", "names.ext"}, Leaf{"expired", "-1", "names.ext"},
                             Leaf{"wrong", "30", "wrong.ext"}}) {
        const std::string n = leaf.name;
        // The subject is just the leaf's name, such as CN=good, so a match with localhost has to
        // come from the subjectAltName entry.
        ok = ok && Run("openssl req " + key + " -keyout " + n + ".key -out " + n + ".csr -subj /CN=" + n);
        ok = ok && Run("openssl x509 -req -in " + n + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days " +
                       leaf.days + " -extfile " + leaf.extensions + " -out " + n + ".pem");
    }
    // names goes to the shell unquoted, which works because it holds no spaces or special
    // characters.
    ok = ok && Run("openssl req -x509 " + key + " -keyout self.key -out self.pem -days 30 " +
                   "-subj /CN=localhost -addext " + names);
    return ok;
}

class Https : public NetworkFixture {
protected:
    // True means that the request ended, whether done or failed, so callers still check the
    // result. False means that the pumping bound ran out or ProcessMessage reported an error.
    static bool Finish(int32_t request) {
        return PumpUntil([&] { return GetHttpResult(request) != HTTP_RESULT_RUNNING; });
    }
    // The buffer starts zeroed, so a refused call gives an empty string besides the recorded test
    // failure.
    static std::string DetailText(int32_t request) {
        char text[200] = {};
        EXPECT_EQ(GetHttpDetailText(request, text, sizeof(text)), 0);
        return text;
    }
};

// lighttpd serving one folder on four TLS ports, one per certificate.
class LighttpdHttps : public Https {
protected:
    // The values index both ports_ and the files array in SetUp, so the two orders must stay the
    // same; the last value is the count.
    enum Certificate { GOOD, EXPIRED, WRONG_NAME, SELF_SIGNED, CERTIFICATE_COUNT };

    // The certificates and the www folder must exist before lighttpd starts, since its
    // configuration points at them. Files served by a test can be added later.
    void SetUp() override {
        Https::SetUp();
        ASSERT_TRUE(MakeCertificates());
        std::filesystem::create_directories(folder_ / "www");
        const char* files[] = {"good", "expired", "wrong", "self"};
        std::string config =
            "server.document-root = \"" + (folder_ / "www").string() + "\"\n" +
            "server.errorlog = \"" + (folder_ / "lighttpd.log").string() + "\"\n" +
            "server.modules += (\"mod_openssl\")\n" +
            "mimetype.assign = (\"\" => \"application/octet-stream\")\n" +
            // The engine's HEAD and POST texts end their lines with a bare line feed.
            "server.http-parseopts = (\"header-strict\" => \"disable\")\n";
        // lighttpd takes its first address from the global server.bind and server.port; the other
        // three need a socket condition block with their own certificate settings.
        for (int i = 0; i < CERTIFICATE_COUNT; ++i) {
            ports_[i] = FreePort();
            const std::string pem = (folder_ / files[i]).string();
            const std::string settings = "ssl.engine = \"enable\"\nssl.pemfile = \"" + pem +
                                         ".pem\"\nssl.privkey = \"" + pem + ".key\"\n";
            if (i == 0) {
                config += "server.bind = \"127.0.0.1\"\nserver.port = " +
                          std::to_string(ports_[i]) + "\n" + settings;
            } else {
                config += "$SERVER[\"socket\"] == \"127.0.0.1:" + std::to_string(ports_[i]) +
                          "\" {\n" + settings + "}\n";
            }
        }
        WriteFile(folder_ / "lighttpd.conf", config);
        // -D keeps lighttpd in the foreground, so the started process is the server itself and
        // Stop can end it.
        ASSERT_TRUE(server_.Start(
            {"/usr/sbin/lighttpd", "-D", "-f", (folder_ / "lighttpd.conf").string()}));
        // Waiting for all four ports keeps a test from connecting too early; if one never opens,
        // lighttpd's own log is printed as the explanation.
        for (int port : ports_) {
            ASSERT_TRUE(server_.WaitListening(port)) << ReadFile(folder_ / "lighttpd.log");
        }
    }
    // GoogleTest calls this even after a fatal failure in SetUp, so Stop can run when the server
    // was never started.
    void TearDown() override {
        server_.Stop();
        Https::TearDown();
    }
    std::string Url(Certificate c, const std::string& path,
                    const std::string& host = "localhost") const {
        return "https://" + host + ":" + std::to_string(ports_[c]) + path;
    }

    ServerProcess server_;
    int ports_[CERTIFICATE_COUNT] = {};
};

// The three requests overlap: all are started before the first wait, and pumping for one also
// moves the others, so the order of the waits does not matter.
TEST_F(LighttpdHttps, SixtyFourMegabytesToMemoryAndToFileAndAHead) {
    ASSERT_EQ(SetHttpCaFile("ca.pem"), 0);
    // 64 MiB is 67108864 bytes, which fits the int32_t lengths compared below.
    const std::string big = Pattern(64 * 1024 * 1024);
    WriteFile(folder_ / "www" / "big.bin", big);
    void* block = nullptr;
    int32_t toMemory = HttpGetToMemory(Url(GOOD, "/big.bin").c_str(), &block);
    // Asking by address checks the certificate's IP entry, while the other two requests use its
    // DNS entry.
    int32_t toFile = HttpGetToFile(Url(GOOD, "/big.bin", "127.0.0.1").c_str(), "big-copy.bin");
    int32_t head = HttpHead(Url(GOOD, "/big.bin").c_str());
    ASSERT_TRUE(Finish(toMemory));
    ASSERT_TRUE(Finish(toFile));
    ASSERT_TRUE(Finish(head));
    for (int32_t r : {toMemory, toFile}) {
        EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE) << DetailText(r);
        EXPECT_EQ(GetHttpReceivedLength(r), static_cast<int32_t>(big.size()));
        EXPECT_EQ(DetailText(r), "");
    }
    EXPECT_EQ(GetHttpResult(head), HTTP_RESULT_DONE);
    EXPECT_EQ(GetHttpContentLength(head), static_cast<int32_t>(big.size()));
    ASSERT_NE(block, nullptr);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 64 MiB of binary data, as
    // EXPECT_EQ on the strings would.
    EXPECT_TRUE(std::memcmp(block, big.data(), big.size()) == 0);
    EXPECT_TRUE(ReadFile(folder_ / "big-copy.bin") == big);
    FreeHttpBody(block);
    EXPECT_EQ(CountLines("HTTPSの接続に失敗しました"), 0);
}

// A frame moves at most a turn's bytes (and the one call that crosses the mark) of a TLS body,
// however much is waiting on the socket.
TEST_F(LighttpdHttps, AFrameReceivesAtMostItsShareOfABody) {
    constexpr int64_t MOST_PER_FRAME = NETWORK_TURN_BYTES + NETWORK_MOST_PER_CALL;
    constexpr int32_t BULK = 12 * 1024 * 1024;
    const std::string body = Pattern(BULK);
    WriteFile(folder_ / "www" / "bulk.bin", body);
    ASSERT_EQ(SetHttpCaFile("ca.pem"), 0);
    for (bool toMemory : {true, false}) {
        SCOPED_TRACE(toMemory ? "to memory" : "to a file");
        // The frames run here only: the test holds the engine's lock, so its own thread waits.
        ApiLockScope lock;
        void* block = nullptr;
        const std::string url = Url(GOOD, "/bulk.bin");
        int32_t r = toMemory ? HttpGetToMemory(url.c_str(), &block)
                             : HttpGetToFile(url.c_str(), "bulk-copy.bin");
        ASSERT_GE(r, 0);
        int64_t most = 0;
        // The bound on frames turns a stalled transfer into a failed result check after the loop
        // instead of a hang.
        for (int frames = 0; frames < 20000 && GetHttpResult(r) == HTTP_RESULT_RUNNING; ++frames) {
            // The record is looked up again every frame because the connection can come and go
            // between frames; null takes the short sleep below.
            NetworkRecord* connection = LookupNetworkRecord(Http().slots[r]->connection);
            if (connection != nullptr && Http().slots[r]->tlsState == HTTP_TLS_READY) {
                // Let far more than a frame's share arrive first.
                const int32_t left = BULK - GetHttpReceivedLength(r);
                // After 200 rounds, at least 200 ms, the frame runs anyway, so a socket buffer
                // that never holds the wanted amount slows the test but cannot stop it.
                for (int i = 0; i < 200; ++i) {
                    int waiting = 0;
                    // FIONREAD reads how many bytes wait in the kernel without taking them. They
                    // are still encrypted, so the count includes TLS overhead and is only a rough
                    // measure of body bytes.
                    if (ioctl(connection->socket, FIONREAD, &waiting) == 0 &&
                        waiting >= std::min(left, 2 * 1024 * 1024))
                        break;
                    usleep(1000);
                }
            } else {
                usleep(1000);  // the look-up, the connect and the handshake take their time
            }
            // The length is read on both sides of a single ProcessMessage call, so the difference
            // is what that one frame received.
            const int32_t before = GetHttpReceivedLength(r);
            ASSERT_EQ(ProcessMessage(), 0);
            most = std::max<int64_t>(most, GetHttpReceivedLength(r) - before);
        }
        EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE) << DetailText(r);
        // Without this check the upper bound would also hold if no frame had been seen receiving a
        // byte.
        EXPECT_GT(most, 0);
        EXPECT_LE(most, MOST_PER_FRAME);
        if (toMemory) {
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(std::memcmp(block, body.data(), body.size()) == 0);
            FreeHttpBody(block);
        } else {
            EXPECT_TRUE(ReadFile(folder_ / "bulk-copy.bin") == body);
        }
        DeleteHttpRequest(r);
    }
}

// Each refusal must give the certificate detail, a text starting with the expected reason, no body
// and one log line. The last case fetches from the good port again with the CA set, which shows
// that the first refusal came from the missing CA and that earlier failures do not spoil later
// requests.
TEST_F(LighttpdHttps, RefusedCertificatesFailWithTheirReason) {
    WriteFile(folder_ / "www" / "small.txt", "twelve bytes");
    struct Case {
        Certificate certificate;
        const char* caFile;  // null: the system store alone
        const char* reason;
    };
    const Case cases[] = {
        // The test's CA is in no system store.
        {GOOD, nullptr, "certificate not trusted"},
        {EXPIRED, "ca.pem", "certificate expired"},
        {WRONG_NAME, "ca.pem", "certificate for another name"},
        {SELF_SIGNED, "ca.pem", "certificate not trusted"},
        {GOOD, "ca.pem", ""},
    };
    // The log keeps growing over the cases, so the expected count does too: 1, 2, 3, 4, and still
    // 4 after the case that succeeds.
    int expectedLogLines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_EQ(SetHttpCaFile(c.caFile), 0);
        void* block = nullptr;
        int32_t r = HttpGetToMemory(Url(c.certificate, "/small.txt").c_str(), &block);
        ASSERT_GE(r, 0);
        ASSERT_TRUE(Finish(r));
        const std::string text = DetailText(r);
        // An empty reason marks the case that must succeed.
        if (c.reason[0] == 0) {
            EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE) << text;
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(std::string(static_cast<char*>(block), 12), "twelve bytes");
            FreeHttpBody(block);
        } else {
            ++expectedLogLines;
            EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_FAILED);
            EXPECT_EQ(GetHttpDetail(r), HTTP_DETAIL_CERTIFICATE);
            // rfind with position 0 can match only at the start, so this is a prefix test;
            // whatever follows the reason is left open.
            EXPECT_EQ(text.rfind(c.reason, 0), 0u) << text;
            EXPECT_EQ(block, nullptr);
        }
        EXPECT_EQ(DeleteHttpRequest(r), 0);
        EXPECT_EQ(CountLines("HTTPSの接続に失敗しました"), expectedLogLines);
    }
    // The log line names the server and the reason.
    EXPECT_EQ(CountLines("HTTPSの接続に失敗しました (localhost:" +
                         std::to_string(ports_[EXPIRED]) + " certificate expired: " +
                         "certificate has expired)"),
              1);
}

// A missing file and a file without a certificate give -1, while null and an empty name are
// accepted with 0.
TEST_F(Https, CaFilesThatCannotServeAreRefused) {
    WriteFile(folder_ / "not-a-certificate.pem", "hello\n");
    EXPECT_EQ(SetHttpCaFile("no-such-file.pem"), -1);
    EXPECT_EQ(SetHttpCaFile("not-a-certificate.pem"), -1);
    EXPECT_EQ(CountLines("CA証明書のファイル no-such-file.pem を読み込めませんでした"), 1);
    EXPECT_EQ(SetHttpCaFile(nullptr), 0);
    EXPECT_EQ(SetHttpCaFile(""), 0);
}

// POST with Python's server (lighttpd serves files only), wrapped in TLS with the good
// certificate.
TEST_F(Https, PostSendsEveryByteAndGetsTheAnswer) {
    ASSERT_TRUE(MakeCertificates());
    std::string script = PYTHON_SERVER;
    // Everything from the last mention of the server class to the end of the script is replaced,
    // so PYTHON_SERVER must contain that name and define port and Handler before it. If the name
    // were gone, rfind would return npos and replace would throw.
    script.replace(script.rfind("http.server.ThreadingHTTPServer"), std::string::npos,
                   "import ssl\n"
                   "s = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)\n"
                   "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                   "c.load_cert_chain('good.pem', 'good.key')\n"
                   "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
                   "s.serve_forever()\n");
    WriteFile(folder_ / "server.py", script);
    std::filesystem::create_directories(folder_ / "www");
    const int port = FreePort();
    ServerProcess server;
    ASSERT_TRUE(server.Start({"/usr/bin/python3", (folder_ / "server.py").string(),
                              (folder_ / "www").string(), std::to_string(port)}));
    ASSERT_TRUE(server.WaitListening(port));
    ASSERT_EQ(SetHttpCaFile("ca.pem"), 0);
    // A TLS record carries at most 16384 bytes of data, so 300000 bytes need at least 19 records
    // in each direction.
    const std::string data = Pattern(300000);
    void* answer = nullptr;
    int32_t r = HttpPost(("https://localhost:" + std::to_string(port) + "/echo").c_str(),
                         data.data(), static_cast<int32_t>(data.size()), &answer);
    ASSERT_GE(r, 0);
    ASSERT_TRUE(Finish(r));
    EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE) << DetailText(r);
    // This one is an ASSERT because the memcmp below reads data.size() bytes from the answer and
    // would run past a shorter one.
    ASSERT_EQ(GetHttpReceivedLength(r), static_cast<int32_t>(data.size()));
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(std::memcmp(answer, data.data(), data.size()) == 0);
    FreeHttpBody(answer);
}

// An answer written one byte per TLS record: header lines that span records are read whole,
// and the body arrives complete.
TEST_F(Https, AnswersInOneByteRecordsAreReadWhole) {
    ASSERT_TRUE(MakeCertificates());
    // The script binds port 0, lets the system choose, and prints the choice. The flush matters:
    // output to a pipe is buffered, and the test would wait for a number still held in Python.
    WriteFile(folder_ / "pieces.py", R"PY(
import socket, ssl, sys
c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
c.load_cert_chain('good.pem', 'good.key')
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
t = c.wrap_socket(s.accept()[0], server_side=True)
request = b''
while b'\r\n\r\n' not in request:
    request += t.recv(1000)
answer = b'HTTP/1.0 200 OK\r\nServer: one byte at a time\r\nContent-Length: 10\r\n\r\n0123456789'
for i in range(len(answer)):
    t.sendall(answer[i:i + 1])
t.close()
)PY");
    FILE* server = popen("python3 pieces.py", "r");
    ASSERT_NE(server, nullptr);
    int port = 0;
    // This read blocks until the port is printed, which the script does after listen, so the
    // request cannot arrive before the socket accepts connections.
    ASSERT_EQ(std::fscanf(server, "%d", &port), 1);
    ASSERT_EQ(SetHttpCaFile("ca.pem"), 0);
    void* body = nullptr;
    int32_t r = HttpGetToMemory(("https://localhost:" + std::to_string(port) + "/").c_str(), &body);
    ASSERT_GE(r, 0);
    // The outcome is kept and asserted after pclose, so a request that times out does not leave
    // the function with the pipe still open.
    const bool finished = Finish(r);
    pclose(server);
    ASSERT_TRUE(finished);
    EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_DONE) << DetailText(r);
    EXPECT_EQ(GetHttpContentLength(r), 10);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(body), 10), "0123456789");
    FreeHttpBody(body);
}

// A server that speaks nothing newer than TLS 1.1 (with a good certificate) is refused.
TEST_F(Https, ServersBelowTls12AreRefused) {
    ASSERT_TRUE(MakeCertificates());
    // Security level 0 is there because OpenSSL can bar TLS 1.1 at higher levels, and then the
    // server itself would be what fails. The script swallows the SSLError since a broken handshake
    // is what the test wants.
    WriteFile(folder_ / "old.py", R"PY(
import socket, ssl, warnings
warnings.simplefilter('ignore')
c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
c.set_ciphers('DEFAULT:@SECLEVEL=0')
c.minimum_version = ssl.TLSVersion.TLSv1_1
c.maximum_version = ssl.TLSVersion.TLSv1_1
c.load_cert_chain('good.pem', 'good.key')
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
try:
    t = c.wrap_socket(s.accept()[0], server_side=True)
    t.recv(1000)
except ssl.SSLError:
    pass
)PY");
    FILE* server = popen("python3 old.py", "r");
    ASSERT_NE(server, nullptr);
    int port = 0;
    ASSERT_EQ(std::fscanf(server, "%d", &port), 1);
    // With the CA set and a good certificate, the protocol version is what remains to refuse,
    // hence HTTP_DETAIL_TLS below and not the certificate detail.
    ASSERT_EQ(SetHttpCaFile("ca.pem"), 0);
    void* body = nullptr;
    int32_t r = HttpGetToMemory(("https://localhost:" + std::to_string(port) + "/").c_str(), &body);
    ASSERT_GE(r, 0);
    const bool finished = Finish(r);
    pclose(server);
    ASSERT_TRUE(finished);
    EXPECT_EQ(GetHttpResult(r), HTTP_RESULT_FAILED);
    EXPECT_EQ(GetHttpDetail(r), HTTP_DETAIL_TLS);
    EXPECT_EQ(DetailText(r).rfind("TLS handshake failed", 0), 0u) << DetailText(r);
    EXPECT_EQ(body, nullptr);
}

// Peers that do not complete a handshake: the request waits without holding a frame while the
// peer is silent, fails with detail 3 when it closes, and with HTTP_DETAIL_TLS when it answers
// in plain HTTP.
TEST_F(Https, HandshakesThatDoNotCompleteEndTheRequest) {
    int port = 0;
    PlainSocket listener = PlainSocket::Listen(&port);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/x";

    void* silentBody = nullptr;
    int32_t silent = HttpGetToMemory(url.c_str(), &silentBody);
    ASSERT_GE(silent, 0);
    // Accept blocks this thread before it has pumped a frame, so the test relies on the engine
    // connecting without ProcessMessage being called here.
    PlainSocket peer = listener.Accept();
    ASSERT_TRUE(peer.Valid());
    // Each frame returns while the hello waits for an answer.
    EXPECT_FALSE(PumpUntil([&] { return GetHttpResult(silent) != HTTP_RESULT_RUNNING; }, 100));
    // The peer never read the hello, and on Linux closing a socket with unread bytes resets the
    // connection. The request must report that as a closed connection too.
    peer.Close();
    ASSERT_TRUE(Finish(silent));
    EXPECT_EQ(GetHttpResult(silent), HTTP_RESULT_FAILED);
    EXPECT_EQ(GetHttpDetail(silent), 3);
    EXPECT_EQ(DetailText(silent).rfind("connection closed during the TLS handshake", 0), 0u)
        << DetailText(silent);

    void* plainBody = nullptr;
    int32_t plain = HttpGetToMemory(url.c_str(), &plainBody);
    ASSERT_GE(plain, 0);
    PlainSocket answering = listener.Accept();
    ASSERT_TRUE(answering.Valid());
    // The first byte, H, is 0x48, whereas a TLS handshake record starts with 22, so the client
    // rejects the bytes. The socket stays open until the test ends, which keeps the failure from
    // being a close like the one above.
    answering.SendAll("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    ASSERT_TRUE(Finish(plain));
    EXPECT_EQ(GetHttpResult(plain), HTTP_RESULT_FAILED);
    EXPECT_EQ(GetHttpDetail(plain), HTTP_DETAIL_TLS);
    EXPECT_EQ(DetailText(plain).rfind("TLS handshake failed", 0), 0u) << DetailText(plain);
    EXPECT_EQ(plainBody, nullptr);
    // One line for each of the two failed requests.
    EXPECT_EQ(CountLines("HTTPSの接続に失敗しました"), 2);
}

// Uses a plain HTTP server, showing that detail texts also cover failures that have nothing to do
// with TLS.
TEST_F(Https, DetailTextsOfOtherFailuresAndBadArguments) {
    ScriptedServer server({{"HTTP/1.0 404 Not Found\r\n\r\n"}});
    void* body = nullptr;
    int32_t r = HttpGetToMemory(server.Url().c_str(), &body);
    ASSERT_TRUE(Finish(r));
    EXPECT_EQ(DetailText(r), "not found (404)");
    char text[8];
    // A null buffer and a room of zero are refused with -1, even though the request itself is
    // valid.
    EXPECT_EQ(GetHttpDetailText(r, nullptr, 8), -1);
    EXPECT_EQ(GetHttpDetailText(r, text, 0), -1);
    // Too little room is not an error: 8 bytes take the first 7 characters of the text and the
    // terminator.
    EXPECT_EQ(GetHttpDetailText(r, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "not fou");  // cut to the room given, terminated
    EXPECT_EQ(DeleteHttpRequest(r), 0);
    // Once deleted, the request's number is refused, although the same call succeeded before.
    EXPECT_EQ(GetHttpDetailText(r, text, sizeof(text)), -1);
}

}  // namespace
