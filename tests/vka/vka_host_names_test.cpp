// vka_host_names_test.cpp: vka with the names and times a Linux user has: UTF-8 arguments that
// become the engine's CP932, times before 1970 and folder times, names that differ only in
// case, and backslashes inside names.
#include "archive_image.h"
#include "file/archive_format.h"
#include "vka_commands.h"
#include "vka_test_support.h"

#include "platform/scratch_dir.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace vka_test;
namespace fs = std::filesystem;
using namespace std::chrono;

// A file time in the archive's unit (100 ns), from the host clock.
int64_t Ticks(const fs::path& path) {
    const auto since1970 = file_clock::to_sys(fs::last_write_time(path)).time_since_epoch();
    return duration_cast<nanoseconds>(since1970).count() / 100;
}

void SetTime(const fs::path& path, sys_days day, nanoseconds into) {
    fs::last_write_time(path, file_clock::from_sys(day + into));
}

// The key reaches the engine as CP932: the archive opens with the CP932 bytes of the key, and
// a key CP932 cannot hold is refused before anything is written.
TEST(VkaHostNames, KeyArgumentIsConvertedToCp932) {
    ScratchDir scratch;
    WriteFile("src/a.txt", "frog");
    const char* keyUtf8 = "\xE3\x81\x8B\xE3\x81\x88\xE3\x82\x8B";  // かえる
    const char* keyCp932 = "\x82\xA9\x82\xA6\x82\xE9";
    Result r = Vka({"pack", "src", "k.vka", "--key", keyUtf8});
    ASSERT_EQ(r.code, VKA_EXIT_OK) << r.err;

    ArchiveImage image;
    std::string error;
    ASSERT_EQ(OpenArchiveImage("k.vka", keyCp932, &image, &error), 0) << error;
    EXPECT_FALSE(image.fallbackKey);
    ASSERT_EQ(image.members.size(), 1u);
    EXPECT_EQ(image.members[0].path, "a.txt");

    r = Vka({"list", "k.vka", "--key", keyUtf8});
    EXPECT_EQ(r.code, VKA_EXIT_OK) << r.err;
    EXPECT_NE(r.out.find("a.txt"), std::string::npos);

    for (const char* command : {"pack", "list", "extract"}) {
        std::vector<const char*> words = {command};
        if (std::strcmp(command, "pack") == 0) words.push_back("src");
        words.push_back("e.vka");
        if (std::strcmp(command, "extract") == 0) words.push_back("out");
        words.push_back("--key");
        words.push_back("\xF0\x9F\x90\xB8");  // a frog emoji
        r = Vka(words);
        EXPECT_EQ(r.code, VKA_EXIT_FAILURE) << command;
        EXPECT_NE(r.err.find("key has a character that Shift-JIS (CP932) cannot hold"),
                  std::string::npos)
            << command << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists("e.vka"));
    EXPECT_FALSE(fs::exists("out"));
}

// Files and folders get back the times the archive holds, those before 1970 included (to the
// 100 ns the archive keeps).
TEST(VkaHostNames, ExtractRestoresFileAndFolderTimesBefore1970Too) {
    ScratchDir scratch;
    WriteFile("src/old.txt", "1960");
    WriteFile("src/Older/first.txt", "1905");
    WriteFile("src/New/late.txt", "2030");
    fs::create_directories("src/Older/Empty");
    struct Dated {
        const char* path;
        sys_days day;
        nanoseconds into;
    };
    // Files first: writing them changes their folders' times.
    const Dated dated[] = {
        {"old.txt", sys_days{1960y / 6 / 1}, hours{12} + nanoseconds{123456700}},
        {"Older/first.txt", sys_days{1905y / 1 / 2}, seconds{1}},
        {"New/late.txt", sys_days{2030y / 3 / 4}, minutes{5}},
        {"Older/Empty", sys_days{1969y / 12 / 31}, hours{23} + seconds{59}},
        {"Older", sys_days{1950y / 1 / 1}, nanoseconds{0}},
        {"New", sys_days{2001y / 9 / 1}, milliseconds{250}},
    };
    for (const Dated& d : dated) SetTime(fs::path("src") / d.path, d.day, d.into);

    Result r = Vka({"pack", "src", "t.vka"});
    ASSERT_EQ(r.code, VKA_EXIT_OK) << r.err;
    r = Vka({"extract", "t.vka", "copy"});
    ASSERT_EQ(r.code, VKA_EXIT_OK) << r.err;
    for (const Dated& d : dated) {
        const int64_t want =
            duration_cast<nanoseconds>((d.day + d.into).time_since_epoch()).count() / 100;
        ASSERT_EQ(Ticks(fs::path("src") / d.path), want) << d.path << ": the source time";
        EXPECT_EQ(Ticks(fs::path("copy") / d.path), want) << d.path;
    }
}

// Two names of one folder that the engine cannot tell apart (it ignores the case of ASCII
// letters) make pack refuse, naming both; names that only look alike are packed.
TEST(VkaHostNames, PackRefusesNamesEqualWithoutRegardToCase) {
    struct Case {
        const char* what;
        std::vector<const char*> files;  // under src/
        const char* first;               // both named in the message; null: packs
        const char* second;
    };
    const Case cases[] = {
        {"at the root", {"a.txt", "A.TXT"}, "a.txt", "A.TXT"},
        {"in a folder", {"d/x.bin", "d/X.bin", "d/y.bin"}, "d/X.bin", "d/x.bin"},
        {"a folder and a file", {"Data/f.txt", "DATA"}, "DATA", "Data"},
        // ア (0x83 0x41) and ヂ (0x83 0x61): trail bytes are not letters.
        {"trail bytes", {"\xE3\x82\xA2.txt", "\xE3\x83\x82.txt"}, nullptr, nullptr},
        // Full-width ａ and Ａ are two-byte characters, kept as they stand.
        {"full-width letters", {"\xEF\xBD\x81.txt", "\xEF\xBC\xA1.txt"}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        for (const char* file : c.files) WriteFile(fs::path("src") / file, file);
        const Result r = Vka({"pack", "src", "c.vka"});
        if (c.first == nullptr) {
            EXPECT_EQ(r.code, VKA_EXIT_OK) << c.what << ": " << r.err;
            EXPECT_EQ(Vka({"extract", "c.vka", "out"}).code, VKA_EXIT_OK) << c.what;
            for (const char* file : c.files)
                EXPECT_EQ(ReadFile(fs::path("out") / file), file) << c.what;
            continue;
        }
        EXPECT_EQ(r.code, VKA_EXIT_FAILURE) << c.what;
        for (const char* name : {c.first, c.second}) {
            const std::string shown = (fs::path("src") / name).string();
            EXPECT_NE(r.err.find(shown), std::string::npos) << c.what << ": " << r.err;
        }
        EXPECT_NE(r.err.find("differ only in case"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists("c.vka")) << c.what;
    }
}

// A backslash inside a name on disk is refused by pack with a message that says why.
TEST(VkaHostNames, PackRefusesABackslashInAName) {
    for (const char* file : {"a\\b.txt", "dir\\name/f.txt"}) {
        ScratchDir scratch;
        WriteFile(fs::path("src") / file, "x");
        const Result r = Vka({"pack", "src", "b.vka"});
        EXPECT_EQ(r.code, VKA_EXIT_FAILURE) << file;
        EXPECT_NE(r.err.find("backslash"), std::string::npos) << file << ": " << r.err;
        EXPECT_FALSE(fs::exists("b.vka")) << file;
    }
}

// Rewrites the stored names of a packed archive: each 'X' inside the given names becomes '\'
// (another writer could store such names; this one refuses them).
void PutBackslashes(const fs::path& archive, const std::vector<std::string>& names) {
    std::string bytes = ReadFile(archive);
    uint8_t key[ARCHIVE_KEY_SIZE];
    DeriveArchiveKey(nullptr, key);
    ApplyArchiveKey(bytes.data(), bytes.size(), 0, key);
    ArchiveHeader header;
    ParseArchiveHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &header);
    for (const std::string& name : names) {
        const size_t at = bytes.find(name + '\0', header.headStart);
        ASSERT_NE(at, std::string::npos) << name;
        for (size_t i = at; i < at + name.size(); ++i)
            if (bytes[i] == 'X') bytes[i] = '\\';
    }
    ApplyArchiveKey(bytes.data(), bytes.size(), 0, key);
    WriteFile(archive, bytes);
}

// A backslash inside a folder's name and inside a file's name behave the same: the name is
// written as it stands, with a warning that the engine never finds it; list shows it too.
TEST(VkaHostNames, BackslashInsideArchiveNamesIsKeptInTheName) {
    ScratchDir scratch;
    WriteFile("src/aXb/f.txt", "in the folder");
    WriteFile("src/cXd.txt", "the file");
    WriteFile("src/plain.txt", "plain");
    ASSERT_EQ(Vka({"pack", "src", "s.vka"}).code, VKA_EXIT_OK);
    PutBackslashes("s.vka", {"aXb", "cXd.txt"});

    const Result list = Vka({"list", "s.vka"});
    ASSERT_EQ(list.code, VKA_EXIT_OK) << list.err;
    EXPECT_NE(list.out.find("  a\\b/\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("  a\\b/f.txt\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("  c\\d.txt\n"), std::string::npos) << list.out;

    const Result r = Vka({"extract", "s.vka", "out"});
    ASSERT_EQ(r.code, VKA_EXIT_OK) << r.err;
    EXPECT_EQ(ReadFile("out/a\\b/f.txt"), "in the folder");
    EXPECT_EQ(ReadFile("out/c\\d.txt"), "the file");
    EXPECT_EQ(ReadFile("out/plain.txt"), "plain");
    EXPECT_FALSE(fs::exists("out/a")) << "no folder level made of the backslash";
    EXPECT_FALSE(fs::exists("out/c"));
    for (const std::string name : {"a\\b", "c\\d.txt"}) {
        EXPECT_NE(r.err.find(": the name " + name + " holds a backslash"), std::string::npos)
            << name << ": " << r.err;
    }
}

}  // namespace
