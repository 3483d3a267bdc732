// tracked_memory.h: the engine's one allocator. Every block carries a header with its source
// name, line, size and a sequence id, and all live blocks form one list, so leaks and
// damaged headers show up in the log.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes in front of every block's data: the header fields, a shadow copy of them, padding to
// keep the data 16-byte aligned.
extern const size_t TRACKED_HEADER_SIZE;

// size >= 0 bytes; name is kept as its last 15 characters (null = none); line is kept in 16
// bits. Returns 16-byte aligned data, or null when the heap is exhausted (the list is then
// dumped to the log) or the size is negative or too large.
void* TrackedAlloc(int32_t size, const char* name, int32_t line);
void* TrackedAllocZero(int32_t size, const char* name, int32_t line);
void TrackedFree(void* data);  // null is ignored

// Writes every live block and the totals to the log.
void DumpAllocations();
// 0 when every header matches its shadow copy; -1 after logging the first damaged one.
int32_t CheckAllocations();

// Debugging settings (all 0 by default).
void SetTrackedMemoryTraceAll(int32_t on);   // trace every allocation and release
void SetTrackedMemoryLogTotals(int32_t on);  // log the totals after each allocation and release
void SetTrackedMemoryCheckAll(int32_t on);   // verify every header on each allocation and release
void SetTrackedMemoryTracedSize(int32_t size);  // trace blocks of this size; negative = all

int32_t GetTrackedBlockCount();  // live blocks
int32_t GetTrackedTotalSize();   // bytes in live blocks

// Read-only view of a live block, for diagnostics and tests.
struct TrackedBlockInfo {
    char name[16];
    uint16_t id;
    uint16_t line;
    int32_t size;
};
int32_t GetTrackedBlockInfo(const void* data, TrackedBlockInfo* out);  // 0, or -1 for null
const void* GetNewestTrackedBlock();                 // data of the newest block, or null
const void* GetOlderTrackedBlock(const void* data);  // data of the next older block, or null
