// ring_buffer.h: a growable circular byte queue (the network layer's send and receive
// buffers). A record of all zeros is a valid empty buffer.
#pragma once

#include <cstdint>

struct RingBuffer {
    uint8_t* data;     // tracked block of capacity bytes, or null
    int32_t readPos;   // offset of the oldest stored byte
    int32_t writePos;  // offset where the next byte goes
    int32_t stored;    // bytes held
    int32_t capacity;  // size of data
};

// A position equal to capacity means offset 0; this makes it so.
RingBuffer* RingBufferNormalize(RingBuffer* rb);
// Makes room for n more bytes, growing to stored + n + 1000. On allocation failure the buffer
// is released (its bytes are lost) and -1 returned; a negative or unrepresentable size is
// refused with -1 and the buffer left alone.
int32_t RingBufferReserve(RingBuffer* rb, int32_t n);
int32_t RingBufferWrite(RingBuffer* rb, const void* src, int32_t n);
// Copies the n oldest bytes to dst and removes them unless peek is non-zero; -1 (nothing
// changed) when fewer than n are stored.
int32_t RingBufferRead(RingBuffer* rb, int32_t n, void* dst, int32_t peek);
int32_t RingBufferRelease(RingBuffer* rb);  // frees data and zeroes the record; 0
