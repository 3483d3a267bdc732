// A program for the two-process network test. "listen FILE" waits for one connection (its
// port written to FILE), answers every "ping N" with "pong N" and ends when it sees the
// connection lost. "connect PORT COUNT" sends COUNT pings, checks every pong and quits.
// Each prints what it saw on standard output.
#include "vaskel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Listen(const char* portFile) {
    if (StartListenNetWork(0) != 0) return 2;
    if (FILE* f = std::fopen(portFile, "w")) {
        std::fprintf(f, "%d\n", GetListenNetWorkPort());
        std::fclose(f);
    }
    Handle peer = -1;
    int answered = 0;
    while (ProcessMessage() == 0) {
        if (peer == -1) peer = GetNewAcceptNetWork();
        if (peer == -1) continue;
        int32_t length = GetNetWorkDataLength(peer);
        if (length > 0) {
            std::string message(static_cast<size_t>(length), '\0');
            NetWorkRecv(peer, message.data(), length);
            if (message.rfind("ping ", 0) == 0) {
                std::string reply = "pong " + message.substr(5);
                NetWorkSend(peer, reply.data(), static_cast<int32_t>(reply.size()));
                ++answered;
            }
        }
        if (GetLostNetWork() == peer) {
            std::printf("answered %d, lost the peer\n", answered);
            return 0;
        }
    }
    return 3;
}

int Connect(int port, int count) {
    Handle h = ConnectNetWork("localhost", port);
    if (h == -1) return 2;
    int next = 0;
    bool waiting = false;
    while (ProcessMessage() == 0 && next < count) {
        if (GetNetWorkAcceptState(h) != 1) {
            if (GetNetWorkConnectingState(h) == 0) return 4;
            continue;
        }
        if (!waiting) {
            std::string ping = "ping " + std::to_string(next);
            NetWorkSend(h, ping.data(), static_cast<int32_t>(ping.size()));
            waiting = true;
        }
        int32_t length = GetNetWorkDataLength(h);
        if (length <= 0) continue;
        std::string reply(static_cast<size_t>(length), '\0');
        NetWorkRecv(h, reply.data(), length);
        if (reply != "pong " + std::to_string(next)) {
            std::printf("wrong reply \"%s\"\n", reply.c_str());
            return 5;
        }
        ++next;
        waiting = false;
    }
    std::printf("got %d pongs\n", next);
    return next == count ? 0 : 6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    ChangeWindowMode(TRUE);
    if (InitEngine() != 0) return 1;
    int code = std::strcmp(argv[1], "listen") == 0 ? Listen(argv[2])
               : argc > 3                          ? Connect(std::atoi(argv[2]), std::atoi(argv[3]))
                                                   : 1;
    std::fflush(stdout);
    EndEngine();
    return code;
}
