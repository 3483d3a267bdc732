// Full paths and temporary files.
#include "file/stream_functions.h"
#include "stream_test_files.h"

#include "platform/file/file.h"

#include <filesystem>

namespace {

struct FullPathCase {
    const char* base;
    const char* path;
    const char* expected;  // null: fails with -1
};

// "\x95\x5C" is a two-byte character whose second byte is a backslash.
const FullPathCase kFullPathCases[] = {
    // Relative paths start from the base directory.
    {"/x/y", "../a", "/x/a"},
    {"/x/y", "a", "/x/y/a"},
    {"/x/y", "./a/./b", "/x/y/a/b"},
    {"/x/y", "a/../b", "/x/y/b"},
    {"/x/y", "a\\b/c", "/x/y/a/b/c"},
    {"/x/y", "a/", "/x/y/a"},
    {"/x/y", "", "/x/y"},
    {"/x/y", "../../b", "/b"},
    {"/x/y", "../..\\", "/"},
    {"/x/y", "a/..", "/x/y/a/.."},  // the last component goes on unchanged
    {"/x/y/", "a", "/x/y/a"},
    {"/", "a", "/a"},
    // A leading separator means the root; without a drive it keeps its own separator.
    {"/x/y", "\\a", "\\a"},
    {"/x/y", "/a/b/../c", "/a/c"},
    // Drives are text that ".." never cuts.
    {"D:\\x\\y", "..\\a", "D:\\x\\a"},
    {"D:\\x", "\\a", "D:\\a"},
    {"D:\\x", "a", "D:\\x\\a"},
    {"/x/y", "C:a\\b", "C:\\a\\b"},
    {"/x/y", "C:\\a\\..\\..\\b", "C:\\b"},
    // Two-byte characters stay whole, also when their second byte is a backslash.
    {"/x", "\x95\x5C\\a", "/x/\x95\x5C/a"},
    {"/x/\x95\x5C", "../a", "/x/a"},
    // Empty components fail.
    {"/x/y", "a\\\\b", nullptr},
    {"/x/y", "a//b", nullptr},
    {"/x/y", "//a", nullptr},
    {"D:\\x", "C:\\\\a", nullptr},
};

void PrintTo(const FullPathCase& c, std::ostream* out) {
    *out << '"' << c.base << "\" + \"" << c.path << '"';
}

using StreamPath = StreamTest;

class MakeFullPathTable : public ::testing::TestWithParam<FullPathCase> {};

TEST_P(MakeFullPathTable, Resolves) {
    const FullPathCase& c = GetParam();
    char out[STREAM_PATH_SIZE] = "unchanged";
    const int32_t result = MakeFullPath(c.path, out, c.base);
    if (c.expected == nullptr) {
        EXPECT_EQ(result, -1) << out;
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(out, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeFullPathTable, ::testing::ValuesIn(kFullPathCases));

TEST(MakeFullPath, ResultsThatDoNotFitAreRefused) {
    const std::string base = "/" + std::string(250, 'b');
    char out[STREAM_PATH_SIZE];
    EXPECT_EQ(MakeFullPath("12345678", out, base.c_str()), -1);
    EXPECT_EQ(MakeFullPath("1234567", out, base.c_str()), 0);
    EXPECT_EQ(std::string(out), base + "/1234567");
    const std::string longName(300, 'n');
    EXPECT_EQ(MakeFullPath(longName.c_str(), out, "/x"), -1);
    EXPECT_EQ(MakeFullPath(("../" + longName).c_str(), out, "/x"), -1);
    EXPECT_EQ(MakeFullPath(nullptr, out, "/x"), -1);
}

TEST_F(StreamPath, MakeFullPathWithoutABaseUsesTheCurrentDirectory) {
    SelectStreamFunctions(GetPlainStreamFunctions());
    char out[STREAM_PATH_SIZE];
    ASSERT_EQ(MakeFullPath("sub/../file.txt", out, nullptr), 0);
    EXPECT_EQ(std::string(out), dir_.path() + "/file.txt");
    SelectStreamFunctions(nullptr);
}

TEST_F(StreamPath, CreateTempFileGivesAnEmptyFileHeldForWriting) {
    char name[STREAM_PATH_SIZE] = {};
    const intptr_t file = CreateTempFile(name);
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    const std::filesystem::path path(name);
    EXPECT_TRUE(path.is_absolute()) << name;
    EXPECT_EQ(path.parent_path(), std::filesystem::temp_directory_path()) << name;
    EXPECT_EQ(path.filename().string().rfind("tmp", 0), 0u) << name;
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    // Held without sharing: nobody else opens it meanwhile.
    EXPECT_EQ(PlatformOpenFile(name, PLATFORM_FILE_READ, PLATFORM_SHARE_READ | PLATFORM_SHARE_WRITE,
                               PLATFORM_OPEN_EXISTING),
              PLATFORM_INVALID_FILE);
    EXPECT_EQ(PlatformWriteFile(file, "abc", 3), 3);
    PlatformCloseFile(file);
    EXPECT_EQ(std::filesystem::file_size(path), 3u);

    // Each call makes a new file.
    char second[STREAM_PATH_SIZE] = {};
    const intptr_t other = CreateTempFile(second);
    ASSERT_NE(other, PLATFORM_INVALID_FILE);
    EXPECT_NE(std::string(second), std::string(name));
    PlatformCloseFile(other);
    EXPECT_EQ(PlatformDeleteFile(second), 0);
    EXPECT_EQ(PlatformDeleteFile(name), 0);
}

}  // namespace
