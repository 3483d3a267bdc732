// ring_buffer.cpp: RingBuffer growth, writes and reads.
#include "support/ring_buffer.h"

#include "support/log.h"
#include "support/tracked_memory.h"

#include <cstring>

namespace {

// Spare room added at each growth, so a run of small writes does not reallocate every time.
constexpr int32_t GROWTH_SLACK = 1000;

}  // namespace

RingBuffer* RingBufferNormalize(RingBuffer* rb) {
    if (rb->readPos == rb->capacity) rb->readPos = 0;
    if (rb->writePos == rb->capacity) rb->writePos = 0;
    return rb;
}

int32_t RingBufferReserve(RingBuffer* rb, int32_t n) {
    if (n < 0) return -1;
    RingBufferNormalize(rb);
    // A request of 0 bytes always ends here, so an empty record stays without a block.
    if (rb->capacity - rb->stored >= n) return 0;
    // The limit is tested by subtraction, so stored + n + GROWTH_SLACK below cannot overflow.
    if (n > INT32_MAX - GROWTH_SLACK - rb->stored) return -1;

    const int32_t newCapacity = rb->stored + n + GROWTH_SLACK;
    uint8_t* block = static_cast<uint8_t*>(TrackedAlloc(newCapacity, "", 0));
    if (block == nullptr) {
        RingBufferRelease(rb);
        return LogPrintf("リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)",
                         newCapacity);
    }
    // Oldest byte first, so the stored bytes end up contiguous from offset 0.
    if (rb->stored > 0) {
        // first is the part of the stored bytes before the end of the old block. With capacity 10,
        // readPos 7 and stored 5, the sum 12 passes 10, so 3 bytes come from offset 7 and 2 from
        // offset 0. When nothing wraps, the second copy has length 0.
        const int32_t first = static_cast<int64_t>(rb->readPos) + rb->stored > rb->capacity
                                  ? rb->capacity - rb->readPos
                                  : rb->stored;
        std::memcpy(block, rb->data + rb->readPos, static_cast<size_t>(first));
        std::memcpy(block + first, rb->data, static_cast<size_t>(rb->stored - first));
    }
    // The old block may go only now, after both copies have read from it.
    TrackedFree(rb->data);
    rb->data = block;
    rb->readPos = 0;
    rb->writePos = rb->stored;
    rb->capacity = newCapacity;
    return 0;
}

int32_t RingBufferWrite(RingBuffer* rb, const void* src, int32_t n) {
    if (src == nullptr && n > 0) return -1;
    RingBufferNormalize(rb);
    // Growth replaces data and resets both positions, so they are used only after this call.
    if (RingBufferReserve(rb, n) != 0) {
        return LogPrintf("リングバッファへのデータの追加に失敗しました(追加する長さ %d byte)", n);
    }
    if (n == 0) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(src);
    // Ending exactly at capacity is not a wrap: writePos is then left equal to capacity until the
    // next normalization. With capacity 10, writePos 8 and n 5, 2 bytes go to the end, 3 to the
    // start, and writePos becomes 3.
    if (static_cast<int64_t>(rb->writePos) + n > rb->capacity) {
        const int32_t first = rb->capacity - rb->writePos;
        std::memcpy(rb->data + rb->writePos, bytes, static_cast<size_t>(first));
        std::memcpy(rb->data, bytes + first, static_cast<size_t>(n - first));
        rb->writePos = rb->writePos + n - rb->capacity;
    } else {
        std::memcpy(rb->data + rb->writePos, bytes, static_cast<size_t>(n));
        rb->writePos += n;
    }
    rb->stored += n;
    return 0;
}

int32_t RingBufferRead(RingBuffer* rb, int32_t n, void* dst, int32_t peek) {
    if (n < 0 || rb->stored < n || (dst == nullptr && n > 0)) return -1;
    RingBufferNormalize(rb);
    if (n == 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(dst);
    if (static_cast<int64_t>(rb->readPos) + n > rb->capacity) {
        const int32_t first = rb->capacity - rb->readPos;
        std::memcpy(out, rb->data + rb->readPos, static_cast<size_t>(first));
        std::memcpy(out + first, rb->data, static_cast<size_t>(n - first));
        if (peek == 0) rb->readPos = rb->readPos + n - rb->capacity;
    } else {
        std::memcpy(out, rb->data + rb->readPos, static_cast<size_t>(n));
        if (peek == 0) rb->readPos += n;
    }
    // A peek leaves readPos and stored alone, so the next read returns the same bytes.
    if (peek == 0) rb->stored -= n;
    return 0;
}

int32_t RingBufferRelease(RingBuffer* rb) {
    TrackedFree(rb->data);
    *rb = RingBuffer{};
    return 0;
}
