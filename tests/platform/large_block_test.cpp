// Big blocks about to be written: their pages are made present ahead of the writer, and the
// writer is only ever told to go as far as pages already present.
#include "platform/system/large_block.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MiB = 1024 * 1024;

// Whether every page of [data, data + length) is resident, as the system reports it.
bool Resident(const void* data, size_t length) {
    if (length == 0) return true;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(data) + length;
    std::vector<unsigned char> pages((to - from + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0) return false;
    for (unsigned char p : pages) {
        if ((p & 1) == 0) return false;
    }
    return true;
}

void SleepMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// A fresh mapping of its own, so that none of its pages has been touched yet; a few bytes past
// a page boundary, as a heap block's data would lie.
struct FreshBlock {
    explicit FreshBlock(size_t size) : length(size + 2 * MiB) {
        void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        mapping = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
        data = mapping == nullptr ? nullptr : mapping + 48;
    }
    ~FreshBlock() {
        if (mapping != nullptr) munmap(mapping, length);
    }
    size_t length;
    uint8_t* mapping;
    uint8_t* data;
};

TEST(LargeBlock, WhatIsReportedReadyIsPresentAndTheWholeBlockGetsThere) {
    const size_t size = 24 * MiB + 1000;
    FreshBlock fresh(size);
    ASSERT_NE(fresh.data, nullptr);
    ASSERT_FALSE(Resident(fresh.data, size));
    PlatformLargeBlock* block = PlatformPrepareLargeBlock(fresh.data, size);
    ASSERT_NE(block, nullptr);
    size_t ready = 0;
    for (int i = 0; i < 20000 && ready < size; ++i) {
        ready = PlatformLargeBlockReady(block, 0, size);
        ASSERT_TRUE(Resident(fresh.data, ready)) << ready;
        // From an offset: only what lies below the same mark, never more than asked.
        EXPECT_EQ(PlatformLargeBlockReady(block, ready / 2, size), ready - ready / 2);
        EXPECT_EQ(PlatformLargeBlockReady(block, ready / 2, 10),
                  std::min<size_t>(10, ready - ready / 2));
        if (ready < size) SleepMs(1);
    }
    EXPECT_EQ(ready, size);
    EXPECT_TRUE(Resident(fresh.data, size));
    PlatformReleaseLargeBlock(block);
}

TEST(LargeBlock, NothingIsReadyWhileTheFillingIsHeld) {
    const size_t size = 16 * MiB;
    FreshBlock fresh(size);
    ASSERT_NE(fresh.data, nullptr);
    PlatformHoldLargeBlockFilling(true);
    PlatformLargeBlock* block = PlatformPrepareLargeBlock(fresh.data, size);
    ASSERT_NE(block, nullptr);
    SleepMs(50);
    EXPECT_EQ(PlatformLargeBlockReady(block, 0, size), 0u);
    EXPECT_FALSE(Resident(fresh.data + size / 2, 4096));
    PlatformHoldLargeBlockFilling(false);
    size_t ready = 0;
    for (int i = 0; i < 20000 && ready < size; ++i) {
        ready = PlatformLargeBlockReady(block, 0, size);
        if (ready < size) SleepMs(1);
    }
    EXPECT_EQ(ready, size);
    PlatformReleaseLargeBlock(block);
}

// Releasing stops the filling at its next piece: the rest of the block stays untouched, and
// the record's memory goes with the thread (checked under the sanitizers).
TEST(LargeBlock, ReleasingStopsTheFilling) {
    const size_t size = 32 * MiB;
    FreshBlock fresh(size);
    ASSERT_NE(fresh.data, nullptr);
    PlatformHoldLargeBlockFilling(true);
    PlatformLargeBlock* block = PlatformPrepareLargeBlock(fresh.data, size);
    ASSERT_NE(block, nullptr);
    PlatformReleaseLargeBlock(block);
    PlatformHoldLargeBlockFilling(false);
    SleepMs(100);
    EXPECT_FALSE(Resident(fresh.data + size - 4096, 4096));
}

TEST(LargeBlock, SmallOrMissingBlocksAreAllReady) {
    std::vector<uint8_t> small(2 * MiB);
    EXPECT_EQ(PlatformPrepareLargeBlock(small.data(), small.size()), nullptr);
    EXPECT_EQ(PlatformPrepareLargeBlock(nullptr, 64 * MiB), nullptr);
    EXPECT_EQ(PlatformLargeBlockReady(nullptr, 123, 4567), 4567u);
    PlatformReleaseLargeBlock(nullptr);
}

}  // namespace
