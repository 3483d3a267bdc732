// HTTPS over loopback: a 64 MiB GET from lighttpd with TLS, into memory and into a file, pumped
// by ProcessMessage, next to curl fetching the same file from the same server. Certificates are
// made at start-up with the openssl command; the engine and curl both trust the made CA. The
// engine's runs also report their longest single ProcessMessage.
#include "vaskel.h"

#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures a large HTTPS download from a local lighttpd, once through the engine's HTTP calls and
// once through a curl child process. main prepares a run folder and makes it the working
// directory, starts the server, then runs the benchmarks between InitEngine and EndEngine and
// clears up. serverPort links the two halves: start-up sets it, and a value of 0 makes each
// benchmark skip itself. The engine runs pump ProcessMessage through a timing wrapper that keeps
// the longest call seen.
extern char** environ;

namespace {

constexpr int64_t BODY_BYTES = 64ll * 1024 * 1024;
std::filesystem::path runFolder;
int serverPort = 0;

// Wall time and the calling thread's processor time, in seconds. Each maximum is kept on its own,
// so the two may come from different calls; HttpsGetEngine resets both before its loop.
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
    const double work = ThreadSeconds() - startWork;
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    longestProcessMessage = std::max(longestProcessMessage, took);
    longestProcessMessageWork = std::max(longestProcessMessageWork, work);
    return result;
}

// Pumps until done() holds; false when the engine quits or the time limit passes first.
template <typename Done>
bool PumpUntil(Done done, double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (uint32_t turn = 0;; ++turn) {
        if (TimedProcessMessage() != 0) return false;
        if (done()) return true;
        // The clock is read on turns 255, 511 and so on, which keeps its cost out of most turns;
        // the limit can therefore be overrun by up to 256 ProcessMessage calls.
        if ((turn & 255) == 255 && std::chrono::steady_clock::now() > limit) return false;
    }
}

std::string Url() { return "https://localhost:" + std::to_string(serverPort) + "/big.bin"; }

void HttpsGetEngine(benchmark::State& state, bool toFile) {
    if (serverPort == 0) {
        state.SkipWithError("lighttpd with TLS is not available");
        return;
    }
    const std::string url = Url();
    longestProcessMessage = 0.0;
    longestProcessMessageWork = 0.0;
    for (auto _ : state) {
        void* body = nullptr;
        int32_t r =
            toFile ? HttpGetToFile(url.c_str(), "got.bin") : HttpGetToMemory(url.c_str(), &body);
        if (r == -1) {
            state.SkipWithError("the request was not started");
            break;
        }
        // A result of -1 means the request is still running, so any other value, success or
        // failure, ends the pumping.
        bool finished = PumpUntil([r] { return GetHttpResult(r) != -1; }, 60.0);
        // The result and length have to be read here, before DeleteHttpRequest gives up the
        // handle.
        bool ok = finished && GetHttpResult(r) == 0 && GetHttpReceivedLength(r) == BODY_BYTES;
        DeleteHttpRequest(r);
        // body stays null in the to-file runs, which never pass its address on.
        if (body != nullptr) FreeHttpBody(body);
        if (!ok) {
            state.SkipWithError(finished ? "request failed" : "request did not finish");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * BODY_BYTES);
    state.counters["longest_pm_ms"] = longestProcessMessage * 1000.0;
    state.counters["longest_pm_cpu_ms"] = longestProcessMessageWork * 1000.0;
}

void BM_HttpsGet64MiBEngine(benchmark::State& state) { HttpsGetEngine(state, false); }
BENCHMARK(BM_HttpsGet64MiBEngine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_HttpsGet64MiBEngineToFile(benchmark::State& state) { HttpsGetEngine(state, true); }
BENCHMARK(BM_HttpsGet64MiBEngineToFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void HttpsGetCurl(benchmark::State& state, const char* output) {
    if (serverPort == 0) {
        state.SkipWithError("lighttpd with TLS is not available");
        return;
    }
    const std::string command =
        std::string("curl -s --cacert ca.pem -o ") + output + " " + Url();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * BODY_BYTES);
}

void BM_HttpsGet64MiBCurl(benchmark::State& state) { HttpsGetCurl(state, "/dev/null"); }
// curl works in a child process, so this thread's processor time would show little of it; wall
// time puts these runs and the engine's on the same footing.
BENCHMARK(BM_HttpsGet64MiBCurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_HttpsGet64MiBCurlToFile(benchmark::State& state) { HttpsGetCurl(state, "got-curl.bin"); }
BENCHMARK(BM_HttpsGet64MiBCurlToFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

bool MakeCertificates() {
    // The order matters: the last command signs server.csr with the CA made by the first and adds
    // the name from server.ext. That name, localhost, has to match the host in Url() for the
    // certificate check to pass.
    const char* commands[] = {
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
        "-out ca.pem -days 2 -subj /CN=bench-ca",
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key "
        "-out server.csr -subj /CN=localhost",
        "printf 'subjectAltName=DNS:localhost\\n' > server.ext",
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile server.ext -out server.pem",
    };
    for (const char* c : commands) {
        if (std::system((std::string(c) + " 2>/dev/null").c_str()) != 0) return false;
    }
    return true;
}

// Binding with port 0 lets the kernel pick an unused port, which getsockname then reads back; the
// socket is closed so that lighttpd can bind the number itself.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t length = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

// Returns -1 if no process was started. A valid pid with serverPort back at 0 means the server was
// started but never accepted a connection, and the caller still has to stop it.
pid_t StartLighttpd() {
    if (!MakeCertificates()) return -1;
    // The temporary stream closes at the end of the statement, so the whole body is on disk before
    // the server starts.
    std::ofstream(runFolder / "www" / "big.bin", std::ios::binary)
        << std::string(BODY_BYTES, 'L');
    serverPort = FreePort();
    std::ofstream(runFolder / "lighttpd.conf")
        << "server.document-root = \"" << (runFolder / "www").string() << "\"\n"
        << "server.bind = \"127.0.0.1\"\nserver.port = " << serverPort << "\n"
        << "server.modules += (\"mod_openssl\")\n"
        << "ssl.engine = \"enable\"\n"
        << "ssl.pemfile = \"" << (runFolder / "server.pem").string() << "\"\n"
        << "ssl.privkey = \"" << (runFolder / "server.key").string() << "\"\n"
        << "mimetype.assign = (\"\" => \"application/octet-stream\")\n";
    std::string conf = (runFolder / "lighttpd.conf").string();
    // -D keeps lighttpd in the foreground, so the spawned pid is the server itself and main can
    // signal and wait for it.
    const char* argv[] = {"/usr/sbin/lighttpd", "-D", "-f", conf.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        serverPort = 0;
        return -1;
    }
    // Tries to connect up to 300 times, 10 ms apart, so start-up gets about 3 seconds; each try
    // needs a fresh socket.
    for (int i = 0; i < 300; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(serverPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(fd);
        if (up) return pid;
        usleep(10000);
    }
    serverPort = 0;
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 leaves a driver already set in the environment in force.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    runFolder = std::filesystem::temp_directory_path() /
                ("vaskel-bench-https-" + std::to_string(getpid()));
    std::filesystem::create_directories(runFolder / "www");
    // The openssl commands, ca.pem and the downloaded files use relative names, so this has to
    // come before the server start and the benchmarks.
    std::filesystem::current_path(runFolder);
    setenv("XDG_RUNTIME_DIR", runFolder.c_str(), 1);
    // Flags are read first: --help ends the program before any server is started.
    benchmark::Initialize(&argc, argv);
    pid_t server = StartLighttpd();
    ChangeWindowMode(TRUE);
    int result = 1;
    if (InitEngine() == 0) {
        // Without the CA the engine could not verify the server, so clearing the port skips the
        // curl runs as well; the server's pid is kept for the shutdown below.
        if (SetHttpCaFile("ca.pem") != 0) serverPort = 0;
        benchmark::RunSpecifiedBenchmarks();
        EndEngine();
        result = 0;
    }
    // The check matters beyond tidiness: kill with a pid of -1 would signal every process this
    // user may signal.
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    // Steps out of the run folder before deleting it.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(runFolder);
    return result;
}
