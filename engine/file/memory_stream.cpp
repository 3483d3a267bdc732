// memory_stream.cpp: a read-only stream over a block in memory, so that a picture held in
// memory is decoded by the same loaders as one in a file.
#include "file/stream_functions.h"
#include "support/tracked_memory.h"

#include <cstring>

namespace {

// The handle is simply the record's address and nothing checks it, so every operation needs a live
// handle from OpenMemoryStream.
MemoryStream* AsMemory(uintptr_t handle) { return reinterpret_cast<MemoryStream*>(handle); }

int32_t MemoryTell(uintptr_t handle) { return AsMemory(handle)->position; }

// The target is summed in 64 bits, so position plus offset cannot overflow, and then clamped to
// 0..size. In a 100-byte stream, 20 past the end lands on 100 and still returns 0.
int32_t MemorySeek(uintptr_t handle, int32_t offset, int32_t origin) {
    MemoryStream* stream = AsMemory(handle);
    int64_t target = offset;
    if (origin == STREAM_SEEK_CUR) target += stream->position;
    if (origin == STREAM_SEEK_END) target += stream->size;
    if (target < 0) target = 0;
    if (target > stream->size) target = stream->size;
    stream->position = static_cast<int32_t>(target);
    stream->eof = 0;
    return 0;
}

// With 10 bytes left, size 4 and count 3, the first read copies 8 bytes and returns 2. The next
// copies the last 2 bytes and returns 1, and the one after returns 0 and sets eof.
size_t MemoryRead(void* buffer, size_t size, size_t count, uintptr_t handle) {
    MemoryStream* stream = AsMemory(handle);
    if (stream->position >= stream->size || count == 0) {
        stream->eof = 1;
        return 0;
    }
    const size_t remaining = static_cast<size_t>(stream->size - stream->position);
    const uint8_t* from = stream->data + stream->position;
    // Whole elements when they fit; otherwise the bytes that are left count as one element.
    size_t n = count;
    // Dividing avoids overflow in count * size, and the zero test keeps size 0 out of the
    // division.
    if (size != 0 && count > remaining / size) n = remaining / size;
    if (n > 0) {
        std::memcpy(buffer, from, n * size);
        stream->position += static_cast<int32_t>(n * size);
        stream->eof = 0;
        return n;
    }
    // Fewer bytes than one element remain here, so they fit any buffer that holds one element.
    std::memcpy(buffer, from, remaining);
    stream->position = stream->size;
    stream->eof = 0;
    return 1;
}

int32_t MemoryEof(uintptr_t handle) { return AsMemory(handle)->eof; }

int32_t MemoryIdleCheck(uintptr_t) { return 1; }

int32_t MemoryClose(uintptr_t handle) {
    // Frees the record only; the data block stays with the caller.
    TrackedFree(AsMemory(handle));
    return 0;
}

const StreamDataOps kMemoryOps = {MemoryTell, MemorySeek,      MemoryRead,
                                  MemoryEof,  MemoryIdleCheck, MemoryClose};

}  // namespace

MemoryStream* OpenMemoryStream(const void* data, int32_t size) {
    if (size < 0) return nullptr;
    // The zeroed record already starts at position 0 with eof clear.
    auto* stream = static_cast<MemoryStream*>(
        TrackedAllocZero(static_cast<int32_t>(sizeof(MemoryStream)), __FILE__, __LINE__));
    if (stream == nullptr) return nullptr;
    stream->data = static_cast<const uint8_t*>(data);
    stream->size = size;
    return stream;
}

const StreamDataOps* GetMemoryStreamDataOps() { return &kMemoryOps; }
