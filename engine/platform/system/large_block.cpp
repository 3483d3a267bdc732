// large_block.cpp: large pages for big blocks through madvise.
#include "platform/system/large_block.h"

#include <cstdint>
#include <sys/mman.h>

void PlatformPrepareLargeBlock(void* data, size_t size) {
    constexpr uintptr_t LARGE_PAGE = 2 * 1024 * 1024;
    if (data == nullptr || size < 4 * LARGE_PAGE) return;
    // Only whole large pages inside the block can be backed by one.
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(data) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(LARGE_PAGE - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
