// file_stream_thread.cpp: the file access thread of a threaded stream. It performs one
// command at a time for its caller and, with a cache, reads ahead while the caller leaves the
// stream idle, so the cache always holds the bytes that follow the last read or seek.
#include "file/file_stream.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<int64_t> prefetchedBytes{0};
std::atomic<int64_t> fileReads{0};
std::atomic<PlatformEvent*> readGate{nullptr};

// Moves the file pointer to position and reads size bytes into to. Returns the bytes read; 0
// when the pointer cannot go there, so a failed seek never reads from the wrong place.
int32_t ReadAt(PlatformFile file, int64_t position, uint8_t* to, int32_t size) {
    if (PlatformSeekFile(file, position, PLATFORM_SEEK_SET) < 0) return 0;
    const int64_t got = PlatformReadFile(file, to, static_cast<uint64_t>(size));
    return got < 0 ? 0 : static_cast<int32_t>(got);
}

// An idle period has passed: fill the rest of the cache from the file.
void Prefetch(FileStream* stream) {
    if (stream->threadFile == PLATFORM_INVALID_FILE || stream->cacheLength >= READ_CACHE_SIZE)
        return;
    const int64_t from = static_cast<int64_t>(stream->cachePosition) + stream->cacheLength;
    const int32_t got = ReadAt(stream->threadFile, from, stream->cache + stream->cacheLength,
                               READ_CACHE_SIZE - stream->cacheLength);
    stream->cacheLength += got;
    CountPrefetchedBytes(got);
}

void PerformRead(FileStream* stream) {
    if (stream->cache != nullptr && stream->cachePosition == stream->readPosition &&
        stream->cacheLength != 0) {
        const int32_t n =
            stream->readSize < stream->cacheLength ? stream->readSize : stream->cacheLength;
        std::memcpy(stream->readBuffer, stream->cache, static_cast<size_t>(n));
        stream->readBuffer += n;
        stream->readPosition += n;
        stream->cachePosition += n;
        stream->readSize -= n;
        stream->cacheLength -= n;
        std::memmove(stream->cache, stream->cache + n, static_cast<size_t>(stream->cacheLength));
    }
    if (stream->readSize == 0) return;
    CountFileRead();
    stream->readSize =
        ReadAt(stream->threadFile, stream->readPosition, stream->readBuffer, stream->readSize);
    if (stream->cache != nullptr) {
        stream->cachePosition = stream->readPosition + stream->readSize;
        stream->cacheLength = 0;
    }
}

void PerformSeek(FileStream* stream) {
    PlatformSeekFile(stream->threadFile, stream->seekPosition, PLATFORM_SEEK_SET);
    if (stream->cache != nullptr) {
        stream->cachePosition = stream->seekPosition;
        stream->cacheLength = 0;
    }
}

// The thread's last act. threadEnded is written before doneEvent is set, so the caller that
// wakes on doneEvent never races with the write.
uint32_t EndThread(FileStream* stream) {
    stream->threadEnded = 1;
    PlatformSetEvent(stream->doneEvent);
    return 1;
}

}  // namespace

uint32_t FileAccessThread(void* arg) {
    auto* stream = static_cast<FileStream*>(arg);
    stream->threadId = PlatformThreadId();
    for (;;) {
        if (stream->cache == nullptr) {
            PlatformWaitEvent(stream->commandEvent, PLATFORM_INFINITE);
        } else if (!PlatformWaitEvent(stream->commandEvent, PREFETCH_WAIT_MS)) {
            Prefetch(stream);
            continue;
        }
        PlatformResetEvent(stream->commandEvent);
        PlatformResetEvent(stream->doneEvent);
        switch (stream->command) {
            case FILE_CMD_OPEN:
                stream->threadFile = PlatformOpenFile(stream->path, PLATFORM_FILE_READ,
                                                      PLATFORM_SHARE_NONE, PLATFORM_OPEN_EXISTING);
                if (stream->threadFile == PLATFORM_INVALID_FILE) {
                    stream->openFailed = 1;
                    return EndThread(stream);
                }
                break;
            case FILE_CMD_READ:
                if (PlatformEvent* gate = readGate.load())
                    PlatformWaitEvent(gate, PLATFORM_INFINITE);
                PerformRead(stream);
                break;
            case FILE_CMD_SEEK:
                PerformSeek(stream);
                break;
            case FILE_CMD_EXIT:
                if (stream->threadFile != PLATFORM_INVALID_FILE) {
                    PlatformCloseFile(stream->threadFile);
                    stream->threadFile = PLATFORM_INVALID_FILE;
                }
                return EndThread(stream);
            default:
                break;
        }
        PlatformSetEvent(stream->doneEvent);
    }
}

void GetFileStreamCounters(FileStreamCounters* out) {
    out->prefetchedBytes = prefetchedBytes.load();
    out->fileReads = fileReads.load();
}

void CountPrefetchedBytes(int64_t bytes) { prefetchedBytes += bytes; }
void CountFileRead() { ++fileReads; }
void SetFileReadGate(PlatformEvent* gate) { readGate = gate; }
