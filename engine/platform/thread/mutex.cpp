// mutex.cpp: the short-held bookkeeping lock over a pthread mutex.
#include "platform/thread/thread.h"

#include <new>
#include <pthread.h>

// Keeps a pthread mutex on the heap behind an opaque pointer that create hands out and destroy
// frees. Lock, unlock and destroy do nothing when given null.
struct PlatformMutex {
    pthread_mutex_t mutex;
};

PlatformMutex* PlatformCreateMutex() {
    auto* mutex = new (std::nothrow) PlatformMutex{};
    if (mutex == nullptr) return nullptr;
    if (pthread_mutex_init(&mutex->mutex, nullptr) != 0) {
        // The mutex was never initialised, so only its memory is released.
        delete mutex;
        return nullptr;
    }
    return mutex;
}

void PlatformDestroyMutex(PlatformMutex* mutex) {
    if (mutex == nullptr) return;
    pthread_mutex_destroy(&mutex->mutex);
    delete mutex;
}

void PlatformLockMutex(PlatformMutex* mutex) {
    if (mutex != nullptr) pthread_mutex_lock(&mutex->mutex);
}

void PlatformUnlockMutex(PlatformMutex* mutex) {
    if (mutex != nullptr) pthread_mutex_unlock(&mutex->mutex);
}
