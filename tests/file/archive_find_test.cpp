// archive_find_test.cpp: FindFirst / FindNext / FindClose inside archives.
#include "archive_test_support.h"

#include <filesystem>

namespace {

using namespace archive_test;

// 2021-06-15 12:00:00 UTC as a file time.
constexpr uint64_t kWriteTime = 132682320000000000ull;

// Writes one archive, DATA.VKA, before each test and offers two helpers: one runs a whole search,
// the other reads the archive's reference count, by which the tests see whether a search still
// holds it.
class ArchiveFind : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        ArchiveBuilder b;
        // The names are added out of alphabetical order, so a sorted result would be told apart
        // from table order. Img takes its place after zeta.txt, where its first member is added.
        b.AddFile("zeta.txt", "z");
        b.AddFile("Img\\b.png", "bb", false, kWriteTime);
        b.AddFile("Img\\A.B.PNG", "abab");
        b.AddFile("Img\\a.png", "aaa", true);
        b.AddFile("Img\\Sub\\x", "x");
        b.AddFile("alpha.png", "1");
        WriteArchive("DATA.VKA", b);
    }

    // Names a search reports, in order; "<none>" when FindFirst fails.
    std::vector<std::string> Names(const char* pattern) {
        FileInfo info;
        const FindHandle find = fs_->FindFirst(pattern, &info);
        if (find == NO_FIND_HANDLE) return {"<none>"};
        std::vector<std::string> names;
        // FindFirst has already filled in the first entry, so it is stored before FindNext is
        // asked for another.
        do {
            names.push_back(info.name);
        } while (fs_->FindNext(find, &info) == 0);
        EXPECT_EQ(fs_->FindClose(find), 0);
        return names;
    }

    int32_t RefCount() {
        // Takes the first used slot, which is enough with one archive in the table. The result -1
        // means no archive at all, while 0 means one that is still in the table but held by
        // nobody.
        for (ArchiveTableEntry* entry : ArchiveState().archives) {
            if (entry != nullptr) return entry->refCount;
        }
        return -1;
    }
};

TEST_F(ArchiveFind, PseudoEntriesThenTableOrder) {
    using V = std::vector<std::string>;
    // The root lists "." but no "..", since it has no parent inside the archive.
    EXPECT_EQ(Names("DATA\\*"), (V{".", "zeta.txt", "Img", "alpha.png"}));
    EXPECT_EQ(Names("data/img/*"), (V{".", "..", "b.png", "A.B.PNG", "a.png", "Sub"}));
    EXPECT_EQ(Names("DATA\\IMG\\SUB\\*"), (V{".", "..", "x"}));
    // For A.B.PNG the star ends at the first dot, and ".B.PNG" does not fit ".PNG"; the second dot
    // is not tried.
    EXPECT_EQ(Names("DATA\\IMG\\*.PNG"), (V{"b.png", "a.png"}));  // no backtracking
    EXPECT_EQ(Names("DATA\\IMG\\?.png"), (V{"b.png", "a.png"}));
    EXPECT_EQ(Names("DATA\\*.png"), (V{"alpha.png"}));
    EXPECT_EQ(Names("DATA\\IMG\\..\\*.TXT"), (V{"zeta.txt"}));
    EXPECT_EQ(RefCount(), 0);  // every search gave its reference back
}

TEST_F(ArchiveFind, InfoDescribesEntriesAndPseudoEntries) {
    FileInfo info;
    const FindHandle find = fs_->FindFirst("DATA\\IMG\\*", &info);
    ASSERT_NE(find, NO_FIND_HANDLE);
    EXPECT_STREQ(info.name, ".");
    EXPECT_EQ(info.isDirectory, 1);
    EXPECT_EQ(info.sizeLow, 0u);
    EXPECT_EQ(info.creationTime.year, 0);
    EXPECT_EQ(RefCount(), 1);  // the search holds the archive
    ASSERT_EQ(fs_->FindNext(find, &info), 0);
    EXPECT_STREQ(info.name, "..");
    ASSERT_EQ(fs_->FindNext(find, &info), 0);
    EXPECT_STREQ(info.name, "b.png");
    EXPECT_EQ(info.isDirectory, 0);
    EXPECT_EQ(info.sizeLow, 2u);
    EXPECT_EQ(info.sizeHigh, 0u);
    // The day and hour depend on the local time zone, so they are converted here. Noon in mid-June
    // is 2021 and month 6 in every zone, so those are compared with constants.
    LocalDateTime expected;
    FileTimeToLocalDateTime(kWriteTime, &expected);
    EXPECT_EQ(info.lastWriteTime.year, 2021);
    EXPECT_EQ(info.lastWriteTime.day, expected.day);
    EXPECT_EQ(info.lastWriteTime.hour, expected.hour);
    EXPECT_EQ(info.creationTime.month, 6);
    ASSERT_EQ(fs_->FindNext(find, nullptr), 0);  // A.B.PNG, no info
    ASSERT_EQ(fs_->FindNext(find, &info), 0);
    EXPECT_STREQ(info.name, "a.png");
    EXPECT_EQ(info.sizeLow, 3u);  // the decompressed size
    ASSERT_EQ(fs_->FindNext(find, &info), 0);
    EXPECT_STREQ(info.name, "Sub");
    EXPECT_EQ(info.isDirectory, 1);
    EXPECT_EQ(fs_->FindNext(find, &info), -1);
    // Asking again after the end must fail again and not start over.
    EXPECT_EQ(fs_->FindNext(find, &info), -1);
    EXPECT_EQ(fs_->FindClose(find), 0);
    EXPECT_EQ(RefCount(), 0);
}

TEST_F(ArchiveFind, NothingFoundReleasesTheArchive) {
    EXPECT_EQ(fs_->FindFirst("DATA\\*.JPG", nullptr), NO_FIND_HANDLE);
    EXPECT_EQ(fs_->FindFirst("DATA\\NONE\\*", nullptr), NO_FIND_HANDLE);
    EXPECT_EQ(fs_->FindFirst("DATA\\ZETA.TXT\\*", nullptr), NO_FIND_HANDLE);  // a file
    EXPECT_EQ(RefCount(), 0);
    EXPECT_EQ(fs_->FindNext(NO_FIND_HANDLE, nullptr), -1);
    EXPECT_EQ(fs_->FindClose(NO_FIND_HANDLE), -1);
}

// No archive is named plain, so the same calls have to fall through to the folder on disk.
TEST_F(ArchiveFind, PathsNoArchiveCoversSearchPlainFolders) {
    std::filesystem::create_directory("plain");
    WriteText("plain/only.txt", "o");
    const std::vector<std::string> names = Names("plain\\*.txt");
    EXPECT_EQ(names, std::vector<std::string>{"only.txt"});
}

}  // namespace
