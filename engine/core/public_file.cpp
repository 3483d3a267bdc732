// public_file.cpp: a program's own data files read through the active stream functions, so a
// member of an archive is opened by the same path as a loose file, exactly as pictures are.
// Each open file is a slot of a small table; sizes and positions are kept here rather than
// asked of the stream, so loose files and archive members answer seek, tell and end-of-file
// the same way.
#include "vaskel.h"

#include "core/api_lock.h"
#include "core/public_text.h"
#include "file/stream_functions.h"
#include "support/handle.h"
#include "support/tracked_memory.h"

#include <cstring>

namespace {

// Not one of the engine object kinds: data files are only ever met by these functions.
constexpr int32_t HANDLE_KIND_DATA_FILE = 12;
constexpr int32_t DATA_FILE_SLOTS = 64;

struct DataFile {
    StreamHandle stream;  // 0: slot free
    int32_t counter;
    int32_t size;
    int32_t position;
};

DataFile g_files[DATA_FILE_SLOTS];
int32_t g_nextCounter = 0;

DataFile* FindFile(Handle handle) {
    if (!HandleIsOfKind(handle, HANDLE_KIND_DATA_FILE)) return nullptr;
    const int32_t slot = HandleSlot(handle);
    if (slot >= DATA_FILE_SLOTS) return nullptr;
    DataFile* file = &g_files[slot];
    if (file->stream == 0 || !HandleCounterMatches(handle, file->counter)) return nullptr;
    return file;
}

// Size of a freshly opened stream (left at its start), or -1.
int32_t MeasureStream(StreamHandle stream) {
    if (StreamSeek(stream, 0, STREAM_SEEK_END) != 0) return -1;
    const int32_t size = StreamTell(stream);
    if (StreamSeek(stream, 0, STREAM_SEEK_SET) != 0) return -1;
    return size;
}

// Reads up to size bytes at the stream's position; elements of one byte, so the plain set
// (whole elements) and the archive set (bytes) count alike.
int32_t ReadStream(StreamHandle stream, void* buffer, int32_t size) {
    const size_t got = StreamRead(buffer, 1, static_cast<size_t>(size), stream);
    if (got == static_cast<size_t>(-1) || got > static_cast<size_t>(size)) return -1;
    return static_cast<int32_t>(got);
}

StreamHandle OpenStream(const char* path) {
    const PublicString enginePath(path);
    if (enginePath.Get() == nullptr || enginePath.Get()[0] == '\0') return 0;
    return StreamOpen(enginePath.Get(), 0, 0, 0);
}

}  // namespace

Handle OpenFileToHandle(const char* path) {
    ApiLockScope lock;
    int32_t slot = 0;
    while (slot < DATA_FILE_SLOTS && g_files[slot].stream != 0) ++slot;
    if (slot == DATA_FILE_SLOTS) return -1;
    const StreamHandle stream = OpenStream(path);
    if (stream == 0) return -1;
    const int32_t size = MeasureStream(stream);
    if (size < 0) {
        StreamClose(stream);
        return -1;
    }
    g_nextCounter = g_nextCounter >= HANDLE_COUNTER_MAX ? 0 : g_nextCounter + 1;
    g_files[slot] = DataFile{stream, g_nextCounter, size, 0};
    return MakeHandle(HANDLE_KIND_DATA_FILE, g_nextCounter, slot);
}

int32_t CloseFile(Handle file) {
    ApiLockScope lock;
    DataFile* f = FindFile(file);
    if (f == nullptr) return -1;
    StreamClose(f->stream);
    *f = DataFile{};
    return 0;
}

int32_t ReadFile(Handle file, void* buffer, int32_t size) {
    ApiLockScope lock;
    DataFile* f = FindFile(file);
    if (f == nullptr || size < 0 || (buffer == nullptr && size > 0)) return -1;
    const int32_t wanted = size < f->size - f->position ? size : f->size - f->position;
    if (wanted <= 0) return 0;
    const int32_t got = ReadStream(f->stream, buffer, wanted);
    if (got < 0) return -1;
    f->position += got;
    return got;
}

// The position may go anywhere from the start to the end of the file, both included.
int32_t SeekFile(Handle file, int32_t offset, int32_t origin) {
    ApiLockScope lock;
    DataFile* f = FindFile(file);
    if (f == nullptr) return -1;
    int64_t base = 0;
    if (origin == FILE_SEEK_CURRENT) {
        base = f->position;
    } else if (origin == FILE_SEEK_END) {
        base = f->size;
    } else if (origin != FILE_SEEK_START) {
        return -1;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > f->size) return -1;
    if (StreamSeek(f->stream, static_cast<int32_t>(target), STREAM_SEEK_SET) != 0) return -1;
    f->position = static_cast<int32_t>(target);
    return 0;
}

int32_t TellFile(Handle file) {
    ApiLockScope lock;
    const DataFile* f = FindFile(file);
    return f == nullptr ? -1 : f->position;
}

int32_t GetFileSize(Handle file) {
    ApiLockScope lock;
    const DataFile* f = FindFile(file);
    return f == nullptr ? -1 : f->size;
}

int32_t CheckFileEnd(Handle file) {
    ApiLockScope lock;
    const DataFile* f = FindFile(file);
    if (f == nullptr) return -1;
    return f->position >= f->size ? 1 : 0;
}

int32_t LoadFileToMemory(const char* path, void** data) {
    ApiLockScope lock;
    if (data == nullptr) return -1;
    *data = nullptr;
    const StreamHandle stream = OpenStream(path);
    if (stream == 0) return -1;
    const int32_t size = MeasureStream(stream);
    // One spare byte, zero, so a text file can be used as a string straight away.
    void* block = size < 0 || size == INT32_MAX
                      ? nullptr
                      : TrackedAlloc(size + 1, __FILE__, __LINE__);
    if (block == nullptr) {
        StreamClose(stream);
        return -1;
    }
    int32_t done = 0;
    while (done < size) {
        const int32_t got = ReadStream(stream, static_cast<char*>(block) + done, size - done);
        if (got <= 0) break;
        done += got;
    }
    StreamClose(stream);
    if (done != size) {
        TrackedFree(block);
        return -1;
    }
    static_cast<char*>(block)[size] = '\0';
    *data = block;
    return size;
}

int32_t FreeFileMemory(void* data) {
    ApiLockScope lock;
    TrackedFree(data);
    return 0;
}
