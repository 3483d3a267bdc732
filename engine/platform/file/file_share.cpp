// file_share.cpp: share-mode bookkeeping for the files this process holds open.
#include "platform/file/file_share.h"

#include "platform/file/file.h"

#include <mutex>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

struct OpenFile {
    int fd;
    dev_t dev;
    ino_t ino;
    uint32_t access;  // PLATFORM_FILE_*
    uint32_t share;   // PLATFORM_SHARE_*
};

struct ShareTable {
    std::mutex lock;
    std::vector<OpenFile> files;  // few at a time: archives and streams
};

ShareTable& Table() {
    static ShareTable table;
    return table;
}

// Each side must allow what the other side does.
bool Compatible(const OpenFile& open, uint32_t access, uint32_t share) {
    if ((access & PLATFORM_FILE_READ) && !(open.share & PLATFORM_SHARE_READ)) return false;
    if ((access & PLATFORM_FILE_WRITE) && !(open.share & PLATFORM_SHARE_WRITE)) return false;
    if ((open.access & PLATFORM_FILE_READ) && !(share & PLATFORM_SHARE_READ)) return false;
    if ((open.access & PLATFORM_FILE_WRITE) && !(share & PLATFORM_SHARE_WRITE)) return false;
    return true;
}

}  // namespace

int PlatformShareRegister(int fd, dev_t dev, ino_t ino, uint32_t access, uint32_t share) {
    ShareTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // An open without read or write access only looks at the file: it neither conflicts nor
    // stands in anyone's way.
    if (access != 0) {
        for (const OpenFile& open : table.files) {
            if (open.access == 0 || open.dev != dev || open.ino != ino) continue;
            if (!Compatible(open, access, share)) return -1;
        }
    }
    try {
        table.files.push_back(OpenFile{fd, dev, ino, access, share});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

namespace {

// Drops the descriptor's entry (the caller holds the table's lock); false when it has none.
bool RemoveEntry(ShareTable& table, int fd) {
    for (size_t i = 0; i < table.files.size(); ++i) {
        if (table.files[i].fd != fd) continue;
        table.files[i] = table.files.back();
        table.files.pop_back();
        return true;
    }
    return false;
}

}  // namespace

int PlatformShareClose(int fd) {
    ShareTable& table = Table();
    // The descriptor is closed under the lock, so its number cannot be handed out again and
    // registered by another thread before this entry is gone.
    std::lock_guard<std::mutex> guard(table.lock);
    if (!RemoveEntry(table, fd)) return -1;
    close(fd);
    return 0;
}

int PlatformShareForget(int fd) {
    ShareTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return RemoveEntry(table, fd) ? 0 : -1;
}

bool PlatformShareIsOpen(dev_t dev, ino_t ino) {
    ShareTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const OpenFile& open : table.files) {
        if (open.dev == dev && open.ino == ino) return true;
    }
    return false;
}
