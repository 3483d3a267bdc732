// file_stream.cpp: the plain-file set's streams. A stream is read either directly by its
// caller or, when it was opened with a cache or for asynchronous reading, by a file access
// thread of its own (file_stream_thread.cpp) that takes one command at a time.
#include "file/file_stream.h"

#include "support/log.h"
#include "support/tracked_memory.h"

#include <climits>
#include <cstring>

namespace {

FileStream* AsFile(StreamHandle handle) { return reinterpret_cast<FileStream*>(handle); }

// The stream's view of a file is 32-bit: a file of 2 GiB or more reads as its first
// INT32_MAX bytes.
int32_t ClampedSize(PlatformFile file) {
    const int64_t size = PlatformFileSize(file);
    if (size < 0) return 0;
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void ReleaseThreadResources(FileStream* stream) {
    TrackedFree(stream->cache);
    PlatformCloseEvent(stream->commandEvent);
    PlatformCloseEvent(stream->doneEvent);
}

}  // namespace

void BeginFileCommand(FileStream* stream) {
    PlatformWaitEvent(stream->doneEvent, PLATFORM_INFINITE);
}

void SendFileCommand(FileStream* stream) {
    PlatformResetEvent(stream->doneEvent);
    PlatformSetEvent(stream->commandEvent);
}

StreamHandle OpenFileStream(const char* path, int32_t useCache, int32_t /*reserved*/,
                            int32_t async) {
    // A path that does not fit the record's field is refused like a missing file.
    if (path == nullptr || std::strlen(path) >= STREAM_PATH_SIZE) return 0;
    auto* stream = static_cast<FileStream*>(
        TrackedAllocZero(static_cast<int32_t>(sizeof(FileStream)), __FILE__, __LINE__));
    if (stream == nullptr) return 0;
    stream->useCache = useCache;
    stream->async = async;
    stream->threaded = useCache != 0 || async != 0 ? 1 : 0;
    stream->threadFile = PLATFORM_INVALID_FILE;

    const PlatformFile file =
        PlatformOpenFile(path, PLATFORM_FILE_READ, PLATFORM_SHARE_READ, PLATFORM_OPEN_EXISTING);
    if (file == PLATFORM_INVALID_FILE) {
        TrackedFree(stream);
        return 0;
    }
    stream->size = ClampedSize(file);
    if (stream->threaded == 0) {
        stream->file = file;
        return reinterpret_cast<StreamHandle>(stream);
    }

    // Threaded: the thread opens the file again, without sharing, and keeps it.
    PlatformCloseFile(file);
    stream->file = PLATFORM_INVALID_FILE;
    if (useCache != 0) {
        stream->cache = static_cast<uint8_t*>(TrackedAlloc(READ_CACHE_SIZE, __FILE__, __LINE__));
        if (stream->cache == nullptr) {
            TrackedFree(stream);
            LogWrite("ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
            return 0;
        }
    }
    stream->commandEvent = PlatformCreateEvent(true, false);
    stream->doneEvent = PlatformCreateEvent(true, true);
    if (stream->commandEvent != nullptr && stream->doneEvent != nullptr) {
        stream->thread = PlatformCreateThread(FileAccessThread, stream);
    }
    if (stream->thread == nullptr) {
        ReleaseThreadResources(stream);
        TrackedFree(stream);
        LogWrite("ファイルアクセス専用スレッドの作成に失敗しました\n");
        return 0;
    }

    BeginFileCommand(stream);
    stream->command = FILE_CMD_OPEN;
    std::memcpy(stream->path, path, std::strlen(path) + 1);
    SendFileCommand(stream);
    PlatformWaitEvent(stream->doneEvent, PLATFORM_INFINITE);

    if (stream->openFailed != 0) {
        // The thread has ended on its own; it is joined before its events go away.
        PlatformJoinThread(stream->thread);
        ReleaseThreadResources(stream);
        TrackedFree(stream);
        LogWrite("ファイルのオープンに失敗しました\n");
        return 0;
    }
    stream->eof = 0;
    stream->position = 0;
    return reinterpret_cast<StreamHandle>(stream);
}

int32_t CloseFileStream(StreamHandle handle) {
    FileStream* stream = AsFile(handle);
    if (stream->threaded == 0) {
        PlatformCloseFile(stream->file);
        TrackedFree(stream);
        return 0;
    }
    BeginFileCommand(stream);
    stream->command = FILE_CMD_EXIT;
    SendFileCommand(stream);
    PlatformWaitEvent(stream->doneEvent, PLATFORM_INFINITE);
    PlatformJoinThread(stream->thread);
    ReleaseThreadResources(stream);
    TrackedFree(stream);
    return 0;
}

int32_t TellFileStream(StreamHandle handle) { return AsFile(handle)->position; }

int32_t SeekFileStream(StreamHandle handle, int32_t offset, int32_t origin) {
    FileStream* stream = AsFile(handle);
    int64_t target = offset;
    if (origin == STREAM_SEEK_CUR) target += stream->position;
    if (origin == STREAM_SEEK_END) target += stream->size;
    // Positions are 32-bit; a target outside that range is refused rather than wrapped.
    if (target < INT32_MIN || target > INT32_MAX) return -1;
    if (stream->threaded != 0) {
        BeginFileCommand(stream);
        stream->command = FILE_CMD_SEEK;
        stream->seekPosition = static_cast<int32_t>(target);
        SendFileCommand(stream);
    } else if (PlatformSeekFile(stream->file, target, PLATFORM_SEEK_SET) < 0) {
        return -1;
    }
    stream->position = static_cast<int32_t>(target);
    stream->eof = 0;
    return 0;
}

size_t ReadFileStream(void* buffer, size_t size, size_t count, StreamHandle handle) {
    FileStream* stream = AsFile(handle);
    if (size == 0) return 0;
    if (stream->position >= stream->size) {
        stream->eof = 1;
        return 0;
    }
    // Whole elements only, and never more than the file holds after the position; the
    // division keeps a huge count from overflowing size x count.
    const uint64_t remaining =
        static_cast<uint64_t>(static_cast<int64_t>(stream->size) - stream->position);
    size_t n = count;
    if (count > remaining / size) n = static_cast<size_t>(remaining / size);
    // Only a (threaded) negative position leaves more than INT32_MAX bytes; one read moves
    // at most that much.
    if (static_cast<uint64_t>(n) * size > static_cast<uint64_t>(INT32_MAX)) n = INT32_MAX / size;
    if (n == 0) {
        stream->eof = 1;
        return 0;
    }
    const int32_t bytes = static_cast<int32_t>(n * size);

    size_t result = n;
    if (stream->threaded != 0) {
        BeginFileCommand(stream);
        stream->command = FILE_CMD_READ;
        stream->readBuffer = static_cast<uint8_t*>(buffer);
        stream->readPosition = stream->position;
        stream->readSize = bytes;
        SendFileCommand(stream);
        if (stream->async == 0) PlatformWaitEvent(stream->doneEvent, PLATFORM_INFINITE);
    } else {
        CountFileRead();
        const int64_t got = PlatformReadFile(stream->file, buffer, static_cast<uint64_t>(bytes));
        result = got < 0 ? 0 : static_cast<size_t>(got) / size;
    }
    // The position moves by the whole request even when fewer bytes arrived.
    stream->position += bytes;
    return result;
}

int32_t EofFileStream(StreamHandle handle) { return AsFile(handle)->eof != 0 ? -1 : 0; }

int32_t IdleCheckFileStream(StreamHandle handle) {
    FileStream* stream = AsFile(handle);
    if (stream->threaded == 0) return 1;
    return PlatformWaitEvent(stream->doneEvent, 0) ? 1 : 0;
}
