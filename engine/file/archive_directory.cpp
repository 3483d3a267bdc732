// archive_directory.cpp: bounds-checked access to an archive's tables and the directory walk
// of a lookup. Every record is checked to lie inside the header block before it is read, and
// every walk is bounded by the path it follows, so records that point at themselves or form
// parent loops cannot make a lookup run away.
#include "file/archive_reader.h"
#include "support/text.h"

#include <cstring>

namespace {

constexpr size_t NAME_HEADER_SIZE = 4;  // units, checksum

bool IsDirectoryEntry(const uint8_t* entry) {
    return (ReadLe32(entry + archive_entry::attributes) & ARCHIVE_ATTR_DIRECTORY) != 0;
}

// The name entry of entry: pointer to its header and its units, or null when the header and
// upperName do not fit the header block.
const uint8_t* NameEntry(const Archive* a, const uint8_t* entry, uint32_t* units) {
    const uint32_t offset = ReadLe32(entry + archive_entry::nameOffset);
    const uint64_t headSize = a->header.headSize;
    if (static_cast<uint64_t>(offset) + NAME_HEADER_SIZE > headSize) return nullptr;
    const uint8_t* name = a->nameTable + offset;
    *units = ReadLe16(name);
    if (static_cast<uint64_t>(offset) + NAME_HEADER_SIZE + *units * 4ull > headSize) return nullptr;
    return name;
}

// Copies up to n bytes of src (stopping at a zero byte) into out (size bytes), never leaving a
// lone lead byte at the cut.
void CopyName(const uint8_t* src, size_t n, char* out, size_t size) {
    size_t length = 0;
    while (length < n && src[length] != 0) ++length;
    if (length > size - 1) {
        size_t cut = 0;
        while (cut < size - 1) {
            const size_t step = IsShiftJisLeadByte(src[cut]) ? 2 : 1;
            if (cut + step > size - 1) break;
            cut += step;
        }
        length = cut;
    }
    std::memcpy(out, src, length);
    out[length] = 0;
}

// The first entry of the cursor's directory that matches key and is (wantDirectory 1) or is
// not (0) a directory; null when none.
const uint8_t* ScanDirectory(const Archive* a, const NameKey* key, bool wantDirectory) {
    const uint8_t* directory = ArchiveDirectoryAt(a, a->cursor);
    const uint8_t* entry = nullptr;
    uint32_t count = 0;
    if (directory == nullptr || ArchiveDirectoryEntries(a, directory, &entry, &count) != 0) {
        return nullptr;
    }
    const size_t entrySize = ArchiveFileEntrySize(a->header.version);
    for (uint32_t i = 0; i < count; ++i, entry += entrySize) {
        if (IsDirectoryEntry(entry) == wantDirectory && ArchiveEntryMatches(a, entry, key) != 0) {
            return entry;
        }
    }
    return nullptr;
}

// Moves the cursor to its parent. 0, or -1 at the root or for a parent outside the table.
int32_t EnterParent(Archive* a) {
    const uint8_t* directory = ArchiveDirectoryAt(a, a->cursor);
    if (directory == nullptr) return -1;
    const uint32_t parent = ReadLe32(directory + archive_directory::parentOffset);
    if (parent == ROOT_PARENT || ArchiveDirectoryAt(a, parent) == nullptr) return -1;
    a->cursor = parent;
    return 0;
}

}  // namespace

const uint8_t* ArchiveDirectoryAt(const Archive* archive, uint32_t offset) {
    if (static_cast<uint64_t>(offset) + ARCHIVE_DIRECTORY_RECORD_SIZE >
        archive->directoryTableSize) {
        return nullptr;
    }
    return archive->directoryTable + offset;
}

int32_t ArchiveDirectoryEntries(const Archive* archive, const uint8_t* directory,
                                const uint8_t** first, uint32_t* count) {
    const uint32_t n = ReadLe32(directory + archive_directory::entryCount);
    const uint32_t offset = ReadLe32(directory + archive_directory::firstEntryOffset);
    const uint64_t entrySize = ArchiveFileEntrySize(archive->header.version);
    // 64-bit: a count of 2^32 - 1 entries cannot overflow the product.
    if (static_cast<uint64_t>(offset) + n * entrySize > archive->fileTableSize) return -1;
    *first = archive->fileTable + offset;
    *count = n;
    return 0;
}

int32_t ArchiveEntryMatches(const Archive* archive, const uint8_t* entry, const NameKey* key) {
    uint32_t units = 0;
    const uint8_t* name = NameEntry(archive, entry, &units);
    if (name == nullptr || units != key->units || ReadLe16(name + 2) != key->checksum) return 0;
    return std::memcmp(name + NAME_HEADER_SIZE, key->upperName, units * 4u) == 0 ? 1 : 0;
}

int32_t ArchiveEntryStoredName(const Archive* archive, const uint8_t* entry, char* out,
                               size_t size) {
    out[0] = 0;
    uint32_t units = 0;
    const uint8_t* name = NameEntry(archive, entry, &units);
    if (name == nullptr) return -1;
    // storedName follows upperName and ends at its zero byte or at the end of the block.
    const uint8_t* stored = name + NAME_HEADER_SIZE + units * 4u;
    const uint8_t* end = archive->nameTable + archive->header.headSize;
    CopyName(stored, static_cast<size_t>(end - stored), out, size);
    return 0;
}

int32_t ArchiveEntryUpperName(const Archive* archive, const uint8_t* entry, char* out,
                              size_t size) {
    out[0] = 0;
    uint32_t units = 0;
    const uint8_t* name = NameEntry(archive, entry, &units);
    if (name == nullptr) return -1;
    CopyName(name + NAME_HEADER_SIZE, units * 4u, out, size);
    return 0;
}

int32_t EnterArchiveDirectory(Archive* archive, const NameKey* key) {
    const uint8_t* entry = ScanDirectory(archive, key, true);
    if (entry == nullptr) return -1;
    const uint32_t offset = ReadLe32(entry + archive_entry::dataOffset);
    if (ArchiveDirectoryAt(archive, offset) == nullptr) return -1;
    archive->cursor = offset;
    return 0;
}

int32_t ChangeArchiveDirectory(Archive* archive, const char* path, size_t length) {
    if (length == 1 && path[0] == '.') return 0;
    if (length == 1 && path[0] == '\\') {
        archive->cursor = 0;
        return 0;
    }
    if (length == 2 && path[0] == '.' && path[1] == '.') return EnterParent(archive);

    char component[NAME_KEY_CAPACITY];
    size_t i = 0;
    while (i < length) {
        const size_t start = i;
        while (i < length && path[i] != '\\') {
            i +=
                (IsShiftJisLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < length) ? 2 : 1;
        }
        const size_t n = i - start;
        const bool separated = i < length;  // a backslash follows
        if (separated) ++i;
        if (n == 0) {
            if (separated) archive->cursor = 0;
            continue;
        }
        if (n >= sizeof(component)) return -1;
        std::memcpy(component, path + start, n);
        component[n] = 0;
        if (StrEqual(component, ".") == 0) continue;
        if (StrEqual(component, "..") == 0) {
            if (EnterParent(archive) != 0) return -1;
            continue;
        }
        NameKey key;
        if (MakeNameKey(component, &key) < 0) return -1;
        if (EnterArchiveDirectory(archive, &key) != 0) return -1;
    }
    return 0;
}

const uint8_t* FindArchiveEntry(Archive* archive, const char* innerPath) {
    archive->cursor = 0;
    // The last backslash, scanned by characters: a trail byte may be 0x5C.
    const char* name = innerPath;
    for (const char* p = innerPath; *p != 0;) {
        if (*p == '\\') name = p + 1;
        p += (IsShiftJisLeadByte(static_cast<unsigned char>(*p)) && p[1] != 0) ? 2 : 1;
    }
    const uint8_t* entry = nullptr;
    NameKey key;
    if (name[0] != 0 &&
        (name == innerPath ||
         ChangeArchiveDirectory(archive, innerPath, static_cast<size_t>(name - 1 - innerPath)) ==
             0) &&
        MakeNameKey(name, &key) >= 0) {
        entry = ScanDirectory(archive, &key, false);
    }
    archive->cursor = 0;
    return entry;
}
