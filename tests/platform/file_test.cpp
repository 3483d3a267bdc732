// Tests of files and folders: path conversion, the case-insensitive fallback, share modes,
// dispositions, attributes, listings and the current directory.
#include "platform/file/file.h"

#include "platform/scratch_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 2000-01-01 00:00:00 UTC as a file time.
constexpr uint64_t kY2kFileTime = 125911584000000000ull;

// Missing parent folders are made first, since std::ofstream does not create them and would fail
// without a word. A bare name such as "log.txt" has no parent, and create_directories is then
// skipped. The temporary stream closes at the end of its statement, so the text is on disk before
// the caller goes on.
void WriteText(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads from the file's current position in pieces of up to 64 bytes. The loop ends on 0 (the end)
// and on -1 (a failure) alike, so a failed read shows up only as missing text. The file stays
// open; closing it is the caller's part.
std::string ReadAll(PlatformFile file) {
    std::string text;
    char buffer[64];
    int64_t n;
    while ((n = PlatformReadFile(file, buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

class File : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one gets its own folder. The relative
    // names in the tests count on it being the current directory, which CurrentDirectoryGetAndSet
    // checks.
    ScratchDir dir;
};

TEST_F(File, CaseInsensitiveFallbackFindsEachComponent) {
    // The names on disk are all lower case, so the spellings below differ from them at several
    // levels and an exact lookup alone cannot find the file.
    WriteText("data/img/a.png", "png!");
    // A leading backslash makes a path absolute just as a slash does.
    std::string backslashed = dir.path();
    for (char& c : backslashed) c = c == '/' ? '\\' : c;
    for (const std::string& path :
         {std::string("DATA\\IMG\\A.PNG"), std::string("Data/img\\A.png"),
          std::string(".\\data\\IMG\\a.PNG"), dir.path() + "\\DATA\\IMG\\A.PNG",
          backslashed + "\\Data\\Img\\A.Png"}) {
        // The spellings cover backslashes only, both separators mixed, a leading ".", an absolute
        // path with its real prefix, and an absolute path without a single slash.
        PlatformFile file = PlatformOpenFile(path.c_str(), PLATFORM_FILE_READ, PLATFORM_SHARE_READ,
                                             PLATFORM_OPEN_EXISTING);
        ASSERT_NE(file, PLATFORM_INVALID_FILE) << path;
        EXPECT_EQ(ReadAll(file), "png!") << path;
        PlatformCloseFile(file);
    }
    // Both folders match in another case but no b.png exists in any, so the search has to fail at
    // the last component rather than settle for a.png.
    EXPECT_EQ(PlatformOpenFile("DATA\\IMG\\B.PNG", PLATFORM_FILE_READ, PLATFORM_SHARE_READ,
                               PLATFORM_OPEN_EXISTING),
              PLATFORM_INVALID_FILE);
}

TEST_F(File, DrivePrefixIsOrdinaryText) {
    // "C:" is a legal folder name on the host, so this makes a folder of that name inside the
    // scratch folder. The open below must treat "c:" as a relative component and find "C:" by
    // ignoring case.
    WriteText("C:/save.dat", "drive");
    PlatformFile file = PlatformOpenFile("c:\\SAVE.DAT", PLATFORM_FILE_READ, PLATFORM_SHARE_READ,
                                         PLATFORM_OPEN_EXISTING);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    EXPECT_EQ(ReadAll(file), "drive");
    PlatformCloseFile(file);
}

TEST_F(File, ExactNameWinsOverOtherCases) {
    // Two names differing only in case need a case-sensitive file system; the different texts then
    // show which of the two was opened.
    WriteText("Pic/A.png", "upper");
    WriteText("Pic/a.png", "lower");
    PlatformFile file = PlatformOpenFile("Pic/a.png", PLATFORM_FILE_READ, PLATFORM_SHARE_READ,
                                         PLATFORM_OPEN_EXISTING);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    EXPECT_EQ(ReadAll(file), "lower");
    PlatformCloseFile(file);
}

TEST_F(File, CreationResolvesFoldersAndKeepsTheNewName) {
    fs::create_directories("save/slot");
    // The folders exist as save/slot and are found despite their case, while the last name exists
    // in no case and is created exactly as spelled.
    PlatformFile file = PlatformOpenFile("SAVE\\Slot\\Game1.DAT", PLATFORM_FILE_WRITE,
                                         PLATFORM_SHARE_NONE, PLATFORM_CREATE_NEW);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformWriteFile(file, "abc", 3), 3);
    PlatformCloseFile(file);
    // std::filesystem looks for the exact name, without the fallback, so a folded file name or a
    // second folder "SAVE" would show here.
    EXPECT_TRUE(fs::is_regular_file("save/slot/Game1.DAT"));
    EXPECT_EQ(fs::file_size("save/slot/Game1.DAT"), 3u);
    // The same name in another case is the same file: CREATE_NEW refuses it.
    EXPECT_EQ(PlatformOpenFile("save/slot/GAME1.dat", PLATFORM_FILE_WRITE, PLATFORM_SHARE_NONE,
                               PLATFORM_CREATE_NEW),
              PLATFORM_INVALID_FILE);
    // A folder that does not exist in any case is not made.
    EXPECT_EQ(PlatformOpenFile("nowhere\\x.dat", PLATFORM_FILE_WRITE, PLATFORM_SHARE_NONE,
                               PLATFORM_CREATE_NEW),
              PLATFORM_INVALID_FILE);
}

TEST_F(File, TwoByteNamesWithBackslashTrailBytes) {
    // "ソ\表.txt": both characters end in 0x5C, which is not a separator there.
    fs::create_directories("\xE3\x82\xBD");
    // The host's names are UTF-8, while the paths given to the platform functions below are CP932.
    WriteText("\xE3\x82\xBD/\xE8\xA1\xA8.txt", "kana");
    // The bytes split as 83 5C, 5C, 95 5C, ".TXT": only the middle 5C separates. Replacing every
    // 5C byte by a slash before decoding would break both names. The upper-case extension also
    // takes the converted path through the case-insensitive search.
    PlatformFile file = PlatformOpenFile("\x83\x5C\\\x95\x5C.TXT", PLATFORM_FILE_READ,
                                         PLATFORM_SHARE_READ, PLATFORM_OPEN_EXISTING);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    EXPECT_EQ(ReadAll(file), "kana");
    PlatformCloseFile(file);

    PlatformFileInfo info{};
    ASSERT_EQ(PlatformGetFileInfo("\x83\x5C\\\x95\x5C.txt", &info), 0);
    // The name on disk is UTF-8 and must come back converted to CP932, so that a caller can use it
    // in another path.
    EXPECT_STREQ(info.name, "\x95\x5C.txt");
}

TEST_F(File, CreateNewOnExistingFileFails) {
    WriteText("log.txt", "old");
    EXPECT_EQ(
        PlatformOpenFile("log.txt", PLATFORM_FILE_WRITE, PLATFORM_SHARE_NONE, PLATFORM_CREATE_NEW),
        PLATFORM_INVALID_FILE);
    EXPECT_EQ(fs::file_size("log.txt"), 3u);
}

TEST_F(File, DispositionsCreateOpenAndTruncate) {
    const uint32_t rw = PLATFORM_FILE_READ | PLATFORM_FILE_WRITE;
    // The steps build on each other: nothing exists at first, then the file holds 10 bytes, still
    // 10 after a second OPEN_ALWAYS, 0 and then 2 after truncation, and 0 again at the end. Each
    // file is closed before the next open, because PLATFORM_SHARE_NONE would refuse it otherwise.
    EXPECT_EQ(PlatformOpenFile("a.bin", rw, PLATFORM_SHARE_NONE, PLATFORM_OPEN_EXISTING),
              PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformOpenFile("a.bin", rw, PLATFORM_SHARE_NONE, PLATFORM_TRUNCATE_EXISTING),
              PLATFORM_INVALID_FILE);
    EXPECT_FALSE(fs::exists("a.bin"));

    PlatformFile file = PlatformOpenFile("a.bin", rw, PLATFORM_SHARE_NONE, PLATFORM_OPEN_ALWAYS);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformWriteFile(file, "0123456789", 10), 10);
    PlatformCloseFile(file);

    file = PlatformOpenFile("a.bin", rw, PLATFORM_SHARE_NONE,
                            PLATFORM_OPEN_ALWAYS);  // keeps the contents
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformFileSize(file), 10);
    PlatformCloseFile(file);

    file = PlatformOpenFile("a.bin", rw, PLATFORM_SHARE_NONE, PLATFORM_TRUNCATE_EXISTING);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformFileSize(file), 0);
    // These two bytes give CREATE_ALWAYS something to empty; without them the size of 0 checked
    // next would prove nothing.
    EXPECT_EQ(PlatformWriteFile(file, "xy", 2), 2);
    PlatformCloseFile(file);

    file = PlatformOpenFile("a.bin", rw, PLATFORM_SHARE_NONE, PLATFORM_CREATE_ALWAYS);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformFileSize(file), 0);
    PlatformCloseFile(file);

    // Bad arguments.
    EXPECT_EQ(PlatformOpenFile("a.bin", 4, PLATFORM_SHARE_NONE, PLATFORM_OPEN_EXISTING),
              PLATFORM_INVALID_FILE);
    // The file exists and is closed by now, so neither a missing file nor a share conflict can
    // explain these refusals, only the argument itself.
    EXPECT_EQ(PlatformOpenFile("a.bin", rw, 4, PLATFORM_OPEN_EXISTING), PLATFORM_INVALID_FILE);
    EXPECT_EQ(
        PlatformOpenFile("a.bin", rw, PLATFORM_SHARE_NONE, static_cast<PlatformFileDisposition>(9)),
        PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformOpenFile("", rw, PLATFORM_SHARE_NONE, PLATFORM_OPEN_ALWAYS),
              PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformOpenFile(nullptr, rw, PLATFORM_SHARE_NONE, PLATFORM_OPEN_ALWAYS),
              PLATFORM_INVALID_FILE);
}

TEST_F(File, ReadWriteSeekAndSize) {
    PlatformFile file = PlatformOpenFile("rw.bin", PLATFORM_FILE_READ | PLATFORM_FILE_WRITE,
                                         PLATFORM_SHARE_NONE, PLATFORM_CREATE_NEW);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformWriteFile(file, "hello world", 11), 11);
    EXPECT_EQ(PlatformFileSize(file), 11);
    EXPECT_EQ(PlatformSeekFile(file, 6, PLATFORM_SEEK_SET), 6);
    // The zero fill supplies the terminator that EXPECT_STREQ needs after the five bytes read.
    char buffer[16] = {};
    EXPECT_EQ(PlatformReadFile(file, buffer, 5), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(PlatformReadFile(file, buffer, 5), 0);  // at the end
    // The size is 11, so five back from the end is 6; two back from there is 4, which leaves 7
    // bytes for the 16-byte read that follows.
    EXPECT_EQ(PlatformSeekFile(file, -5, PLATFORM_SEEK_END), 6);
    EXPECT_EQ(PlatformSeekFile(file, -2, PLATFORM_SEEK_CUR), 4);
    EXPECT_EQ(PlatformReadFile(file, buffer, sizeof(buffer)), 7);  // short read at the end
    // A position before the start is refused with -1, as is an unknown origin.
    EXPECT_EQ(PlatformSeekFile(file, -1, PLATFORM_SEEK_SET), -1);
    EXPECT_EQ(PlatformSeekFile(file, 0, static_cast<PlatformSeekOrigin>(7)), -1);
    PlatformCloseFile(file);

    // Failure is -1 throughout, which keeps it apart from 0, the answer at the end of a file or
    // for the size of an empty one.
    EXPECT_EQ(PlatformReadFile(PLATFORM_INVALID_FILE, buffer, 1), -1);
    EXPECT_EQ(PlatformWriteFile(PLATFORM_INVALID_FILE, buffer, 1), -1);
    EXPECT_EQ(PlatformFileSize(PLATFORM_INVALID_FILE), -1);
    EXPECT_EQ(PlatformSeekFile(PLATFORM_INVALID_FILE, 0, PLATFORM_SEEK_SET), -1);
}

TEST_F(File, FoldersAreNotOpenedAsFiles) {
    fs::create_directories("folder");
    // A POSIX open for reading succeeds on a folder, so the refusal takes a check of its own.
    EXPECT_EQ(
        PlatformOpenFile("folder", PLATFORM_FILE_READ, PLATFORM_SHARE_READ, PLATFORM_OPEN_EXISTING),
        PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformDeleteFile("folder"), -1);
    EXPECT_TRUE(fs::is_directory("folder"));
}

// One row of the share table: how the first handle is opened, how the second is, and whether the
// second opens while the first is held. The text in what becomes the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct ShareCase {
    const char* what;
    uint32_t firstAccess, firstShare;
    uint32_t secondAccess, secondShare;
    bool secondOpens;
};

class FileShare : public File, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(FileShare, SecondOpenFollowsTheShareModes) {
    const ShareCase& c = GetParam();
    WriteText("shared.dat", "0123");
    PlatformFile first =
        PlatformOpenFile("shared.dat", c.firstAccess, c.firstShare, PLATFORM_OPEN_EXISTING);
    ASSERT_NE(first, PLATFORM_INVALID_FILE);
    // Another spelling of the same file is the same file.
    PlatformFile second =
        PlatformOpenFile("SHARED.DAT", c.secondAccess, c.secondShare, PLATFORM_OPEN_EXISTING);
    // An expectation rather than an assertion, so that a mismatch still reaches the closing calls
    // below.
    EXPECT_EQ(second != PLATFORM_INVALID_FILE, c.secondOpens);
    // In the refused rows this handle is PLATFORM_INVALID_FILE, so closing must accept that value.
    PlatformCloseFile(second);
    PlatformCloseFile(first);
    // Once the first is closed nothing stands in the way.
    second = PlatformOpenFile("shared.dat", c.secondAccess, c.secondShare, PLATFORM_OPEN_EXISTING);
    // The access and share mode are those of the second open, so a refusal above came from the
    // first handle alone, and closing must have dropped its claim.
    EXPECT_NE(second, PLATFORM_INVALID_FILE);
    PlatformCloseFile(second);
}

constexpr uint32_t R = PLATFORM_FILE_READ;
constexpr uint32_t W = PLATFORM_FILE_WRITE;
constexpr uint32_t SR = PLATFORM_SHARE_READ;
constexpr uint32_t SW = PLATFORM_SHARE_WRITE;
constexpr uint32_t SN = PLATFORM_SHARE_NONE;

// The second open succeeds when each side's share mode covers the other side's access. With a
// first handle of W sharing SR, a reader sharing only SR fails, because it does not allow the
// writer already there; sharing SR | SW lets it in. An access of 0 asks for nothing, so even SN on
// both sides does not block it.
INSTANTIATE_TEST_SUITE_P(
    Modes, FileShare,
    ::testing::Values(ShareCase{"no_share_blocks_reader", R, SN, R, SR | SW, false},
                      ShareCase{"share_read_allows_reader", R, SR, R, SR, true},
                      ShareCase{"share_read_blocks_writer", R, SR, W, SR | SW, false},
                      ShareCase{"writer_needs_share_write_from_second", W, SR, R, SR, false},
                      ShareCase{"writer_shared_both_ways", W, SR, R, SR | SW, true},
                      ShareCase{"reader_and_writer_sharing_all", R, SR | SW, W, SR, true},
                      ShareCase{"second_without_sharing_blocked_by_reader", R, SR, R, SN, false},
                      ShareCase{"attribute_only_open_never_conflicts", R, SN, 0, SN, true}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.what); });

TEST_F(File, RefusedOpenDoesNotTruncate) {
    WriteText("keep.txt", "precious");
    PlatformFile first = PlatformOpenFile("keep.txt", PLATFORM_FILE_READ, PLATFORM_SHARE_NONE,
                                          PLATFORM_OPEN_EXISTING);
    ASSERT_NE(first, PLATFORM_INVALID_FILE);
    // CREATE_ALWAYS empties an existing file, so the share check has to come before the
    // truncation. If the host's open truncated first, the call would fail and the 8 bytes would be
    // lost all the same.
    EXPECT_EQ(PlatformOpenFile("keep.txt", PLATFORM_FILE_WRITE, PLATFORM_SHARE_NONE,
                               PLATFORM_CREATE_ALWAYS),
              PLATFORM_INVALID_FILE);
    EXPECT_EQ(fs::file_size("keep.txt"), 8u);
    PlatformCloseFile(first);
}

TEST_F(File, DeleteWaitsForTheLastClose) {
    WriteText("gone.txt", "x");
    PlatformFile file =
        PlatformOpenFile("gone.txt", PLATFORM_FILE_READ, PLATFORM_SHARE_READ | PLATFORM_SHARE_WRITE,
                         PLATFORM_OPEN_EXISTING);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    // POSIX would unlink a file that is still open, so the refusal rests on knowing which files
    // are open, whatever the spelling. The delete is not queued either: it returns -1, and the
    // caller has to ask again after closing.
    EXPECT_EQ(PlatformDeleteFile("GONE.TXT"), -1);
    EXPECT_TRUE(fs::exists("gone.txt"));
    PlatformCloseFile(file);
    EXPECT_EQ(PlatformDeleteFile("GONE.TXT"), 0);
    EXPECT_FALSE(fs::exists("gone.txt"));
    EXPECT_EQ(PlatformDeleteFile("gone.txt"), -1);
}

TEST_F(File, OverLongPathsAreRefusedNotCut) {
    WriteText("f", "end");
    // 2047 "./" and "f" make 4095 bytes: the longest path the host takes.
    std::string longest;
    // Each "./" stays in the current folder, so the path grows without needing deeper folders.
    for (int i = 0; i < 2047; ++i) longest += "./";
    longest += "f";
    PlatformFile file = PlatformOpenFile(longest.c_str(), PLATFORM_FILE_READ, PLATFORM_SHARE_READ,
                                         PLATFORM_OPEN_EXISTING);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    PlatformCloseFile(file);

    // This makes 4097 bytes. Cut to 4095 it would end in "./." and name the current folder, so the
    // info, directory and listing calls below would succeed on the wrong thing.
    const std::string tooLong = "./" + longest;
    EXPECT_EQ(PlatformOpenFile(tooLong.c_str(), PLATFORM_FILE_READ, PLATFORM_SHARE_READ,
                               PLATFORM_OPEN_EXISTING),
              PLATFORM_INVALID_FILE);
    PlatformFileInfo info{};
    EXPECT_EQ(PlatformGetFileInfo(tooLong.c_str(), &info), -1);
    EXPECT_EQ(PlatformDeleteFile(tooLong.c_str()), -1);
    EXPECT_EQ(PlatformSetCurrentDirectory((tooLong + "/..").c_str()), -1);
    EXPECT_EQ(PlatformOpenDirectory(tooLong.c_str()), nullptr);

    // Short in CP932 but too long once each half-width kana becomes three UTF-8 bytes.
    const std::string kana(1400, '\xB1');
    // 1400 bytes become 4200 after conversion, so the length has to be judged on the UTF-8 result
    // and not on the argument.
    EXPECT_EQ(PlatformOpenFile(kana.c_str(), PLATFORM_FILE_WRITE, PLATFORM_SHARE_NONE,
                               PLATFORM_CREATE_ALWAYS),
              PLATFORM_INVALID_FILE);
    EXPECT_TRUE(fs::exists("f"));
}

TEST_F(File, InvalidCp932InAPathIsRefused) {
    // This is the file that a conversion putting '?' for bad bytes would open. In the call below
    // the literal is split after \x80 because 'b' is a hex digit and would otherwise join the
    // escape.
    WriteText("a?b", "question");
    // 0x80 is no CP932 character; it must not quietly become the '?' of another file.
    EXPECT_EQ(PlatformOpenFile("a\x80"
                               "b",
                               PLATFORM_FILE_READ, PLATFORM_SHARE_READ, PLATFORM_OPEN_EXISTING),
              PLATFORM_INVALID_FILE);
}

TEST_F(File, InfoReportsNameAttributesSizeAndTimes) {
    WriteText("Data/Hero.PNG", "12345");
    WriteText("Data/.hidden", "");
    WriteText("Data/locked.txt", "r");
    fs::permissions("Data/locked.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The two entries are the access and modification times. 946684800 seconds after 1970 is the
    // start of 2000; adding the 11644473600 seconds from 1601 to 1970 and multiplying by
    // 10,000,000 gives kY2kFileTime.
    const timespec times[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "Data/Hero.PNG", times, 0), 0);

    PlatformFileInfo info{};
    ASSERT_EQ(PlatformGetFileInfo("data\\hero.png", &info), 0);
    EXPECT_STREQ(info.name, "Hero.PNG");  // the name as it is on disk
    // The attributes are compared whole: NORMAL stands alone, and the folder, hidden and read-only
    // entries below carry just their own flag.
    EXPECT_EQ(info.attributes, PLATFORM_ATTR_NORMAL);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.lastWriteTime, kY2kFileTime);
    EXPECT_NE(info.creationTime, 0u);

    // The trailing separator must not leave an empty last component; the name is still the
    // folder's, in its case on disk.
    ASSERT_EQ(PlatformGetFileInfo("DATA\\", &info), 0);
    EXPECT_STREQ(info.name, "Data");
    EXPECT_EQ(info.attributes, PLATFORM_ATTR_DIRECTORY);

    ASSERT_EQ(PlatformGetFileInfo("data/.hidden", &info), 0);
    EXPECT_EQ(info.attributes, PLATFORM_ATTR_HIDDEN);
    ASSERT_EQ(PlatformGetFileInfo("data/locked.txt", &info), 0);
    EXPECT_EQ(info.attributes, PLATFORM_ATTR_READONLY);
    // POSIX lets the folder's permissions decide a delete, so a plain unlink could remove this
    // file; the missing write permission has to be checked separately.
    EXPECT_EQ(PlatformDeleteFile("data/locked.txt"), -1);  // read-only files are not deleted

    EXPECT_EQ(PlatformGetFileInfo("data/missing", &info), -1);
    EXPECT_EQ(PlatformGetFileInfo("data/hero.png", nullptr), -1);
}

TEST_F(File, DirectoryListingComesInCaseFoldedOrderAfterDots) {
    WriteText("list/b.txt", "bb");
    WriteText("list/A.txt", "a");
    WriteText("list/c/inner", "");
    // Plain byte order would put "_x" between "A.txt" and "b.txt", so this name tells folding to
    // upper case from both byte order and folding to lower case.
    WriteText("list/_x", "");
    PlatformDirectory* dir = PlatformOpenDirectory("LIST");
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    std::vector<uint32_t> attributes;
    PlatformFileInfo info{};
    while (PlatformReadDirectory(dir, &info)) {
        names.push_back(info.name);
        attributes.push_back(info.attributes);
        if (names.back() == "b.txt") {
            EXPECT_EQ(info.size, 2u);
        }
    }
    // Reading past the end keeps returning false.
    EXPECT_FALSE(PlatformReadDirectory(dir, &info));
    PlatformCloseDirectory(dir);
    // '_' (0x5F) sorts after the folded letters (0x41-0x5A), as a case-insensitive folder lists
    // them.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.txt", "b.txt", "c", "_x"}));
    // The entries match the names one for one. "inner" appears in neither list, as a listing does
    // not go down into subfolders.
    EXPECT_EQ(attributes, (std::vector<uint32_t>{PLATFORM_ATTR_DIRECTORY, PLATFORM_ATTR_DIRECTORY,
                                                 PLATFORM_ATTR_NORMAL, PLATFORM_ATTR_NORMAL,
                                                 PLATFORM_ATTR_DIRECTORY, PLATFORM_ATTR_NORMAL}));

    EXPECT_EQ(PlatformOpenDirectory("missing"), nullptr);
    EXPECT_EQ(PlatformOpenDirectory("list/b.txt"), nullptr);
}

TEST_F(File, CurrentDirectoryGetAndSet) {
    // The current directory is reported with symbolic links resolved, so the expected path is made
    // canonical too.
    const std::string root = fs::canonical(dir.path()).string();
    char buffer[4096];
    ASSERT_EQ(PlatformGetCurrentDirectory(buffer, sizeof(buffer)), static_cast<int>(root.size()));
    EXPECT_EQ(std::string(buffer), root);

    fs::create_directories("Stage/One");
    ASSERT_EQ(PlatformSetCurrentDirectory("STAGE\\one"), 0);
    ASSERT_GT(PlatformGetCurrentDirectory(buffer, sizeof(buffer)), 0);
    // The stored path has the case on disk and the host's slashes, not the spelling passed in.
    EXPECT_EQ(std::string(buffer), root + "/Stage/One");
    ASSERT_EQ(PlatformSetCurrentDirectory("..\\.."), 0);
    ASSERT_GT(PlatformGetCurrentDirectory(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), root);

    // A buffer that cannot hold the path and its terminator gets nothing usable.
    EXPECT_EQ(PlatformGetCurrentDirectory(buffer, root.size()), -1);
    // One byte more than the path's length is just enough for the terminator, which the returned
    // length leaves out.
    EXPECT_EQ(PlatformGetCurrentDirectory(buffer, root.size() + 1), static_cast<int>(root.size()));
    EXPECT_EQ(PlatformSetCurrentDirectory("no_such_folder"), -1);
}

TEST_F(File, TempFileIsNewEmptyAndAbsolute) {
    char first[4096];
    char second[4096];
    ASSERT_EQ(PlatformCreateTempFile(first, sizeof(first)), 0);
    // The first file still exists here, so the second call has to come up with another name.
    ASSERT_EQ(PlatformCreateTempFile(second, sizeof(second)), 0);
    EXPECT_EQ(first[0], '/');
    EXPECT_STRNE(first, second);
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(fs::file_size(first), 0u);
    // The engine deletes it and creates it again without sharing.
    EXPECT_EQ(PlatformDeleteFile(first), 0);
    // CREATE_NEW works only if the delete really freed the name, and the delete would have been
    // refused had PlatformCreateTempFile left the file open.
    PlatformFile file =
        PlatformOpenFile(first, PLATFORM_FILE_WRITE, PLATFORM_SHARE_NONE, PLATFORM_CREATE_NEW);
    EXPECT_NE(file, PLATFORM_INVALID_FILE);
    PlatformCloseFile(file);
    // The names are absolute and need not lie in the scratch folder, so the test removes both
    // files itself.
    fs::remove(first);
    fs::remove(second);

    char tiny[4];
    EXPECT_EQ(PlatformCreateTempFile(tiny, sizeof(tiny)), -1);
}

}  // namespace
