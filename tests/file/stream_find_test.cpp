// Searching folders through the plain-file set: wildcard names, the entries reported, and the
// end of a search.
#include "common/time_zone_guard.h"
#include "file/name_pattern.h"
#include "file/stream_functions.h"
#include "stream_test_files.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

// Checks name matching against a table of patterns, then runs real folder searches through the
// plain stream functions. The table cases call MatchNamePattern directly and touch no files, while
// the folder cases search a small tree built in SetUp. FindFirst already delivers the first entry,
// FindNext overwrites the same FileInfo until it answers -1, and FindClose ends the search.
// Relative patterns rely on the current directory being the test's own folder.
struct PatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// "\x83\x41" and "\x83\x61" are two-byte characters whose second bytes are 'A' and 'a'.
const PatternCase kPatternCases[] = {
    {"*.png", "a.png", true},
    {"*.png", "A.PNG", true},
    {"*.PNG", "shot.png", true},
    {"*.png", "a.pngx", false},
    {"*.png", "png", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"a?c", "abbc", false},
    {"a*b*c", "aXbYbZc", true},
    {"a*b*c", "aXbYbZ", false},
    {"*", "anything.at.all", true},
    {"*.*", "readme", true},
    {"*.*", "a.b", true},
    {"x.*", "x", true},
    {"x.*", "xy", false},
    {"x.?", "x", false},
    {"?", "\x83\x41", true},  // one character of two bytes
    {"??", "\x83\x41", false},
    {"\x83\x41*", "\x83\x41.txt", true},
    {"\x83\x61", "\x83\x41", false},  // second bytes are not letters to fold
    {"*A", "\x83\x41", false},        // nor characters of their own
    {"", "a", false},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of its pointers.
void PrintTo(const PatternCase& c, std::ostream* out) {
    *out << '"' << c.pattern << "\" / \"" << c.name << '"';
}

class NamePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NamePattern, Matches) {
    const PatternCase& c = GetParam();
    EXPECT_EQ(MatchNamePattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, NamePattern, ::testing::ValuesIn(kPatternCases));

class StreamFind : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        // A folder named like an image, so the wildcard results show that directories are reported
        // next to files.
        fs::create_directories("pics/d.png");
        WriteBytes("pics/b.png", PatternBytes(1234, 1));
        WriteBytes("pics/A.PNG", PatternBytes(10, 2));
        WriteBytes("pics/c.txt", PatternBytes(5, 3));
        plain_ = GetPlainStreamFunctions();
    }

    // Names in the order the search reports them.
    std::vector<std::string> Names(const char* pattern) {
        std::vector<std::string> names;
        FileInfo info{};
        const FindHandle find = plain_->FindFirst(pattern, &info);
        // No match and a missing folder both end here as an empty list, and there is no handle to
        // close.
        if (find == NO_FIND_HANDLE) return names;
        // The body runs before FindNext because FindFirst has already filled in the first entry; a
        // plain while loop would lose it.
        do {
            names.push_back(info.name);
        } while (plain_->FindNext(find, &info) == 0);
        EXPECT_EQ(plain_->FindClose(find), 0);
        return names;
    }

    const StreamFunctions* plain_ = nullptr;
};

TEST_F(StreamFind, ListsTheMatchingEntriesOfTheFolder) {
    // Sorted by name: SetUp creates these three in the opposite order, d.png first and A.PNG last.
    const std::vector<std::string> png = {"A.PNG", "b.png", "d.png"};
    EXPECT_EQ(Names("pics\\*.png"), png);
    EXPECT_EQ(Names("pics/*.PNG"), png);
    // The folder part of the pattern ignores case as well, not just the name.
    EXPECT_EQ(Names("PICS\\?.txt"), std::vector<std::string>{"c.txt"});
    EXPECT_EQ(Names((dir_.path() + "/pics/b.*").c_str()), std::vector<std::string>{"b.png"});
    // Four entries from SetUp plus the two dot entries give 6.
    EXPECT_EQ(Names("pics\\*").size(), 6u);  // "." and ".." are entries too
    EXPECT_EQ(Names("*"), (std::vector<std::string>{".", "..", "pics"}));
    EXPECT_TRUE(Names("pics\\*.bmp").empty());
    EXPECT_TRUE(Names("missing\\*.png").empty());
    // With nothing after the separator there is no name to match, so the folder's contents are not
    // listed.
    EXPECT_TRUE(Names("pics\\").empty());
}

TEST_F(StreamFind, FillsTheEntrysDetails) {
    // The entry's times are local, so the zone is fixed to make the UTC stamp below read back with
    // the same numbers.
    TimeZoneGuard zone("UTC");
    const auto stamp = std::chrono::sys_days{std::chrono::year{2001} / 2 / 3} +
                       std::chrono::hours{4} + std::chrono::minutes{5} + std::chrono::seconds{6};
    fs::last_write_time("pics/b.png", std::chrono::file_clock::from_sys(stamp));

    FileInfo info{};
    const FindHandle find = plain_->FindFirst("pics\\b.png", &info);
    ASSERT_NE(find, NO_FIND_HANDLE);
    EXPECT_STREQ(info.name, "b.png");
    EXPECT_EQ(info.isDirectory, 0);
    EXPECT_EQ(info.sizeLow, 1234u);
    EXPECT_EQ(info.sizeHigh, 0u);
    const LocalDateTime& t = info.lastWriteTime;
    EXPECT_EQ((std::vector<int32_t>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int32_t>{2001, 2, 3, 4, 5, 6}));
    // Only the write time was set above, so the creation time can only be given a lower bound.
    EXPECT_GE(info.creationTime.year, 2001);
    // Kept to compare byte for byte: a FindNext that finds nothing more must leave the caller's
    // struct as it was.
    FileInfo untouched = info;
    EXPECT_EQ(plain_->FindNext(find, &info), -1);
    EXPECT_EQ(0, std::memcmp(&untouched, &info, sizeof(info)));
    EXPECT_EQ(plain_->FindClose(find), 0);

    const FindHandle folder = plain_->FindFirst("pics\\d.*", nullptr);  // info is optional
    ASSERT_NE(folder, NO_FIND_HANDLE);
    EXPECT_EQ(plain_->FindNext(folder, nullptr), -1);
    EXPECT_EQ(plain_->FindClose(folder), 0);
    const FindHandle again = plain_->FindFirst("pics\\d.png", &info);
    ASSERT_NE(again, NO_FIND_HANDLE);
    EXPECT_EQ(info.isDirectory, 1);
    EXPECT_EQ(plain_->FindClose(again), 0);
}

TEST_F(StreamFind, NoHandleIsRefused) {
    EXPECT_EQ(plain_->FindNext(NO_FIND_HANDLE, nullptr), -1);
    EXPECT_EQ(plain_->FindClose(NO_FIND_HANDLE), -1);
    // 5 + 300 = 305 bytes, too long for a search path, so it is refused before any question of a
    // match.
    const std::string tooLong = "pics\\" + std::string(300, 'x');
    EXPECT_EQ(plain_->FindFirst(tooLong.c_str(), nullptr), NO_FIND_HANDLE);
    EXPECT_EQ(plain_->FindFirst(nullptr, nullptr), NO_FIND_HANDLE);
}

}  // namespace
