// archive_test_support.h: archives built by hand for the reader's tests (so that layout,
// table order, versions, keys and damage are under the test's control), and a fixture that
// runs each test in a fresh folder with an empty archive table and checks for leaks.
#pragma once

#include "../platform/scratch_dir.h"
#include "../support/log_capture.h"
#include "file/archive_format.h"
#include "file/archive_reader.h"
#include "support/tracked_memory.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace archive_test {

using Bytes = std::vector<uint8_t>;

// Scramble picks the key source by this value: Derived runs BuildOptions::keyString through
// DeriveArchiveKey, while Fallback calls GetFallbackArchiveKey and ignores the string.
enum class KeyKind { Derived, Fallback };

// One set of options serves two steps: Build reads only version, Scramble reads only key and
// keyString. A null keyString is handed to DeriveArchiveKey as it is.
struct BuildOptions {
    int version = 3;
    KeyKind key = KeyKind::Derived;
    const char* keyString = nullptr;  // for KeyKind::Derived
};

// Where the builder put things, for tests that damage an archive on purpose.
struct Layout {
    Bytes plain;  // the unscrambled file
    uint32_t headStart = 0;
    uint32_t fileTableOffset = 0;
    uint32_t directoryTableOffset = 0;
    // The three maps are keyed by the exact path given to the builder, letter case included. If a
    // path is added twice, the later entry's offset replaces the earlier one.
    std::map<std::string, uint32_t> entryOffset;      // path -> offset in the file table
    std::map<std::string, uint32_t> directoryOffset;  // directory path -> record offset
    // Relative to headStart, because the names come first in the head.
    std::map<std::string, uint32_t> nameOffset;       // path -> name entry offset
    // Turns a table-relative offset into a position in plain. A path that was never added makes
    // at() throw std::out_of_range.
    uint32_t EntryAt(const std::string& path) const {
        return headStart + fileTableOffset + entryOffset.at(path);
    }
    // The root has no key in directoryOffset; its record is the first one, at headStart +
    // directoryTableOffset.
    uint32_t DirectoryAt(const std::string& path) const {
        return headStart + directoryTableOffset + directoryOffset.at(path);
    }
    // Writes low byte first, so 0x11223344 becomes 44 33 22 11. It changes only plain, so call it
    // before Scramble, and keep at + 4 within plain.
    void Put32(uint32_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) plain[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    uint32_t Get32(uint32_t at) const { return ReadLe32(plain.data() + at); }
};

// Collects a tree of nodes, then Build lays it out as header, file data and head (names, file
// table, directory table). Build is const and returns a fresh Layout, so one builder can be built
// again with other options.
class ArchiveBuilder {
public:
    // path uses backslashes; missing folders are made on the way, in order of first mention.
    void AddFile(const std::string& path, const std::string& data, bool compress = false,
                 uint64_t writeTime = 0) {
        // Must come before the new node is pushed: on the first call it creates the root, which
        // has to sit at index 0.
        const size_t parent = MakeDirectories(path);
        Node node;
        // For "IMG\A.PNG" the separator is at 3, so the name starts at 4: "A.PNG". Without a
        // separator the whole path is the name.
        node.name = path.substr(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1);
        node.path = path;
        node.data = data;
        node.compress = compress;
        node.writeTime = writeTime;
        nodes_.push_back(node);
        // Children keep the order of the calls, and Build writes the entries in that order,
        // unsorted.
        nodes_[parent].children.push_back(nodes_.size() - 1);
    }
    // The "x" only stands in for a file name: MakeDirectories stops at the last separator, so
    // "A\B" creates A and A\B but no node for x.
    void AddDirectory(const std::string& path) { MakeDirectories(path + "\\x"); }

    // Needs at least one earlier AddFile or AddDirectory, since these create the root node that
    // the walk starts from.
    Layout Build(const BuildOptions& options = {}) const {
        Layout layout;
        const size_t entrySize = ArchiveFileEntrySize(static_cast<uint32_t>(options.version));
        Bytes data;
        Bytes names;
        std::vector<size_t> order;  // directories, breadth first
        order.push_back(0);
        // order grows while it is walked, hence the index and the size check on each round. With
        // IMG, IMG\Sub and some files it ends up as root, IMG, IMG\Sub, at records 0, 1 and 2.
        for (size_t i = 0; i < order.size(); ++i) {
            for (size_t child : nodes_[order[i]].children) {
                if (nodes_[child].isDirectory) order.push_back(child);
            }
        }
        // Filled before the tables are written because a folder's entry stores the offset of its
        // own record, which lies further on than the record being written.
        std::map<size_t, uint32_t> recordOf;
        for (size_t i = 0; i < order.size(); ++i) {
            recordOf[order[i]] = static_cast<uint32_t>(i * ARCHIVE_DIRECTORY_RECORD_SIZE);
        }
        Bytes files;
        Bytes directories(order.size() * ARCHIVE_DIRECTORY_RECORD_SIZE);
        for (size_t i = 0; i < order.size(); ++i) {
            const Node& dir = nodes_[order[i]];
            uint8_t* record = directories.data() + recordOf[order[i]];
            Le32(record + archive_directory::parentOffset,
                 order[i] == 0 ? ROOT_PARENT : recordOf[dir.parent]);
            Le32(record + archive_directory::entryCount,
                 static_cast<uint32_t>(dir.children.size()));
            // Taken before this folder's children are appended, so they form one unbroken run:
            // child k lies at this offset plus k * entrySize.
            Le32(record + archive_directory::firstEntryOffset, static_cast<uint32_t>(files.size()));
            if (order[i] != 0) layout.directoryOffset[dir.path] = recordOf[order[i]];
            for (size_t child : dir.children) {
                const Node& n = nodes_[child];
                // Starts zeroed, so fields not set below stay 0, such as dataSize for a folder.
                Bytes entry(entrySize);
                layout.entryOffset[n.path] = static_cast<uint32_t>(files.size());
                layout.nameOffset[n.path] = static_cast<uint32_t>(names.size());
                // names.size() has to be read before AppendName makes names longer.
                Le32(&entry[archive_entry::nameOffset], static_cast<uint32_t>(names.size()));
                AppendName(n.name, &names);
                Le32(&entry[archive_entry::attributes], n.isDirectory ? 0x10 : 0x20);
                Le64(&entry[archive_entry::creationTime], n.writeTime);
                Le64(&entry[archive_entry::lastWriteTime], n.writeTime);
                if (n.isDirectory) {
                    // dataOffset has two meanings: for a folder it is the record's offset in the
                    // directory table, for a file the offset of its bytes from dataStart.
                    Le32(&entry[archive_entry::dataOffset], recordOf[child]);
                    if (options.version >= 2) {
                        Le32(&entry[archive_entry::compressedSize], NOT_COMPRESSED);
                    }
                } else {
                    Le32(&entry[archive_entry::dataOffset], static_cast<uint32_t>(data.size()));
                    // Holds the uncompressed size even when the member is packed; compressedSize
                    // then gives the number of bytes stored.
                    Le32(&entry[archive_entry::dataSize], static_cast<uint32_t>(n.data.size()));
                    // Below version 2 the compress flag has no effect: the bytes are stored as
                    // they are and compressedSize is not written.
                    if (options.version >= 2 && n.compress) {
                        Bytes packed(CompressArchiveDataBound(n.data.size()));
                        const size_t size =
                            CompressArchiveData(n.data.data(), n.data.size(), packed.data());
                        // packed was sized for the worst case, so only its first size bytes belong
                        // in the archive.
                        data.insert(data.end(), packed.begin(), packed.begin() + size);
                        Le32(&entry[archive_entry::compressedSize], static_cast<uint32_t>(size));
                    } else {
                        data.insert(data.end(), n.data.begin(), n.data.end());
                        if (options.version >= 2) {
                            Le32(&entry[archive_entry::compressedSize], NOT_COMPRESSED);
                        }
                    }
                }
                files.insert(files.end(), entry.begin(), entry.end());
            }
        }
        Pad4(&names);
        Bytes head = names;
        // Each table's offset is the head's length just before that table is appended, so these
        // lines must keep their order.
        layout.fileTableOffset = static_cast<uint32_t>(head.size());
        head.insert(head.end(), files.begin(), files.end());
        layout.directoryTableOffset = static_cast<uint32_t>(head.size());
        head.insert(head.end(), directories.begin(), directories.end());

        ArchiveHeader header{};
        header.magic[0] = 'V';
        header.magic[1] = 'K';
        header.version = static_cast<uint16_t>(options.version);
        header.headSize = static_cast<uint32_t>(head.size());
        header.dataStart = static_cast<uint32_t>(ARCHIVE_HEADER_SIZE);
        // Holds only because the pieces are joined below in the order header, data, head.
        header.headStart = static_cast<uint32_t>(ARCHIVE_HEADER_SIZE + data.size());
        header.fileTableOffset = layout.fileTableOffset;
        header.directoryTableOffset = layout.directoryTableOffset;
        layout.headStart = header.headStart;
        layout.plain.resize(ARCHIVE_HEADER_SIZE);
        WriteArchiveHeader(header, layout.plain.data());
        layout.plain.insert(layout.plain.end(), data.begin(), data.end());
        layout.plain.insert(layout.plain.end(), head.begin(), head.end());
        return layout;
    }

private:
    struct Node {
        std::string name, path, data;
        bool isDirectory = false;
        bool compress = false;
        uint64_t writeTime = 0;
        size_t parent = 0;
        std::vector<size_t> children;
    };

    // Makes the folders of path's directory part; returns the index of the innermost one.
    size_t MakeDirectories(const std::string& path) {
        if (nodes_.empty()) {
            nodes_.push_back(Node{});
            nodes_[0].isDirectory = true;
        }
        size_t current = 0;
        size_t start = 0;
        for (size_t sep = path.find('\\'); sep != std::string::npos;
             start = sep + 1, sep = path.find('\\', start)) {
            const std::string dirPath = path.substr(0, sep);
            // 0 can mean "not found" because index 0 is the root, which is never a child.
            size_t found = 0;
            for (size_t child : nodes_[current].children) {
                if (nodes_[child].isDirectory && nodes_[child].path == dirPath) found = child;
            }
            if (found == 0) {
                // For "IMG\Sub\deep.txt" the first round makes "IMG" and the second "Sub" with
                // path "IMG\Sub". The comparison above is case-sensitive, so "img" would become a
                // separate folder.
                Node node;
                node.name = path.substr(start, sep - start);
                node.path = dirPath;
                node.isDirectory = true;
                node.parent = current;
                nodes_.push_back(node);
                found = nodes_.size() - 1;
                nodes_[current].children.push_back(found);
            }
            current = found;
        }
        return current;
    }

    static void Le32(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    static void Le64(uint8_t* p, uint64_t v) {
        Le32(p, static_cast<uint32_t>(v));
        Le32(p + 4, static_cast<uint32_t>(v >> 32));
    }
    static void Pad4(Bytes* b) {
        while (b->size() % 4 != 0) b->push_back(0);
    }
    // Writes units and checksum as 16-bit little-endian values, then the upper-case name of units
    // * 4 bytes, then the name as given with its terminator, padded to 4. With 2 units and a
    // 5-byte name that is 4 + 8 + 6 = 18 bytes, padded to 20.
    static void AppendName(const std::string& name, Bytes* names) {
        NameKey key;
        EXPECT_GE(MakeNameKey(name.c_str(), &key), 0) << name;
        uint8_t head[4];
        head[0] = static_cast<uint8_t>(key.units);
        head[1] = static_cast<uint8_t>(key.units >> 8);
        head[2] = static_cast<uint8_t>(key.checksum);
        head[3] = static_cast<uint8_t>(key.checksum >> 8);
        names->insert(names->end(), head, head + 4);
        names->insert(names->end(), key.upperName, key.upperName + key.units * 4);
        names->insert(names->end(), name.begin(), name.end());
        names->push_back(0);
        Pad4(names);
    }

    // Nodes refer to each other by index, as push_back may move them in memory. Nothing is
    // removed, so an index stays valid.
    std::vector<Node> nodes_;
};

// The scrambled bytes of layout, as a file holds them.
inline Bytes Scramble(const Layout& layout, const BuildOptions& options = {}) {
    uint8_t key[ARCHIVE_KEY_SIZE];
    if (options.key == KeyKind::Fallback) {
        GetFallbackArchiveKey(key);
    } else {
        DeriveArchiveKey(options.keyString, key);
    }
    Bytes bytes = layout.plain;
    // Offset 0 because the buffer starts at the beginning of the file. The work is done on a copy,
    // so layout.plain stays readable.
    ApplyArchiveKey(bytes.data(), bytes.size(), 0, key);
    return bytes;
}

// Replaces an existing file. The stream closes on return, so the reader can open the file straight
// after.
inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Binary mode keeps line ends and arbitrary bytes unchanged, so image data can be written this way
// too.
inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline void WriteArchive(const std::string& path, const ArchiveBuilder& builder,
                         const BuildOptions& options = {}) {
    WriteBytes(path, Scramble(builder.Build(options), options));
}

// Deterministic test data of n bytes.
inline std::string Pattern(size_t n, uint32_t seed = 1) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat after short cycles.
        // Unsigned overflow wraps, so a seed gives the same bytes everywhere.
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

// Each test: a fresh current folder, its own log, an empty archive table before and after,
// and no tracked block left behind.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearArchiveTable();
        // Counted after the clear, so blocks held by archives left open earlier don't enter the
        // baseline.
        blocks_ = GetTrackedBlockCount();
        fs_ = GetArchiveStreamFunctions();
    }
    void TearDown() override {
        // Has to precede the count: archives stay open after their last file is closed, and their
        // blocks would look like leaks.
        ClearArchiveTable();
        EXPECT_EQ(GetTrackedBlockCount(), blocks_);
    }

    // Whole content of path read through the archive-aware set with reads of piece bytes;
    // "<open failed>" when Open returns 0.
    std::string ReadAll(const char* path, size_t piece = 4096, int32_t async = 0) {
        const StreamHandle h = fs_->Open(path, 0, 0, async);
        if (h == 0) return "<open failed>";
        std::string out;
        std::vector<char> buffer(piece);
        for (;;) {
            const size_t n = fs_->Read(buffer.data(), 1, piece, h);
            if (async != 0) {
                // An asynchronous Read returns its count at once, but buffer holds the bytes only
                // when IdleCheck gives 1, so the append must wait.
                while (fs_->IdleCheck(h) != 1) {
                }
            }
            // A failed read ends the loop like the end of the file does, so it shows up as content
            // that is too short.
            if (n == 0 || n == static_cast<size_t>(-1)) break;
            out.append(buffer.data(), n);
        }
        EXPECT_EQ(fs_->Close(h), 0);
        return out;
    }

    ScratchDir dir_;
    LogCapture log_;
    const StreamFunctions* fs_ = nullptr;
    int32_t blocks_ = 0;
};

}  // namespace archive_test
