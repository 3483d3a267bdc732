// Reading plain files through every open mode: whole elements at the end, the end-of-data
// flag, seek targets, requests whose size overflows, and paths and files beyond the 32-bit
// limits.
#include "file/file_stream.h"
#include "file/stream_functions.h"
#include "stream_test_files.h"

#include "platform/file/file.h"

#include <climits>
#include <cstring>
#include <filesystem>

namespace {

// Runs the same read, seek and end-of-data checks once for each entry of kOpenModes, so that
// direct, cached and asynchronous streams are held to one behaviour. A test writes a file with
// known bytes, opens it in the current mode and reads through ReadAndWait, which gives the number
// of elements whatever the mode. Position and end flag are then checked separately, because a
// short read moves the one without setting the other. Threaded() picks the expectation in the one
// case where the modes differ.
class StreamRead : public StreamTest, public ::testing::WithParamInterface<OpenMode> {
protected:
    // Only the cache and async settings vary between modes; the argument between them stays 0.
    StreamHandle Open(const char* path) {
        return OpenFileStream(path, GetParam().useCache, 0, GetParam().async);
    }
    // Either setting alone is enough to put the work on a thread, and then a failed seek is no
    // longer reported to the caller.
    bool Threaded() const { return GetParam().useCache != 0 || GetParam().async != 0; }
};

TEST_P(StreamRead, ByteReadsStopAtTheEndAndThenSetEof) {
    const std::vector<uint8_t> bytes = PatternBytes(10, 1);
    WriteBytes("ten.bin", bytes);
    const StreamHandle stream = Open("ten.bin");
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(SeekFileStream(stream, 3, STREAM_SEEK_SET), 0);

    uint8_t buffer[32] = {};
    // From position 3 of 10 only 7 bytes remain, so the request for 20 is cut to 7 and still
    // counts as a successful read.
    EXPECT_EQ(ReadAndWait(buffer, 1, 20, stream), 7u);
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 3, 7));
    EXPECT_EQ(TellFileStream(stream), 10);
    EXPECT_EQ(EofFileStream(stream), 0);  // a read that returns data leaves the flag alone

    // Position 10 is already the end, but it takes this empty read to set the flag; a loop that
    // tests the flag needs one read beyond the data.
    EXPECT_EQ(ReadAndWait(buffer, 1, 1, stream), 0u);
    EXPECT_EQ(EofFileStream(stream), -1);
    EXPECT_EQ(CloseFileStream(stream), 0);
}

TEST_P(StreamRead, ElementReadsReturnWholeElementsOnly) {
    const std::vector<uint8_t> bytes = PatternBytes(10, 2);
    WriteBytes("ten.bin", bytes);
    const StreamHandle stream = Open("ten.bin");
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(SeekFileStream(stream, 4, STREAM_SEEK_SET), 0);  // 6 bytes left

    uint8_t buffer[16];
    std::memset(buffer, 0xEE, sizeof(buffer));
    // 12 bytes are asked for and 6 are left, which holds one whole element of 4; the other 2 bytes
    // stay unread.
    EXPECT_EQ(ReadAndWait(buffer, 4, 3, stream), 1u);
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 4, 4));
    EXPECT_EQ(buffer[4], 0xEE);  // the partial element is not delivered
    EXPECT_EQ(TellFileStream(stream), 8);

    // With 2 bytes left not even one element fits, so the flag is set although the position stays
    // at 8 and never reaches 10.
    EXPECT_EQ(ReadAndWait(buffer, 4, 1, stream), 0u);
    EXPECT_EQ(EofFileStream(stream), -1);
    EXPECT_EQ(TellFileStream(stream), 8);
    EXPECT_EQ(ReadAndWait(buffer, 0, 5, stream), 0u);  // zero-sized elements read nothing
    EXPECT_EQ(CloseFileStream(stream), 0);
}

TEST_P(StreamRead, HugeCountsAndOverflowingProductsAreCutToWhatIsLeft) {
    const std::vector<uint8_t> bytes = PatternBytes(64, 3);
    WriteBytes("data.bin", bytes);
    const StreamHandle stream = Open("data.bin");
    ASSERT_NE(stream, 0u);
    uint8_t buffer[64] = {};

    // A negative count passed as size_t, and size x count wrapping to a small product.
    EXPECT_EQ(ReadAndWait(buffer, 1, static_cast<size_t>(-1), stream), 64u);
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data(), 64));
    ASSERT_EQ(SeekFileStream(stream, 0, STREAM_SEEK_SET), 0);
    const size_t wrapsToEight = (SIZE_MAX / 4) + 3;  // x 4 wraps around to 8
    // Trusting the wrapped product would read 8 bytes, or 2 elements. Limiting the count by the 64
    // bytes left gives 64 / 4 = 16.
    EXPECT_EQ(ReadAndWait(buffer, 4, wrapsToEight, stream), 16u);
    EXPECT_EQ(TellFileStream(stream), 64);
    ASSERT_EQ(SeekFileStream(stream, 0, STREAM_SEEK_SET), 0);
    EXPECT_EQ(ReadAndWait(buffer, SIZE_MAX, 2, stream), 0u);  // larger than the file
    EXPECT_EQ(EofFileStream(stream), -1);
    EXPECT_EQ(CloseFileStream(stream), 0);
}

TEST_P(StreamRead, SeekTargetsFollowTheirOrigin) {
    WriteBytes("hundred.bin", PatternBytes(100, 4));
    const StreamHandle stream = Open("hundred.bin");
    ASSERT_NE(stream, 0u);
    struct Case {
        int32_t offset, origin, position;
    };
    // The order matters, since all cases share one stream and the relative ones build on the
    // position before them: 30 - 10 = 20, then 20 + 5 = 25. The end-relative ones count from 100.
    for (const Case& c : {Case{30, STREAM_SEEK_SET, 30}, Case{-10, STREAM_SEEK_CUR, 20},
                          Case{5, STREAM_SEEK_CUR, 25}, Case{-1, STREAM_SEEK_END, 99},
                          Case{0, STREAM_SEEK_END, 100}, Case{100, STREAM_SEEK_END, 200}}) {
        EXPECT_EQ(SeekFileStream(stream, c.offset, c.origin), 0) << c.offset << "/" << c.origin;
        EXPECT_EQ(TellFileStream(stream), c.position) << c.offset << "/" << c.origin;
    }
    // Beyond the end the target is kept; a read there finds nothing and sets the flag, which the
    // next seek clears.
    uint8_t byte = 0;
    EXPECT_EQ(ReadAndWait(&byte, 1, 1, stream), 0u);
    EXPECT_EQ(EofFileStream(stream), -1);
    EXPECT_EQ(SeekFileStream(stream, 0, STREAM_SEEK_SET), 0);
    EXPECT_EQ(EofFileStream(stream), 0);
    EXPECT_EQ(CloseFileStream(stream), 0);
}

TEST_P(StreamRead, SeekTargetsOutsideThirtyTwoBitsAreRefused) {
    WriteBytes("hundred.bin", PatternBytes(100, 5));
    const StreamHandle stream = Open("hundred.bin");
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(SeekFileStream(stream, 40, STREAM_SEEK_SET), 0);
    // 40 + INT32_MAX and, on the next line, 100 + INT32_MAX do not fit a signed 32-bit position.
    // Both must fail without moving the stream from 40.
    EXPECT_EQ(SeekFileStream(stream, INT32_MAX, STREAM_SEEK_CUR), -1);
    EXPECT_EQ(SeekFileStream(stream, INT32_MAX, STREAM_SEEK_END), -1);
    EXPECT_EQ(TellFileStream(stream), 40);
    EXPECT_EQ(CloseFileStream(stream), 0);
}

TEST_P(StreamRead, NegativeTargetsFailDirectlyAndReadNothingThroughTheThread) {
    const std::vector<uint8_t> bytes = PatternBytes(100, 6);
    WriteBytes("hundred.bin", bytes);
    const StreamHandle stream = Open("hundred.bin");
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(SeekFileStream(stream, 50, STREAM_SEEK_SET), 0);
    uint8_t buffer[20];
    std::memset(buffer, 0xEE, sizeof(buffer));
    if (!Threaded()) {
        // Without a thread the failure comes straight back and the old position survives.
        EXPECT_EQ(SeekFileStream(stream, -5, STREAM_SEEK_SET), -1);
        EXPECT_EQ(TellFileStream(stream), 50);
    } else {
        // The thread's seek errors are not reported, so the target is kept; a read there must
        // not take bytes from wherever the file pointer happened to be.
        EXPECT_EQ(SeekFileStream(stream, -5, STREAM_SEEK_SET), 0);
        EXPECT_EQ(TellFileStream(stream), -5);
        // The full count comes back although nothing was read, so only the untouched 0xEE bytes
        // checked next reveal it.
        EXPECT_EQ(ReadAndWait(buffer, 1, 10, stream), 10u);
        for (uint8_t b : buffer) EXPECT_EQ(b, 0xEE);
        // The position advances by the count requested: -5 + 10 = 5.
        EXPECT_EQ(TellFileStream(stream), 5);
    }
    EXPECT_EQ(CloseFileStream(stream), 0);
}

TEST_P(StreamRead, PathsLongerThanTheFieldAreRefused) {
    // An existing file whose path needs more than 259 bytes.
    std::string folder = std::string(120, 'a') + "/" + std::string(120, 'b');
    // Two folders of 120 characters and a file name of 34 make a path of 276 bytes while each
    // single name stays within the usual limit of 255.
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + std::string(30, 'c') + ".bin";
    ASSERT_GE(path.size(), 260u);
    WriteBytes(path, PatternBytes(8, 7));
    // The platform layer accepts the long path, so the refusal below is due to its length and not
    // to a missing file.
    const PlatformFile file = PlatformOpenFile(path.c_str(), PLATFORM_FILE_READ,
                                               PLATFORM_SHARE_READ, PLATFORM_OPEN_EXISTING);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);  // it is there
    PlatformCloseFile(file);
    EXPECT_EQ(Open(path.c_str()), 0u);
    EXPECT_EQ(Open(nullptr), 0u);
}

TEST_P(StreamRead, FilesOfTwoGigabytesAndMoreAreSeenAsTheirFirstInt32MaxBytes) {
    { std::ofstream create("huge.bin", std::ios::binary); }
    std::error_code error;
    std::filesystem::resize_file("huge.bin", (uint64_t{1} << 31) + 4096, error);  // sparse
    if (error) GTEST_SKIP() << "no sparse files here: " << error.message();
    const StreamHandle stream = Open("huge.bin");
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(SeekFileStream(stream, 0, STREAM_SEEK_END), 0);
    // The file is 4097 bytes longer than this, but the end that seeks count from is capped at
    // INT32_MAX so that every position fits an int32_t.
    EXPECT_EQ(TellFileStream(stream), INT32_MAX);
    ASSERT_EQ(SeekFileStream(stream, -3, STREAM_SEEK_CUR), 0);
    uint8_t buffer[8];
    std::memset(buffer, 0xEE, sizeof(buffer));
    // The cap holds for reads too: 3 bytes lie before it, and the real data behind it is not
    // delivered.
    EXPECT_EQ(ReadAndWait(buffer, 1, 8, stream), 3u);
    // Bytes added by resize_file read as zero, so a 0 in place of the 0xEE fill shows that the
    // byte was really delivered.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[2], 0);
    EXPECT_EQ(TellFileStream(stream), INT32_MAX);
    EXPECT_EQ(ReadAndWait(buffer, 1, 8, stream), 0u);
    EXPECT_EQ(EofFileStream(stream), -1);
    EXPECT_EQ(CloseFileStream(stream), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamRead, ::testing::ValuesIn(kOpenModes), ModeName);

}  // namespace
