// Tracked memory: ids, names, the block list, tracing, the dump line and damage detection.
#include "support/tracked_memory.h"

#include "support/log_capture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

// Allocates and frees tracked blocks and checks the outcome through block info, the
// newest-to-older links, the running totals and captured log text. Each data pointer has a header
// of TRACKED_HEADER_SIZE bytes directly in front of it, which the damage tests alter and then
// repair. The block list, totals, id counter and settings are shared by the whole process, so
// tests compare with values read at their start instead of assuming an empty list. InfoOf also
// fails the running test when the lookup returns nonzero.
TrackedBlockInfo InfoOf(const void* data) {
    TrackedBlockInfo info{};
    EXPECT_EQ(GetTrackedBlockInfo(data, &info), 0);
    return info;
}

// Restores the default debugging settings whatever a test changed.
class TrackedMemory : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early, so one failure does not change the
    // logging or checking of later tests.
    void TearDown() override {
        SetTrackedMemoryTraceAll(0);
        SetTrackedMemoryLogTotals(0);
        SetTrackedMemoryCheckAll(0);
        SetTrackedMemoryTracedSize(0);
    }
};

TEST_F(TrackedMemory, IdsAreConsecutiveAndWrapAt65536) {
    void* first = TrackedAlloc(8, "ids", 1);
    void* second = TrackedAlloc(8, "ids", 2);
    const uint16_t firstId = InfoOf(first).id;
    // The sum is computed as an int, so without the cast an id of 65535 would be compared with
    // 65536 instead of 0.
    EXPECT_EQ(InfoOf(second).id, static_cast<uint16_t>(firstId + 1));
    TrackedFree(first);
    TrackedFree(second);

    // Advance the counter to 65535, then the next two blocks get 65535 and 0.
    uint16_t next = static_cast<uint16_t>(firstId + 2);
    // Each allocation uses up one id, and freeing does not give it back. The size is 1 because
    // blocks of size 0 are traced by default and would add log lines on every round.
    while (next != 65535) {
        TrackedFree(TrackedAlloc(1, "", 0));
        ++next;
    }
    void* last = TrackedAlloc(4, "", 0);
    void* wrapped = TrackedAlloc(4, "", 0);
    EXPECT_EQ(InfoOf(last).id, 65535);
    EXPECT_EQ(InfoOf(wrapped).id, 0);
    TrackedFree(last);
    TrackedFree(wrapped);
}

struct NameCase {
    const char* name;
    int32_t line;
    const char* storedName;
    uint16_t storedLine;
};

// These tests change no settings, so the plain fixture without a TearDown is enough.
class TrackedMemoryNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(TrackedMemoryNames, KeepsTheLastFifteenCharactersAndSixteenBitLine) {
    void* data = TrackedAlloc(4, GetParam().name, GetParam().line);
    ASSERT_NE(data, nullptr);
    const TrackedBlockInfo info = InfoOf(data);
    EXPECT_STREQ(info.name, GetParam().storedName);
    // Only the low 16 bits of the line are kept: 70000 - 65536 = 4464, and -1 becomes 65535.
    EXPECT_EQ(info.line, GetParam().storedLine);
    EXPECT_EQ(info.size, 4);
    TrackedFree(data);
}

// The path has 25 characters, so the first 10, "engine/gra", are dropped and the last 15 are
// stored. A null name is stored as an empty one.
INSTANTIATE_TEST_SUITE_P(
    Names, TrackedMemoryNames,
    ::testing::Values(NameCase{"abcdefghijklmn", 7, "abcdefghijklmn", 7},  // 14: whole
                      NameCase{"abcdefghijklmno", 8, "abcdefghijklmno", 8},
                      NameCase{"engine/graphics/graph.cpp", 70000, "phics/graph.cpp", 4464},
                      NameCase{"", 0, "", 0}, NameCase{nullptr, -1, "", 65535}));

TEST_F(TrackedMemory, ListRunsNewestFirstAndHeadFollowsFrees) {
    // Other blocks may already exist, so the old head and totals are the baseline.
    const void* before = GetNewestTrackedBlock();
    const int32_t countBefore = GetTrackedBlockCount();
    const int32_t sizeBefore = GetTrackedTotalSize();

    void* a = TrackedAlloc(10, "a", 0);
    void* b = TrackedAlloc(20, "b", 0);
    void* c = TrackedAlloc(30, "c", 0);
    EXPECT_EQ(GetTrackedBlockCount(), countBefore + 3);
    // 10 + 20 + 30 = 60: the total counts the requested sizes without the headers.
    EXPECT_EQ(GetTrackedTotalSize(), sizeBefore + 60);
    EXPECT_EQ(GetNewestTrackedBlock(), c);
    EXPECT_EQ(GetOlderTrackedBlock(c), b);
    EXPECT_EQ(GetOlderTrackedBlock(b), a);
    EXPECT_EQ(GetOlderTrackedBlock(a), before);

    // Removing b must join its two neighbours, so that c leads straight to a.
    TrackedFree(b);  // from the middle
    EXPECT_EQ(GetNewestTrackedBlock(), c);
    EXPECT_EQ(GetOlderTrackedBlock(c), a);
    TrackedFree(c);  // the newest: the next older becomes head
    EXPECT_EQ(GetNewestTrackedBlock(), a);
    EXPECT_EQ(GetOlderTrackedBlock(a), before);
    TrackedFree(a);
    EXPECT_EQ(GetNewestTrackedBlock(), before);
    EXPECT_EQ(GetTrackedBlockCount(), countBefore);
    EXPECT_EQ(GetTrackedTotalSize(), sizeBefore);
    EXPECT_EQ(CheckAllocations(), 0);
}

TEST_F(TrackedMemory, DataIsAlignedAndZeroedOnRequest) {
    // The sizes lie on both sides of the 16-byte boundary; size 0 must still give a real, aligned
    // block.
    for (int32_t size : {0, 1, 15, 16, 17, 100, 4096}) {
        unsigned char* data = static_cast<unsigned char*>(TrackedAllocZero(size, "zero", 0));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u) << size;
        for (int32_t i = 0; i < size; ++i) ASSERT_EQ(data[i], 0) << size << " " << i;
        // Leaves the memory dirty before it is freed, so if a later round gets the same memory, it
        // passes only when the allocator clears it.
        std::memset(data, 0xAB, static_cast<size_t>(size));
        TrackedFree(data);
    }
    // With a header that is a multiple of 16, the data is aligned whenever the start of the block
    // is.
    EXPECT_EQ(TRACKED_HEADER_SIZE % 16, 0u);
}

TEST_F(TrackedMemory, RefusesNegativeSizes) {
    const int32_t count = GetTrackedBlockCount();
    EXPECT_EQ(TrackedAlloc(-1, "neg", 0), nullptr);
    EXPECT_EQ(TrackedAllocZero(INT32_MIN, "neg", 0), nullptr);
    // A refused request must not leave an entry in the list.
    EXPECT_EQ(GetTrackedBlockCount(), count);
    TrackedFree(nullptr);  // ignored
    EXPECT_EQ(GetTrackedBlockCount(), count);
}

TEST_F(TrackedMemory, ZeroSizeBlocksAreTracedByDefault) {
    LogCapture log;
    void* traced = TrackedAlloc(0, "zero.cpp", 12);
    // A size of 5 differs from the traced size, so this block must log nothing. The regex has to
    // match the whole log, so an extra line would fail the test.
    void* quiet = TrackedAlloc(5, "five.cpp", 13);
    const uint16_t id = InfoOf(traced).id;
    TrackedFree(quiet);
    TrackedFree(traced);
    const std::string idText = std::to_string(id);
    const std::string expected =
        "[0-9]+:mem alloc  \tsize:0\\(0\\.000kb\\)  file:zero\\.cpp  line:12  ID:" + idText +
        "  data:<> \\[\\]\r\n"
        "[0-9]+:mem free  \tsize:0\\(0\\.000kb\\)  file:zero\\.cpp  line:12  ID:" +
        idText + "  data:<> \\[\\]\r\n";
    EXPECT_TRUE(std::regex_match(log.Read(), std::regex(expected))) << log.Read();
}

TEST_F(TrackedMemory, TracedSizeAndTotalsSettings) {
    LogCapture log;
    SetTrackedMemoryTracedSize(3);
    SetTrackedMemoryLogTotals(1);
    void* data = TrackedAlloc(3, "three", 5);
    // The allocation line is already logged at this point, so the "abc" expected below can only
    // come from the line written on free.
    std::memcpy(data, "abc", 3);
    // Read while the block is still counted, because the totals logged with the allocation include
    // it.
    const int32_t total = GetTrackedTotalSize();
    const int32_t count = GetTrackedBlockCount();
    // Switched off before the free, so that the logged totals belong to the allocation.
    SetTrackedMemoryLogTotals(0);
    TrackedFree(data);
    char totals[128];
    std::snprintf(totals, sizeof(totals), "\tTotal size:%d(%.3fkb)  Alloc num:%d\r\n", total,
                  total / 1024.0, count);
    const std::string text = log.Read();
    EXPECT_NE(text.find(":mem alloc  \tsize:3(0.003kb)  file:three  line:5  ID:"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  data:<abc> [61 62 63]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(totals), std::string::npos) << text;
    EXPECT_NE(text.find(":mem free  \tsize:3(0.003kb)"), std::string::npos) << text;
}

TEST_F(TrackedMemory, DumpShowsSixteenBytesWithDotsForOthers) {
    LogCapture log;
    // The values sit at the edges of the printable range: 0x20 and 0x7F appear as they are, while
    // 0x1F and 0x80 become dots. Only 16 of the 20 bytes are shown, so the output ends at G.
    const unsigned char bytes[20] = {'H', 'i', ' ', '~', 0x7F, 0x80, 0x1F, 0x00, 0xFF, 'A',
                                     'B', 'C', 'D', 'E', 'F',  'G',  'X',  'Y',  'Z',  '!'};
    void* data = TrackedAlloc(20, "dump", 99);
    std::memcpy(data, bytes, sizeof(bytes));
    const uint16_t id = InfoOf(data).id;
    // The dump lists live blocks, so it must come before the free.
    DumpAllocations();
    TrackedFree(data);

    const std::string text = log.Read();
    const std::string line =
        "\tsize:20(0.020kb)  file:dump  line:99  ID:" + std::to_string(id) +
        "  data:<Hi ~\x7f....ABCDEFG> [48 69 20 7e 7f 80 1f 00 ff 41 42 43 44 45 46 47]\r\n";
    // The newest block comes first, on the same log line as the heading.
    EXPECT_NE(text.find("Alloc memory dump" + line), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex("\r\n[0-9]+:\tTotal size:-?[0-9]+\\([-0-9.]+kb\\)  Alloc num:[0-9]+\r\n")))
        << text;
    // Matching the whole log shows that the dump begins and ends with an empty numbered line.
    EXPECT_TRUE(std::regex_match(
        text, std::regex("[0-9]+:\r\n[0-9]+:Alloc memory dump[\\s\\S]*\r\n[0-9]+:\r\n")))
        << text;
}

class TrackedMemoryDamage : public ::testing::TestWithParam<size_t> {};

TEST_P(TrackedMemoryDamage, IsReportedForEveryHeaderField) {
    LogCapture log;
    // Two blocks are used so that the damaged one has a newer neighbour and its newer link is in
    // use.
    void* older = TrackedAlloc(8, "older", 1);
    void* newer = TrackedAlloc(8, "newer", 2);
    EXPECT_EQ(CheckAllocations(), 0);

    unsigned char* header = static_cast<unsigned char*>(older) - TRACKED_HEADER_SIZE;
    // Offsets 0 and 15 are the ends of the name, 24 and 31 those of the older link, and 32 and 39
    // those of the newer link.
    const size_t offset = GetParam();
    header[offset] ^= 0x5A;
    EXPECT_EQ(CheckAllocations(), -1);
    // A second XOR with the same mask restores the byte. This must happen before the frees, which
    // need intact links.
    header[offset] ^= 0x5A;
    EXPECT_EQ(CheckAllocations(), 0);
    TrackedFree(newer);
    TrackedFree(older);

    const std::string text = log.Read();
    // Reported once, with the damaged block's dump line on the same line.
    const size_t at = text.find("以下のメモリ確保情報が破損しました\tsize:");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("以下のメモリ確保情報が破損しました", at + 1), std::string::npos);
}

// name, id, line, size, the older link and the newer link.
INSTANTIATE_TEST_SUITE_P(Fields, TrackedMemoryDamage,
                         ::testing::Values(0u, 15u, 16u, 18u, 20u, 24u, 31u, 32u, 39u));

TEST_F(TrackedMemory, CheckAllRunsOnEveryAllocation) {
    LogCapture log;
    void* victim = TrackedAlloc(8, "victim", 1);
    unsigned char* header = static_cast<unsigned char*>(victim) - TRACKED_HEADER_SIZE;
    header[0] ^= 1;
    // Switched on only after the damage, so the next allocation is the one that finds it; the test
    // never calls CheckAllocations itself.
    SetTrackedMemoryCheckAll(1);
    void* other = TrackedAlloc(8, "other", 2);
    SetTrackedMemoryCheckAll(0);
    // The header must be whole again before its block is freed.
    header[0] ^= 1;
    TrackedFree(other);
    TrackedFree(victim);
    EXPECT_NE(log.Read().find("以下のメモリ確保情報が破損しました"), std::string::npos)
        << log.Read();
}

}  // namespace
