// StreamReader: reads never pass the end of the data, whatever the caller asks.
#include "image/stream_reader.h"

#include "picture_bytes.h"

#include <algorithm>

namespace {

// Each test gets ten bytes, 0x10 to 0x19, so a byte's value tells its position: 0x13 can only come
// from position 3.
class StreamReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 10; ++i) data_.push_back(static_cast<uint8_t>(0x10 + i));
        memory_ = OpenMemoryStream(data_.data(), static_cast<int32_t>(data_.size()));
        ASSERT_NE(memory_, nullptr);
        // The readers work through this pair of operation table and handle, so the same tests'
        // calls would fit any other source.
        source_ = StreamData{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory_)};
    }
    void TearDown() override { source_.ops.Close(source_.handle); }

    Bytes data_;
    MemoryStream* memory_ = nullptr;
    StreamData source_{};
};

TEST_F(StreamReaderTest, MeasuresTheDataAndStartsWhereTheSourceStood) {
    // Moved before the reader is opened. Measuring the size must leave the source at 3 again, or
    // the byte read below would not be 0x13.
    source_.ops.Seek(source_.handle, 3, STREAM_SEEK_SET);
    StreamReader reader;
    ASSERT_EQ(OpenStreamReader(&reader, &source_), 0);
    EXPECT_EQ(reader.size, 10);
    EXPECT_EQ(reader.position, 3);
    EXPECT_EQ(ReaderRemaining(&reader), 7);
    uint8_t byte = 0;
    ASSERT_EQ(ReaderReadU8(&reader, &byte), 0);
    EXPECT_EQ(byte, 0x13);
}

TEST_F(StreamReaderTest, LittleEndianFieldsAndExactReads) {
    StreamReader reader;
    ASSERT_EQ(OpenStreamReader(&reader, &source_), 0);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    ASSERT_EQ(ReaderReadU16(&reader, &u16), 0);
    ASSERT_EQ(ReaderReadU32(&reader, &u32), 0);
    // The first byte is the lowest: 0x10, 0x11 make 0x1110, and the next four make 0x15141312.
    EXPECT_EQ(u16, 0x1110);
    EXPECT_EQ(u32, 0x15141312u);
    EXPECT_EQ(reader.position, 6);

    // Five bytes asked, four left: nothing is read and the position stays.
    uint8_t buffer[8] = {};
    EXPECT_EQ(ReaderRead(&reader, buffer, 5), -1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(reader.position, 6);
    // A negative count has to be refused before it is turned into an unsigned size, where it would
    // become huge.
    EXPECT_EQ(ReaderRead(&reader, buffer, -1), -1);
    ASSERT_EQ(ReaderRead(&reader, buffer, 4), 0);
    EXPECT_EQ(buffer[3], 0x19);
    // The read of four ended exactly at 10, so even one more byte fails.
    EXPECT_EQ(ReaderReadU8(&reader, buffer), -1);
}

TEST_F(StreamReaderTest, SeeksAndSkipsStayInsideTheData) {
    StreamReader reader;
    ASSERT_EQ(OpenStreamReader(&reader, &source_), 0);
    EXPECT_EQ(ReaderSeek(&reader, 11), -1);
    EXPECT_EQ(ReaderSeek(&reader, -1), -1);
    EXPECT_EQ(reader.position, 0);
    // The position just past the last byte is valid, with nothing remaining; 11 is the first one
    // refused.
    ASSERT_EQ(ReaderSeek(&reader, 10), 0);
    EXPECT_EQ(ReaderRemaining(&reader), 0);
    ASSERT_EQ(ReaderSeek(&reader, 8), 0);
    // From 8, a skip of 3 would end at 11. The refused skips leave the position at 8, as the skip
    // of 1 and the byte 0x19 from position 9 confirm.
    EXPECT_EQ(ReaderSkip(&reader, 3), -1);
    EXPECT_EQ(ReaderSkip(&reader, -1), -1);
    ASSERT_EQ(ReaderSkip(&reader, 1), 0);
    uint8_t byte = 0;
    ASSERT_EQ(ReaderReadU8(&reader, &byte), 0);
    EXPECT_EQ(byte, 0x19);
}

TEST_F(StreamReaderTest, BlocksAreCheckedAgainstTheDataBeforeAllocating) {
    StreamReader reader;
    ASSERT_EQ(OpenStreamReader(&reader, &source_), 0);
    // Compared with a starting count rather than zero, since the open memory stream may hold
    // blocks of its own.
    const int32_t blocks = GetTrackedBlockCount();
    EXPECT_EQ(ReaderReadBlock(&reader, 11), nullptr);
    // 2 to the power 40 has all its low 32 bits clear, so a size cut to 32 bits before the check
    // would look like 0.
    EXPECT_EQ(ReaderReadBlock(&reader, int64_t{1} << 40), nullptr);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
    uint8_t* block = ReaderReadBlock(&reader, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Bytes(block, block + 10), data_);
    // The caller owns the returned block and must release it with TrackedFree.
    TrackedFree(block);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

// A source that hands out at most three bytes per call, and one whose data ends before its
// size says.
struct Trickle {
    Bytes data;
    int32_t position = 0;
    // What a seek to the end reports, kept apart from data.size() so that the two can disagree.
    int32_t claimedSize = 0;
};
int32_t TrickleTell(uintptr_t h) { return reinterpret_cast<Trickle*>(h)->position; }
// Takes any origin but the end as absolute and checks no bounds, so position may go past the data;
// TrickleRead then finds nothing left.
int32_t TrickleSeek(uintptr_t h, int32_t offset, int32_t origin) {
    auto* t = reinterpret_cast<Trickle*>(h);
    t->position = origin == STREAM_SEEK_END ? t->claimedSize + offset : offset;
    return 0;
}
size_t TrickleRead(void* buffer, size_t size, size_t count, uintptr_t h) {
    auto* t = reinterpret_cast<Trickle*>(h);
    const size_t left = t->position < static_cast<int32_t>(t->data.size())
                            ? t->data.size() - static_cast<size_t>(t->position)
                            : 0;
    // The smallest of what is asked, three bytes and what is left: seven bytes arrive as 3, 3 and
    // 1, and after that each call returns 0.
    const size_t n = std::min({size * count, size_t{3}, left});
    std::memcpy(buffer, t->data.data() + t->position, n);
    t->position += static_cast<int32_t>(n);
    return n;
}
// Fills the three remaining slots of the operation table.
int32_t TrickleOther(uintptr_t) { return 0; }

TEST(StreamReaderSource, ShortPiecesAreJoinedAndMissingDataFails) {
    Trickle trickle{{1, 2, 3, 4, 5, 6, 7}, 0, 7};
    StreamData source{
        {TrickleTell, TrickleSeek, TrickleRead, TrickleOther, TrickleOther, TrickleOther},
        reinterpret_cast<uintptr_t>(&trickle)};
    StreamReader reader;
    ASSERT_EQ(OpenStreamReader(&reader, &source), 0);
    uint8_t buffer[16] = {};
    ASSERT_EQ(ReaderRead(&reader, buffer, 7), 0);
    EXPECT_EQ(buffer[6], 7);

    trickle.claimedSize = 12;  // the data is not all there
    // Opened again to pick up the new size. The source still stands at 7 after the first read,
    // hence the seek to 0.
    ASSERT_EQ(OpenStreamReader(&reader, &source), 0);
    ASSERT_EQ(ReaderSeek(&reader, 0), 0);
    // Twelve bytes fit the claimed size, so the bounds check lets them through. The pieces stop
    // after 7, and the empty one must end the read with a failure instead of being retried
    // forever.
    EXPECT_EQ(ReaderRead(&reader, buffer, 12), -1);
}

}  // namespace
