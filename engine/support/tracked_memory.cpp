// tracked_memory.cpp: header-prefixed heap blocks in one doubly linked list, with a shadow
// copy of every header so that a stray write into a header can be detected.
#include "support/tracked_memory.h"

#include "support/log.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct TrackedBlock;

// Everything the shadow copy protects.
struct TrackedFields {
    char name[16];  // last 15 characters of the source name
    uint16_t id;
    uint16_t line;
    int32_t size;
    TrackedBlock* next;  // next older block, or the end record
    TrackedBlock* prev;  // next newer block, or null for the newest
};

struct alignas(16) TrackedBlock {
    TrackedFields fields;
    unsigned char shadow[sizeof(TrackedFields)];
};

static_assert(sizeof(TrackedBlock) % 16 == 0, "data must stay 16-byte aligned");
static_assert(alignof(std::max_align_t) >= 16, "the heap must return 16-byte aligned blocks");

struct Tracker {
    TrackedBlock* head;      // newest block; null before the first allocation
    TrackedBlock endRecord;  // terminates the list
    uint16_t allocCounter;   // id of the next block
    int32_t totalSize;       // bytes in live blocks
    int32_t blockCount;      // live blocks
    int32_t traceAll;        // trace every allocation and release
    int32_t logTotals;       // log the totals after each allocation and release
    int32_t checkAll;        // verify all headers on each allocation and release
    int32_t tracedSize;      // trace blocks of this size; negative traces all
};

Tracker tracker;

TrackedBlock* BlockOf(const void* data) {
    return reinterpret_cast<TrackedBlock*>(static_cast<unsigned char*>(const_cast<void*>(data)) -
                                           sizeof(TrackedBlock));
}

unsigned char* DataOf(TrackedBlock* block) {
    return reinterpret_cast<unsigned char*>(block) + sizeof(TrackedBlock);
}

void RefreshShadow(TrackedBlock* block) {
    std::memcpy(block->shadow, &block->fields, sizeof(TrackedFields));
}

// Relinking a neighbour updates the changed link in its header and in its shadow alone, so
// damage elsewhere in that header is not copied into the shadow and stays detectable.
void SetNext(TrackedBlock* block, TrackedBlock* next) {
    block->fields.next = next;
    std::memcpy(block->shadow + offsetof(TrackedFields, next), &next, sizeof(next));
}

void SetPrev(TrackedBlock* block, TrackedBlock* prev) {
    block->fields.prev = prev;
    std::memcpy(block->shadow + offsetof(TrackedFields, prev), &prev, sizeof(prev));
}

bool ShadowMatches(const TrackedBlock* block) {
    return std::memcmp(block->shadow, &block->fields, sizeof(TrackedFields)) == 0;
}

// A damaged header may have lost its terminator.
int NameLength(const char (&name)[16]) {
    const void* end = std::memchr(name, 0, sizeof(name));
    return end == nullptr ? 16 : static_cast<int>(static_cast<const char*>(end) - name);
}

// One log line describing a block: its header and up to 16 data bytes as text and hex.
// dataLimit bounds the data bytes read, for a block whose size field may be damaged.
void LogBlockLine(TrackedBlock* block, int32_t dataLimit = INT32_MAX) {
    const TrackedFields& f = block->fields;
    char line[256];
    int len =
        std::snprintf(line, sizeof(line), "\tsize:%d(%.3fkb)  file:%.*s  line:%d  ID:%d  data:<",
                      f.size, static_cast<double>(static_cast<uint32_t>(f.size)) / 1024.0,
                      NameLength(f.name), f.name, static_cast<int>(f.line), static_cast<int>(f.id));
    // The bounded fields keep this part below 90 bytes; the data part adds at most 70.
    if (len < 0 || len > 160) return;
    size_t pos = static_cast<size_t>(len);

    int32_t shown = f.size < dataLimit ? f.size : dataLimit;
    shown = shown < 0 ? 0 : (shown < 16 ? shown : 16);
    const unsigned char* data = DataOf(block);
    for (int32_t i = 0; i < shown; ++i) {
        const unsigned char b = data[i];
        line[pos++] = (b >= 0x20 && b <= 0x7F) ? static_cast<char>(b) : '.';
    }
    std::memcpy(line + pos, "> [", 3);
    pos += 3;
    static const char hexDigits[] = "0123456789abcdef";
    for (int32_t i = 0; i < shown; ++i) {
        if (i > 0) line[pos++] = ' ';
        line[pos++] = hexDigits[data[i] >> 4];
        line[pos++] = hexDigits[data[i] & 15];
    }
    std::memcpy(line + pos, "]\n", 3);
    LogWrite(line);
}

void LogTotals() {
    LogPrintf("\tTotal size:%d(%.3fkb)  Alloc num:%d", tracker.totalSize,
              static_cast<double>(tracker.totalSize) / 1024.0, tracker.blockCount);
}

bool Traced(int32_t size) {
    return tracker.tracedSize < 0 || size == tracker.tracedSize || tracker.traceAll == 1;
}

// Sums wrap rather than overflow: the totals are diagnostics only.
int32_t AddWrapping(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

const size_t TRACKED_HEADER_SIZE = sizeof(TrackedBlock);

void* TrackedAlloc(int32_t size, const char* name, int32_t line) {
    if (size < 0 || static_cast<size_t>(size) > SIZE_MAX - sizeof(TrackedBlock)) return nullptr;
    void* memory = std::malloc(sizeof(TrackedBlock) + static_cast<size_t>(size));
    if (memory == nullptr) {
        DumpAllocations();
        return nullptr;
    }
    TrackedBlock* block = static_cast<TrackedBlock*>(memory);
    TrackedFields& f = block->fields;
    std::memset(&f, 0, sizeof(f));
    f.size = size;
    if (name != nullptr) {
        const size_t length = std::strlen(name);
        const char* tail = length < 15 ? name : name + (length - 15);
        std::memcpy(f.name, tail, std::strlen(tail));
    }
    f.line = static_cast<uint16_t>(line);
    f.id = tracker.allocCounter++;

    if (tracker.head == nullptr) tracker.head = &tracker.endRecord;
    SetPrev(tracker.head, block);
    f.next = tracker.head;
    f.prev = nullptr;
    tracker.head = block;
    RefreshShadow(block);

    tracker.totalSize = AddWrapping(tracker.totalSize, size);
    tracker.blockCount += 1;

    if (Traced(size)) {
        LogWrite("mem alloc  ");
        LogBlockLine(block);
    }
    if (tracker.logTotals == 1) LogTotals();
    if (tracker.checkAll == 1) CheckAllocations();
    return DataOf(block);
}

void* TrackedAllocZero(int32_t size, const char* name, int32_t line) {
    void* data = TrackedAlloc(size, name, line);
    if (data != nullptr && size > 0) std::memset(data, 0, static_cast<size_t>(size));
    return data;
}

void TrackedFree(void* data) {
    if (data == nullptr) return;
    TrackedBlock* block = BlockOf(data);
    TrackedFields& f = block->fields;
    tracker.totalSize = AddWrapping(tracker.totalSize, -f.size);
    tracker.blockCount -= 1;
    if (tracker.checkAll == 1) CheckAllocations();

    TrackedBlock* older = f.next;
    TrackedBlock* newer = f.prev;
    if (older != nullptr) SetPrev(older, newer);
    if (newer != nullptr) SetNext(newer, older);
    if (tracker.head == block) tracker.head = older;

    if (Traced(f.size)) {
        LogWrite("mem free  ");
        LogBlockLine(block);
    }
    if (tracker.logTotals == 1) LogTotals();
    std::free(block);
}

void DumpAllocations() {
    LogWrite("\n");
    LogWrite("Alloc memory dump");
    if (tracker.head != nullptr) {
        for (TrackedBlock* b = tracker.head; b != &tracker.endRecord; b = b->fields.next) {
            LogBlockLine(b);
        }
    }
    LogTotals();
    LogWrite("\n");
}

int32_t CheckAllocations() {
    if (tracker.head == nullptr) return 0;
    for (TrackedBlock* b = tracker.head; b != &tracker.endRecord; b = b->fields.next) {
        // Compare before following next: a damaged header may hold a wild pointer.
        if (!ShadowMatches(b)) {
            // Only the smaller of the two sizes is known to lie inside the block.
            int32_t shadowSize;
            std::memcpy(&shadowSize, b->shadow + offsetof(TrackedFields, size), sizeof(shadowSize));
            LogWrite("以下のメモリ確保情報が破損しました");
            LogBlockLine(b, shadowSize);
            return -1;
        }
    }
    return 0;
}

void SetTrackedMemoryTraceAll(int32_t on) { tracker.traceAll = on; }
void SetTrackedMemoryLogTotals(int32_t on) { tracker.logTotals = on; }
void SetTrackedMemoryCheckAll(int32_t on) { tracker.checkAll = on; }
void SetTrackedMemoryTracedSize(int32_t size) { tracker.tracedSize = size; }

int32_t GetTrackedBlockCount() { return tracker.blockCount; }
int32_t GetTrackedTotalSize() { return tracker.totalSize; }

int32_t GetTrackedBlockInfo(const void* data, TrackedBlockInfo* out) {
    if (data == nullptr || out == nullptr) return -1;
    const TrackedFields& f = BlockOf(data)->fields;
    std::memcpy(out->name, f.name, sizeof(out->name));
    out->name[sizeof(out->name) - 1] = 0;
    out->id = f.id;
    out->line = f.line;
    out->size = f.size;
    return 0;
}

const void* GetNewestTrackedBlock() {
    if (tracker.head == nullptr || tracker.head == &tracker.endRecord) return nullptr;
    return DataOf(tracker.head);
}

const void* GetOlderTrackedBlock(const void* data) {
    if (data == nullptr) return nullptr;
    TrackedBlock* older = BlockOf(data)->fields.next;
    if (older == nullptr || older == &tracker.endRecord) return nullptr;
    return DataOf(older);
}
