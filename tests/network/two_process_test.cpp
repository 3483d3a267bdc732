// Two engine processes end to end: one listens, one connects, they exchange framed messages,
// the connecting one quits and the listening one sees the loss.
#include "http_servers.h"

namespace {

class TwoProcesses : public EngineFixture {};

// Runs the peer program with its own run folder (its log and single-instance lock) and its
// output in a file.
pid_t StartPeer(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    std::filesystem::create_directories(dir);
    std::vector<std::string> all = {NETWORK_PEER_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                    "XDG_RUNTIME_DIR=" + dir.string()};
    // A sanitizer build's peers report with the same options (and leak suppressions).
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    // Bounded: a peer that hangs is killed and reported, not waited for forever.
    for (int i = 0; i < 3000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}

TEST_F(TwoProcesses, PingPongThenTheListenerSeesTheLoss) {
    pid_t listener = StartPeer(folder_ / "listener", {"listen", (folder_ / "port.txt").string()});
    ASSERT_GT(listener, 0);
    int port = 0;
    for (int i = 0; i < 1000 && port == 0; ++i) {
        std::string text = ReadFile(folder_ / "port.txt");
        if (!text.empty() && text.back() == '\n')
            port = std::atoi(text.c_str());
        else
            usleep(10000);
    }
    ASSERT_GT(port, 0);
    pid_t connector = StartPeer(folder_ / "connector", {"connect", std::to_string(port), "50"});
    EXPECT_EQ(WaitExit(connector), 0) << ReadFile(folder_ / "connector" / "out.txt");
    EXPECT_EQ(WaitExit(listener), 0) << ReadFile(folder_ / "listener" / "out.txt");
    EXPECT_EQ(ReadFile(folder_ / "connector" / "out.txt"), "got 50 pongs\n");
    EXPECT_EQ(ReadFile(folder_ / "listener" / "out.txt"), "answered 50, lost the peer\n");
    // Both logs end their network cleanly.
    for (const char* who : {"listener", "connector"}) {
        std::string log = ReadFile(folder_ / who / "Log.txt");
        EXPECT_NE(log.find("ネットワーク関連の終了処理は完了しました"), std::string::npos) << who;
    }
}

}  // namespace
