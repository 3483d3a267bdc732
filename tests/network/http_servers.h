// http_servers.h: real HTTP servers on loopback for the HTTP tests, started by the test and
// stopped with it: Python's http.server (with a small handler for the cases a plain file
// server cannot show) and lighttpd with a configuration the test writes.
#pragma once

#include "network_fixture.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

// A child process that is stopped (and waited for) when the object goes.
class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { Stop(); }

    bool Start(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        return posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // Waits until the port takes connections (false if the server died or never listened).
    bool WaitListening(int port) const {
        for (int i = 0; i < 3000; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) != 0) return false;
            if (PlainSocket::Connect(port).Valid()) return true;
            usleep(10000);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

inline int FreePort() {
    int port = 0;
    PlainSocket probe = PlainSocket::Listen(&port);
    return port;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Python's http.server serving a folder, plus a few paths of its own.
constexpr const char* PYTHON_SERVER = R"PY(
import http.server, sys, os
root, port = sys.argv[1], int(sys.argv[2])
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def log_message(self, *a):
        pass
    def do_GET(self):
        if self.path.startswith('/status/'):
            self.send_error(int(self.path[8:]))
        elif self.path == '/nolength':
            self.wfile.write(b'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n' + b'no length body ' * 100)
        else:
            super().do_GET()
    def do_POST(self):
        body = self.rfile.read(int(self.headers['Content-Length']))
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler).serve_forever()
)PY";

// A server of one connection written in the test: it reads the request up to its blank line
// and then plays the given pieces, pausing between them, and closes.
class ScriptedServer {
public:
    struct Piece {
        std::string bytes;
        int pauseMs = 0;  // before the piece
    };

    explicit ScriptedServer(std::vector<Piece> pieces) : listener_(PlainSocket::Listen(&port_)) {
        thread_ = std::thread([this, pieces = std::move(pieces)] {
            PlainSocket peer = listener_.Accept();
            std::string request;
            char c;
            while (request.find("\n\n") == std::string::npos &&
                   request.find("\r\n\r\n") == std::string::npos && recv(peer.fd(), &c, 1, 0) == 1)
                request += c;
            request_ = request;
            for (const Piece& p : pieces) {
                if (p.pauseMs > 0) usleep(static_cast<useconds_t>(p.pauseMs) * 1000);
                peer.SendAll(p.bytes);
            }
        });
    }
    ~ScriptedServer() { Join(); }

    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string Url(const std::string& path = "/x") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::string& request() const { return request_; }

private:
    int port_ = 0;
    PlainSocket listener_;
    std::thread thread_;
    std::string request_;
};
