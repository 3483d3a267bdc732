// plain_find.cpp: the plain-file set's searches. A search lists the pattern's folder once and
// then hands out the matching entries one at a time.
#include "file/plain_find.h"

#include "file/name_pattern.h"
#include "support/text.h"
#include "support/tracked_memory.h"

#include "platform/file/file.h"

#include <cstring>

namespace {

struct PlainFind {
    PlatformDirectory* directory;
    char pattern[STREAM_PATH_SIZE];  // the last component of the search pattern
};

PlainFind* AsFind(FindHandle find) { return reinterpret_cast<PlainFind*>(find); }

void FillFileInfo(const PlatformFileInfo& entry, FileInfo* info) {
    std::memcpy(info->name, entry.name, sizeof(info->name));
    info->name[sizeof(info->name) - 1] = '\0';
    info->isDirectory = (entry.attributes & PLATFORM_ATTR_DIRECTORY) != 0 ? 1 : 0;
    info->sizeLow = static_cast<uint32_t>(entry.size);
    info->sizeHigh = static_cast<uint32_t>(entry.size >> 32);
    FileTimeToLocalDateTime(entry.creationTime, &info->creationTime);
    FileTimeToLocalDateTime(entry.lastWriteTime, &info->lastWriteTime);
}

// Reads entries until one matches. False at the end of the listing.
bool NextMatch(PlainFind* find, FileInfo* info) {
    PlatformFileInfo entry;
    while (PlatformReadDirectory(find->directory, &entry)) {
        if (!MatchNamePattern(find->pattern, entry.name)) continue;
        if (info != nullptr) FillFileInfo(entry, info);
        return true;
    }
    return false;
}

}  // namespace

FindHandle PlainFindFirst(const char* pattern, FileInfo* info) {
    if (pattern == nullptr) return NO_FIND_HANDLE;
    const size_t length = std::strlen(pattern);
    if (length >= STREAM_PATH_SIZE) return NO_FIND_HANDLE;

    // The folder is everything before the last separator (the second byte of a two-byte
    // character is never one).
    const char* last = nullptr;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (IsShiftJisLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') {
            ++p;
        } else if (IsPathSeparator(*p)) {
            last = p;
        }
    }
    char folder[STREAM_PATH_SIZE];
    if (last == nullptr) {
        std::strcpy(folder, ".");
    } else {
        // "\name" searches the root, which keeps its separator.
        const size_t folderLength = last == pattern ? 1 : static_cast<size_t>(last - pattern);
        std::memcpy(folder, pattern, folderLength);
        folder[folderLength] = '\0';
    }
    const char* name = last == nullptr ? pattern : last + 1;
    if (*name == '\0') return NO_FIND_HANDLE;

    auto* find = static_cast<PlainFind*>(
        TrackedAllocZero(static_cast<int32_t>(sizeof(PlainFind)), __FILE__, __LINE__));
    if (find == nullptr) return NO_FIND_HANDLE;
    std::memcpy(find->pattern, name, std::strlen(name) + 1);
    find->directory = PlatformOpenDirectory(folder);
    if (find->directory == nullptr || !NextMatch(find, info)) {
        PlatformCloseDirectory(find->directory);
        TrackedFree(find);
        return NO_FIND_HANDLE;
    }
    return reinterpret_cast<FindHandle>(find);
}

int32_t PlainFindNext(FindHandle find, FileInfo* info) {
    if (find == NO_FIND_HANDLE || find == 0) return -1;
    return NextMatch(AsFind(find), info) ? 0 : -1;
}

int32_t PlainFindClose(FindHandle find) {
    if (find == NO_FIND_HANDLE || find == 0) return -1;
    PlainFind* record = AsFind(find);
    PlatformCloseDirectory(record->directory);
    TrackedFree(record);
    return 0;
}
