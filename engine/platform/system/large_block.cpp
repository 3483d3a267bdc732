// large_block.cpp: large pages for big blocks through madvise.
#include "platform/system/large_block.h"

#include <cstdint>
#include <sys/mman.h>
#include <system_error>
#include <thread>

namespace {

// Faults the block's pages in ahead of the writer, a large page at a time. The pages are only
// made present: their contents are never touched, so a writer may already be filling them, and
// a block freed meanwhile only makes the remaining calls fail.
void PopulateAhead(uintptr_t start, uintptr_t end, uintptr_t step) {
#ifdef MADV_POPULATE_WRITE
    for (uintptr_t at = start; at < end; at += step) {
        const uintptr_t length = end - at < step ? end - at : step;
        if (madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) != 0) return;
    }
#else
    (void)start, (void)end, (void)step;
#endif
}

}  // namespace

void PlatformPrepareLargeBlock(void* data, size_t size) {
    constexpr uintptr_t LARGE_PAGE = 2 * 1024 * 1024;
    if (data == nullptr || size < 4 * LARGE_PAGE) return;
    // Only whole large pages inside the block can be backed by one.
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(data) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(LARGE_PAGE - 1);
    if (end <= start) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    // Making a large page present means clearing 2 MiB (and perhaps compacting memory first),
    // milliseconds on a busy machine: done on a thread of its own, the frames that receive
    // into the block find the pages there.
    try {
        std::thread(PopulateAhead, start, end, LARGE_PAGE).detach();
    } catch (const std::system_error&) {
    }
}
