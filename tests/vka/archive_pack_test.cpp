// archive_pack_test.cpp: PackArchive's layout, read back both raw and through the packer's own
// reader, for every format version.
#include "archive_image.h"
#include "file/archive_format.h"
#include "file/archive_writer.h"
#include "support/tracked_memory.h"

#include "platform/file/file.h"
#include "platform/scratch_dir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds small folder trees, packs them with PackArchive and checks the result in two independent
// ways. One opens the archive with OpenArchiveImage and reads members with ReadArchiveMember; the
// other unscrambles the whole file and follows the offsets from header to tables to data by hand.
// Most tests use the tree from MakeTree, and their expected names, order, counts and sizes depend
// on its exact contents. Each test creates its ScratchDir before touching files and keeps it until
// the end, as the paths are relative.
void WriteFile(const fs::path& path, const Bytes& data) {
    // An output stream does not create folders. A bare name such as "f.vka" has no parent, so
    // there is nothing to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends and
    // can be read at once.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

Bytes ReadFile(const fs::path& path) {
    // A file that cannot be opened gives an empty result, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A small game-like tree: compressible script text, an incompressible blob, an empty file, an
// empty folder, nested folders and names in mixed case.
std::map<std::string, Bytes> MakeTree(const fs::path& root) {
    std::map<std::string, Bytes> files;
    std::string script;
    // The 40 different lines repeat ten times, which makes the script easy to compress.
    for (int i = 0; i < 400; ++i) script += "DrawGraph(" + std::to_string(i % 40) + ", 0, frog);\n";
    Bytes noise(5000);
    // The fixed seed gives the same noise on every run, so whether this member shrinks does not
    // vary.
    std::mt19937 random(1);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    files["Script.txt"] = Text(script);
    files["IMG/Frog.bmp"] = noise;
    files["IMG/sub/empty.dat"] = {};
    files["IMG/sub/x.txt"] = Text("x");
    files["b.txt"] = Text("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    for (const auto& [name, data] : files) WriteFile(root / name, data);
    // WriteFile creates folders only for files it writes, so a folder without files needs its own
    // call.
    fs::create_directories(root / "Empty");
    return files;
}

// The archive unscrambled whole with the key of keyString.
Bytes Unscrambled(const fs::path& archive, const char* keyString) {
    Bytes bytes = ReadFile(archive);
    uint8_t key[ARCHIVE_KEY_SIZE];
    DeriveArchiveKey(keyString, key);
    // The 0 is the position of the first byte, since the buffer starts at the beginning of the
    // file. The same call also scrambles plain bytes, which the fallback key test uses.
    ApplyArchiveKey(bytes.data(), bytes.size(), 0, key);
    return bytes;
}

struct PackCase {
    int32_t version;
    int32_t store;
    const char* key;
};

class PackArchiveVersions : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackArchiveVersions, MembersReadBackWithTheirDataAndTimes) {
    const PackCase c = GetParam();
    ScratchDir scratch;
    const auto files = MakeTree("src");
    ArchivePackOptions options;
    options.version = c.version;
    options.store = c.store;
    options.keyString = c.key;
    // An equal count after packing shows that PackArchive has freed every tracked block it
    // allocated.
    const int32_t blocksBefore = GetTrackedBlockCount();
    ASSERT_EQ(PackArchive("src", "OUT.VKA", &options), 0);
    EXPECT_EQ(GetTrackedBlockCount(), blocksBefore);

    ArchiveImage image;
    std::string error;
    ASSERT_EQ(OpenArchiveImage("OUT.VKA", c.key, &image, &error), 0) << error;
    EXPECT_FALSE(image.fallbackKey);
    EXPECT_EQ(image.version, static_cast<uint32_t>(c.version));
    std::vector<std::string> paths;
    for (const ArchiveMember& m : image.members) paths.push_back(m.path);
    // Breadth-first records, depth-first listing, each folder in case-folded name order.
    const std::vector<std::string> expected = {
        "b.txt",           "Empty",     "IMG", "IMG\\Frog.bmp", "IMG\\sub", "IMG\\sub\\empty.dat",
        "IMG\\sub\\x.txt", "Script.txt"};
    // The order ignores case: by plain byte values "b.txt" would come after "Script.txt", because
    // lower-case letters follow upper-case ones.
    EXPECT_EQ(paths, expected);
    for (const ArchiveMember& m : image.members) {
        std::string diskPath = "src/" + m.path;
        // Members use backslashes between folders, while the files on disk were created with
        // forward slashes.
        for (char& ch : diskPath)
            if (ch == '\\') ch = '/';
        PlatformFileInfo info;
        ASSERT_EQ(PlatformGetFileInfo(diskPath.c_str(), &info), 0) << diskPath;
        EXPECT_EQ(m.lastWriteTime, info.lastWriteTime) << m.path;
        EXPECT_EQ(m.creationTime, info.creationTime) << m.path;
        EXPECT_EQ(m.isDirectory, (info.attributes & PLATFORM_ATTR_DIRECTORY) != 0) << m.path;
        // A folder has no data to read back or compress.
        if (m.isDirectory) continue;
        Bytes data;
        ASSERT_EQ(ReadArchiveMember(&image, m, &data, &error), 0) << error;
        // Comparing inside EXPECT_TRUE prints just the member's path on failure, not thousands of
        // bytes.
        EXPECT_TRUE(data == ReadFile(diskPath)) << m.path;
        // Versions 2-3 compress exactly the members that shrink; 0-1 and --store never do.
        const bool shrinks = m.path == "Script.txt" || m.path == "b.txt";
        // For example, Script.txt is compressed in version 3 with store 0, but not with store 1 or
        // in version 1. The noise, the single byte and the empty file stay uncompressed
        // throughout.
        EXPECT_EQ(m.compressed, c.version >= 2 && c.store == 0 && shrinks) << m.path;
        if (m.compressed) {
            EXPECT_LT(m.storedSize, m.dataSize);
        }
    }
}

// Versions 0 to 3 all appear. Version 2 runs with both a null and an empty key string, and version
// 3 with and without store.
INSTANTIATE_TEST_SUITE_P(AllVersions, PackArchiveVersions,
                         ::testing::Values(PackCase{0, 0, nullptr}, PackCase{1, 0, "k"},
                                           PackCase{2, 0, nullptr}, PackCase{3, 0, "secret key"},
                                           PackCase{3, 1, nullptr}, PackCase{2, 0, ""}));

TEST(PackArchive, WritesTheDocumentedLayout) {
    ScratchDir scratch;
    MakeTree("src");
    ArchivePackOptions options;
    options.version = 1;  // 40-byte entries
    ASSERT_EQ(PackArchive("src", "v1.vka", &options), 0);
    const Bytes raw = Unscrambled("v1.vka", nullptr);
    ArchiveHeader h;
    ParseArchiveHeader(raw.data(), &h);
    ASSERT_EQ(h.magic[0], 'V');
    ASSERT_EQ(h.magic[1], 'K');
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.dataStart, ARCHIVE_HEADER_SIZE);
    // The sum is made in 64 bits, so it cannot wrap and match the file size by accident.
    EXPECT_EQ(uint64_t{h.headStart} + h.headSize, raw.size());  // the header block comes last
    const uint8_t* block = raw.data() + h.headStart;
    EXPECT_EQ(h.fileTableOffset % 4, 0u);
    // Root record: at 0, no parent, its four entries first in the file table.
    const uint8_t* root = block + h.directoryTableOffset;
    EXPECT_EQ(ReadLe32(root + archive_directory::parentOffset), ROOT_PARENT);
    // The four are b.txt, Empty, IMG and Script.txt; files deeper in the tree are not counted.
    EXPECT_EQ(ReadLe32(root + archive_directory::entryCount), 4u);
    EXPECT_EQ(ReadLe32(root + archive_directory::firstEntryOffset), 0u);
    // Entry 2 (40 bytes each) is IMG: a directory whose record names the root as parent.
    const uint8_t* img = block + h.fileTableOffset + 2 * 40;
    EXPECT_EQ(ReadLe32(img + archive_entry::attributes) & ARCHIVE_ATTR_DIRECTORY,
              ARCHIVE_ATTR_DIRECTORY);
    // For a directory, dataOffset is the position of its record in the directory table, not a
    // position in the data area.
    const uint8_t* imgRecord =
        block + h.directoryTableOffset + ReadLe32(img + archive_entry::dataOffset);
    // The parent is given as an offset too: 0 is the root's own record, which is why the root
    // needs the separate ROOT_PARENT value.
    EXPECT_EQ(ReadLe32(imgRecord + archive_directory::parentOffset), 0u);
    EXPECT_EQ(ReadLe32(imgRecord + archive_directory::entryCount), 2u);
    // Breadth first: after the root's four entries and Empty's none.
    EXPECT_EQ(ReadLe32(imgRecord + archive_directory::firstEntryOffset), 4 * 40u);
    // Its name entry: the key of "IMG" and the stored name.
    const uint8_t* name = block + ReadLe32(img + archive_entry::nameOffset);
    NameKey key;
    MakeNameKey("IMG", &key);
    // A name entry holds the length in 4-byte units, a 2-byte checksum, the upper-case name and
    // then the name as written. The second name is found by skipping 4 + units * 4 bytes.
    EXPECT_EQ(ReadLe16(name), key.units);
    EXPECT_EQ(ReadLe16(name + 2), key.checksum);
    EXPECT_EQ(std::memcmp(name + 4, key.upperName, key.units * 4u), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(name + 4 + key.units * 4), "IMG");
    // Entry 3 is Script.txt: stored as is, its bytes at dataStart + dataOffset.
    const uint8_t* script = block + h.fileTableOffset + 3 * 40;
    const uint8_t* scriptName = block + ReadLe32(script + archive_entry::nameOffset);
    MakeNameKey("Script.txt", &key);
    // The ten characters are padded with zeros to 12 bytes, a multiple of 4, so the name as
    // written starts 16 bytes into the entry.
    EXPECT_EQ(std::memcmp(scriptName + 4, "SCRIPT.TXT\0\0", 12), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(scriptName + 4 + key.units * 4), "Script.txt");
    const Bytes original = ReadFile("src/Script.txt");
    // The memcmp below uses the original size, so a different stored size must stop the test
    // first.
    ASSERT_EQ(ReadLe32(script + archive_entry::dataSize), original.size());
    const uint8_t* data = raw.data() + h.dataStart + ReadLe32(script + archive_entry::dataOffset);
    EXPECT_EQ(std::memcmp(data, original.data(), original.size()), 0);
}

TEST(PackArchive, CompressedMembersAreBlocksAtTheirOffset) {
    ScratchDir scratch;
    MakeTree("src");
    ASSERT_EQ(PackArchive("src", "v3.vka", nullptr), 0);  // defaults: version 3, no key
    const Bytes raw = Unscrambled("v3.vka", nullptr);
    ArchiveHeader h;
    ParseArchiveHeader(raw.data(), &h);
    EXPECT_EQ(h.version, 3);
    // Version 3 entries take 44 bytes instead of 40, so Script.txt starts at 132 here rather than
    // 120.
    const uint8_t* script = raw.data() + h.headStart + h.fileTableOffset + 3 * 44;
    const uint32_t compressedSize = ReadLe32(script + archive_entry::compressedSize);
    // A member stored as is has no block header, so the reads below would make no sense for it.
    ASSERT_NE(compressedSize, NOT_COMPRESSED);
    const uint8_t* member = raw.data() + h.dataStart + ReadLe32(script + archive_entry::dataOffset);
    EXPECT_EQ(ReadLe32(member + 4), compressedSize);  // encodedSize
    const Bytes original = ReadFile("src/Script.txt");
    Bytes decoded(original.size());
    // The return value is the number of bytes produced, and the output buffer has exactly the
    // original size.
    EXPECT_EQ(DecompressArchiveData(member, compressedSize, decoded.data(), decoded.size()),
              static_cast<int64_t>(original.size()));
    EXPECT_TRUE(decoded == original);
}

TEST(PackArchive, KeyStringsAndTheFallbackKey) {
    ScratchDir scratch;
    MakeTree("src");
    ArchivePackOptions options;
    options.keyString = "Kaeru";
    ASSERT_EQ(PackArchive("src", "k.vka", &options), 0);
    // Separate images keep the failed open from affecting the one that should succeed.
    ArchiveImage wrong, right;
    std::string error;
    EXPECT_EQ(OpenArchiveImage("k.vka", nullptr, &wrong, &error), -1);
    EXPECT_EQ(OpenArchiveImage("k.vka", "Kaeru", &right, &error), 0) << error;

    // The same archive scrambled with the fallback key opens whatever key is asked for.
    Bytes raw = Unscrambled("k.vka", "Kaeru");
    uint8_t fallback[ARCHIVE_KEY_SIZE];
    GetFallbackArchiveKey(fallback);
    // The bytes are plain at this point, so applying the fallback key scrambles them again.
    ApplyArchiveKey(raw.data(), raw.size(), 0, fallback);
    WriteFile("f.vka", raw);
    ArchiveImage image;
    ASSERT_EQ(OpenArchiveImage("f.vka", "anything", &image, &error), 0) << error;
    EXPECT_TRUE(image.fallbackKey);
    // Script.txt sorts last in the root, so it is the last member listed.
    ASSERT_EQ(image.members.back().path, "Script.txt");
    Bytes data;
    // Opening alone is not enough: the member's data must also be unscrambled with the fallback
    // key, not with "anything".
    ASSERT_EQ(ReadArchiveMember(&image, image.members.back(), &data, &error), 0) << error;
    EXPECT_TRUE(data == ReadFile("src/Script.txt"));
}

TEST(PackArchive, ReportsProgressPerMemberAndAtTheEnd) {
    ScratchDir scratch;
    const auto files = MakeTree("src");
    struct Call {
        int64_t done, total;
        std::string name;
    };
    std::vector<Call> calls;
    ArchivePackOptions options;
    options.user = &calls;
    // The callback is a plain function pointer, so the lambda captures nothing and reaches the
    // list through user. The name is copied into a string, and the null name of the final call
    // becomes "<end>".
    options.progress = [](void* user, int64_t done, int64_t total, const char* name) {
        static_cast<std::vector<Call>*>(user)->push_back({done, total, name ? name : "<end>"});
    };
    ASSERT_EQ(PackArchive("src", "p.vka", &options), 0);
    int64_t total = 0;
    // Progress is counted in original bytes, not in the smaller compressed sizes.
    for (const auto& [name, data] : files) total += static_cast<int64_t>(data.size());
    // Five files and the final call make six; folders are not reported.
    ASSERT_EQ(calls.size(), files.size() + 1);
    EXPECT_EQ(calls[0].name, "b.txt");
    // Each call comes before its member is added to the count: b.txt starts at 0, and the next
    // file at 40, the size of b.txt.
    EXPECT_EQ(calls[0].done, 0);
    EXPECT_EQ(calls[1].name, "Script.txt");  // root files first, then IMG's
    EXPECT_EQ(calls[1].done, 40);
    EXPECT_EQ(calls[2].name, "IMG\\Frog.bmp");
    // The loop leaves out the final call. Writing i + 1 on the left avoids subtracting from an
    // unsigned size.
    for (size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].total, total);
    EXPECT_EQ(calls.back().name, "<end>");
    EXPECT_EQ(calls.back().done, total);
}

TEST(PackArchive, RefusesBadArgumentsAndLeavesNoFile) {
    ScratchDir scratch;
    MakeTree("src");
    ArchivePackOptions options;
    // Valid versions are 0 to 3, so 4 and -1 are the nearest values outside.
    options.version = 4;
    EXPECT_EQ(PackArchive("src", "a.vka", &options), -1);
    options.version = -1;
    EXPECT_EQ(PackArchive("src", "a.vka", &options), -1);
    EXPECT_EQ(PackArchive("missing", "a.vka", nullptr), -1);
    EXPECT_EQ(PackArchive("src", "", nullptr), -1);
    // Checked after all the refused calls, so none of them may have created the output.
    EXPECT_FALSE(fs::exists("a.vka"));
    // A member that cannot be read (a dangling link) fails the whole archive, and the partial
    // file is removed.
    fs::create_symlink("nowhere", "src/IMG/zz_dangling");
    EXPECT_EQ(PackArchive("src", "a.vka", nullptr), -1);
    EXPECT_FALSE(fs::exists("a.vka"));
}

TEST(PackArchive, EmptyDirectoryGivesAnEmptyRoot) {
    ScratchDir scratch;
    fs::create_directories("none");
    // An existing folder with nothing in it is valid input, unlike the missing folder in the test
    // above.
    ASSERT_EQ(PackArchive("none", "e.vka", nullptr), 0);
    ArchiveImage image;
    std::string error;
    ASSERT_EQ(OpenArchiveImage("e.vka", nullptr, &image, &error), 0) << error;
    // The root itself is not listed as a member, so the list is empty.
    EXPECT_TRUE(image.members.empty());
}

}  // namespace
