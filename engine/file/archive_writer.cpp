// archive_writer.cpp: packing a directory tree into an archive file.
//
// Two passes: the whole tree is listed first (building the name, file and directory tables in
// memory), then the output is created and the members are written one after the other, each
// compressed when that saves space, and scrambled by its absolute offset. The header block
// follows the last member; the header is written last, once every offset is known.
#include "file/archive_writer.h"

#include "file/archive_format.h"
#include "support/text.h"
#include "support/tracked_memory.h"

#include "platform/file/file.h"

#include <cstring>

namespace {

// Entry offsets are stored relative to this point, while scrambling uses the absolute file
// position. The two differ by exactly this constant.
constexpr uint32_t kDataStart = ARCHIVE_HEADER_SIZE;
// Members must fit a tracked allocation (int32) together with their compressed copy's header.
constexpr uint64_t kMaxMemberSize = 0x7FFF0000u;
constexpr uint64_t kMaxArchiveSize = 0xFFFFFFFFu;  // every offset in the file is 32-bit
// Counts the terminator. It sizes the stack buffers for joined and disk paths, so the length
// checks in AddPath and DiskPath must stay in step with it.
constexpr size_t kPathCapacity = 4096;
// Stays below INT32_MAX because Reserve casts the capacity to int32_t for the tracked allocator.
constexpr size_t kMaxBufferSize = 0x7FFFFFF0u;

// A growable byte array on tracked memory.
struct ByteBuffer {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    ByteBuffer() = default;
    // The destructor frees data, so a copy would free the same block twice.
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { TrackedFree(data); }

    // Growing moves the block, so pointers into data die on a successful call that enlarges it. On
    // failure the old block and its contents stay as they were.
    bool Reserve(size_t needed) {
        if (needed <= capacity) return true;
        if (needed > kMaxBufferSize) return false;
        // Doubling keeps repeated appends cheap: asking an empty buffer for 1000 bytes tries 256,
        // 512 and takes 1024. Past half the limit it jumps straight to the limit, so the doubling
        // cannot overshoot it.
        size_t grown = capacity < 256 ? 256 : capacity;
        while (grown < needed) grown = grown > kMaxBufferSize / 2 ? kMaxBufferSize : grown * 2;
        auto* bigger = static_cast<uint8_t*>(
            TrackedAlloc(static_cast<int32_t>(grown), "archive writer", __LINE__));
        if (bigger == nullptr) return false;
        // Only the first size bytes survive growth. Bytes put in after a bare Reserve, as
        // ReadMember does, are not counted in size and are dropped.
        if (size != 0) std::memcpy(bigger, data, size);
        TrackedFree(data);
        data = bigger;
        capacity = grown;
        return true;
    }

    // The source must not lie inside this buffer, since Reserve may free the old block before the
    // copy.
    bool Append(const void* bytes, size_t length) {
        // Comparing against the room left, rather than adding first, keeps size + length from
        // wrapping.
        if (length > kMaxBufferSize - size || !Reserve(size + length)) return false;
        if (length != 0) std::memcpy(data + size, bytes, length);
        size += length;
        return true;
    }

    bool AppendZeros(size_t length) {
        if (length > kMaxBufferSize - size || !Reserve(size + length)) return false;
        std::memset(data + size, 0, length);
        size += length;
        return true;
    }
};

// Shifting byte by byte gives the same file on any host byte order: 0x01020304 is stored as 04 03
// 02 01.
void PutLe32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutLe64(uint8_t* p, uint64_t value) {
    PutLe32(p, static_cast<uint32_t>(value));
    PutLe32(p + 4, static_cast<uint32_t>(value >> 32));
}

// A directory waiting to be listed, and a file waiting to be written.
struct PendingDirectory {
    uint32_t recordOffset;  // in the directory table
    uint32_t pathOffset;    // its path inside the archive, in the path strings
};
// Both pending records hold offsets, not pointers, because the tables they refer to move as they
// grow.
struct PendingMember {
    uint32_t entryOffset;  // in the file table
    uint32_t pathOffset;
};

// Collects everything known before any data is written. ListTree must have succeeded before
// ArchiveOutput uses the tables. ArchiveOutput then fills in the data fields of the file entries
// in place.
struct Packer {
    Packer(const char* directory_, const ArchivePackOptions* options_, size_t entrySize_)
        : directory(directory_), options(options_), entrySize(entrySize_) {}

    const char* directory;
    const ArchivePackOptions* options;
    // Bytes of each file entry that this archive version keeps. AddEntry builds the longest form
    // and appends just this much of it.
    size_t entrySize;
    ByteBuffer names, files, directories;
    ByteBuffer paths;  // zero-terminated paths inside the archive, '\' separated
    ByteBuffer pendingDirectories, pendingMembers;
    // Sum of the sizes seen while listing. It serves as the progress total and can differ from
    // what is later read.
    uint64_t totalBytes = 0;

    // The pointer holds only until the next append to paths.
    const char* PathAt(uint32_t offset) const {
        return reinterpret_cast<const char*>(paths.data + offset);
    }

    // Appends parent\name (or name at the root) to the path strings; -1 when it does not fit.
    int64_t AddPath(const char* parent, const char* name) {
        const size_t offset = paths.size;
        const size_t parentLength = std::strlen(parent);
        // The 2 stands for the separator and the terminator. At the root no separator is written,
        // so the check is one byte stricter there than needed.
        if (parentLength + std::strlen(name) + 2 > kPathCapacity) return -1;
        // The join is done on the stack because parent usually points into paths itself, and
        // Append may free that block while growing.
        char joined[kPathCapacity];
        size_t n = 0;
        // Under the root, "a.txt" stays "a.txt"; under "dir" it becomes "dir\a.txt". No path
        // starts with a separator.
        if (parentLength != 0) {
            std::memcpy(joined, parent, parentLength);
            joined[parentLength] = '\\';
            n = parentLength + 1;
        }
        std::strcpy(joined + n, name);
        if (!paths.Append(joined, std::strlen(joined) + 1)) return -1;
        return static_cast<int64_t>(offset);
    }

    // The disk path of a path inside the archive.
    bool DiskPath(const char* inner, char* out) const {
        // Trailing separators are dropped so that one can be added below: "data//" counts as
        // "data". The loop stops at one character, which keeps a lone root separator.
        size_t length = std::strlen(directory);
        while (length > 1 && IsPathSeparator(directory[length - 1])) --length;
        const size_t innerLength = std::strlen(inner);
        if (length + innerLength + 2 > kPathCapacity) return false;
        std::memcpy(out, directory, length);
        // The archive root maps to the packed directory itself, with no separator after it.
        if (innerLength == 0) {
            out[length] = '\0';
            return true;
        }
        out[length] = '/';
        std::memcpy(out + length + 1, inner, innerLength + 1);
        return true;
    }

    bool AddDirectoryRecord(uint32_t self, uint32_t parent, uint32_t pathOffset) {
        // The entry count and first entry offset stay zero until ListDirectory reaches this
        // directory and fills them in.
        uint8_t record[ARCHIVE_DIRECTORY_RECORD_SIZE] = {};
        PutLe32(record + archive_directory::selfField, self);
        PutLe32(record + archive_directory::parentOffset, parent);
        // The size before the append is the offset the new record will get, so this line has to
        // come before it.
        const PendingDirectory pending{static_cast<uint32_t>(directories.size), pathOffset};
        return directories.Append(record, sizeof(record)) &&
               pendingDirectories.Append(&pending, sizeof(pending));
    }

    // Name entry: units, checksum, upperName, storedName, padded to 4 bytes.
    int64_t AddName(const char* name) {
        // The key must cover the whole name. A shorter or failed result makes AddName return -1,
        // which fails the whole pack.
        NameKey key;
        // A bare '\' in a name would read as a separator: such a name cannot be stored.
        if (MakeNameKey(name, &key) != static_cast<int32_t>(std::strlen(name))) return -1;
        const size_t offset = names.size;
        uint8_t head[4] = {static_cast<uint8_t>(key.units), static_cast<uint8_t>(key.units >> 8),
                           static_cast<uint8_t>(key.checksum),
                           static_cast<uint8_t>(key.checksum >> 8)};
        // Includes the terminator. "a.txt" takes 6 bytes and gets 2 of padding, while "abc" takes
        // 4 and gets none. The head and the upper-case name are multiples of 4 already, so the
        // next entry starts aligned.
        const size_t stored = std::strlen(name) + 1;
        if (!names.Append(head, 4) || !names.Append(key.upperName, key.units * size_t{4}) ||
            !names.Append(name, stored) || !names.AppendZeros((4 - stored % 4) % 4))
            return -1;
        return static_cast<int64_t>(offset);
    }

    bool ListDirectory(size_t index) {
        PendingDirectory current;
        // Copied out, since AddEntry can queue subdirectories and move the pendingDirectories
        // block during the loop.
        std::memcpy(&current, pendingDirectories.data + index * sizeof(current), sizeof(current));
        char diskPath[kPathCapacity];
        if (!DiskPath(PathAt(current.pathOffset), diskPath)) return false;
        PlatformDirectory* listing = PlatformOpenDirectory(diskPath);
        if (listing == nullptr) return false;
        // Subdirectories are only queued while this loop runs, not listed, so the entries appended
        // from here on all belong to this directory. An empty directory keeps this offset with a
        // count of 0.
        const uint32_t firstEntry = static_cast<uint32_t>(files.size);
        uint32_t count = 0;
        bool ok = true;
        PlatformFileInfo info;
        while (ok && PlatformReadDirectory(listing, &info)) {
            if (std::strcmp(info.name, ".") == 0 || std::strcmp(info.name, "..") == 0) continue;
            ok = AddEntry(current, info);
            ++count;
        }
        // Closed before ok is tested, so a failing entry does not leak the listing.
        PlatformCloseDirectory(listing);
        if (!ok) return false;
        // Looked up after the loop, because adding subdirectories may have moved the table.
        uint8_t* record = directories.data + current.recordOffset;
        PutLe32(record + archive_directory::entryCount, count);
        PutLe32(record + archive_directory::firstEntryOffset, firstEntry);
        return true;
    }

    bool AddEntry(const PendingDirectory& parent, const PlatformFileInfo& info) {
        const int64_t nameOffset = AddName(info.name);
        if (nameOffset < 0) return false;
        const int64_t pathOffset = AddPath(PathAt(parent.pathOffset), info.name);
        if (pathOffset < 0) return false;
        const uint32_t entryOffset = static_cast<uint32_t>(files.size);
        const bool isDirectory = (info.attributes & PLATFORM_ATTR_DIRECTORY) != 0;
        // For a file, the data offset and size stay zero here. ArchiveOutput::Write sets them once
        // the member has been read and placed.
        uint8_t entry[44] = {};
        PutLe32(entry + archive_entry::nameOffset, static_cast<uint32_t>(nameOffset));
        PutLe32(entry + archive_entry::attributes, info.attributes);
        PutLe64(entry + archive_entry::creationTime, info.creationTime);
        PutLe64(entry + archive_entry::otherTime, info.lastWriteTime);
        PutLe64(entry + archive_entry::lastWriteTime, info.lastWriteTime);
        PutLe32(entry + archive_entry::compressedSize, NOT_COMPRESSED);
        if (isDirectory) {
            // AddDirectoryRecord below appends at exactly this offset, so nothing may be added to
            // directories in between.
            PutLe32(entry + archive_entry::dataOffset, static_cast<uint32_t>(directories.size));
            return files.Append(entry, entrySize) &&
                   AddDirectoryRecord(entryOffset, parent.recordOffset,
                                      static_cast<uint32_t>(pathOffset));
        }
        if (info.size > kMaxMemberSize) return false;
        totalBytes += info.size;
        const PendingMember member{entryOffset, static_cast<uint32_t>(pathOffset)};
        return files.Append(entry, entrySize) && pendingMembers.Append(&member, sizeof(member));
    }

    // Lists the tree breadth first: each listed directory may queue more.
    bool ListTree() {
        if (AddPath("", "") != 0) return false;  // the root's path is the empty string
        if (!AddDirectoryRecord(ROOT_PARENT, ROOT_PARENT, 0)) return false;
        // The bound is read again each round because ListDirectory extends the queue. The loop
        // ends when the last queued directory adds no more.
        for (size_t i = 0; i * sizeof(PendingDirectory) < pendingDirectories.size; ++i) {
            if (!ListDirectory(i)) return false;
        }
        return true;
    }
};

// Reads a whole member into buffer; the number of bytes, or -1.
int64_t ReadMember(const char* path, ByteBuffer* buffer) {
    PlatformFile in =
        PlatformOpenFile(path, PLATFORM_FILE_READ, PLATFORM_SHARE_READ, PLATFORM_OPEN_EXISTING);
    if (in == PLATFORM_INVALID_FILE) return -1;
    const int64_t size = PlatformFileSize(in);
    // Stays -1 when the size is unknown or too large, or when the buffer cannot grow.
    int64_t done = -1;
    // The extra byte makes even an empty file allocate, so data is not null when the member is
    // passed on.
    if (size >= 0 && static_cast<uint64_t>(size) <= kMaxMemberSize &&
        buffer->Reserve(static_cast<size_t>(size) + 1)) {
        done = 0;
        // A file that shrank since it was listed is taken as it is now.
        while (done < size) {
            // A read may return less than asked: a 10-byte file can arrive as 6 and then 4. Bytes
            // added to the file after its size was taken are left out.
            const int64_t got = PlatformReadFile(in, buffer->data + done, size - done);
            if (got < 0) {
                done = -1;
                break;
            }
            if (got == 0) break;
            done += got;
        }
    }
    PlatformCloseFile(in);
    return done;
}

// Scrambles the caller's buffer in place, so its plain content is gone afterwards. position must
// equal the current file offset, since the key is applied by it.
bool WriteScrambled(PlatformFile out, uint8_t* bytes, size_t length, uint64_t position,
                    const uint8_t* key) {
    ApplyArchiveKey(bytes, length, position, key);
    return PlatformWriteFile(out, bytes, length) == static_cast<int64_t>(length);
}

// Borrows the packer and the key, which must outlive it. One object is good for one Write, because
// writing scrambles the packer's tables in place.
class ArchiveOutput {
public:
    ArchiveOutput(Packer* packer, const uint8_t* key) : packer_(packer), key_(key) {}

    bool Write(PlatformFile out) {
        const ArchivePackOptions& options = *packer_->options;
        const bool compress = options.version >= 2 && options.store == 0;
        // Reserves the header's space so that the first member lands at kDataStart.
        // WriteHeaderBlock overwrites it at the end.
        uint8_t placeholder[ARCHIVE_HEADER_SIZE] = {};
        if (PlatformWriteFile(out, placeholder, sizeof(placeholder)) != ARCHIVE_HEADER_SIZE)
            return false;
        // Follows the file pointer through stored bytes, while done counts unpacked bytes for
        // progress.
        uint64_t position = kDataStart;
        uint64_t done = 0;
        const size_t memberCount = packer_->pendingMembers.size / sizeof(PendingMember);
        for (size_t i = 0; i < memberCount; ++i) {
            PendingMember member;
            std::memcpy(&member, packer_->pendingMembers.data + i * sizeof(member), sizeof(member));
            const char* inner = packer_->PathAt(member.pathOffset);
            Report(static_cast<int64_t>(done), inner);
            char diskPath[kPathCapacity];
            if (!packer_->DiskPath(inner, diskPath)) return false;
            const int64_t size = ReadMember(diskPath, &data_);
            if (size < 0) return false;
            const size_t length = static_cast<size_t>(size);
            uint8_t* stored = data_.data;
            size_t storedLength = length;
            uint32_t compressedSize = NOT_COMPRESSED;
            if (compress && length != 0) {
                if (!packed_.Reserve(CompressArchiveDataBound(length))) return false;
                const size_t encoded = CompressArchiveData(data_.data, length, packed_.data);
                // A result of 0 or one that saves nothing falls back to the raw bytes. For 1000
                // bytes, 999 is kept compressed and 1000 is not.
                if (encoded != 0 && encoded < length) {
                    stored = packed_.data;
                    storedLength = encoded;
                    compressedSize = static_cast<uint32_t>(encoded);
                }
            }
            if (position + storedLength > kMaxArchiveSize) return false;
            if (!WriteScrambled(out, stored, storedLength, position, key_)) return false;
            // The file table no longer grows after the listing, so the entry offset recorded then
            // still points at this member's entry.
            uint8_t* entry = packer_->files.data + member.entryOffset;
            // The first member sits at 24 in the file and gets data offset 0.
            PutLe32(entry + archive_entry::dataOffset,
                    static_cast<uint32_t>(position - kDataStart));
            // The unpacked length, also for a compressed member. The stored length is then in
            // compressedSize.
            PutLe32(entry + archive_entry::dataSize, static_cast<uint32_t>(length));
            // Shorter entry forms end before this field, and writing it there would overwrite the
            // start of the next entry.
            if (packer_->entrySize > archive_entry::compressedSize)
                PutLe32(entry + archive_entry::compressedSize, compressedSize);
            position += storedLength;
            done += length;
        }
        // Sizes may have changed since the listing; the total reported is what was packed.
        done_ = done;
        return WriteHeaderBlock(out, position);
    }

    uint64_t done() const { return done_; }

private:
    // done can pass the total when files have grown since the listing.
    void Report(int64_t done, const char* name) const {
        const ArchivePackOptions& options = *packer_->options;
        if (options.progress != nullptr)
            options.progress(options.user, done, static_cast<int64_t>(packer_->totalBytes), name);
    }

    bool WriteHeaderBlock(PlatformFile out, uint64_t headStart) {
        // This order fixes the table offsets in the header below. The file entries must be final
        // by now, as the tables are scrambled while being written.
        ByteBuffer* tables[] = {&packer_->names, &packer_->files, &packer_->directories};
        const uint64_t headSize = tables[0]->size + tables[1]->size + tables[2]->size;
        if (headStart + headSize > kMaxArchiveSize) return false;
        uint64_t position = headStart;
        for (ByteBuffer* table : tables) {
            if (!WriteScrambled(out, table->data, table->size, position, key_)) return false;
            position += table->size;
        }
        ArchiveHeader header{};
        header.magic[0] = 'V';
        header.magic[1] = 'K';
        header.version = static_cast<uint16_t>(packer_->options->version);
        header.headSize = static_cast<uint32_t>(headSize);
        header.dataStart = kDataStart;
        header.headStart = static_cast<uint32_t>(headStart);
        // Table offsets count from headStart. With 40 bytes of names and 88 of file entries, the
        // file table is at 40 and the directory table at 128.
        header.fileTableOffset = static_cast<uint32_t>(tables[0]->size);
        header.directoryTableOffset = static_cast<uint32_t>(tables[0]->size + tables[1]->size);
        uint8_t bytes[ARCHIVE_HEADER_SIZE];
        WriteArchiveHeader(header, bytes);
        // The seek makes the file offset match the position 0 used for scrambling. If it fails,
        // nothing is written.
        return PlatformSeekFile(out, 0, PLATFORM_SEEK_SET) == 0 &&
               WriteScrambled(out, bytes, sizeof(bytes), 0, key_);
    }

    Packer* packer_;
    const uint8_t* key_;
    ByteBuffer data_, packed_;  // reused for every member
    uint64_t done_ = 0;
};

}  // namespace

int32_t PackArchive(const char* directory, const char* archivePath,
                    const ArchivePackOptions* options) {
    const ArchivePackOptions defaults;
    if (options == nullptr) options = &defaults;
    if (directory == nullptr || archivePath == nullptr || directory[0] == '\0' ||
        archivePath[0] == '\0' || options->version < 0 || options->version > ARCHIVE_MAX_VERSION)
        return -1;

    // Holds plain pointers to directory and options, which may be the local defaults; both last
    // until this function returns.
    Packer packer{directory, options,
                  ArchiveFileEntrySize(static_cast<uint32_t>(options->version))};
    // The tree is listed before the output exists, so an archive written into the directory
    // being packed does not pack itself.
    if (!packer.ListTree()) return -1;

    uint8_t key[ARCHIVE_KEY_SIZE];
    DeriveArchiveKey(options->keyString, key);
    // Opened only after listing succeeded, so a tree that cannot be listed leaves an existing file
    // at this path untouched.
    PlatformFile out = PlatformOpenFile(archivePath, PLATFORM_FILE_WRITE, PLATFORM_SHARE_NONE,
                                        PLATFORM_CREATE_ALWAYS);
    if (out == PLATFORM_INVALID_FILE) return -1;
    ArchiveOutput output(&packer, key);
    const bool written = output.Write(out);
    // Closed before the deletion below, since some platforms refuse to delete an open file.
    PlatformCloseFile(out);
    if (!written) {
        PlatformDeleteFile(archivePath);
        return -1;
    }
    // Passing done as the total too lets progress end complete even when sizes changed after the
    // listing. A failed pack does not get this last call.
    if (options->progress != nullptr)
        options->progress(options->user, static_cast<int64_t>(output.done()),
                          static_cast<int64_t>(output.done()), nullptr);
    return 0;
}
