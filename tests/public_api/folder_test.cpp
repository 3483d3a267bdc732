// The per-user data folder (from XDG_DATA_HOME or HOME, made on request, in the program's
// string encoding) and the folder of the running program.
#include "public_program.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace {

using Folders = PublicProgram;

// Asks for the per-user data folder and folds the result into one string, "-1" on failure, so that
// the tests can compare a path or a refusal in the same way. The tests steer the answer through
// the game name, HOME, XDG_DATA_HOME and the string setting, and point both variables into the
// fixture's temporary folder, which is removed at the end.
std::string Folder(int32_t create) {
    char buffer[1024] = "unchanged";
    if (GetUserDataFolder(buffer, sizeof(buffer), create) != 0) return "-1";
    return buffer;
}

TEST_F(Folders, UserDataFolderFollowsXdgAndHome) {
    const std::string root = folder_.string();
    EXPECT_EQ(Folder(FALSE), "-1");  // no game name yet
    // Setting an unusable name still returns 0; the refusal comes only when the folder is asked
    // for.
    for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_EQ(SetGameName(bad), 0);
    EXPECT_EQ(Folder(FALSE), "-1");  // the last of those names is unusable too
    ASSERT_EQ(SetGameName("My Game"), 0);

    struct Case {
        bool set;
        std::string xdg;
        std::string expected;
    };
    // Trailing slashes are dropped, and a relative, empty or unset XDG_DATA_HOME falls back to
    // HOME.
    const Case cases[] = {
        {true, root + "/xdg", root + "/xdg/My Game"},
        {true, root + "/xdg2//", root + "/xdg2/My Game"},
        {true, "relative/not/used", root + "/home/.local/share/My Game"},
        {true, "", root + "/home/.local/share/My Game"},
        {false, "", root + "/home/.local/share/My Game"},
    };
    setenv("HOME", (root + "/home").c_str(), 1);
    for (const Case& c : cases) {
        if (c.set) {
            setenv("XDG_DATA_HOME", c.xdg.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(Folder(FALSE), c.expected) << (c.set ? c.xdg : "(unset)");
        EXPECT_FALSE(std::filesystem::exists(c.expected));  // only made on request
        EXPECT_EQ(Folder(TRUE), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
        EXPECT_EQ(Folder(TRUE), c.expected);  // already there is fine
        // The last three cases expect the same folder, so it must be gone before the next one
        // checks that nothing was made.
        std::filesystem::remove_all(c.expected);
    }
    // Too small for any result, as "/My Game" alone needs 9 bytes with its terminator.
    char small[8];
    EXPECT_EQ(GetUserDataFolder(small, sizeof(small), FALSE), -1);
}

TEST_F(Folders, NamesAndPathsFollowTheStringSetting) {
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    ASSERT_EQ(SetGameName("\x83\x51\x81\x5B\x83\x80"), 0);  // CP932 "game" in katakana
    const std::string utf8Name = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";
    EXPECT_EQ(Folder(TRUE), folder_.string() + "/\x83\x51\x81\x5B\x83\x80");
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / utf8Name));  // UTF-8 on disk
    ASSERT_EQ(SetUseUtf8Strings(TRUE), 0);
    EXPECT_EQ(Folder(FALSE), folder_.string() + "/" + utf8Name);
    SetUseUtf8Strings(FALSE);
}

TEST_F(Folders, ProgramFolderHoldsTheRunningProgram) {
    char buffer[1024];
    ASSERT_EQ(GetProgramFolder(buffer, sizeof(buffer)), 0);
    char exe[PATH_MAX] = {};
    // readlink adds no terminator, so the last byte of the zeroed buffer is held back.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    EXPECT_EQ(std::filesystem::path(exe).parent_path().string(), buffer);
    EXPECT_TRUE(std::filesystem::exists(std::string(buffer) + "/test_public_api"));
    char small[2];
    EXPECT_EQ(GetProgramFolder(small, sizeof(small)), -1);
}

}  // namespace
