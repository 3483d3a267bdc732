// stream_reader.h: the one bounds-checked reader every picture loader reads through. It learns
// the size of the data once, keeps its own position, and never reads, seeks or hands out a
// block beyond the end of the data, so a header's claims are checked against what is there.
#pragma once

#include "file/stream_functions.h"

#include <cstdint>

struct StreamReader {
    StreamData* source;
    int32_t size;      // bytes from the start of the data to its end
    int32_t position;  // current offset from the start of the data
};

// Measures the data (Tell, Seek to the end, Tell, Seek back) and leaves the reader at the
// position the source was at. 0, or -1 when the source cannot tell or seek.
int32_t OpenStreamReader(StreamReader* reader, StreamData* source);

// Bytes between the position and the end of the data.
int32_t ReaderRemaining(const StreamReader* reader);

// Moves to offset from the start of the data. -1 (position unchanged) outside 0..size.
int32_t ReaderSeek(StreamReader* reader, int64_t offset);
// Moves count bytes on. -1 (position unchanged) when fewer remain or count is negative.
int32_t ReaderSkip(StreamReader* reader, int64_t count);

// Reads exactly count bytes. -1 when fewer remain (nothing is read then), count is negative,
// or the source delivers fewer than it should.
int32_t ReaderRead(StreamReader* reader, void* buffer, int64_t count);

// Reads count bytes into a new tracked block (the caller frees it). Null when fewer remain,
// the read fails, or memory runs out; the size is checked before anything is allocated.
uint8_t* ReaderReadBlock(StreamReader* reader, int64_t count);

// Little-endian fields at the position. 0 or -1 (short data).
int32_t ReaderReadU8(StreamReader* reader, uint8_t* value);
int32_t ReaderReadU16(StreamReader* reader, uint16_t* value);
int32_t ReaderReadU32(StreamReader* reader, uint32_t* value);

// Little-endian fields of a block already read.
inline uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
