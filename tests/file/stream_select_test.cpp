// Choosing the active stream functions, the calls that go through them, the loaders' view of
// a stream (file and memory), and the current directory through the active set.
#include "file/archive_reader.h"
#include "file/stream_functions.h"
#include "file/stream_setup.h"
#include "stream_test_files.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// A table that records what reached it.
struct Recorded {
    // Name of the entry that ran, followed by the path for Open and SetDir.
    std::string call;
    // Stays 0 for calls without a stream handle; the search fakes do not record theirs.
    uintptr_t handle = 0;
    // The integer arguments in the order they were passed: three for Open, two for Seek and Read,
    // otherwise 0.
    int32_t a = 0, b = 0, c = 0;
};
// Shared by all the fakes, and each call replaces the whole record, so a test has to look at it
// before making the next call.
Recorded recorded;

// Returns a made-up handle that belongs to no real stream, so it may only be compared or handed to
// other fakes.
StreamHandle FakeOpen(const char* path, int32_t useCache, int32_t reserved, int32_t async) {
    recorded = {std::string("Open ") + path, 0, useCache, reserved, async};
    return 0x1234;
}
// The comma operator stores the record first and then returns the number. Fields left out of the
// braces fall back to their defaults, so nothing remains from an earlier call. Each fake has its
// own number, from 11 to 21 apart from Open, which tells the tests which entry answered.
int32_t FakeClose(StreamHandle h) { return recorded = {"Close", h}, 11; }
int32_t FakeTell(StreamHandle h) { return recorded = {"Tell", h}, 12; }
int32_t FakeSeek(StreamHandle h, int32_t offset, int32_t origin) {
    return recorded = {"Seek", h, offset, origin}, 13;
}
// The buffer is left untouched, and both sizes are narrowed to fit the record, which is enough for
// the small values used here.
size_t FakeRead(void*, size_t size, size_t count, StreamHandle h) {
    recorded = {"Read", h, static_cast<int32_t>(size), static_cast<int32_t>(count)};
    return 14;
}
int32_t FakeEof(StreamHandle h) { return recorded = {"Eof", h}, 15; }
int32_t FakeIdleCheck(StreamHandle h) { return recorded = {"IdleCheck", h}, 16; }
int32_t FakeSetDir(const char* path) { return recorded = {std::string("SetDir ") + path}, 17; }
int32_t FakeGetDir(char* buffer) {
    std::strcpy(buffer, "Q:\\fake");
    return recorded = {"GetDir"}, 18;
}
FindHandle FakeFindFirst(const char*, FileInfo*) { return recorded = {"FindFirst"}, 19; }
int32_t FakeFindNext(FindHandle, FileInfo*) { return recorded = {"FindNext"}, 20; }
int32_t FakeFindClose(FindHandle) { return recorded = {"FindClose"}, 21; }

// The entries are matched by position, so they must follow the member order of StreamFunctions.
// Close, Tell, Eof and IdleCheck share one signature, and swapping them would still compile.
StreamFunctions FakeTable() {
    return {FakeOpen,      FakeClose,  FakeTell,   FakeSeek,      FakeRead,     FakeEof,
            FakeIdleCheck, FakeSetDir, FakeGetDir, FakeFindFirst, FakeFindNext, FakeFindClose};
}

// Compares function addresses, not table addresses, because the active set is a copy. Tell, Seek,
// Eof, IdleCheck and FindNext are not compared.
bool SameTable(const StreamFunctions* a, const StreamFunctions* b) {
    return a->Open == b->Open && a->Close == b->Close && a->Read == b->Read &&
           a->SetDir == b->SetDir && a->GetDir == b->GetDir && a->FindFirst == b->FindFirst &&
           a->FindClose == b->FindClose;
}

class StreamSelect : public StreamTest {
protected:
    // The setting must be restored first, because selecting null reads it: the other way round, a
    // test that set it to 0 would leave the plain set active for the next one.
    void TearDown() override {
        SetUseArchive(1);
        SelectStreamFunctions(nullptr);
        StreamTest::TearDown();
    }
};

TEST(StreamSelectDefault, ArchiveSetIsActiveBeforeAnythingIsSelected) {
    // A process of its own, so no earlier test has selected anything.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program afresh for the child, which still has the
    // initial selection. Its exit code carries the answer back: 0 if the archive set is active.
    EXPECT_EXIT(
        {
            const bool archive = SameTable(GetActiveStreamFunctions(), GetArchiveStreamFunctions());
            std::exit(archive ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StreamSelect, CustomTableIsCopiedAndEveryCallGoesThroughIt) {
    StreamFunctions table = FakeTable();
    EXPECT_EQ(SelectStreamFunctions(&table), 0);
    table.Tell = nullptr;  // the active set is a copy

    EXPECT_EQ(StreamOpen("a.png", 1, 2, 3), 0x1234u);
    EXPECT_EQ(recorded.call, "Open a.png");
    EXPECT_EQ((std::vector<int32_t>{recorded.a, recorded.b, recorded.c}),
              (std::vector<int32_t>{1, 2, 3}));
    // Still answers 12 although table.Tell is null by now; a stored pointer to the caller's table
    // would call through null here.
    EXPECT_EQ(StreamTell(7), 12);
    EXPECT_EQ(recorded.call, "Tell");
    EXPECT_EQ(StreamSeek(7, -4, STREAM_SEEK_END), 13);
    EXPECT_EQ((std::vector<int32_t>{recorded.a, recorded.b}), (std::vector<int32_t>{-4, 2}));
    char buffer[STREAM_PATH_SIZE];
    EXPECT_EQ(StreamRead(buffer, 2, 9, 7), 14u);
    EXPECT_EQ((std::vector<int32_t>{recorded.a, recorded.b}), (std::vector<int32_t>{2, 9}));
    EXPECT_EQ(StreamEof(7), 15);
    EXPECT_EQ(StreamIdleCheck(7), 16);
    EXPECT_EQ(StreamClose(7), 11);
    // The record is from StreamClose, the last call made, and shows that the caller's handle
    // arrives unchanged.
    EXPECT_EQ(recorded.handle, 7u);
    EXPECT_EQ(StreamSetDir("d"), 17);
    EXPECT_EQ(recorded.call, "SetDir d");
    EXPECT_EQ(StreamGetDir(buffer), 18);
    EXPECT_STREQ(buffer, "Q:\\fake");
    EXPECT_EQ(GetActiveStreamFunctions()->FindFirst("*", nullptr), 19);
    EXPECT_EQ(GetActiveStreamFunctions()->FindNext(19, nullptr), 20);
    EXPECT_EQ(GetActiveStreamFunctions()->FindClose(19), 21);

    // The loaders' file operations ask the active table at the time of the call.
    const StreamDataOps* ops = GetFileStreamDataOps();
    EXPECT_EQ(ops->Tell(5), 12);
    EXPECT_EQ(recorded.handle, 5u);
    EXPECT_EQ(ops->Seek(5, 3, STREAM_SEEK_CUR), 13);
    EXPECT_EQ(ops->Read(buffer, 1, 4, 5), 14u);
    EXPECT_EQ(ops->Eof(5), 15);
    EXPECT_EQ(ops->IdleCheck(5), 16);
    EXPECT_EQ(ops->Close(5), 11);
    EXPECT_EQ(recorded.call, "Close");

    // The directory helpers of start-up and shutdown go through the active set too.
    char folder[STREAM_PATH_SIZE];
    // The fake answers 18, but the helper reports plain success as 0, unlike StreamGetDir above.
    EXPECT_EQ(GetDir(folder, sizeof(folder)), 0);
    EXPECT_STREQ(folder, "Q:\\fake");
    // The fake's path has 7 characters and needs 8 bytes with its terminator, so a size of 7 is
    // one short. The result is then emptied, not cut off.
    EXPECT_EQ(GetDir(folder, 7), -1);  // does not fit
    EXPECT_STREQ(folder, "");
    // Here the table's own answer is passed on as it is, so callers of SetDir see whatever
    // convention the active set uses.
    EXPECT_EQ(SetDir("start"), 17);
    EXPECT_EQ(recorded.call, "SetDir start");
}

TEST_F(StreamSelect, NullSelectsTheBuiltInSetTheSettingAsksFor) {
    StreamFunctions table = FakeTable();
    SelectStreamFunctions(&table);
    EXPECT_EQ(GetUseArchive(), 1);
    // Null does not keep the custom table: it picks a built-in set by the current setting, which
    // is 1 at this point.
    EXPECT_EQ(SelectStreamFunctions(nullptr), 0);
    EXPECT_TRUE(SameTable(GetActiveStreamFunctions(), GetArchiveStreamFunctions()));

    // Back to the custom table, so that the null selection below again has something to replace.
    SelectStreamFunctions(&table);
    SetUseArchive(0);
    EXPECT_EQ(SelectStreamFunctions(nullptr), 0);
    EXPECT_TRUE(SameTable(GetActiveStreamFunctions(), GetPlainStreamFunctions()));
    // The plain set holds OpenFileStream itself, with no wrapper between.
    EXPECT_EQ(GetActiveStreamFunctions()->Open, &OpenFileStream);

    // Start-up selects the same way.
    SelectStreamFunctions(&table);
    // The setting is still 0 from above, so the plain set is expected to replace the custom table
    // once more.
    SelectBuiltInStreamFunctions();
    EXPECT_TRUE(SameTable(GetActiveStreamFunctions(), GetPlainStreamFunctions()));
}

TEST_F(StreamSelect, PlainDirectoryEntriesAnswerAsTheOldCallsDid) {
    const StreamFunctions* plain = GetPlainStreamFunctions();
    std::filesystem::create_directory("sub");
    char buffer[STREAM_PATH_SIZE];
    // The answer is the length of the path without its terminator, not a 0 or -1 status.
    EXPECT_EQ(plain->GetDir(buffer), static_cast<int32_t>(dir_.path().size()));
    EXPECT_EQ(std::string(buffer), dir_.path());
    // 1 means success and 0 failure here, the reverse of what the stream calls use.
    EXPECT_EQ(plain->SetDir("SUB"), 1);  // folders match in either case
    // The folder is entered under its spelling on disk, not the one passed in.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir_.path()) / "sub");
    EXPECT_EQ(plain->SetDir("missing"), 0);
    // Returns to the test's folder, which the GetDir check at the end depends on.
    EXPECT_EQ(plain->SetDir(".."), 1);

    SetUseArchive(0);
    SelectStreamFunctions(nullptr);
    char folder[STREAM_PATH_SIZE];
    EXPECT_EQ(GetDir(folder, sizeof(folder)), 0);
    EXPECT_EQ(std::string(folder), dir_.path());
}

// The same reads through the loaders' two views: a file opened through the active table and
// a memory block. They agree except at the very end, where a file delivers whole elements only
// and reports the end as -1, while memory hands over the last bytes as one element and says 1.
TEST_F(StreamSelect, FileAndMemoryViewsReadAlike) {
    const std::vector<uint8_t> bytes = PatternBytes(30, 21);
    WriteBytes("data.bin", bytes);
    SetUseArchive(0);
    SelectStreamFunctions(nullptr);
    // The file operations forward to the set that is active when they are called, so the plain set
    // has to be selected before the open and stay selected until the close.
    StreamData file{*GetFileStreamDataOps(), StreamOpen("data.bin", 0, 0, 0)};
    ASSERT_NE(file.handle, 0u);
    MemoryStream* memoryStream = OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(memoryStream, nullptr);
    // Both views use one integer handle type, so the memory stream travels as its pointer
    // converted to an integer.
    StreamData memory{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memoryStream)};

    // Both views take the same path: 5 x 4 bytes to 20, back to 18, 3 bytes to 21, then 30 - 6 =
    // 24 and one element to 28. The checks after the loop rely on both standing there with 2 bytes
    // left.
    for (StreamData* s : {&file, &memory}) {
        SCOPED_TRACE(s == &file ? "file" : "memory");
        uint8_t buffer[32];
        EXPECT_EQ(s->ops.Read(buffer, 4, 5, s->handle), 5u);
        EXPECT_EQ(0, std::memcmp(buffer, bytes.data(), 20));
        EXPECT_EQ(s->ops.Tell(s->handle), 20);
        EXPECT_EQ(s->ops.Seek(s->handle, -2, STREAM_SEEK_CUR), 0);
        EXPECT_EQ(s->ops.Read(buffer, 1, 3, s->handle), 3u);
        EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 18, 3));
        EXPECT_EQ(s->ops.Seek(s->handle, -6, STREAM_SEEK_END), 0);
        EXPECT_EQ(s->ops.Read(buffer, 4, 1, s->handle), 1u);  // 6 bytes left: one element
        EXPECT_EQ(s->ops.Tell(s->handle), 28);
        EXPECT_EQ(s->ops.Eof(s->handle), 0);
        EXPECT_EQ(s->ops.IdleCheck(s->handle), 1);
    }

    uint8_t buffer[4];
    std::memset(buffer, 0xEE, sizeof(buffer));
    EXPECT_EQ(file.ops.Read(buffer, 4, 1, file.handle), 0u);  // 2 bytes left: no element
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(file.ops.Eof(file.handle), -1);
    // The count does not tell that the element is short; only the position shows it, moving from
    // 28 to 30 instead of 32.
    EXPECT_EQ(memory.ops.Read(buffer, 4, 1, memory.handle), 1u);  // the last 2 bytes
    EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 28, 2));
    EXPECT_EQ(memory.ops.Tell(memory.handle), 30);
    EXPECT_EQ(memory.ops.Read(buffer, 1, 1, memory.handle), 0u);
    EXPECT_EQ(memory.ops.Eof(memory.handle), 1);

    // Seeks: memory keeps to its block, a file keeps the target.
    EXPECT_EQ(memory.ops.Seek(memory.handle, -5, STREAM_SEEK_SET), 0);
    // The target -5 is raised to 0, and further down 30 + 100 is lowered to 30; both seeks still
    // report success.
    EXPECT_EQ(memory.ops.Tell(memory.handle), 0);
    EXPECT_EQ(memory.ops.Seek(memory.handle, 100, STREAM_SEEK_END), 0);
    EXPECT_EQ(memory.ops.Tell(memory.handle), 30);
    // The flag set by the empty read is cleared by seeking, even though the position is the end
    // again; only another read would set it.
    EXPECT_EQ(memory.ops.Eof(memory.handle), 0);
    EXPECT_EQ(file.ops.Seek(file.handle, 100, STREAM_SEEK_END), 0);
    // 30 + 100 = 130 is kept as the position, so the end shows up only when the read below finds
    // nothing.
    EXPECT_EQ(file.ops.Tell(file.handle), 130);
    EXPECT_EQ(file.ops.Read(buffer, 1, 1, file.handle), 0u);
    EXPECT_EQ(file.ops.Eof(file.handle), -1);

    EXPECT_EQ(file.ops.Close(file.handle), 0);
    EXPECT_EQ(memory.ops.Close(memory.handle), 0);
}

}  // namespace
