// thread.cpp: thread start, join and ids over pthreads.
#include "platform/thread/thread.h"

#include <new>
#include <pthread.h>
#include <unistd.h>

struct PlatformThread {
    pthread_t thread;         // the running thread
    PlatformThreadProc proc;  // what it runs
    void* arg;                // and with which argument
    uint32_t exitCode;        // proc's result, valid after the join
};

namespace {

void* ThreadStart(void* param) {
    auto* thread = static_cast<PlatformThread*>(param);
    thread->exitCode = thread->proc(thread->arg);
    return nullptr;
}

}  // namespace

namespace {

// The id is asked for on every lock acquire and release, and the system call costs about a
// microsecond on a virtual machine, so each thread keeps its own. A forked child's only
// thread forgets the parent's value.
thread_local uint32_t cachedThreadId = 0;

void ForgetThreadIdInChild() { cachedThreadId = 0; }

const bool forkHandlerInstalled = pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild) == 0;

}  // namespace

uint32_t PlatformThreadId() {
    // The kernel's thread id is positive and below the pid limit (2^22), so it is never 0 or
    // 0xFFFFFFFF, and unlike pthread_t it fits the engine's 32-bit id.
    if (cachedThreadId == 0 || !forkHandlerInstalled)
        cachedThreadId = static_cast<uint32_t>(gettid());
    return cachedThreadId;
}

PlatformThread* PlatformCreateThread(PlatformThreadProc proc, void* arg) {
    if (proc == nullptr) return nullptr;
    auto* thread = new (std::nothrow) PlatformThread{};
    if (thread == nullptr) return nullptr;
    thread->proc = proc;
    thread->arg = arg;
    if (pthread_create(&thread->thread, nullptr, ThreadStart, thread) != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

uint32_t PlatformJoinThread(PlatformThread* thread) {
    if (thread == nullptr) return 0;
    pthread_join(thread->thread, nullptr);
    const uint32_t code = thread->exitCode;
    delete thread;
    return code;
}
