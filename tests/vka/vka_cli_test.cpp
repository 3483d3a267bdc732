// vka_cli_test.cpp: the vka commands, through RunVka and through the built program, with sound
// and with hostile archives.
#include "archive_image.h"
#include "file/archive_format.h"
#include "vka_commands.h"
#include "vka_test_support.h"

#include "platform/scratch_dir.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace vka_test;

using Bytes = std::vector<uint8_t>;

// Drives pack, list and extract on small trees and checks exit codes, messages and the files that
// come back. MakeTree lays out the tree for the plain command tests; the damage tests pack their
// own through PackAndUnscramble, change plain bytes, and let WriteScrambled apply the key again so
// that the commands can open the result. Most tests call RunVka in process through Vka, while the
// last one starts the built binary through the shell. Paths are relative to the scratch folder, so
// a test creates its ScratchDir before it writes anything.
void MakeTree() {
    std::string script;
    for (int i = 0; i < 300; ++i)
        script += "LoadGraph(\"frog" + std::to_string(i % 3) + ".png\");\n";
    WriteFile("src/script.txt", script);
    WriteFile("src/Data/Frog.bin", std::string(3000, '\x7F'));
    WriteFile("src/Data/\xE8\xA1\xA8.txt", "hyou");  // 表: its CP932 trail byte is '\'
    fs::create_directories("src/Data/Empty");
}

TEST(VkaCommands, PackListExtractRoundTrip) {
    ScratchDir scratch;
    MakeTree();
    Result r = Vka({"pack", "src", "out.vka", "--key", "frog"});
    ASSERT_EQ(r.code, VKA_EXIT_OK) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");  // not a terminal: no progress

    r = Vka({"list", "out.vka", "--key", "frog"});
    ASSERT_EQ(r.code, VKA_EXIT_OK) << r.err;
    // The prefix stops just before the stored size of Frog.bin, whose exact value depends on the
    // compressor. Folders come ahead of the files of the same level, so Data/ and Data/Empty/
    // precede Frog.bin.
    const std::string expected =
        "     <dir>          -  Data/\n"
        "     <dir>          -  Data/Empty/\n"
        "      3000         ";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    // Frog.bin is compressed (a few bytes stored), the tiny 表.txt is stored as is.
    const size_t frog = r.out.find("  Data/Frog.bin\n");
    ASSERT_NE(frog, std::string::npos) << r.out;
    // The text between the prefix and the name is the stored-size column; stoi skips its leading
    // blanks. The 3000 equal bytes must shrink to under 100.
    EXPECT_LT(std::stoi(r.out.substr(expected.size(), frog - expected.size())), 100);
    EXPECT_NE(r.out.find("\n         4          4  Data/\xE8\xA1\xA8.txt\n"), std::string::npos);
    EXPECT_NE(r.out.find("  script.txt\n"), std::string::npos);

    r = Vka({"extract", "out.vka", "copy", "--key", "frog"});
    ASSERT_EQ(r.code, VKA_EXIT_OK) << r.err;
    for (const char* name : {"script.txt", "Data/Frog.bin", "Data/\xE8\xA1\xA8.txt"}) {
        EXPECT_EQ(ReadFile(fs::path("copy") / name), ReadFile(fs::path("src") / name)) << name;
        // Archives keep times in 100 ns units.
        const auto ticks = [](const fs::path& p) {
            // The count is taken as nanoseconds, so 1234567 becomes 12345 ticks. Without the
            // division, digits that the archive cannot hold would make the comparison fail.
            return std::chrono::file_clock::to_sys(fs::last_write_time(p))
                       .time_since_epoch()
                       .count() /
                   100;
        };
        EXPECT_EQ(ticks(fs::path("copy") / name), ticks(fs::path("src") / name)) << name;
    }
    // No file lies in this folder, so it can come back only through its own directory entry.
    EXPECT_TRUE(fs::is_directory("copy/Data/Empty"));

    // Without the key the archive is not recognised.
    EXPECT_EQ(Vka({"list", "out.vka"}).code, VKA_EXIT_FAILURE);
}

TEST(VkaCommands, StoreAndVersionOptions) {
    ScratchDir scratch;
    MakeTree();
    for (const char* version : {"0", "1", "2", "3"}) {
        ASSERT_EQ(Vka({"pack", "src", "v.vka", "--version", version}).code, VKA_EXIT_OK);
        const Result r = Vka({"list", "v.vka"});
        // Versions are single digits, so comparing characters is enough: 0 and 1 must show 3000 as
        // both sizes, 2 and 3 must not.
        const bool compresses = version[0] >= '2';
        EXPECT_EQ(r.out.find("      3000       3000  Data/Frog.bin") != std::string::npos,
                  !compresses)
            << version;
    }
    ASSERT_EQ(Vka({"pack", "src", "s.vka", "--store"}).code, VKA_EXIT_OK);
    EXPECT_NE(Vka({"list", "s.vka"}).out.find("      3000       3000  Data/Frog.bin"),
              std::string::npos);
}

TEST(VkaCommands, UsageAndFailureExitCodes) {
    ScratchDir scratch;
    MakeTree();
    struct Case {
        std::vector<const char*> words;
        int code;
    };
    // The usage rows are wrong by their words alone. The failure rows are well formed and fail on
    // the files they name: a missing source or archive, an output inside the packed tree, or a
    // file that is no archive.
    const Case cases[] = {
        {{}, VKA_EXIT_USAGE},
        {{"unpack", "a.vka"}, VKA_EXIT_USAGE},
        {{"pack", "src"}, VKA_EXIT_USAGE},
        {{"pack", "src", "a.vka", "--version", "4"}, VKA_EXIT_USAGE},
        {{"pack", "src", "a.vka", "--key"}, VKA_EXIT_USAGE},
        {{"list", "a.vka", "--store"}, VKA_EXIT_USAGE},
        {{"extract", "a.vka"}, VKA_EXIT_USAGE},
        {{"pack", "missing", "a.vka"}, VKA_EXIT_FAILURE},
        {{"pack", "src", "src/Data/inside.vka"}, VKA_EXIT_FAILURE},
        {{"list", "missing.vka"}, VKA_EXIT_FAILURE},
        {{"list", "src/script.txt"}, VKA_EXIT_FAILURE},
        {{"extract", "missing.vka", "out"}, VKA_EXIT_FAILURE},
    };
    for (const Case& c : cases) {
        const Result r = Vka(c.words);
        EXPECT_EQ(r.code, c.code) << (c.words.empty() ? "(none)" : c.words[0]) << " "
                                  << c.words.size();
        EXPECT_NE(r.err, "");
    }
    // The refused pack must not leave its output behind in the source tree.
    EXPECT_FALSE(fs::exists("src/Data/inside.vka"));
}

// ---------------------------------------------------------------------------------------------
// Hostile archives: a packed archive, unscrambled, damaged in one field and scrambled again.

struct Layout {
    Bytes raw;  // unscrambled
    // Parsed once from the undamaged bytes and not updated by damage to raw, so the accessors
    // below still find the original places after a header field is overwritten.
    ArchiveHeader header;
    // Computed from raw on each call, so a copied Layout points into its own bytes. Resizing raw
    // invalidates pointers obtained earlier.
    uint8_t* Block() { return raw.data() + header.headStart; }
    // An entry takes 44 bytes, and the table offset counts from the header block, not from the
    // file start: Entry(1) lies 44 bytes after Entry(0).
    uint8_t* Entry(int index) { return Block() + header.fileTableOffset + index * 44; }
    uint8_t* Record(uint32_t offset) { return Block() + header.directoryTableOffset + offset; }
};

// Stores v with its lowest byte first, whatever the host order: 504 (0x1F8) becomes F8 01 00 00.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Packs without --key, which matches the null key text given to DeriveArchiveKey here. The header
// can be parsed only after the key has been applied to the whole file from position 0.
Layout PackAndUnscramble() {
    // 503 bytes in all, mostly one long run, so that the member is stored compressed. The
    // damaged-tokens case relies on this length.
    WriteFile("src/a.txt", std::string(500, 'a') + "end");
    WriteFile("src/d/b.txt", "bee");
    EXPECT_EQ(Vka({"pack", "src", "good.vka"}).code, VKA_EXIT_OK);
    Layout layout;
    const std::string bytes = ReadFile("good.vka");
    layout.raw.assign(bytes.begin(), bytes.end());
    uint8_t key[ARCHIVE_KEY_SIZE];
    DeriveArchiveKey(nullptr, key);
    ApplyArchiveKey(layout.raw.data(), layout.raw.size(), 0, key);
    ParseArchiveHeader(layout.raw.data(), &layout.header);
    return layout;
}

// Takes raw by value because the key is applied in place; the caller's bytes stay plain. Applying
// the key a second time undoes the first, so the same call serves both directions.
void WriteScrambled(const fs::path& path, Bytes raw) {
    uint8_t key[ARCHIVE_KEY_SIZE];
    DeriveArchiveKey(nullptr, key);
    ApplyArchiveKey(raw.data(), raw.size(), 0, key);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
}

TEST(VkaHostileArchives, DamagedFieldsAreRejected) {
    ScratchDir scratch;
    const Layout good = PackAndUnscramble();
    // Root entries: 0 = a.txt (compressed), 1 = d (directory); d's record holds b.txt.
    struct Case {
        const char* what;
        std::function<void(Layout&)> damage;
    };
    const Case cases[] = {
        {"truncated file", [](Layout& l) { l.raw.resize(l.raw.size() - 3); }},
        {"header block past the end", [](Layout& l) { Put32(l.raw.data() + 4, 0x7FFFFFFF); }},
        {"file table past the block",
         [](Layout& l) { Put32(l.raw.data() + 16, l.header.headSize + 1); }},
        {"version 4", [](Layout& l) { l.raw[2] = 4; }},
        {"directory loop", [](Layout& l) { Put32(l.Entry(1) + archive_entry::dataOffset, 0); }},
        {"record outside the table",
         [](Layout& l) { Put32(l.Entry(1) + archive_entry::dataOffset, 0xFFFFFFF0u); }},
        {"huge entry count",
         [](Layout& l) { Put32(l.Record(0) + archive_directory::entryCount, 0x10000000u); }},
        {"name offset outside",
         [](Layout& l) { Put32(l.Entry(0) + archive_entry::nameOffset, 0xFFFFFFFFu); }},
        {"unterminated stored name",
         [](Layout& l) {
             // a.txt's name entry: units 2, upper name, then "a.txt\0": fill the rest of the block.
             uint8_t* name = l.Block() + ReadLe32(l.Entry(0) + archive_entry::nameOffset);
             std::memset(name + 12, 'x', l.raw.size() - (name + 12 - l.raw.data()));
         }},
        {"stored name ..",
         [](Layout& l) {
             uint8_t* name = l.Block() + ReadLe32(l.Entry(1) + archive_entry::nameOffset);
             // "d" fills one 4-byte unit, so its stored name starts at 4 + 1 * 4 = 8. Copying
             // three bytes includes the terminator.
             std::memcpy(name + 8, "..", 3);
         }},
        {"stored name with a separator",
         [](Layout& l) {
             uint8_t* name = l.Block() + ReadLe32(l.Entry(0) + archive_entry::nameOffset);
             name[12 + 1] = '/';  // units 2: the stored name starts at 12
         }},
        {"member data past the end",
         [](Layout& l) { Put32(l.Entry(0) + archive_entry::dataOffset, 0x7FFFFFF0u); }},
        {"compressed size below the block header",
         [](Layout& l) { Put32(l.Entry(0) + archive_entry::compressedSize, 5); }},
        {"decoded size beyond any expansion",
         [](Layout& l) { Put32(l.Entry(0) + archive_entry::dataSize, 0xFFFFFFF0u); }},
        {"damaged tokens",
         [](Layout& l) {
             uint8_t* member = l.raw.data() + l.header.dataStart +
                               ReadLe32(l.Entry(0) + archive_entry::dataOffset);
             // The member's own size and the entry's size are raised together. If they differed,
             // that mismatch could cause the rejection before the tokens, which give 500 + 3 = 503
             // bytes, were decoded.
             Put32(member, 504);  // decodedSize one more than the tokens give
             Put32(l.Entry(0) + archive_entry::dataSize, 504);
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps one case's damage out of the next.
        Layout damaged = good;
        c.damage(damaged);
        WriteScrambled("bad.vka", damaged.raw);
        const Result list = Vka({"list", "bad.vka"});
        const Result extract = Vka({"extract", "bad.vka", "out"});
        EXPECT_TRUE(list.code == VKA_EXIT_FAILURE || extract.code == VKA_EXIT_FAILURE) << c.what;
        EXPECT_EQ(extract.code, VKA_EXIT_FAILURE) << c.what;
        EXPECT_NE(extract.err, "") << c.what;
        // With out as the target, a member that climbed one level would appear as a.txt here, and
        // two levels up as ../a.txt.
        EXPECT_FALSE(fs::exists("../a.txt") || fs::exists("a.txt")) << c.what;
    }
    // The undamaged archive still extracts.
    WriteScrambled("fine.vka", good.raw);
    // Shows that unscrambling and scrambling again does not itself cause the failures above.
    EXPECT_EQ(Vka({"extract", "fine.vka", "ok"}).code, VKA_EXIT_OK);
    EXPECT_EQ(ReadFile("ok/d/b.txt"), "bee");
}

TEST(VkaHostileArchives, RandomDamageNeverCrashes) {
    ScratchDir scratch;
    const Layout good = PackAndUnscramble();
    // The fixed seed gives the same damage on each run, so a reported trial number can be
    // reproduced.
    std::mt19937 random(2024);
    for (int trial = 0; trial < 400; ++trial) {
        Bytes raw = good.raw;
        const int hits = 1 + static_cast<int>(random() % 6);
        // A hit may land on a position twice or write the value already there, so a trial can
        // leave the archive intact; success is therefore accepted as well as failure.
        for (int h = 0; h < hits; ++h) raw[random() % raw.size()] = static_cast<uint8_t>(random());
        WriteScrambled("r.vka", raw);
        const Result list = Vka({"list", "r.vka"});
        EXPECT_TRUE(list.code == VKA_EXIT_OK || list.code == VKA_EXIT_FAILURE) << trial;
        const Result extract = Vka({"extract", "r.vka", "out"});
        EXPECT_TRUE(extract.code == VKA_EXIT_OK || extract.code == VKA_EXIT_FAILURE) << trial;
    }
    // Nothing was written beside the output folder.
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "src" || name == "good.vka" || name == "r.vka" || name == "out")
            << name;
    }
}

// ---------------------------------------------------------------------------------------------
// The built program.

fs::path ToolPath() {
    char self[PATH_MAX];
    // readlink adds no terminator, hence the byte held back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return {};
    self[n] = '\0';
    // Drops the program name and its folder: /b/tests/t gives /b.
    const fs::path build = fs::path(self).parent_path().parent_path();
    // tools/vka may be the program or a folder holding it; the regular-file test tells them apart.
    for (const fs::path& candidate : {build / "tools" / "vka", build / "tools" / "vka" / "vka"})
        if (fs::is_regular_file(candidate)) return candidate;
    return {};
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    // system returns a wait status, not the exit code. An end by signal gives -1, which matches no
    // expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VkaProgram, PacksListsAndExtracts) {
    // The path comes out absolute, so it stays valid once ScratchDir is in use.
    const fs::path tool = ToolPath();
    ASSERT_FALSE(tool.empty()) << "vka not built next to the tests";
    ScratchDir scratch;
    MakeTree();
    const std::string vka = "'" + tool.string() + "'";
    ASSERT_EQ(RunCommand(vka + " pack src a.vka 2>err.txt"), 0);
    EXPECT_EQ(ReadFile("err.txt"), "");  // stderr is a file: no progress line
    ASSERT_EQ(RunCommand(vka + " list a.vka >list.txt"), 0);
    EXPECT_NE(ReadFile("list.txt").find("Data/Frog.bin\n"), std::string::npos);
    ASSERT_EQ(RunCommand(vka + " extract a.vka copy"), 0);
    EXPECT_EQ(ReadFile("copy/script.txt"), ReadFile("src/script.txt"));
    // Literal numbers, because these are the codes a shell user sees: 2 for wrong usage, 1 for a
    // failed command.
    EXPECT_EQ(RunCommand(vka + " 2>/dev/null"), 2);
    EXPECT_EQ(RunCommand(vka + " list missing.vka 2>/dev/null"), 1);
}

}  // namespace
