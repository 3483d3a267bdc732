// archive_find.cpp: searching a directory inside an archive with a wildcard pattern. A
// directory lists "." (and ".." below the root) first, then its entries in table order.
#include "file/archive_reader.h"
#include "support/text.h"
#include "support/tracked_memory.h"

#include <cstring>

namespace {

// Splits an inner path into directory and pattern, resolves the directory once, then walks its
// listing one match per call. The search state sits in a heap record holding the archive, the
// pattern, the directory's position and the next listing position, so the archive's cursor is
// borrowed only while the directory is being resolved. The first call creates the record and gets
// its match through the same routine as later calls. Reaching the end of the listing does not free
// the record.
bool IsLead(char c) { return IsShiftJisLeadByte(static_cast<unsigned char>(c)); }

// Copies n bytes of src into out (size bytes) in upper case; false when they do not fit.
bool CopyUpper(const char* src, size_t n, char* out, size_t size) {
    // n equal to size is refused too, because the terminator needs a byte: a size of 4 holds 3
    // characters.
    if (n >= size) return false;
    std::memcpy(out, src, n);
    out[n] = 0;
    StrToUpper(out);
    return true;
}

void FillPseudoEntry(const char* name, FileInfo* info) {
    std::memset(info, 0, sizeof(*info));
    StrCopy(info->name, name);
    info->isDirectory = 1;
}

void FillEntry(const Archive* archive, const uint8_t* entry, FileInfo* info) {
    std::memset(info, 0, sizeof(*info));
    ArchiveEntryStoredName(archive, entry, info->name, sizeof(info->name));
    info->isDirectory =
        (ReadLe32(entry + archive_entry::attributes) & ARCHIVE_ATTR_DIRECTORY) != 0 ? 1 : 0;
    info->sizeLow = ReadLe32(entry + archive_entry::dataSize);
    info->sizeHigh = 0;
    FileTimeToLocalDateTime(ReadLe64(entry + archive_entry::creationTime), &info->creationTime);
    FileTimeToLocalDateTime(ReadLe64(entry + archive_entry::lastWriteTime), &info->lastWriteTime);
}

}  // namespace

int32_t SplitPath(const char* path, char* directory, char* name, size_t size) {
    const char* split = nullptr;  // the last separator
    for (const char* p = path; *p != 0;) {
        if (*p == '\\' || *p == '/' || *p == ':') split = p;
        // Stepping over whole Shift-JIS pairs keeps a trail byte 0x5C from being taken for a
        // backslash. A lead byte right before the terminator advances by 1, so the scan cannot run
        // past the end.
        p += (IsLead(*p) && p[1] != 0) ? 2 : 1;
    }
    // The separator itself goes to neither part: "data\bgm\*.x" gives "DATA\BGM" and "*.X", while
    // "*.x" gives an empty directory.
    const char* nameStart = split != nullptr ? split + 1 : path;
    const size_t directoryLength = split != nullptr ? static_cast<size_t>(split - path) : 0;
    if (!CopyUpper(path, directoryLength, directory, size) ||
        !CopyUpper(nameStart, std::strlen(nameStart), name, size)) {
        directory[0] = 0;
        name[0] = 0;
        return -1;
    }
    return 0;
}

// Returns 0 for a match and -1 otherwise. Case must already agree on both sides, and '?' takes one
// byte, so a double-byte character needs two.
int32_t MatchWildcard(const char* pattern, const char* name) {
    const char* p = pattern;
    const char* n = name;
    for (;;) {
        if (*p == 0) return *n == 0 ? 0 : -1;
        if (IsLead(*p) && p[1] != 0) {
            if (n[0] != p[0] || n[1] != p[1]) return -1;
            p += 2;
            n += 2;
        } else if (*p == '?') {
            if (*n == 0) return -1;
            ++p;
            ++n;
        } else if (*p == '*') {
            while (*p == '*') ++p;
            if (*p == 0) return 0;
            // No backtracking: the star takes everything up to the first occurrence of the
            // next pattern byte.
            while (*n != 0 && *n != *p) ++n;
            // Since the first occurrence is final, "*.TXT" rejects "A.B.TXT": the star stops at
            // the first dot and T then meets B. Likewise "*.*" rejects a name without a dot.
            if (*n == 0) return -1;
            ++p;
            ++n;
        } else {
            if (*n != *p) return -1;
            ++p;
            ++n;
        }
    }
}

ArchiveFindRecord* ArchiveFindFirst(Archive* archive, const char* innerPattern, FileInfo* info) {
    CompleteArchiveLoad(archive);
    char directory[STREAM_PATH_SIZE];
    char pattern[STREAM_PATH_SIZE];
    if (SplitPath(innerPattern, directory, pattern, sizeof(pattern)) != 0) return nullptr;
    archive->cursor = 0;
    // An empty directory part leaves the cursor at 0, so the root is searched.
    if (directory[0] != 0 &&
        ChangeArchiveDirectory(archive, directory, std::strlen(directory)) != 0) {
        archive->cursor = 0;
        return nullptr;
    }
    const uint32_t searched = archive->cursor;
    archive->cursor = 0;

    auto* record = static_cast<ArchiveFindRecord*>(TrackedAllocZero(
        static_cast<int32_t>(sizeof(ArchiveFindRecord)), "archive find", __LINE__));
    if (record == nullptr) return nullptr;
    record->archive = archive;
    StrCopy(record->pattern, pattern);
    record->directory = searched;
    record->next = 0;
    // No match at all gives a null result, and the record must be freed here because the caller
    // never receives it.
    if (ArchiveFindNext(record, info) != 0) {
        TrackedFree(record);
        return nullptr;
    }
    return record;
}

int32_t ArchiveFindNext(ArchiveFindRecord* record, FileInfo* info) {
    const Archive* archive = record->archive;
    const uint8_t* directory = ArchiveDirectoryAt(archive, record->directory);
    if (directory == nullptr) return -1;
    const uint8_t* first = nullptr;
    uint32_t count = 0;
    // Unusable entries count as none, so "." and ".." can still match.
    if (ArchiveDirectoryEntries(archive, directory, &first, &count) != 0) count = 0;
    const bool root = ReadLe32(directory + archive_directory::parentOffset) == ROOT_PARENT;
    // Entry 0 sits at position 1 in the root and at position 2 elsewhere; a subdirectory with 3
    // entries therefore ends at 5.
    const int64_t pseudo = root ? 1 : 2;
    const int64_t end = pseudo + count;
    const size_t entrySize = ArchiveFileEntrySize(archive->header.version);
    char upperName[NAME_KEY_CAPACITY + 1];
    for (int64_t position = record->next; position < end; ++position) {
        const uint8_t* entry = nullptr;
        const char* name = position == 0 ? "." : "..";
        if (position >= pseudo) {
            entry = first + static_cast<size_t>(position - pseudo) * entrySize;
            if (ArchiveEntryUpperName(archive, entry, upperName, sizeof(upperName)) != 0) {
                continue;  // a name outside the block matches nothing
            }
            name = upperName;
        }
        if (MatchWildcard(record->pattern, name) != 0) continue;
        // Saved before returning, so the next call resumes just after this match.
        record->next = static_cast<int32_t>(position + 1);
        if (info != nullptr) {
            if (entry == nullptr) {
                FillPseudoEntry(name, info);
            } else {
                FillEntry(archive, entry, info);
            }
        }
        return 0;
    }
    // Parking at the end makes further calls return -1 again.
    record->next = static_cast<int32_t>(end > INT32_MAX ? INT32_MAX : end);
    return -1;
}
