// file_info.cpp: file attributes and directory listings in the engine's terms.
#include "platform/file/file.h"
#include "platform/file/path.h"
#include "platform/system/text_codec.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

struct PlatformDirectory {
    DIR* stream;                     // kept open so entries are looked up relative to it
    std::vector<std::string> names;  // "." and ".." first, then the entries in listing order
    size_t next;                     // index of the next name to report
};

namespace {

// Entries beyond this are not listed; a folder that large is not engine data.
constexpr size_t kMaxDirectoryEntries = 1u << 20;

// Seconds between 1601-01-01 and 1970-01-01 (both UTC).
constexpr int64_t kFileTimeEpochOffset = 11644473600ll;

uint64_t ToFileTime(const statx_timestamp& time) {
    const int64_t seconds = time.tv_sec + kFileTimeEpochOffset;
    if (seconds < 0) return 0;
    return static_cast<uint64_t>(seconds) * 10000000ull + time.tv_nsec / 100;
}

// Looks a file up, following a symbolic link; a dangling link is reported as itself.
bool Inspect(int dirFd, const char* path, struct statx* st) {
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (statx(dirFd, path, 0, mask, st) == 0) return true;
    return statx(dirFd, path, AT_SYMLINK_NOFOLLOW, mask, st) == 0;
}

// Fills out from a host name (UTF-8) and its status; -1 when the name does not fit.
int FillInfo(const char* name, const struct statx& st, PlatformFileInfo* out) {
    std::memset(out, 0, sizeof(*out));
    // A name CP932 lacks keeps its place with '?', as listings always showed such names.
    if (PlatformUtf8ToCp932(name, std::strlen(name), out->name, sizeof(out->name)) < 0) return -1;
    uint32_t attributes = 0;
    if (S_ISDIR(st.stx_mode)) attributes |= PLATFORM_ATTR_DIRECTORY;
    if ((st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= PLATFORM_ATTR_READONLY;
    const bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    if (name[0] == '.' && !dots) attributes |= PLATFORM_ATTR_HIDDEN;
    out->attributes = attributes != 0 ? attributes : PLATFORM_ATTR_NORMAL;
    out->size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
    out->lastWriteTime = ToFileTime(st.stx_mtime);
    // Not every file system records a birth time; the last write is the closest stand-in.
    out->creationTime = (st.stx_mask & STATX_BTIME) ? ToFileTime(st.stx_btime) : out->lastWriteTime;
    return 0;
}

// Listing order: by name with ASCII letters folded, as case-insensitive folders list; names
// equal that way fall back to byte order, so the order never depends on the file system.
bool ListsBefore(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace

int PlatformGetFileInfo(const char* path, PlatformFileInfo* out) {
    if (out == nullptr) return -1;
    PlatformHostPath host;
    if (PlatformResolvePath(path, &host) != 0) return -1;
    struct statx st;
    if (!Inspect(AT_FDCWD, host.text, &st)) return -1;
    // The name is the last component as it is on disk; "/" names itself.
    size_t end = host.length;
    while (end > 1 && host.text[end - 1] == '/') --end;
    size_t start = end;
    while (start > 0 && host.text[start - 1] != '/') --start;
    if (start == end) start = 0;
    char name[kPlatformPathMax];
    std::memcpy(name, host.text + start, end - start);
    name[end - start] = '\0';
    return FillInfo(name, st, out);
}

PlatformDirectory* PlatformOpenDirectory(const char* path) {
    PlatformHostPath host;
    if (PlatformResolvePath(path, &host) != 0) return nullptr;
    DIR* stream = opendir(host.text);
    if (stream == nullptr) return nullptr;
    auto* dir = new (std::nothrow) PlatformDirectory{stream, {}, 0};
    if (dir == nullptr) {
        closedir(stream);
        return nullptr;
    }
    try {
        while (dirent* entry = readdir(stream)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (dir->names.size() == kMaxDirectoryEntries) break;
            dir->names.emplace_back(entry->d_name);
        }
        std::sort(dir->names.begin(), dir->names.end(), ListsBefore);
        dir->names.insert(dir->names.begin(), {".", ".."});
    } catch (const std::bad_alloc&) {
        PlatformCloseDirectory(dir);
        return nullptr;
    }
    return dir;
}

bool PlatformReadDirectory(PlatformDirectory* dir, PlatformFileInfo* out) {
    if (dir == nullptr || out == nullptr) return false;
    while (dir->next < dir->names.size()) {
        const std::string& name = dir->names[dir->next++];
        struct statx st;
        // An entry removed since the listing was taken is skipped.
        if (!Inspect(dirfd(dir->stream), name.c_str(), &st)) continue;
        if (FillInfo(name.c_str(), st, out) == 0) return true;
    }
    return false;
}

void PlatformCloseDirectory(PlatformDirectory* dir) {
    if (dir == nullptr) return;
    closedir(dir->stream);
    delete dir;
}
