// large_block.cpp: large pages for big blocks through madvise, made present ahead of the writer.
#include "platform/system/large_block.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <time.h>

struct PlatformLargeBlock {
    uintptr_t begin;                  // first byte of the block
    uintptr_t end;                    // one past its last byte
    std::atomic<uintptr_t> readyEnd;  // every page below it is present
    std::atomic<bool> released;       // the owner is done with the block
    std::atomic<int32_t> owners;      // the owner and the filling thread
};

namespace {

constexpr uintptr_t LARGE_PAGE = 2 * 1024 * 1024;
constexpr uintptr_t SMALL_PAGE = 4096;

std::atomic<bool> fillingHeld{false};

void Drop(PlatformLargeBlock* block) {
    if (block->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
}

void SleepOneMillisecond() {
    timespec t{0, 1000000};
    nanosleep(&t, nullptr);
}

// Makes [from, to) present; false when the system refuses (the writer then faults the pages in
// itself). Only presence changes: the contents are never touched, so a writer may already be
// filling what lies below readyEnd, and a block freed meanwhile only makes the calls fail.
bool MakePresent(uintptr_t from, uintptr_t to) {
#ifdef MADV_POPULATE_WRITE
    return to <= from ||
           madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
#else
    (void)from, (void)to;
    return false;
#endif
}

// The small pages before the first large one, the large pages one at a time, then the small
// pages after the last; readyEnd follows each piece.
void Fill(PlatformLargeBlock* block, uintptr_t largeBegin, uintptr_t largeEnd) {
    const uintptr_t pageBegin = block->begin & ~(SMALL_PAGE - 1);
    const uintptr_t pageEnd = (block->end + SMALL_PAGE - 1) & ~(SMALL_PAGE - 1);
    uintptr_t at = pageBegin;
    while (at < pageEnd) {
        while (fillingHeld.load(std::memory_order_acquire) &&
               !block->released.load(std::memory_order_acquire)) {
            SleepOneMillisecond();
        }
        if (block->released.load(std::memory_order_acquire)) break;
        const uintptr_t next = at < largeBegin ? largeBegin
                               : at < largeEnd ? at + LARGE_PAGE
                                               : pageEnd;
        if (!MakePresent(at, next)) break;
        at = next;
        block->readyEnd.store(at < block->end ? at : block->end, std::memory_order_release);
    }
    block->readyEnd.store(block->end, std::memory_order_release);
    Drop(block);
}

}  // namespace

PlatformLargeBlock* PlatformPrepareLargeBlock(void* data, size_t size) {
    if (data == nullptr || size < 4 * LARGE_PAGE) return nullptr;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // Only whole large pages inside the block can be backed by one.
    const uintptr_t largeBegin = (begin + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t largeEnd = (begin + size) & ~(LARGE_PAGE - 1);
    if (largeEnd <= largeBegin) return nullptr;
    madvise(reinterpret_cast<void*>(largeBegin), largeEnd - largeBegin, MADV_HUGEPAGE);
    auto* block = new (std::nothrow) PlatformLargeBlock{begin, begin + size, {begin}, {false}, {2}};
    if (block == nullptr) return nullptr;
    try {
        std::thread(Fill, block, largeBegin, largeEnd).detach();
    } catch (const std::system_error&) {
        block->readyEnd.store(block->end, std::memory_order_release);
        Drop(block);
    }
    return block;
}

size_t PlatformLargeBlockReady(const PlatformLargeBlock* block, size_t offset, size_t wanted) {
    if (block == nullptr) return wanted;
    const uintptr_t at = block->begin + offset;
    const uintptr_t ready = block->readyEnd.load(std::memory_order_acquire);
    if (ready <= at) return 0;
    return ready - at < wanted ? static_cast<size_t>(ready - at) : wanted;
}

void PlatformReleaseLargeBlock(PlatformLargeBlock* block) {
    if (block == nullptr) return;
    block->released.store(true, std::memory_order_release);
    Drop(block);
}

void PlatformHoldLargeBlockFilling(bool hold) {
    fillingHeld.store(hold, std::memory_order_release);
}
