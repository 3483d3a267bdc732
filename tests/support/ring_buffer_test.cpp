// RingBuffer: growth, wrapping, peeking and refused operations.
#include "support/ring_buffer.h"

#include "support/log_capture.h"
#include "support/tracked_memory.h"

#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

std::string ReadString(RingBuffer* rb, int32_t n, int32_t peek = 0) {
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(RingBufferRead(rb, n, out.data(), peek), 0);
    return out;
}

// Compares the data pointer, not the bytes behind it, so a buffer that was reallocated counts as
// changed even when its contents are equal.
void ExpectSame(const RingBuffer& a, const RingBuffer& b) {
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.readPos, b.readPos);
    EXPECT_EQ(a.writePos, b.writePos);
    EXPECT_EQ(a.stored, b.stored);
    EXPECT_EQ(a.capacity, b.capacity);
}

// Growth asks for the bytes stored, the bytes wanted and 1000 spare: 0 + 5 + 1000 = 1005. Reading
// everything out keeps the block; only the release gives it back.
TEST(RingBuffer, FirstWriteGrowsToSizePlusSlack) {
    const int32_t blocks = GetTrackedBlockCount();
    RingBuffer rb{};
    ASSERT_EQ(RingBufferWrite(&rb, "hello", 5), 0);
    EXPECT_NE(rb.data, nullptr);
    EXPECT_EQ(rb.capacity, 1005);
    EXPECT_EQ(rb.stored, 5);
    EXPECT_EQ(rb.readPos, 0);
    EXPECT_EQ(rb.writePos, 5);
    EXPECT_EQ(ReadString(&rb, 5), "hello");
    EXPECT_EQ(rb.stored, 0);
    EXPECT_EQ(RingBufferRelease(&rb), 0);
    EXPECT_EQ(rb.data, nullptr);
    EXPECT_EQ(rb.capacity, 0);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

TEST(RingBuffer, WritingToTheEndWrapsTheNextWrite) {
    RingBuffer rb{};
    ASSERT_EQ(RingBufferReserve(&rb, 10), 0);
    ASSERT_EQ(rb.capacity, 1010);
    const std::string fill(1010, 'f');
    ASSERT_EQ(RingBufferWrite(&rb, fill.data(), 1010), 0);
    EXPECT_EQ(rb.writePos, rb.capacity);  // left at the end, normalised on next use
    EXPECT_EQ(ReadString(&rb, 1000), std::string(1000, 'f'));
    ASSERT_EQ(RingBufferWrite(&rb, "XY", 2), 0);
    EXPECT_EQ(rb.capacity, 1010);  // no growth: there was room
    EXPECT_EQ(rb.data[0], 'X');
    EXPECT_EQ(rb.data[1], 'Y');
    EXPECT_EQ(rb.writePos, 2);
    // A write that straddles the end, and a read that does.
    ASSERT_EQ(RingBufferWrite(&rb, "0123456789", 10), 0);
    // Ten bytes come from positions 1000 to 1009, the other twelve from the start of the block, so
    // the copy has to be made in two pieces.
    EXPECT_EQ(ReadString(&rb, 22), std::string(10, 'f') + "XY0123456789");
    RingBufferRelease(&rb);
}

TEST(RingBuffer, FailedReadChangesNothingAndPeekRepeats) {
    RingBuffer rb{};
    ASSERT_EQ(RingBufferWrite(&rb, "abcdef", 6), 0);
    // Copies the struct only; both share one data block, so just one of them may be released.
    const RingBuffer before = rb;
    char out[16] = {};
    EXPECT_EQ(RingBufferRead(&rb, 7, out, 0), -1);
    EXPECT_EQ(RingBufferRead(&rb, -1, out, 0), -1);
    ExpectSame(rb, before);
    EXPECT_EQ(ReadString(&rb, 4, 1), "abcd");
    EXPECT_EQ(ReadString(&rb, 4, 1), "abcd");
    ExpectSame(rb, before);
    EXPECT_EQ(ReadString(&rb, 2), "ab");
    EXPECT_EQ(ReadString(&rb, 4), "cdef");
    EXPECT_EQ(RingBufferRead(&rb, 1, out, 0), -1);
    // Reading nothing succeeds even from an empty buffer, while one byte is refused.
    EXPECT_EQ(RingBufferRead(&rb, 0, out, 0), 0);
    RingBufferRelease(&rb);
}

TEST(RingBuffer, GrowingAWrappedBufferKeepsTheOrder) {
    RingBuffer rb{};
    ASSERT_EQ(RingBufferReserve(&rb, 0), 0);  // nothing asked, nothing allocated
    EXPECT_EQ(rb.data, nullptr);
    ASSERT_EQ(RingBufferReserve(&rb, 20), 0);
    ASSERT_EQ(rb.capacity, 1020);
    const std::string first(1000, 'a');
    ASSERT_EQ(RingBufferWrite(&rb, first.data(), 1000), 0);
    ReadString(&rb, 990);
    const std::string wrapped = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 36 bytes: wraps at 1020
    // Reading starts at 990 and ten bytes are left there. Of these 30, 20 fill positions 1000 to
    // 1019 and 10 go to the start, so writePos becomes 10. That makes 40 stored with no growth.
    ASSERT_EQ(RingBufferWrite(&rb, wrapped.data(), 30), 0);
    ASSERT_LT(rb.writePos, rb.readPos);  // the stored bytes now wrap
    ASSERT_EQ(rb.stored, 40);

    // 40 stored plus 2000 do not fit in 1020, so the buffer grows. Both pieces are joined at the
    // start of the new block, which puts readPos at 0 and writePos at 40.
    ASSERT_EQ(RingBufferReserve(&rb, 2000), 0);
    EXPECT_EQ(rb.capacity, 40 + 2000 + 1000);
    EXPECT_EQ(rb.readPos, 0);
    EXPECT_EQ(rb.writePos, 40);
    const std::string expected = std::string(10, 'a') + wrapped.substr(0, 30);
    // Looks at the memory directly, since a read through the buffer would give the same bytes if
    // they were still wrapped.
    EXPECT_EQ(std::memcmp(rb.data, expected.data(), 40), 0);
    EXPECT_EQ(ReadString(&rb, 40), expected);
    RingBufferRelease(&rb);
}

TEST(RingBuffer, RefusesNegativeAndUnrepresentableSizes) {
    LogCapture log;
    RingBuffer rb{};
    ASSERT_EQ(RingBufferWrite(&rb, "0123456789", 10), 0);
    const RingBuffer before = rb;
    EXPECT_EQ(RingBufferReserve(&rb, -1), -1);
    // 10 stored bytes plus this size still fit in an int32_t, at INT32_MAX - 490. It is the 1000
    // spare bytes that push the sum past the limit, so the check has to include them.
    EXPECT_EQ(RingBufferReserve(&rb, INT32_MAX - 500), -1);
    EXPECT_EQ(RingBufferWrite(&rb, "x", -3), -1);
    ExpectSame(rb, before);
    EXPECT_EQ(ReadString(&rb, 10), "0123456789");
    // The refused write says so in the log.
    EXPECT_NE(
        log.Read().find("リングバッファへのデータの追加に失敗しました(追加する長さ -3 byte)\r\n"),
        std::string::npos)
        << log.Read();
    RingBufferRelease(&rb);
}

TEST(RingBuffer, MatchesAQueueUnderRandomTraffic) {
    std::mt19937 random(1234);
    RingBuffer rb{};
    std::deque<uint8_t> model;
    // Counts through 0 to 255 and wraps, so a lost, repeated or swapped byte shows up as a
    // mismatch with the model.
    uint8_t nextByte = 0;
    for (int step = 0; step < 5000; ++step) {
        const int32_t n = static_cast<int32_t>(random() % 700);
        if (random() % 2 == 0) {
            std::vector<uint8_t> bytes(static_cast<size_t>(n));
            for (uint8_t& b : bytes) {
                b = nextByte++;
                model.push_back(b);
            }
            ASSERT_EQ(RingBufferWrite(&rb, bytes.data(), n), 0);
        } else {
            // One byte longer than needed, so data() is a real pointer even when n is 0.
            std::vector<uint8_t> out(static_cast<size_t>(n) + 1);
            const int32_t peek = static_cast<int32_t>(random() % 3 == 0);
            const int32_t result = RingBufferRead(&rb, n, out.data(), peek);
            // Asking for more than is stored must fail as a whole; the model is left alone, and a
            // later step would reveal a partial read.
            if (static_cast<size_t>(n) > model.size()) {
                ASSERT_EQ(result, -1);
                continue;
            }
            ASSERT_EQ(result, 0);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(out[static_cast<size_t>(i)], model[static_cast<size_t>(i)]);
            // A peek leaves the model as it is, so the next read must return the same bytes again.
            if (peek == 0) model.erase(model.begin(), model.begin() + n);
        }
        ASSERT_EQ(rb.stored, static_cast<int32_t>(model.size()));
        ASSERT_LE(rb.stored, rb.capacity);
    }
    RingBufferRelease(&rb);
}

}  // namespace
