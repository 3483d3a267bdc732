// Tests of the single-instance lock, debugger detection and output, and process exit.
#include "platform/system/process.h"

#include "platform/thread/clock.h"
#include "platform/scratch_dir.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the platform's process calls against the real operating system, using lock files, forked
// children, a ptrace tracer and pipes. The fixture tests redirect XDG_RUNTIME_DIR to a scratch
// folder, so that listing the folder shows exactly which files acquiring a lock created; one
// further test unsets the variable and looks in /tmp instead. Where a second process is needed,
// the test forks and learns the child's result from its exit status or from bytes sent through a
// pipe. Environment changes are undone at the end, because later tests run in the same process.
std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Runs the test body with XDG_RUNTIME_DIR pointing at a folder of its own.
class InstanceLock : public ::testing::Test {
protected:
    void SetUp() override {
        // The lock folder sits one level below the scratch folder, so a lock file that climbed out
        // through ".." would show up next to "run".
        runtime = dir.path() + "/run";
        fs::create_directories(runtime);
        const char* old = getenv("XDG_RUNTIME_DIR");
        // Unset and set-but-empty are different states, so a flag records which one to restore.
        // The value is copied because the setenv below may invalidate the pointer from getenv.
        hadOld = old != nullptr;
        if (hadOld) oldValue = old;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld) {
            setenv("XDG_RUNTIME_DIR", oldValue.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    ScratchDir dir;
    std::string runtime;
    bool hadOld = false;
    std::string oldValue;
};

TEST_F(InstanceLock, SecondAcquireFailsUntilReleased) {
    PlatformInstanceLock* first = PlatformAcquireInstanceLock("V123987K");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PlatformAcquireInstanceLock("V123987K"), nullptr);
    // Another class is another lock.
    PlatformInstanceLock* other = PlatformAcquireInstanceLock("OtherGame");
    EXPECT_NE(other, nullptr);
    PlatformReleaseInstanceLock(other);
    PlatformReleaseInstanceLock(first);
    PlatformInstanceLock* again = PlatformAcquireInstanceLock("V123987K");
    EXPECT_NE(again, nullptr);
    PlatformReleaseInstanceLock(again);
    std::vector<std::string> entries = EntriesOf(runtime);
    // Directory iteration has no defined order, so the names are sorted before comparing. Both
    // locks are released by now, and the files are still expected: releasing a lock does not
    // delete its file.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"vaskel-OtherGame.lock", "vaskel-V123987K.lock"}));
}

TEST_F(InstanceLock, AnotherProcessIsRefusedToo) {
    PlatformInstanceLock* lock = PlatformAcquireInstanceLock("CrossProcess");
    ASSERT_NE(lock, nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code, 0 meaning refused. It uses _exit so that it neither
    // runs the remaining tests nor flushes stdio buffers copied from the parent. The parent keeps
    // its lock until waitpid has returned, so the attempt is made while the lock is held.
    if (child == 0) _exit(PlatformAcquireInstanceLock("CrossProcess") == nullptr ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    PlatformReleaseInstanceLock(lock);
}

TEST_F(InstanceLock, ClassNameCannotLeaveTheLockFolder) {
    // "a/b" and "a%2Fb" are a pair: if a slash were escaped as %2F and a percent sign left alone,
    // both would give the same file name and the second acquire would fail.
    const char* names[] = {"../escape", "../../etc/x", "a/b", "a%2Fb", "a\\b", ".."};
    std::vector<PlatformInstanceLock*> locks;
    for (const char* name : names) {
        locks.push_back(PlatformAcquireInstanceLock(name));
        // Every name is a lock of its own: none collides with another's escaped form.
        EXPECT_NE(locks.back(), nullptr) << name;
    }
    const std::vector<std::string> entries = EntriesOf(runtime);
    // Six names must give six files directly inside the lock folder, counted while all the locks
    // are still held.
    EXPECT_EQ(entries.size(), std::size(names));
    for (const std::string& entry : entries) {
        EXPECT_EQ(entry.rfind("vaskel-", 0), 0u) << entry;
        EXPECT_EQ(entry.find('/'), std::string::npos) << entry;
    }
    EXPECT_EQ(EntriesOf(dir.path()), std::vector<std::string>{"run"});
    for (PlatformInstanceLock* lock : locks) PlatformReleaseInstanceLock(lock);
}

TEST_F(InstanceLock, JapaneseAndLongNames) {
    // "ソフト" in CP932; the file name carries it in UTF-8.
    PlatformInstanceLock* kana = PlatformAcquireInstanceLock("\x83\x5C\x83\x74\x83\x67");
    ASSERT_NE(kana, nullptr);
    EXPECT_TRUE(fs::exists(runtime + "/vaskel-\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.lock"));
    EXPECT_EQ(PlatformAcquireInstanceLock("\x83\x5C\x83\x74\x83\x67"), nullptr);
    PlatformReleaseInstanceLock(kana);

    // Names longer than a file name can be stay distinct when only their ends differ.
    const std::string stem(600, 'k');
    PlatformInstanceLock* one = PlatformAcquireInstanceLock((stem + "1").c_str());
    PlatformInstanceLock* two = PlatformAcquireInstanceLock((stem + "2").c_str());
    EXPECT_NE(one, nullptr);
    EXPECT_NE(two, nullptr);
    // Refusing the same 601-character name shows that shortening is repeatable: equal names meet
    // in one lock, while the two different endings above do not.
    EXPECT_EQ(PlatformAcquireInstanceLock((stem + "1").c_str()), nullptr);
    PlatformReleaseInstanceLock(one);
    PlatformReleaseInstanceLock(two);
}

TEST(InstanceLockFallback, WithoutRuntimeFolderTheLockIsPerUserInTmp) {
    const char* old = getenv("XDG_RUNTIME_DIR");
    const std::string saved = old != nullptr ? old : "";
    unsetenv("XDG_RUNTIME_DIR");
    // The process id in the name keeps simultaneous runs by the same user from competing for one
    // file in the shared /tmp.
    const std::string className = "VaskelTest" + std::to_string(getpid());
    const std::string expected =
        "/tmp/vaskel-" + std::to_string(getuid()) + "-" + className + ".lock";
    PlatformInstanceLock* lock = PlatformAcquireInstanceLock(className.c_str());
    EXPECT_NE(lock, nullptr);
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_EQ(PlatformAcquireInstanceLock(className.c_str()), nullptr);
    PlatformReleaseInstanceLock(lock);
    // The lock file outlives its release and no scratch folder cleans up here, so the test removes
    // it itself.
    fs::remove(expected);
    if (old != nullptr) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// Asks the kernel directly, independently of the code under test. In a line such as
// "TracerPid:\t1234", substr(10) drops the ten-character label and stol skips the tab, giving 1234
// and so true; a value of 0 means no tracer. Without such a line the answer is false.
bool TracedNow() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
    }
    return false;
}

TEST(Debugger, DetectionFollowsTracerAndOutputOnlyWhenAttached) {
    ASSERT_FALSE(TracedNow()) << "run this test without a debugger";
    EXPECT_FALSE(PlatformDebuggerAttached());
    ::testing::internal::CaptureStderr();
    PlatformDebugOutput("not shown\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Become traced: a child seizes this process without stopping it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t parent = getpid();
    const pid_t tracer = fork();
    ASSERT_GE(tracer, 0);
    if (tracer == 0) {
        // Attaching may be forbidden by system policy, so the outcome is sent to the parent as '1'
        // or '0' and not assumed.
        const char ok = ptrace(PTRACE_SEIZE, parent, nullptr, nullptr) == 0 ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        // A tracer that exits detaches, so the child has to stay alive until the parent kills it.
        pause();
        _exit(0);
    }
    char ok = '0';
    // Blocks until the child has tried to attach, so the checks below cannot run too early.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    close(ready[1]);
    if (ok == '1') {
        // The answer is cached briefly; after that the tracer must be seen.
        PlatformSleep(400);
        EXPECT_TRUE(PlatformDebuggerAttached());
        ::testing::internal::CaptureStderr();
        PlatformDebugOutput(
            "\x83\x8D\x83\x4F\t"
            "ok\n");  // "ログ\tok" in CP932
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\xE3\x83\xAD\xE3\x82\xB0\tok\n");
    }
    kill(tracer, SIGKILL);
    waitpid(tracer, nullptr, 0);
    // The skip comes after kill and waitpid, so that no child is left behind on this path either.
    if (ok != '1') GTEST_SKIP() << "tracing is not permitted here";
    // The tracer is gone, but the cached answer may still say attached; the same wait as above
    // lets it expire.
    PlatformSleep(400);
    EXPECT_FALSE(PlatformDebuggerAttached());
}

TEST(Process, ExitFlushesOutputAndUsesTheCode) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::fflush(nullptr);  // or the child would flush a copy of this process's pending output too
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::printf("unflushed text");  // no newline: still in the stdio buffer
        PlatformExitProcess(7);
    }
    // The read loop ends only when every write end is closed, so the parent must give up its own
    // copy or it would wait forever.
    close(out[1]);
    std::string text;
    char buffer[64];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(text, "unflushed text");
}

}  // namespace
