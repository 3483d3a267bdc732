// archive_path_test.cpp: full archive paths, path splitting and wildcard matching.
#include "../platform/scratch_dir.h"
#include "file/archive_reader.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace {

// The scratch folder as MakeArchiveFullPath spells it: upper case, backslashes.
std::string Canonical(const std::string& path) {
    std::string s = path;
    for (char& c : s) {
        if (c == '/') c = '\\';
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

TEST(MakeArchiveFullPath, RelativeAbsoluteDotsAndSeparators) {
    ScratchDir dir;
    const std::string base = Canonical(dir.path());
    struct Case {
        const char* path;
        std::string expected;
    };
    const Case cases[] = {
        {"data\\img\\a.png", base + "\\DATA\\IMG\\A.PNG"},
        {"Data/Img/a.Png", base + "\\DATA\\IMG\\A.PNG"},
        {"./data//img/./a.png", base + "\\DATA\\IMG\\A.PNG"},
        {"data\\..\\b.png", base + "\\B.PNG"},
        {"/abs/x.png", "\\ABS\\X.PNG"},
        {"\\abs\\x.png", "\\ABS\\X.PNG"},
        {"\\\\server\\share\\x", "\\SERVER\\SHARE\\X"},  // no network names: from the root
        {"//x", "\\X"},
        {"C:\\data\\a", base + "\\C:\\DATA\\A"},  // a drive letter is text
        {"/a/../../../b", "\\B"},                 // never above the root
        {"/a/b/..", "\\A\\B\\.."},                // the last component is kept as it is
        {"data/", base + "\\DATA"},
    };
    for (const Case& c : cases) {
        char out[ARCHIVE_NAME_SIZE];
        ASSERT_EQ(MakeArchiveFullPath(c.path, out), 0) << c.path;
        EXPECT_EQ(std::string(out), c.expected) << c.path;
    }
}

TEST(MakeArchiveFullPath, ShiftJisPairsStayWholeAndTooLongFails) {
    char out[ARCHIVE_NAME_SIZE];
    // 0x95 0x5C is one character whose second byte looks like a backslash: it must neither
    // split the component nor be where ".." cuts back to.
    const char sjis[] =
        "/\x95\x5C"
        "a/b/../c";
    ASSERT_EQ(MakeArchiveFullPath(sjis, out), 0);
    EXPECT_EQ(std::string(out),
              "\\\x95\x5C"
              "A\\C");

    const std::string longPath = "/" + std::string(300, 'a');
    EXPECT_EQ(MakeArchiveFullPath(longPath.c_str(), out), -1);
    const std::string justFits = "/" + std::string(254, 'a');  // "\" + 254 = 255 bytes
    EXPECT_EQ(MakeArchiveFullPath(justFits.c_str(), out), 0);
    const std::string oneOver = "/" + std::string(255, 'a');
    EXPECT_EQ(MakeArchiveFullPath(oneOver.c_str(), out), -1);
}

TEST(SplitPath, AtTheLastSeparatorInUpperCase) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
    };
    const Case cases[] = {
        {"img\\*.png", "IMG", "*.PNG"},
        {"a/b\\c?", "A/B", "C?"},
        {"x:y", "X", "Y"},
        {"*", "", "*"},
        {"\x95\x5C"
         "a",
         "",
         "\x95\x5C"
         "A"},  // the trail byte 0x5C is no separator
    };
    for (const Case& c : cases) {
        char directory[STREAM_PATH_SIZE];
        char name[STREAM_PATH_SIZE];
        ASSERT_EQ(SplitPath(c.path, directory, name, sizeof(name)), 0) << c.path;
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
    char directory[8];
    char name[8];
    EXPECT_EQ(SplitPath("a\\too-long-name", directory, name, sizeof(name)), -1);
}

TEST(MatchWildcard, Table) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.PNG", "A.PNG", true},
        {"*.PNG", "A.B.PNG", false},  // the star takes up to the first '.', no backtracking
        {"*.PNG", "A.JPG", false},
        {"F?G", "FXG", true},
        {"F?G", "FG", false},
        {"F?G", "FXXG", false},
        {"*", "ANYTHING", true},
        {"**", "", true},
        {"*", ".", true},
        {".", ".", true},
        {".", "..", false},
        {"A*", "A", true},
        {"A", "AB", false},
        {"AB", "A", false},
        {"*B", "AAB", true},
        {"\x82\xA0*", "\x82\xA0.TXT", true},
        {"\x82\xA0", "\x82\xA1", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match ? 0 : -1)
            << c.pattern << " vs " << c.name;
    }
}

}  // namespace
