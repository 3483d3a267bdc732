// The file access thread: asynchronous reads, the read-ahead cache, and opens that the thread
// cannot make because another stream holds the file.
#include "file/file_stream.h"
#include "file/stream_functions.h"
#include "stream_test_files.h"
#include "support/log_capture.h"

#include "platform/thread/thread.h"

#include <cstring>

namespace {

using StreamThread = StreamTest;

int64_t PrefetchedBytes() {
    FileStreamCounters counters;
    GetFileStreamCounters(&counters);
    return counters.prefetchedBytes;
}

int64_t FileReads() {
    FileStreamCounters counters;
    GetFileStreamCounters(&counters);
    return counters.fileReads;
}

TEST_F(StreamThread, AsyncReadReturnsAtOnceAndIsIdleOnlyWhenTheDataIsThere) {
    const std::vector<uint8_t> bytes = PatternBytes(1000, 11);
    WriteBytes("data.bin", bytes);
    const StreamHandle stream = OpenFileStream("data.bin", 0, 0, 1);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(IdleCheckFileStream(stream), 1);

    // The gate holds the thread before it reads, so the read is certainly still in progress.
    PlatformEvent* gate = PlatformCreateEvent(true, false);
    ASSERT_NE(gate, nullptr);
    SetFileReadGate(gate);
    std::vector<uint8_t> buffer(600, 0xEE);
    EXPECT_EQ(ReadFileStream(buffer.data(), 3, 200, stream), 200u);
    EXPECT_EQ(TellFileStream(stream), 600);
    EXPECT_EQ(IdleCheckFileStream(stream), 0);
    EXPECT_EQ(IdleCheckFileStream(stream), 0);

    PlatformSetEvent(gate);
    EXPECT_TRUE(WaitFor([&] { return IdleCheckFileStream(stream) == 1; }));
    EXPECT_EQ(0, std::memcmp(buffer.data(), bytes.data(), 600));
    SetFileReadGate(nullptr);
    PlatformCloseEvent(gate);

    // The next read starts where the first one ended, before the first one has even finished.
    EXPECT_EQ(ReadAndWait(buffer.data(), 1, 600, stream), 400u);
    EXPECT_EQ(0, std::memcmp(buffer.data(), bytes.data() + 600, 400));
    EXPECT_EQ(CloseFileStream(stream), 0);
}

TEST_F(StreamThread, SynchronousThreadedReadHasTheDataWhenItReturns) {
    const std::vector<uint8_t> bytes = PatternBytes(5000, 12);
    WriteBytes("data.bin", bytes);
    // useCache alone brings a thread too; without async its reads wait for the data.
    const StreamHandle stream = OpenFileStream("data.bin", 1, 0, 0);
    ASSERT_NE(stream, 0u);
    std::vector<uint8_t> buffer(5000);
    EXPECT_EQ(ReadFileStream(buffer.data(), 1, 5000, stream), 5000u);
    EXPECT_EQ(IdleCheckFileStream(stream), 1);
    EXPECT_EQ(buffer, bytes);
    EXPECT_EQ(CloseFileStream(stream), 0);
}

// The cache holds the file as it was when the thread read ahead: the file is rewritten
// behind the stream's back, and only reads that bypass the cache see the new bytes.
TEST_F(StreamThread, PrefetchedCacheServesSequentialReadsAndSeekEmptiesIt) {
    const std::vector<uint8_t> before = PatternBytes(200000, 13);
    const std::vector<uint8_t> after = PatternBytes(200000, 14);
    WriteBytes("big.bin", before);
    const int64_t prefetchedAtStart = PrefetchedBytes();
    const StreamHandle stream = OpenFileStream("big.bin", 1, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(WaitFor([&] { return PrefetchedBytes() - prefetchedAtStart >= READ_CACHE_SIZE; }))
        << "the thread never read ahead";
    OverwriteBytes("big.bin", after);

    const int64_t readsBefore = FileReads();
    std::vector<uint8_t> piece(4096);
    const int32_t half = READ_CACHE_SIZE / 2;
    for (int32_t at = 0; at < half; at += 4096) {
        ASSERT_EQ(ReadFileStream(piece.data(), 1, piece.size(), stream), piece.size());
        ASSERT_EQ(0, std::memcmp(piece.data(), before.data() + at, piece.size())) << at;
    }
    EXPECT_EQ(FileReads(), readsBefore) << "cached pieces went to the file";

    // The cache still holds old bytes from here on; a seek to this very position drops them.
    ASSERT_EQ(SeekFileStream(stream, half, STREAM_SEEK_SET), 0);
    ASSERT_EQ(ReadFileStream(piece.data(), 1, piece.size(), stream), piece.size());
    EXPECT_EQ(0, std::memcmp(piece.data(), after.data() + half, piece.size()))
        << "a seek left stale bytes in the cache";
    EXPECT_EQ(CloseFileStream(stream), 0);
}

TEST_F(StreamThread, ReadsAwayFromTheCacheGoToTheFile) {
    const std::vector<uint8_t> bytes = PatternBytes(300000, 15);
    WriteBytes("big.bin", bytes);
    const int64_t prefetchedAtStart = PrefetchedBytes();
    const StreamHandle stream = OpenFileStream("big.bin", 1, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(WaitFor([&] { return PrefetchedBytes() - prefetchedAtStart >= READ_CACHE_SIZE; }));
    // A read larger than the cache takes the cached part and reads the rest.
    std::vector<uint8_t> buffer(200000);
    const int64_t readsBefore = FileReads();
    ASSERT_EQ(ReadFileStream(buffer.data(), 1000, 200, stream), 200u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 200000));
    EXPECT_EQ(FileReads(), readsBefore + 1);
    // The cache now starts at 200000; the rest of the file arrives in whole.
    std::vector<uint8_t> rest(100000);
    EXPECT_EQ(ReadFileStream(rest.data(), 1, 200000, stream), 100000u);
    EXPECT_EQ(rest, std::vector<uint8_t>(bytes.begin() + 200000, bytes.end()));
    EXPECT_EQ(CloseFileStream(stream), 0);
}

TEST_F(StreamThread, MissingFileFailsWithoutALogLine) {
    LogCapture log;
    for (const OpenMode& mode : kOpenModes) {
        EXPECT_EQ(OpenFileStream("missing.bin", mode.useCache, 0, mode.async), 0u) << mode.name;
    }
    EXPECT_EQ(log.Read(), "");
}

TEST_F(StreamThread, ThreadOpenOfAFileAnotherStreamHoldsFailsWithALogLine) {
    WriteBytes("held.bin", PatternBytes(100, 16));
    LogCapture log;
    // A direct stream holds the file with read sharing: the first open passes, the thread's
    // open without sharing does not.
    const StreamHandle holder = OpenFileStream("held.bin", 0, 0, 0);
    ASSERT_NE(holder, 0u);
    EXPECT_EQ(OpenFileStream("held.bin", 1, 0, 0), 0u);
    EXPECT_EQ(OpenFileStream("held.bin", 0, 0, 1), 0u);
    const std::string message = "ファイルのオープンに失敗しました";
    const std::string text = log.Read();
    const size_t first = text.find(message);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(message, first + 1), std::string::npos) << text;
    EXPECT_EQ(CloseFileStream(holder), 0);

    // A threaded stream holds it without sharing: then even the first open fails, silently.
    const StreamHandle threaded = OpenFileStream("held.bin", 0, 0, 1);
    ASSERT_NE(threaded, 0u);
    const std::string logged = log.Read();
    EXPECT_EQ(OpenFileStream("held.bin", 1, 0, 0), 0u);
    EXPECT_EQ(OpenFileStream("held.bin", 0, 0, 0), 0u);
    EXPECT_EQ(log.Read(), logged);
    EXPECT_EQ(CloseFileStream(threaded), 0);

    const StreamHandle again = OpenFileStream("held.bin", 1, 0, 1);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(CloseFileStream(again), 0);
}

}  // namespace
