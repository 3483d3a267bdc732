// stream_reader.cpp: bounds-checked reads over a loader's StreamData.
#include "image/stream_reader.h"

#include "support/tracked_memory.h"

#include <cstddef>
#include <cstring>

int32_t OpenStreamReader(StreamReader* reader, StreamData* source) {
    reader->source = source;
    // Stays 0 until measuring succeeds, so after a failure the reader has no bytes remaining.
    reader->size = 0;
    reader->position = 0;
    const int32_t start = source->ops.Tell(source->handle);
    if (start < 0) return -1;
    if (source->ops.Seek(source->handle, 0, STREAM_SEEK_END) < 0) return -1;
    const int32_t end = source->ops.Tell(source->handle);
    if (source->ops.Seek(source->handle, start, STREAM_SEEK_SET) < 0) return -1;
    // The source is already back at its start here. As start is not negative, this also catches a
    // failed Tell at the end.
    if (end < start) return -1;
    // An absolute offset, not a length from start: a source opened at 100 and ending at 500 has
    // 400 bytes remaining.
    reader->size = end;
    reader->position = start;
    return 0;
}

int32_t ReaderRemaining(const StreamReader* reader) { return reader->size - reader->position; }

int32_t ReaderSeek(StreamReader* reader, int64_t offset) {
    // Seeking to size itself is allowed and leaves nothing remaining.
    if (offset < 0 || offset > reader->size) return -1;
    // Skips the source call, which relies on the source being moved only through this reader while
    // it is in use.
    if (offset == reader->position) return 0;
    StreamData* source = reader->source;
    if (source->ops.Seek(source->handle, static_cast<int32_t>(offset), STREAM_SEEK_SET) < 0)
        return -1;
    reader->position = static_cast<int32_t>(offset);
    return 0;
}

int32_t ReaderSkip(StreamReader* reader, int64_t count) {
    // Checking count against the remainder first also keeps the addition below from overflowing.
    if (count < 0 || count > ReaderRemaining(reader)) return -1;
    return ReaderSeek(reader, reader->position + count);
}

int32_t ReaderRead(StreamReader* reader, void* buffer, int64_t count) {
    if (count < 0 || count > ReaderRemaining(reader)) return -1;
    StreamData* source = reader->source;
    auto* to = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    const size_t wanted = static_cast<size_t>(count);
    // Elements of one byte: plain files and archive members then both report bytes.
    while (done < wanted) {
        // A short read is continued: if 10 bytes are wanted and 6 arrive, the next call asks for
        // the other 4.
        const size_t got = source->ops.Read(to + done, 1, wanted - done, source->handle);
        // Zero means no progress, and a count above the request is treated as failure, so done
        // never passes wanted.
        if (got == 0 || got > wanted - done) break;
        done += got;
    }
    // Advances by what arrived even when the read fails, so position follows the bytes the source
    // delivered.
    reader->position += static_cast<int32_t>(done);
    return done == wanted ? 0 : -1;
}

uint8_t* ReaderReadBlock(StreamReader* reader, int64_t count) {
    // The remainder is an int32_t, so a count that passes also fits the narrowing cast in the
    // allocation.
    if (count < 0 || count > ReaderRemaining(reader)) return nullptr;
    auto* block =
        static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(count), __FILE__, __LINE__));
    if (block == nullptr) return nullptr;
    if (ReaderRead(reader, block, count) < 0) {
        TrackedFree(block);
        return nullptr;
    }
    return block;
}

int32_t ReaderReadU8(StreamReader* reader, uint8_t* value) { return ReaderRead(reader, value, 1); }

// The bytes are combined lowest first, so 0x34 0x12 reads as 0x1234 on any host; on failure *value
// is left untouched.
int32_t ReaderReadU16(StreamReader* reader, uint16_t* value) {
    uint8_t bytes[2];
    if (ReaderRead(reader, bytes, 2) < 0) return -1;
    *value = LoadLE16(bytes);
    return 0;
}

int32_t ReaderReadU32(StreamReader* reader, uint32_t* value) {
    uint8_t bytes[4];
    if (ReaderRead(reader, bytes, 4) < 0) return -1;
    *value = LoadLE32(bytes);
    return 0;
}
