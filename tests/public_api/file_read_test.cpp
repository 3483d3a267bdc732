// A game's own data files through the public file functions: the same bytes from a loose
// folder and from inside an archive, the edges of seek, tell and end-of-file, stale and foreign
// handles, whole-file reads and UTF-8 paths.
#include "file/archive_writer.h"
#include "public_program.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

class FileRead : public PublicProgram {
protected:
    static void Write(const std::filesystem::path& path, const std::string& data) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << data;
    }
    // Every byte of an open file, by reads of `chunk` bytes.
    static std::string ReadRest(Handle file, int32_t chunk) {
        std::string out;
        std::string buffer(static_cast<size_t>(chunk), '\0');
        for (;;) {
            const int32_t got = ReadFile(file, buffer.data(), chunk);
            EXPECT_GE(got, 0);
            if (got <= 0) break;
            out.append(buffer, 0, static_cast<size_t>(got));
        }
        return out;
    }
};

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return s;
}

// The level is read once from the loose folder, then the folder is packed (stored and
// compressed) and removed, and the same path must give the same bytes from the archive.
TEST_F(FileRead, LooseFolderAndArchiveMemberReadAlike) {
    const std::string level = Pattern(70000);
    const std::string script = "print('hello')\n";
    Write(folder_ / "levels" / "one.dat", level);
    Write(folder_ / "levels" / "scripts" / "start.lua", script);

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass == 0 ? "loose" : (pass == 1 ? "stored archive" : "compressed archive"));
        if (pass > 0) {
            if (pass == 1) {
                ArchivePackOptions options;
                options.store = 1;
                ASSERT_EQ(PackArchive("levels", "stored.vka", &options), 0);
                ArchivePackOptions packed;
                ASSERT_EQ(PackArchive("levels", "packed.vka", &packed), 0);
                std::filesystem::remove_all(folder_ / "levels");
            }
            std::filesystem::rename(pass == 1 ? "stored.vka" : "packed.vka", "levels.vka");
        }
        const Handle file = OpenFileToHandle("levels/one.dat");
        ASSERT_NE(file, -1);
        EXPECT_EQ(GetFileSize(file), 70000);
        EXPECT_EQ(ReadRest(file, 4096), level);
        EXPECT_EQ(CheckFileEnd(file), 1);
        EXPECT_EQ(TellFile(file), 70000);

        // Back into the middle, then a read across the end stops there.
        ASSERT_EQ(SeekFile(file, -10, FILE_SEEK_END), 0);
        EXPECT_EQ(CheckFileEnd(file), 0);
        char tail[32];
        EXPECT_EQ(ReadFile(file, tail, sizeof(tail)), 10);
        EXPECT_EQ(std::string(tail, 10), level.substr(69990));
        ASSERT_EQ(SeekFile(file, 100, FILE_SEEK_START), 0);
        ASSERT_EQ(SeekFile(file, 5, FILE_SEEK_CURRENT), 0);
        EXPECT_EQ(TellFile(file), 105);
        EXPECT_EQ(ReadFile(file, tail, 3), 3);
        EXPECT_EQ(std::string(tail, 3), level.substr(105, 3));
        EXPECT_EQ(CloseFile(file), 0);

        void* data = nullptr;
        ASSERT_EQ(LoadFileToMemory("levels\\scripts\\start.lua", &data), 15);
        ASSERT_NE(data, nullptr);
        EXPECT_STREQ(static_cast<const char*>(data), script.c_str());  // zero after the end
        EXPECT_EQ(FreeFileMemory(data), 0);
        std::filesystem::remove("levels.vka");
    }
}

// Seeks outside 0 … size, or with an unknown origin, fail and leave the position alone.
TEST_F(FileRead, SeekStaysWithinTheFile) {
    Write(folder_ / "ten.bin", "0123456789");
    const Handle file = OpenFileToHandle("ten.bin");
    ASSERT_NE(file, -1);
    struct Case {
        int32_t offset, origin, result, position;
    };
    const Case cases[] = {
        {4, FILE_SEEK_START, 0, 4},    {-5, FILE_SEEK_CURRENT, -1, 4},
        {6, FILE_SEEK_CURRENT, 0, 10}, {1, FILE_SEEK_CURRENT, -1, 10},
        {0, FILE_SEEK_END, 0, 10},     {-10, FILE_SEEK_END, 0, 0},
        {-11, FILE_SEEK_END, -1, 0},   {11, FILE_SEEK_START, -1, 0},
        {2, 3, -1, 0},                 {INT32_MAX, FILE_SEEK_END, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeekFile(file, c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        EXPECT_EQ(TellFile(file), c.position) << c.offset << " " << c.origin;
    }
    EXPECT_EQ(CheckFileEnd(file), 0);
    char byte = 0;
    EXPECT_EQ(ReadFile(file, &byte, 1), 1);
    EXPECT_EQ(byte, '0');
    EXPECT_EQ(ReadFile(file, &byte, -1), -1);
    EXPECT_EQ(CloseFile(file), 0);
}

TEST_F(FileRead, EmptyFileIsAtItsEndAtOnce) {
    Write(folder_ / "empty.txt", "");
    const Handle file = OpenFileToHandle("empty.txt");
    ASSERT_NE(file, -1);
    EXPECT_EQ(GetFileSize(file), 0);
    EXPECT_EQ(CheckFileEnd(file), 1);
    char byte;
    EXPECT_EQ(ReadFile(file, &byte, 1), 0);
    EXPECT_EQ(CloseFile(file), 0);
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(LoadFileToMemory("empty.txt", &data), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(static_cast<const char*>(data)[0], '\0');
    FreeFileMemory(data);
}

// Closed, never-issued and other kinds of handle are all refused with -1.
TEST_F(FileRead, BadHandlesAndMissingFilesGiveMinusOne) {
    Write(folder_ / "a.txt", "abc");
    const Handle file = OpenFileToHandle("a.txt");
    ASSERT_NE(file, -1);
    ASSERT_EQ(CloseFile(file), 0);
    const Handle reopened = OpenFileToHandle("a.txt");  // may reuse the slot
    ASSERT_NE(reopened, -1);
    EXPECT_NE(reopened, file);
    char buffer[4];
    for (Handle bad : {file, Handle{-1}, Handle{0}, Handle{12345}, Handle{0x7FFFFFFF}}) {
        EXPECT_EQ(ReadFile(bad, buffer, 1), -1) << bad;
        EXPECT_EQ(SeekFile(bad, 0, FILE_SEEK_START), -1) << bad;
        EXPECT_EQ(TellFile(bad), -1) << bad;
        EXPECT_EQ(GetFileSize(bad), -1) << bad;
        EXPECT_EQ(CheckFileEnd(bad), -1) << bad;
        EXPECT_EQ(CloseFile(bad), -1) << bad;
    }
    EXPECT_EQ(ReadFile(reopened, buffer, 3), 3);
    EXPECT_EQ(CloseFile(reopened), 0);

    EXPECT_EQ(OpenFileToHandle("missing.txt"), -1);
    EXPECT_EQ(OpenFileToHandle(""), -1);
    EXPECT_EQ(OpenFileToHandle(nullptr), -1);
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(LoadFileToMemory("missing.txt", &data), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(LoadFileToMemory("a.txt", nullptr), -1);
}

// The table holds 64 open files; the 65th is refused until one is closed.
TEST_F(FileRead, OpenFilesAreLimited) {
    Write(folder_ / "a.txt", "abc");
    std::vector<Handle> open;
    for (int i = 0; i < 64; ++i) {
        open.push_back(OpenFileToHandle("a.txt"));
        ASSERT_NE(open.back(), -1) << i;
    }
    EXPECT_EQ(OpenFileToHandle("a.txt"), -1);
    EXPECT_EQ(CloseFile(open[10]), 0);
    open[10] = OpenFileToHandle("a.txt");
    EXPECT_NE(open[10], -1);
    for (Handle h : open) EXPECT_EQ(CloseFile(h), 0);
}

// Engine paths are CP932 (stored as UTF-8 on disk); with UTF-8 strings on, a path is taken as
// UTF-8 like every other public string.
TEST_F(FileRead, PathsFollowTheStringSetting) {
    const std::string utf8Name = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.txt";  // "data" in katakana
    const std::string cp932Name = "\x83\x66\x81\x5B\x83\x5E.txt";
    Write(folder_ / utf8Name, "ok");
    void* data = nullptr;
    EXPECT_EQ(LoadFileToMemory(cp932Name.c_str(), &data), 2);
    FreeFileMemory(data);
    ASSERT_EQ(SetUseUtf8Strings(1), 0);
    const Handle file = OpenFileToHandle(utf8Name.c_str());
    EXPECT_NE(file, -1);
    CloseFile(file);
    EXPECT_EQ(LoadFileToMemory(utf8Name.c_str(), &data), 2);
    FreeFileMemory(data);
    SetUseUtf8Strings(0);
}

}  // namespace
