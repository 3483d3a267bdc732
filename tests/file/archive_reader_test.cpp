// archive_reader_test.cpp: resolving paths to archives and reading members through the
// archive-aware stream functions.
#include "archive_test_support.h"
#include "file/archive_writer.h"

#include "platform/thread/clock.h"

#include <filesystem>

namespace {

using namespace archive_test;

const std::string kImage = Pattern(5000, 7);
const std::string kText = "plain text member";
std::string Repeated() {
    std::string s;
    while (s.size() < 20000) s += "a line that repeats, " + std::to_string(s.size() % 7) + "\n";
    return s;
}
const std::string kRepeated = Repeated();

ArchiveBuilder DataArchive(bool compress) {
    ArchiveBuilder b;
    b.AddFile("IMG\\A.PNG", kImage, compress);
    b.AddFile("IMG\\Sub\\deep.txt", kText, compress);
    b.AddFile("readme.txt", kText, compress);
    b.AddFile("repeat.txt", kRepeated, compress);
    return b;
}

// "A<i><suffix>"; built with snprintf, which also keeps GCC 12's string-concatenation
// false positive (-Wrestrict) away.
std::string Numbered(int32_t i, const char* suffix) {
    char text[64];
    std::snprintf(text, sizeof(text), "A%d%s", i, suffix);
    return text;
}

class ArchiveReader : public ArchiveTest {};

TEST_F(ArchiveReader, ServesMembersInAnyCaseWithEitherSeparatorFromOneArchive) {
    WriteArchive("DATA.VKA", DataArchive(false));
    const std::string absolute = dir_.path() + "/data/img/a.png";
    for (const char* path : {"DATA\\IMG\\A.PNG", "data/img/a.png", "Data\\Img/A.png",
                             "./DATA/x/../IMG//A.PNG", absolute.c_str()}) {
        EXPECT_EQ(ReadAll(path), kImage) << path;
    }
    EXPECT_EQ(ReadAll("data\\img\\sub\\DEEP.TXT"), kText);
    EXPECT_EQ(ReadAll("data/README.TXT"), kText);
    // Every spelling reached the same archive: one table entry, no references left.
    EXPECT_EQ(ArchiveState().archiveCount, 1);
    int32_t live = 0;
    for (ArchiveTableEntry* entry : ArchiveState().archives) {
        if (entry != nullptr) {
            ++live;
            EXPECT_EQ(entry->refCount, 0);
        }
    }
    EXPECT_EQ(live, 1);
}

TEST_F(ArchiveReader, RememberedArchiveServesLaterPathsWithoutTheWalk) {
    WriteArchive("DATA.VKA", DataArchive(false));
    ASSERT_EQ(ReadAll("DATA\\IMG\\A.PNG"), kImage);
    // Gone from the disk, the archive is still open and remembered: a walk of candidates
    // would no longer find it, so these are served by the remembered prefix, whichever
    // separators and letter case they use.
    std::filesystem::remove("DATA.VKA");
    EXPECT_EQ(ReadAll("data/img/a.png"), kImage);
    EXPECT_EQ(ReadAll("Data\\Readme.TXT"), kText);
    // Once closed, the remembered archive cannot be acquired again: the plain file is used.
    CloseUnreferencedArchives();
    EXPECT_EQ(ArchiveState().archiveCount, 0);
    std::filesystem::create_directories("DATA");
    WriteText("DATA/README.TXT", "plain now");
    EXPECT_EQ(ReadAll("DATA\\README.TXT"), "plain now");
}

TEST_F(ArchiveReader, RememberedArchiveIsReopenedByNameWhenItsSlotWasFreed) {
    WriteArchive("DATA.VKA", DataArchive(false));
    ASSERT_EQ(ReadAll("DATA\\README.TXT"), kText);
    CloseUnreferencedArchives();
    EXPECT_EQ(ArchiveState().archiveCount, 0);
    EXPECT_EQ(ReadAll("DATA\\IMG\\A.PNG"), kImage);
    EXPECT_EQ(ArchiveState().archiveCount, 1);
}

TEST_F(ArchiveReader, ShorterPrefixWins) {
    ArchiveBuilder outer;
    outer.AddFile("B\\X.TXT", "from A");
    WriteArchive("A.VKA", outer);
    std::filesystem::create_directory("A");
    ArchiveBuilder inner;
    inner.AddFile("X.TXT", "from A\\B");
    WriteArchive("A/B.VKA", inner);
    EXPECT_EQ(ReadAll("A\\B\\X.TXT"), "from A");
}

TEST_F(ArchiveReader, CoveredPlainFilesAndDirectoriesCannotBeOpenedQuietly) {
    WriteArchive("DATA.VKA", DataArchive(false));
    std::filesystem::create_directories("DATA/IMG");
    WriteText("DATA/IMG/B.PNG", "on disk only");
    WriteText("plain.txt", "not covered");
    EXPECT_EQ(fs_->Open("DATA\\IMG\\B.PNG", 0, 0, 0), 0u);
    EXPECT_EQ(fs_->Open("DATA\\IMG", 0, 0, 0), 0u);          // a directory is no file
    EXPECT_EQ(fs_->Open("DATA\\NONE\\A.PNG", 0, 0, 0), 0u);  // missing directory
    EXPECT_EQ(fs_->Open("DATA\\IMG\\SUB", 0, 0, 0), 0u);
    EXPECT_EQ(log_.Read(), "");
    // A path no archive covers is the plain file.
    EXPECT_EQ(ReadAll("plain.txt"), "not covered");
}

TEST_F(ArchiveReader, EveryVersionStoredAndCompressed) {
    struct Case {
        int version;
        bool compress;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {2, true}, {3, false}, {3, true}};
    for (const Case& c : cases) {
        ClearArchiveTable();
        BuildOptions options;
        options.version = c.version;
        const Layout layout = DataArchive(c.compress).Build(options);
        // Compressible members really are compressed when asked for.
        const uint32_t entry = layout.EntryAt("repeat.txt");
        const uint32_t stored =
            c.version >= 2 ? layout.Get32(entry + archive_entry::compressedSize) : NOT_COMPRESSED;
        if (c.compress) {
            EXPECT_LT(stored, kRepeated.size() / 4) << c.version;
        } else {
            EXPECT_EQ(stored, NOT_COMPRESSED) << c.version;
        }
        WriteBytes("DATA.VKA", Scramble(layout, options));
        EXPECT_EQ(ReadAll("DATA\\IMG\\A.PNG", 333), kImage) << c.version << c.compress;
        EXPECT_EQ(ReadAll("DATA\\IMG\\SUB\\DEEP.TXT"), kText) << c.version << c.compress;
        EXPECT_EQ(ReadAll("DATA\\REPEAT.TXT", 1000), kRepeated) << c.version << c.compress;
    }
}

TEST_F(ArchiveReader, FallbackKeyReadsTheWholeArchive) {
    BuildOptions options;
    options.key = KeyKind::Fallback;
    ArchiveBuilder b = DataArchive(true);
    b.AddFile("stored.bin", kImage, false);
    WriteBytes("DATA.VKA", Scramble(b.Build(options), options));
    EXPECT_EQ(ReadAll("DATA\\IMG\\A.PNG", 100), kImage);
    EXPECT_EQ(ReadAll("DATA\\STORED.BIN", 7), kImage);
}

TEST_F(ArchiveReader, KeyStringSettingSelectsTheDerivedKey) {
    BuildOptions options;
    options.keyString = "secret";
    WriteBytes("DATA.VKA", Scramble(DataArchive(true).Build(options), options));
    EXPECT_EQ(ReadAll("DATA\\README.TXT"), "<open failed>");  // default key: not an archive
    SetArchiveKeyString("secret");
    EXPECT_EQ(ReadAll("DATA\\README.TXT"), kText);
}

TEST_F(ArchiveReader, StoredPiecesFromArbitraryOffsetsUnscrambleByAbsoluteOffset) {
    WriteArchive("DATA.VKA", DataArchive(false));
    const StreamHandle h = fs_->Open("DATA\\IMG\\A.PNG", 0, 0, 0);
    ASSERT_NE(h, 0u);
    const int32_t size = static_cast<int32_t>(kImage.size());
    for (int32_t piece : {1, 7, 13}) {
        // Sequentially through the whole member.
        ASSERT_EQ(fs_->Seek(h, 0, STREAM_SEEK_SET), 0);
        std::string whole;
        char buffer[16];
        size_t n = 0;
        while ((n = fs_->Read(buffer, 1, static_cast<size_t>(piece), h)) > 0)
            whole.append(buffer, n);
        EXPECT_EQ(whole, kImage) << piece;
        EXPECT_EQ(fs_->Eof(h), -1);
        // Jumping about, including backwards and across key and buffer boundaries.
        for (int32_t offset : {4999, 0, 11, 12, 13, 4095, 4096, 1, 65, 2500, 23}) {
            ASSERT_EQ(fs_->Seek(h, offset, STREAM_SEEK_SET), 0);
            EXPECT_EQ(fs_->Tell(h), offset);
            const size_t expected = static_cast<size_t>(std::min(piece, size - offset));
            ASSERT_EQ(fs_->Read(buffer, 1, static_cast<size_t>(piece), h), expected);
            EXPECT_EQ(std::string(buffer, expected), kImage.substr(offset, expected))
                << piece << " at " << offset;
        }
    }
    EXPECT_EQ(fs_->Close(h), 0);
}

TEST_F(ArchiveReader, ReadCountsBytesSeekClampsAndEofFollowsTheEnd) {
    WriteArchive("DATA.VKA", DataArchive(false));
    const StreamHandle h = fs_->Open("DATA\\README.TXT", 0, 0, 0);  // 17 bytes
    ASSERT_NE(h, 0u);
    char buffer[64];
    EXPECT_EQ(fs_->Read(buffer, 4, 3, h), 12u);  // bytes, not elements
    EXPECT_EQ(fs_->Read(buffer, 4, 3, h), 5u);   // the rest, not whole elements
    EXPECT_EQ(fs_->Eof(h), 0);
    EXPECT_EQ(fs_->Read(buffer, 4, 3, h), 0u);
    EXPECT_EQ(fs_->Eof(h), -1);
    EXPECT_EQ(fs_->Seek(h, -5, STREAM_SEEK_SET), 0);
    EXPECT_EQ(fs_->Tell(h), 0);
    EXPECT_EQ(fs_->Eof(h), 0);
    EXPECT_EQ(fs_->Seek(h, 100, STREAM_SEEK_END), 0);
    EXPECT_EQ(fs_->Tell(h), 17);
    EXPECT_EQ(fs_->Seek(h, -3, STREAM_SEEK_CUR), 0);
    ASSERT_EQ(fs_->Read(buffer, 1, 64, h), 3u);
    EXPECT_EQ(std::string(buffer, 3), kText.substr(14));
    EXPECT_EQ(fs_->Read(buffer, SIZE_MAX, 2, h), 0u);  // an overflowing product is harmless
    EXPECT_EQ(fs_->Close(h), 0);
    // Closed and never-opened handles.
    EXPECT_EQ(fs_->Close(h), -1);
    EXPECT_EQ(fs_->Tell(h), -1);
    EXPECT_EQ(fs_->Read(buffer, 1, 1, h), static_cast<size_t>(-1));
    EXPECT_EQ(fs_->IdleCheck(ARCHIVE_HANDLE_TAG | 511), -1);
    EXPECT_EQ(fs_->Eof(12345), -1);
}

TEST_F(ArchiveReader, AsynchronousReadsCompleteThroughIdleCheck) {
    ArchiveBuilder b = DataArchive(false);
    b.AddFile("packed.bin", kImage, true);
    WriteArchive("DATA.VKA", b);
    // Stored: Read returns at once; the bytes are valid once IdleCheck says 1.
    const StreamHandle stored = fs_->Open("DATA\\IMG\\A.PNG", 0, 0, 1);
    ASSERT_NE(stored, 0u);
    std::string got(kImage.size(), '\0');
    ASSERT_EQ(fs_->Seek(stored, 3, STREAM_SEEK_SET), 0);
    EXPECT_EQ(fs_->Read(got.data(), 1, 1000, stored), 1000u);
    while (fs_->IdleCheck(stored) != 1) PlatformSleep(0);
    EXPECT_EQ(got.substr(0, 1000), kImage.substr(3, 1000));
    // Any other operation finishes a pending read too.
    EXPECT_EQ(fs_->Read(got.data(), 1, 500, stored), 500u);
    EXPECT_EQ(fs_->Tell(stored), 1503);
    EXPECT_EQ(got.substr(0, 500), kImage.substr(1003, 500));
    EXPECT_EQ(fs_->Close(stored), 0);
    // Compressed: the open only starts the read; IdleCheck decompresses.
    const StreamHandle packed = fs_->Open("DATA\\PACKED.BIN", 0, 0, 1);
    ASSERT_NE(packed, 0u);
    while (fs_->IdleCheck(packed) != 1) PlatformSleep(0);
    EXPECT_EQ(fs_->Read(got.data(), 1, got.size(), packed), kImage.size());
    EXPECT_EQ(got, kImage);
    EXPECT_EQ(fs_->Close(packed), 0);
    // Reading whole files asynchronously, piece by piece.
    EXPECT_EQ(ReadAll("DATA\\IMG\\A.PNG", 777, 1), kImage);
    EXPECT_EQ(ReadAll("DATA\\PACKED.BIN", 777, 1), kImage);
    // Closing with a read still on its way is safe.
    const StreamHandle closing = fs_->Open("DATA\\PACKED.BIN", 0, 0, 1);
    ASSERT_NE(closing, 0u);
    EXPECT_EQ(fs_->Close(closing), 0);
}

TEST_F(ArchiveReader, MemoryImageServesMembersAfterTheFileIsGone) {
    for (int32_t async : {0, 1}) {
        ClearArchiveTable();
        ArchiveBuilder b = DataArchive(false);
        b.AddFile("packed.bin", kImage, true);
        WriteArchive("DATA.VKA", b);
        const int32_t index = OpenArchiveImage("data.vka", async);
        ASSERT_GE(index, 0);
        EXPECT_EQ(GetArchive(index)->memoryImage, 1);
        EXPECT_EQ(OpenArchiveImage("DATA.VKA", async), index);  // one entry per archive
        // The file is no longer held: replacing it changes nothing for the reader.
        std::filesystem::remove("DATA.VKA");
        EXPECT_EQ(ReadAll("DATA\\IMG\\A.PNG", 13), kImage) << async;
        EXPECT_EQ(ReadAll("data\\packed.bin", 4096, 1), kImage) << async;
        EXPECT_EQ(ArchiveState().archiveCount, 1);
    }
    EXPECT_EQ(OpenArchiveImage("MISSING.VKA", 0), -1);
}

TEST_F(ArchiveReader, FileTableLimitLogsAndRecovers) {
    WriteArchive("DATA.VKA", DataArchive(false));
    std::vector<StreamHandle> handles;
    for (int32_t i = 0; i < OPEN_FILE_TABLE_SIZE; ++i) {
        const StreamHandle h = fs_->Open("DATA\\README.TXT", 0, 0, 0);
        ASSERT_NE(h, 0u) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(fs_->Open("DATA\\README.TXT", 0, 0, 0), 0u);
    EXPECT_NE(log_.Read().find("同時に開けるファイルの数が限界を超えました"), std::string::npos);
    // Closing one makes room again, in the slot just freed.
    const StreamHandle freed = handles[100];
    EXPECT_EQ(fs_->Close(freed), 0);
    const StreamHandle again = fs_->Open("DATA\\README.TXT", 0, 0, 0);
    EXPECT_EQ(again, freed);
    handles[100] = again;
    char buffer[32];
    EXPECT_EQ(fs_->Read(buffer, 1, sizeof(buffer), again), kText.size());
    for (StreamHandle h : handles) EXPECT_EQ(fs_->Close(h), 0);
    EXPECT_EQ(ArchiveState().fileCount, 0);
}

TEST_F(ArchiveReader, FullArchiveTableClosesUnreferencedArchivesFirst) {
    const int32_t count = ARCHIVE_TABLE_SIZE + 1;
    for (int32_t i = 0; i < count; ++i) {
        ArchiveBuilder b;
        b.AddFile("F", "archive " + std::to_string(i));
        WriteArchive(Numbered(i, ".VKA"), b);
    }
    // Closing the last file of an archive leaves it open.
    for (int32_t i = 0; i < ARCHIVE_TABLE_SIZE; ++i) {
        const std::string path = Numbered(i, "\\F");
        ASSERT_EQ(ReadAll(path.c_str()), "archive " + std::to_string(i));
    }
    EXPECT_EQ(ArchiveState().archiveCount, ARCHIVE_TABLE_SIZE);
    // One more: the unreferenced ones are closed to make room.
    const std::string last = Numbered(ARCHIVE_TABLE_SIZE, "\\F");
    EXPECT_EQ(ReadAll(last.c_str()), "archive " + std::to_string(ARCHIVE_TABLE_SIZE));
    EXPECT_EQ(ArchiveState().archiveCount, 1);
    // A closed archive opens again by name.
    EXPECT_EQ(ReadAll("A0\\F"), "archive 0");
    EXPECT_EQ(ArchiveState().archiveCount, 2);
}

TEST_F(ArchiveReader, FullTableOfReferencedArchivesRefusesAnotherQuietly) {
    const int32_t count = ARCHIVE_TABLE_SIZE + 1;
    for (int32_t i = 0; i < count; ++i) {
        ArchiveBuilder b;
        b.AddFile("F", "x");
        WriteArchive(Numbered(i, ".VKA"), b);
    }
    std::vector<StreamHandle> handles;
    for (int32_t i = 0; i < ARCHIVE_TABLE_SIZE; ++i) {
        const std::string path = Numbered(i, "\\F");
        handles.push_back(fs_->Open(path.c_str(), 0, 0, 0));
        ASSERT_NE(handles.back(), 0u) << i;
    }
    // Every archive is in use: the 513th is no archive, and no plain folder A512 exists.
    const std::string pattern = Numbered(ARCHIVE_TABLE_SIZE, "\\*");
    EXPECT_EQ(fs_->FindFirst(pattern.c_str(), nullptr), NO_FIND_HANDLE);
    EXPECT_EQ(ArchiveState().archiveCount, ARCHIVE_TABLE_SIZE);
    for (StreamHandle h : handles) EXPECT_EQ(fs_->Close(h), 0);
}

TEST_F(ArchiveReader, ReadsArchivesMadeByThePacker) {
    std::filesystem::create_directories("src/Img/Sub");
    WriteText("src/Img/a.png", kImage);
    WriteText("src/Img/Sub/deep.txt", kText);
    WriteText("src/readme.txt", std::string(20000, 'r'));
    for (int32_t version : {0, 1, 2, 3}) {
        ClearArchiveTable();
        ArchivePackOptions options;
        options.version = version;
        ASSERT_EQ(PackArchive("src", "PACK.VKA", &options), 0) << version;
        EXPECT_EQ(ReadAll("pack\\img\\A.PNG"), kImage) << version;
        EXPECT_EQ(ReadAll("pack/IMG/SUB/DEEP.TXT"), kText) << version;
        EXPECT_EQ(ReadAll("PACK\\README.TXT"), std::string(20000, 'r')) << version;
    }
}

}  // namespace
