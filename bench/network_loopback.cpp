// Network over loopback: framed round trips and bulk transfer between two engine connections
// pumped by ProcessMessage, next to plain blocking sockets doing the same; an HTTP GET of
// 64 MiB from lighttpd into memory and into a file, next to curl; the cost of holding 1000
// connections. The engine's runs also report their longest single ProcessMessage.
#include "vaskel.h"

#include "core/api_lock.h"
#include "network/network_record.h"
#include "support/tracked_memory.h"

#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// main makes a private folder, starts lighttpd in it and then the engine, runs the benchmarks and
// takes all three down in reverse order. The engine's connection benchmarks own both ends on one
// thread, so data moves only while they pump ProcessMessage; the plain-socket ones put the second
// end on a thread of its own. The two longest-call maxima are shared globals: a benchmark that
// reports them resets them before its loop. A lighttpdPort of 0 tells the HTTP benchmarks to skip.
extern char** environ;

namespace {

std::filesystem::path runFolder;
// Stays 0 while there is no server to ask. StartLighttpd sets it to the port it found and puts it
// back to 0 when the server can't be spawned or never answers.
int lighttpdPort = 0;

int PlainListen(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address was zeroed, so its port is 0 and the kernel picks a free one; getsockname below
    // reads back which, in network byte order.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(fd, 1024);
    // getsockname reads this as the room it has and overwrites it with the size it used, so it
    // must be set beforehand.
    socklen_t length = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    *port = ntohs(a.sin_port);
    return fd;
}

int PlainConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    // Without TCP_NODELAY the kernel may hold back a small segment until earlier data is
    // acknowledged, and the 64-byte round trips would measure that wait.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

// The longest single ProcessMessage since the last reset, in seconds: moving data must never
// stall a frame. Wall time counts the time the thread was not running too (on a machine shared
// with other work it is preempted for whole time slices); the thread's processor time is the
// work the call itself did.
double longestProcessMessage = 0.0;
double longestProcessMessageWork = 0.0;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int32_t TimedProcessMessage() {
    const auto start = std::chrono::steady_clock::now();
    const double startWork = ThreadSeconds();
    const int32_t result = ProcessMessage();
    // The processor clock is read before the wall clock, so the wall interval encloses the
    // processor interval.
    const double work = ThreadSeconds() - startWork;
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The two maxima are kept apart and may come from different calls: a preempted call can set
    // the first while a busier one sets the second.
    longestProcessMessage = std::max(longestProcessMessage, took);
    longestProcessMessageWork = std::max(longestProcessMessageWork, work);
    return result;
}

void ResetLongestProcessMessage() {
    longestProcessMessage = 0.0;
    longestProcessMessageWork = 0.0;
}

void ReportLongestProcessMessage(benchmark::State& state) {
    state.counters["longest_pm_ms"] = longestProcessMessage * 1000.0;
    state.counters["longest_pm_cpu_ms"] = longestProcessMessageWork * 1000.0;
}

// Pumps ProcessMessage until done() holds. False when the engine is quitting (SIGTERM, SIGINT)
// or the time limit passed first, so that no wait can hang the benchmark.
template <typename Done>
bool PumpUntil(Done done, double seconds = 30.0) {
    // A double duration makes a floating-point deadline, so fractions of a second are kept.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The pump comes first, so a wait that is already over still notices a quit.
    for (uint32_t turn = 0;; ++turn) {
        if (TimedProcessMessage() != 0) return false;
        if (done()) return true;
        // The clock is read on turn 255 and then once every 256 turns, which keeps short waits
        // cheap but lets slow turns overrun the limit. Since done() is tested first, a wait that
        // completes late still counts as a success.
        if ((turn & 255) == 255 && std::chrono::steady_clock::now() > limit) return false;
    }
}

// Blocks until all n bytes are handed to the kernel. send may take fewer than offered: of 65536
// bytes it may accept 40000, and the next turn offers the remaining 25536 from offset 40000. With
// n = 0 it returns true without a call.
bool SendAll(int fd, const char* data, size_t n) {
    size_t at = 0;
    while (at < n) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would by default end the whole benchmark.
        ssize_t sent = send(fd, data + at, n - at, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        at += static_cast<size_t>(sent);
    }
    return true;
}

// False on an error and also when the peer closes before n bytes came, as recv then returns 0; out
// may be partly filled by then. The echo thread of BM_PlainRoundTrip64 ends on this.
bool ReadAll(int fd, char* out, size_t n) {
    size_t at = 0;
    while (at < n) {
        ssize_t got = recv(fd, out + at, n - at, 0);
        if (got <= 0) return false;
        at += static_cast<size_t>(got);
    }
    return true;
}

// A handle of -1 marks an end that was not made. EndEnginePair skips it, so it can be called after
// MakeEnginePair whether that succeeded or not.
struct EnginePair {
    Handle client = -1;
    Handle server = -1;
};

// A connected pair of framed engine connections, or false with the pair half made.
bool MakeEnginePair(EnginePair* pair) {
    if (StartListenNetWork(0) != 0) return false;
    // Listening was asked for on port 0, so the real port has to be fetched before the client can
    // connect to it.
    pair->client = ConnectNetWork("127.0.0.1", GetListenNetWorkPort());
    if (pair->client == -1) return false;
    return PumpUntil([&] {
        // This condition runs on every turn, so the server handle is taken once and then kept:
        // another call could overwrite it with -1 while the client's side is still being waited
        // for.
        if (pair->server == -1) pair->server = GetNewAcceptNetWork();
        return pair->server != -1 && GetNetWorkAcceptState(pair->client) == 1;
    });
}

void EndEnginePair(const EnginePair& pair) {
    if (pair.client != -1) CloseNetWork(pair.client);
    if (pair.server != -1) CloseNetWork(pair.server);
    StopListenNetWork();
}

void BM_EngineRoundTrip64(benchmark::State& state) {
    EnginePair pair;
    if (!MakeEnginePair(&pair)) {
        state.SkipWithError("the engine connection pair was not made");
        EndEnginePair(pair);
        return;
    }
    char message[64] = {};
    // Builds the wait condition for one handle. A negative length ends the wait too, so a broken
    // connection does not run into the time limit; the NetWorkRecv that follows decides what
    // became of it.
    auto arrived = [](Handle h) {
        return [h] {
            int32_t length = GetNetWorkDataLength(h);
            return length < 0 || length >= 64;
        };
    };
    for (auto _ : state) {
        // The chain runs in order and stops at its first failure: send, wait and receive at the
        // server, then the same back to the client. Each receive comes after its wait, because
        // nothing arrives without pumping.
        if (NetWorkSend(pair.client, message, 64) != 0 || !PumpUntil(arrived(pair.server)) ||
            NetWorkRecv(pair.server, message, 64) != 0 ||
            NetWorkSend(pair.server, message, 64) != 0 || !PumpUntil(arrived(pair.client)) ||
            NetWorkRecv(pair.client, message, 64) != 0) {
            state.SkipWithError("a round trip did not complete");
            break;
        }
    }
    // One iteration is a message there and back, so 1000 iterations in half a second show as 2000
    // round trips per second, not 4000 messages.
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    EndEnginePair(pair);
}
BENCHMARK(BM_EngineRoundTrip64)->UseRealTime();

void BM_PlainRoundTrip64(benchmark::State& state) {
    int port = 0;
    int listener = PlainListen(&port);
    int client = PlainConnect(port);
    // The kernel completes a connection into the listener's queue by itself, so connect has
    // already returned and one thread can do both ends in turn.
    int server = accept(listener, nullptr, nullptr);
    // PlainConnect set this option on the client's socket only; the replies leave through this
    // one.
    int one = 1;
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    std::thread echo([server] {
        char m[64];
        while (ReadAll(server, m, 64) && SendAll(server, m, 64)) {
        }
    });
    char message[64] = {};
    for (auto _ : state) {
        if (!SendAll(client, message, 64) || !ReadAll(client, message, 64)) {
            state.SkipWithError("a plain round trip did not complete");
            break;
        }
    }
    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The shutdown has to precede the join: it makes the echo thread's blocked recv return 0,
    // which ends its loop. The descriptors are closed after the join, when the thread no longer
    // uses them.
    shutdown(client, SHUT_RDWR);
    echo.join();
    close(client);
    close(server);
    close(listener);
}
// Real time, because the echo runs on a second thread and waiting for it costs the measuring
// thread hardly any processor time.
BENCHMARK(BM_PlainRoundTrip64)->UseRealTime();

// A whole number of pieces, 4096 of 64 KiB, so sent lands exactly on the total and no shorter last
// piece is needed.
constexpr int64_t BULK_BYTES = 256ll * 1024 * 1024;
constexpr int32_t BULK_PIECE = 64 * 1024;

void BM_EngineBulk(benchmark::State& state) {
    EnginePair pair;
    if (!MakeEnginePair(&pair)) {
        state.SkipWithError("the engine connection pair was not made");
        EndEnginePair(pair);
        return;
    }
    std::vector<char> piece(BULK_PIECE, 'x');
    std::vector<char> sink(1024 * 1024);  // as large as the plain reader's
    bool failed = false;
    ResetLongestProcessMessage();
    for (auto _ : state) {
        int64_t sent = 0;
        int64_t received = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // One thread plays both ends, so each turn tops up the client's send queue, pumps once and
        // empties the server's side. The loop ends on bytes received, not sent, so data still
        // queued or in flight is counted in the time.
        while (received < BULK_BYTES) {
            if (std::chrono::steady_clock::now() > limit) {
                failed = true;
                break;
            }
            int32_t queued;
            {
                // The lock covers just the look into the engine's record and is released before
                // the sends. From here queued is a local count to which the loop adds its own
                // pieces.
                ApiLockScope lock;
                queued = LookupNetworkRecord(pair.client)->sendBuffer.stored;
            }
            // Tops the queue up to 4 MiB: an empty one gets 64 pieces, and one just below the mark
            // still gets a whole piece. A refused send ends the top-up without failing the run;
            // sent has not moved, so the piece is offered again after the next pump.
            while (sent < BULK_BYTES && queued < 4 * 1024 * 1024) {
                if (NetWorkSend(pair.client, piece.data(), BULK_PIECE) != 0) break;
                sent += BULK_PIECE;
                queued += BULK_PIECE;
            }
            if (TimedProcessMessage() != 0) {
                failed = true;
                break;
            }
            // Everything that arrived, a sink at a time, as the plain reader takes it.
            for (;;) {
                int32_t length = GetNetWorkDataLength(pair.server);
                // The minimum leaves a negative length negative, so the test below still sees the
                // error.
                length = std::min(length, static_cast<int32_t>(sink.size()));
                if (length < 0 ||
                    (length > 0 && NetWorkRecv(pair.server, sink.data(), length) != 0)) {
                    failed = true;
                    break;
                }
                if (length == 0) break;
                received += length;
            }
            // The break above left only the receiving loop; this one leaves the transfer.
            if (failed) break;
        }
        if (failed) {
            state.SkipWithError("the bulk transfer did not complete");
            break;
        }
    }
    // A rate is given only when every transfer completed, as the amount moved by a broken one is
    // not a multiple of BULK_BYTES.
    if (!failed) state.SetBytesProcessed(state.iterations() * BULK_BYTES);
    ReportLongestProcessMessage(state);
    EndEnginePair(pair);
}
BENCHMARK(BM_EngineBulk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainBulk(benchmark::State& state) {
    int port = 0;
    int listener = PlainListen(&port);
    int client = PlainConnect(port);
    int server = accept(listener, nullptr, nullptr);
    std::vector<char> piece(BULK_PIECE, 'x');
    bool failed = false;
    for (auto _ : state) {
        // A second thread must read while this one sends: with both ends on one thread, send would
        // block for good once the socket buffers were full. Starting and joining the thread fall
        // within the timed part.
        std::thread reader([server] {
            std::vector<char> sink(1024 * 1024);
            int64_t got = 0;
            while (got < BULK_BYTES) {
                ssize_t n = recv(server, sink.data(), sink.size(), 0);
                if (n <= 0) break;
                got += n;
            }
        });
        for (int64_t sent = 0; sent < BULK_BYTES && !failed; sent += BULK_PIECE)
            failed = !SendAll(client, piece.data(), piece.size());
        // After a failed send the reader may still be waiting for bytes that will never come.
        // Shutting its socket down makes recv return, so that the join can finish.
        if (failed) shutdown(server, SHUT_RDWR);
        reader.join();
        if (failed) {
            state.SkipWithError("the plain bulk transfer did not complete");
            break;
        }
    }
    if (!failed) state.SetBytesProcessed(state.iterations() * BULK_BYTES);
    close(client);
    close(server);
    close(listener);
}
BENCHMARK(BM_PlainBulk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A 64 MiB GET from lighttpd, into memory or into a file.
void HttpGet64MiBEngine(benchmark::State& state, bool toFile) {
    if (lighttpdPort == 0) {
        state.SkipWithError("lighttpd is not available");
        return;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(lighttpdPort) + "/big.bin";
    ResetLongestProcessMessage();
    for (auto _ : state) {
        // Filled only by the request into memory. It stays null for the file, and the test before
        // FreeHttpBody relies on that.
        void* body = nullptr;
        int32_t r =
            toFile ? HttpGetToFile(url.c_str(), "got.bin") : HttpGetToMemory(url.c_str(), &body);
        if (r == -1) {
            state.SkipWithError("the request was not started");
            break;
        }
        // GetHttpResult gives -1 while the request is under way, so any other value ends the wait,
        // failures included.
        bool finished = PumpUntil([r] { return GetHttpResult(r) != -1; }, 60.0);
        // The length is checked as well as the result: a request that ends with 0 but brought
        // anything other than 67108864 bytes counts as failed.
        bool ok = finished && GetHttpResult(r) == 0 && GetHttpReceivedLength(r) == 64 * 1024 * 1024;
        DeleteHttpRequest(r);
        if (body != nullptr) FreeHttpBody(body);
        if (!ok) {
            state.SkipWithError(finished ? "request failed" : "request did not finish");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * 64ll * 1024 * 1024);
    ReportLongestProcessMessage(state);
}

void BM_HttpGet64MiBEngine(benchmark::State& state) { HttpGet64MiBEngine(state, false); }
BENCHMARK(BM_HttpGet64MiBEngine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_HttpGet64MiBEngineToFile(benchmark::State& state) { HttpGet64MiBEngine(state, true); }
BENCHMARK(BM_HttpGet64MiBEngineToFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void HttpGet64MiBCurl(benchmark::State& state, const char* output) {
    if (lighttpdPort == 0) {
        state.SkipWithError("lighttpd is not available");
        return;
    }
    std::string command = std::string("curl -s -o ") + output +
                          " http://127.0.0.1:" + std::to_string(lighttpdPort) + "/big.bin";
    // Each iteration starts a shell and a curl process, so their start-up is part of the time; the
    // engine's requests have no such cost.
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * 64ll * 1024 * 1024);
}

void BM_HttpGet64MiBCurl(benchmark::State& state) { HttpGet64MiBCurl(state, "/dev/null"); }
BENCHMARK(BM_HttpGet64MiBCurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_HttpGet64MiBCurlToFile(benchmark::State& state) { HttpGet64MiBCurl(state, "got-curl.bin"); }
BENCHMARK(BM_HttpGet64MiBCurlToFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// 1000 accepted connections held at once: what ProcessMessage costs with them, and the engine
// memory each takes.
void BM_ProcessMessageWith1000Connections(benchmark::State& state) {
    constexpr int WANTED = 1000;
    if (StartListenNetWork(0) != 0) {
        state.SkipWithError("listening failed");
        return;
    }
    int port = GetListenNetWorkPort();
    // Read once listening has started, so the listener's own memory is not charged to the
    // connections.
    int32_t before = GetTrackedTotalSize();
    std::vector<int> peers;
    std::vector<Handle> accepted;
    auto takeAccepted = [&] {
        // One pump may accept several connections, so the queue is emptied until it gives -1.
        for (Handle h; (h = GetNewAcceptNetWork()) != -1;) accepted.push_back(h);
    };
    // The listener's queue is short: connect without blocking and let the engine accept while
    // the connections are made, a few at a time.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = true;
    for (int i = 0; i < WANTED && ok; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            ok = false;
            break;
        }
        // Stored before connecting, so the closing loop at the end also covers a socket whose
        // connect fails.
        peers.push_back(fd);
        // EINPROGRESS is the normal answer of a non-blocking connect that has begun; the
        // connection completes later.
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 && errno != EINPROGRESS) {
            ok = false;
            break;
        }
        // Every 32nd connection waits for the batch before it: at i = 31 more than -1 must be
        // accepted, which holds at once, and at i = 63 at least 32. About 64 at most are therefore
        // pending. The cast to int matters, as an unsigned size would compare as smaller than -1.
        if (i % 32 == 31) {
            ok = PumpUntil([&] {
                takeAccepted();
                return static_cast<int>(accepted.size()) > i - 32;
            });
        }
    }
    // The last batch check falls at i = 991, so the remaining connections are waited for here.
    ok = ok && PumpUntil([&] {
             takeAccepted();
             return static_cast<int>(accepted.size()) >= WANTED;
         });
    int32_t after = GetTrackedTotalSize();
    if (ok) {
        for (auto _ : state) ProcessMessage();
        state.counters["connections"] = static_cast<double>(accepted.size());
        // Growth of the engine's tracked memory shared out evenly: 2000000 bytes over 1000
        // connections would show as 2000.
        state.counters["bytes_per_connection"] =
            static_cast<double>(after - before) / static_cast<double>(accepted.size());
    } else {
        state.SkipWithError(("only " + std::to_string(accepted.size()) + " of " +
                             std::to_string(WANTED) + " connections were accepted")
                                .c_str());
    }
    for (int fd : peers) close(fd);
    for (Handle h : accepted) CloseNetWork(h);
    StopListenNetWork();
}
BENCHMARK(BM_ProcessMessageWith1000Connections)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline for the run with 1000 connections: the difference between the two is what holding
// them costs per call.
void BM_ProcessMessageIdle(benchmark::State& state) {
    for (auto _ : state) ProcessMessage();
}
BENCHMARK(BM_ProcessMessageIdle)->Unit(benchmark::kMicrosecond)->UseRealTime();

pid_t StartLighttpd() {
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // file is complete before the server starts.
    std::ofstream(runFolder / "www" / "big.bin", std::ios::binary)
        << std::string(64 * 1024 * 1024, 'L');
    // The listener only serves to find a free port and must be closed before lighttpd can bind to
    // it.
    int probe = PlainListen(&lighttpdPort);
    close(probe);
    std::ofstream(runFolder / "lighttpd.conf")
        << "server.document-root = \"" << (runFolder / "www").string() << "\"\n"
        << "server.bind = \"127.0.0.1\"\nserver.port = " << lighttpdPort << "\n"
        << "mimetype.assign = (\"\" => \"application/octet-stream\")\n";
    std::string conf = (runFolder / "lighttpd.conf").string();
    // With -D lighttpd stays in the foreground, so the spawned pid is the server itself and main
    // can signal it and wait for it.
    const char* argv[] = {"/usr/sbin/lighttpd", "-D", "-f", conf.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        lighttpdPort = 0;
        return -1;
    }
    // A successful connect is the sign that the server is listening. 300 tries with 10 ms between
    // them give it about three seconds.
    for (int i = 0; i < 300; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(lighttpdPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(fd);
        if (up) return pid;
        usleep(10000);
    }
    // The process exists but never answered: port 0 makes the benchmarks skip, while the pid is
    // still returned so that main stops it.
    lighttpdPort = 0;
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a driver already chosen in the environment; XDG_RUNTIME_DIR below
    // is replaced in any case.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    runFolder =
        std::filesystem::temp_directory_path() / ("vaskel-bench-net-" + std::to_string(getpid()));
    std::filesystem::create_directories(runFolder / "www");
    // Downloads are written under relative names, so they land in this folder and go when it is
    // removed.
    std::filesystem::current_path(runFolder);
    setenv("XDG_RUNTIME_DIR", runFolder.c_str(), 1);
    // Flags are read first: --help ends the program before any server is started.
    benchmark::Initialize(&argc, argv);
    pid_t server = StartLighttpd();
    ChangeWindowMode(TRUE);
    int result = 1;
    if (InitEngine() == 0) {
        benchmark::RunSpecifiedBenchmarks();
        EndEngine();
        result = 0;
    }
    // The test matters: kill with a pid of -1 would signal every process this user may signal.
    if (server > 0) {
        kill(server, SIGTERM);
        // Waiting makes sure the server has gone before its files are deleted.
        waitpid(server, nullptr, 0);
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(runFolder);
    return result;
}
