// archive_hostile_test.cpp: damaged and malicious archives are refused or read strictly
// within their bounds (the sanitizer build checks the "strictly").
#include "archive_test_support.h"

#include <functional>
#include <random>

namespace {

using namespace archive_test;

// Both members in IMG hold this, one stored and one compressed, so their results can be checked
// against the same text.
const std::string kImage = Pattern(5000, 3);
// Differs from the empty string, so that a member that failed to open is told apart from one that
// opened and read as empty.
const std::string kFailed = "<open failed>";

// Header field offsets in the file.
constexpr uint32_t kHeadSize = 4, kHeadStart = 12, kFileTableOffset = 16,
                   kDirectoryTableOffset = 20;

// Builds the intact archive: a stored and a compressed member in a folder and a stored one in the
// root. Damage to one entry should leave the others readable, which shows how far it spreads.
ArchiveBuilder Base() {
    ArchiveBuilder b;
    b.AddFile("IMG\\A.PNG", kImage);
    b.AddFile("IMG\\P.BIN", kImage, true);
    b.AddFile("T.TXT", "text");
    return b;
}

// One way to damage the archive and what must still be readable afterwards. The change is made to
// the unscrambled image, so it can address fields directly; the test scrambles the image when it
// writes the file.
struct Damage {
    const char* name;
    std::function<void(Layout&)> apply;
    bool accepted;        // still opens as an archive
    std::string a, p, t;  // expected contents of IMG\A.PNG, IMG\P.BIN, T.TXT
    // P.BIN's data is found bad only when decoded: an asynchronous open has already
    // succeeded then, and the member reads as empty.
    bool decodeFails;
};

// Reads the size from the image itself, so it reflects any change already made there.
uint32_t HeadSize(const Layout& l) { return l.Get32(kHeadSize); }
// An entry's data offset counts from the end of the archive header, so the header size is added to
// get a place in the file image.
uint32_t MemberStart(const Layout& l, const std::string& path) {
    return static_cast<uint32_t>(ARCHIVE_HEADER_SIZE) +
           l.Get32(l.EntryAt(path) + archive_entry::dataOffset);
}

std::vector<Damage> Damages() {
    const std::string I = kImage, F = kFailed, T = "text";
    const uint32_t ROOT_COUNT = archive_directory::entryCount;
    return {
        {"absurd headSize", [](Layout& l) { l.Put32(kHeadSize, 0x7FFFFFF0); }, false, F, F, F,
         false},
        {"head block past the end",
         [](Layout& l) { l.Put32(kHeadStart, static_cast<uint32_t>(l.plain.size())); }, false, F, F,
         F, false},
        {"file table past the block", [](Layout& l) { l.Put32(kFileTableOffset, HeadSize(l) + 4); },
         false, F, F, F, false},
        {"root record past the block",
         [](Layout& l) { l.Put32(kDirectoryTableOffset, HeadSize(l) - 8); }, false, F, F, F, false},
        {"version 4", [](Layout& l) { l.plain[2] = 4; }, false, F, F, F, false},
        {"cut inside the head block",
         [](Layout& l) { l.plain.erase(l.plain.end() - 10, l.plain.end()); }, false, F, F, F,
         false},
        {"shorter than a header", [](Layout& l) { l.plain.resize(10); }, false, F, F, F, false},
        {"root with 2^32-1 entries",
         [=](Layout& l) { l.Put32(l.headStart + l.directoryTableOffset + ROOT_COUNT, 0xFFFFFFFF); },
         true, F, F, F, false},
        {"entry count times size wraps in 32 bits",
         [=](Layout& l) { l.Put32(l.headStart + l.directoryTableOffset + ROOT_COUNT, 0x10000000); },
         true, F, F, F, false},
        {"first entry past the table",
         [](Layout& l) {
             // Sixteen bytes added to this offset wrap to 0 in 32 bits, so a bounds check on a
             // 32-bit sum would let it through.
             l.Put32(l.headStart + l.directoryTableOffset + archive_directory::firstEntryOffset,
                     0xFFFFFFF0);
         },
         true, F, F, F, false},
        {"name offset past the block",
         [](Layout& l) { l.Put32(l.EntryAt("T.TXT") + archive_entry::nameOffset, 0xFFFFFFFC); },
         true, I, I, F, false},
        {"name units past the block",
         [](Layout& l) {
             // A name record starts with its 16-bit unit count. Both bytes at 0xFF give 65535
             // units of four bytes, 262140 in all.
             const uint32_t at = l.headStart + l.nameOffset.at("T.TXT");
             l.plain[at] = 0xFF;
             l.plain[at + 1] = 0xFF;
         },
         true, I, I, F, false},
        {"directory entry pointing at its own directory",
         [](Layout& l) { l.Put32(l.EntryAt("IMG") + archive_entry::dataOffset, 0); }, true, F, F, T,
         false},
        {"parent chain looping on itself",
         [](Layout& l) {
             // Reading a member walks down from the root and needs no parent, so all three stay
             // readable.
             l.Put32(l.DirectoryAt("IMG") + archive_directory::parentOffset,
                     l.directoryOffset.at("IMG"));
         },
         true, I, I, T, false},
        {"directory record past the table",
         [](Layout& l) { l.Put32(l.EntryAt("IMG") + archive_entry::dataOffset, 0xFFFFFF00); }, true,
         F, F, T, false},
        {"stored member longer than the file",
         [](Layout& l) { l.Put32(l.EntryAt("IMG\\A.PNG") + archive_entry::dataSize, 0x7FFFFFFF); },
         true, F, I, T, false},
        {"stored member offset past the end",
         [](Layout& l) {
             // The header is at least 24 bytes long, and 24 added to this offset wraps to 8 in 32
             // bits, a place inside the file. The sum has to be formed in a wider type to be
             // refused.
             l.Put32(l.EntryAt("IMG\\A.PNG") + archive_entry::dataOffset, 0xFFFFFFF0);
         },
         true, F, I, T, false},
        {"compressed block shorter than its header",
         [](Layout& l) { l.Put32(l.EntryAt("IMG\\P.BIN") + archive_entry::compressedSize, 5); },
         true, I, F, T, false},
        {"compressed member past the end",
         [](Layout& l) {
             // Still positive as a signed 32-bit number, so a test for negative sizes does not
             // catch it.
             l.Put32(l.EntryAt("IMG\\P.BIN") + archive_entry::compressedSize, 0x7FFFFFF0);
         },
         true, I, F, T, false},
        {"size beyond what the tokens can make",
         [](Layout& l) { l.Put32(l.EntryAt("IMG\\P.BIN") + archive_entry::dataSize, 0x7FFFFFFF); },
         true, I, F, T, false},
        {"block decodes to more than the entry says",
         [](Layout& l) {
             // The entry now says 4999 bytes while the block's own header still says 5000.
             const uint32_t at = l.EntryAt("IMG\\P.BIN") + archive_entry::dataSize;
             l.Put32(at, l.Get32(at) - 1);
         },
         true, I, F, T, true},
        {"match reaching before the output",
         [](Layout& l) {
             // Overwrites the start of the member with a block of nine header bytes and one match.
             // All its sizes agree with each other, so only the distance is wrong.
             const uint32_t at = MemberStart(l, "IMG\\P.BIN");
             l.Put32(at, 10);         // decodedSize
             l.Put32(at + 4, 12);     // encodedSize
             l.plain[at + 8] = 0xFF;  // escape
             l.plain[at + 9] = 0xFF;
             l.plain[at + 10] = 6 << 3;  // length 6 + 4, one distance byte
             l.plain[at + 11] = 5;       // distance 6, with nothing written yet
             // The entry must state the same two sizes as the block, or the member would be
             // refused before its tokens were decoded.
             l.Put32(l.EntryAt("IMG\\P.BIN") + archive_entry::dataSize, 10);
             l.Put32(l.EntryAt("IMG\\P.BIN") + archive_entry::compressedSize, 12);
         },
         true, I, F, T, true},
    };
}

class ArchiveHostile : public ArchiveTest {
protected:
    // Opens every member and searches every folder; returns the three members' contents.
    std::vector<std::string> Exercise(int32_t async) {
        std::vector<std::string> got;
        for (const char* path : {"DATA\\IMG\\A.PNG", "DATA\\IMG\\P.BIN", "DATA\\T.TXT"}) {
            got.push_back(ReadAll(path, 1000, async));
        }
        // The last pattern leads somewhere only when damage has made the IMG entry point back at a
        // folder that contains IMG.
        for (const char* pattern : {"DATA\\*", "DATA\\IMG\\*", "DATA\\IMG\\IMG\\*"}) {
            FileInfo info;
            const FindHandle find = fs_->FindFirst(pattern, &info);
            // A damaged folder may refuse the search; what counts is that a search that does start
            // also ends and closes.
            if (find == NO_FIND_HANDLE) continue;
            int32_t n = 0;
            while (fs_->FindNext(find, &info) == 0) ++n;
            // The archive has a handful of entries, so a large count means records were read that
            // do not belong to the folder.
            EXPECT_LT(n, 100);
            EXPECT_EQ(fs_->FindClose(find), 0);
        }
        return got;
    }
};

TEST_F(ArchiveHostile, DamagedTablesAreRefusedOrReadWithinBounds) {
    for (const Damage& d : Damages()) {
        // Synchronous and asynchronous opens are both tried, since they can find bad data at
        // different times.
        for (int32_t async : {0, 1}) {
            // An archive stays in the table after its last use, so without this the next round
            // could be answered from the previous file's tables.
            ClearArchiveTable();
            // Built anew each time because the damage changes the layout in place.
            Layout layout = Base().Build();
            d.apply(layout);
            WriteBytes("DATA.VKA", Scramble(layout));
            const std::vector<std::string> got = Exercise(async);
            EXPECT_EQ(got[0], d.a) << d.name;
            EXPECT_EQ(got[1], d.decodeFails && async != 0 ? "" : d.p) << d.name;
            EXPECT_EQ(got[2], d.t) << d.name;
            // A refused archive must leave no entry behind. An accepted one stays, even if none of
            // its members could be opened.
            EXPECT_EQ(ArchiveState().archiveCount, d.accepted ? 1 : 0) << d.name;
        }
    }
}

TEST_F(ArchiveHostile, SelfReferencingDirectoryWalksStayBounded) {
    Layout layout = Base().Build();
    layout.Put32(layout.EntryAt("IMG") + archive_entry::dataOffset, 0);  // IMG is the root
    WriteBytes("DATA.VKA", Scramble(layout));
    std::string deep = "DATA";
    // Each IMG leads back to the root, so the path has as many steps as it has components, however
    // the directories refer to each other.
    for (int i = 0; i < 20; ++i) deep += "\\IMG";
    // T.TXT lies in the root and is found only if all twenty steps ended there.
    EXPECT_EQ(ReadAll((deep + "\\T.TXT").c_str()), "text");
    FileInfo info;
    const FindHandle find = fs_->FindFirst((deep + "\\*").c_str(), &info);
    ASSERT_NE(find, NO_FIND_HANDLE);
    EXPECT_STREQ(info.name, ".");
    EXPECT_EQ(fs_->FindClose(find), 0);
}

TEST_F(ArchiveHostile, ParentLoopCostsOneStepPerComponent) {
    Layout layout = Base().Build();
    const uint32_t img = layout.directoryOffset.at("IMG");
    // IMG becomes its own parent. Walking up until the root is reached would then never end.
    layout.Put32(layout.DirectoryAt("IMG") + archive_directory::parentOffset, img);
    WriteBytes("DATA.VKA", Scramble(layout));
    char name[ARCHIVE_NAME_SIZE];
    ASSERT_EQ(MakeArchiveFullPath("DATA.VKA", name), 0);
    const int32_t index = AcquireArchive(name, -1);
    ASSERT_GE(index, 0);
    Archive* archive = GetArchive(index);
    // One step down and three up. In an intact archive the second ".." would already fail at the
    // root.
    const char path[] = "IMG\\..\\..\\..";
    // The length is passed separately and leaves out the terminating zero that sizeof counts.
    EXPECT_EQ(ChangeArchiveDirectory(archive, path, sizeof(path) - 1), 0);
    EXPECT_EQ(archive->cursor, img);  // its own parent, once per ".."
    // A lone backslash returns to the root, whose directory offset is 0, without following the
    // looping parent.
    EXPECT_EQ(ChangeArchiveDirectory(archive, "\\", 1), 0);
    EXPECT_EQ(archive->cursor, 0u);
    EXPECT_EQ(ChangeArchiveDirectory(archive, "..", 2), -1);  // the root has no parent
    // Gives back the reference taken by AcquireArchive above.
    ReleaseArchive(index);
}

TEST_F(ArchiveHostile, NameWithoutTerminatorStopsAtTheBlockEnd) {
    Layout layout = Base().Build();
    // A name entry in 12 bytes appended to the block: "T" and a stored name "tttt" that runs
    // into the end of the block without a zero byte.
    const uint32_t offset = HeadSize(layout);
    NameKey key;
    ASSERT_EQ(MakeNameKey("T", &key), 1);
    // The entry is a unit count of 1, the checksum, the upper-case key "T" padded to four bytes,
    // and then the stored name, which fills the last four bytes.
    const uint8_t entry[12] = {1,
                               0,
                               static_cast<uint8_t>(key.checksum),
                               static_cast<uint8_t>(key.checksum >> 8),
                               'T',
                               0,
                               0,
                               0,
                               't',
                               't',
                               't',
                               't'};
    // Appending to the file extends the head block, because that block comes last in the image.
    layout.plain.insert(layout.plain.end(), entry, entry + sizeof(entry));
    // The size has to grow by the same 12 bytes, or the new entry would lie outside the block and
    // be refused.
    layout.Put32(kHeadSize, offset + 12);
    layout.Put32(layout.EntryAt("T.TXT") + archive_entry::nameOffset, offset);
    WriteBytes("DATA.VKA", Scramble(layout));
    // Opening compares with the key "T", not with the stored name, so a lower-case "t" finds the
    // member.
    EXPECT_EQ(ReadAll("DATA\\t"), "text");
    FileInfo info;
    const FindHandle find = fs_->FindFirst("DATA\\T*", &info);
    ASSERT_NE(find, NO_FIND_HANDLE);
    // A search reports the stored name instead. Exactly four letters show that the copy ended with
    // the block.
    EXPECT_STREQ(info.name, "tttt");
    EXPECT_EQ(fs_->FindClose(find), 0);
}

TEST_F(ArchiveHostile, RandomDamageNeverLeaks) {
    const Layout good = Base().Build();
    const uint32_t headSize = HeadSize(good);
    std::mt19937 random(20240611);
    for (int round = 0; round < 150; ++round) {
        ClearArchiveTable();
        // Compares the tracked memory after clearing the table with the fixture's count, so a
        // block lost in the round before is noticed here.
        ASSERT_EQ(GetTrackedBlockCount(), blocks_) << round;
        Layout layout = good;
        // Damage the header and the header block, where a byte changes the most.
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // About one flip in four goes to the header, the others to the tables behind it.
            const bool header = random() % 4 == 0;
            const uint32_t at =
                header ? random() % ARCHIVE_HEADER_SIZE : layout.headStart + random() % headSize;
            // Flips a single bit, so most fields stay near their old values and get past the
            // coarser checks.
            layout.plain[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        WriteBytes("DATA.VKA", Scramble(layout));
        const std::vector<std::string> got = Exercise(static_cast<int32_t>(round % 2));
        // Whatever was read came from inside the file or from a decoded member.
        EXPECT_LE(got[0].size(), layout.plain.size() * 2049) << round;
    }
}

}  // namespace
