// file.cpp: opening, reading, writing and deleting files, with share modes kept in-process.
#include "platform/file/file.h"

#include "platform/file/file_share.h"
#include "platform/file/path.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// read and write move at most this much per call; larger requests loop.
constexpr uint64_t kIoChunk = 1u << 30;

bool ValidFile(PlatformFile file) { return file >= 0 && file <= INT_MAX; }

int OpenFlags(uint32_t access, PlatformFileDisposition disposition) {
    int flags =
        O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // non-blocking until we know it is a regular file
    if ((access & PLATFORM_FILE_READ) && (access & PLATFORM_FILE_WRITE)) {
        flags |= O_RDWR;
    } else if (access & PLATFORM_FILE_WRITE) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    if (disposition == PLATFORM_CREATE_NEW) flags |= O_CREAT | O_EXCL;
    if (disposition == PLATFORM_CREATE_ALWAYS || disposition == PLATFORM_OPEN_ALWAYS)
        flags |= O_CREAT;
    return flags;
}

}  // namespace

PlatformFile PlatformOpenFile(const char* path, uint32_t access, uint32_t share,
                              PlatformFileDisposition disposition) {
    if ((access & ~(PLATFORM_FILE_READ | PLATFORM_FILE_WRITE)) != 0) return PLATFORM_INVALID_FILE;
    if ((share & ~(PLATFORM_SHARE_READ | PLATFORM_SHARE_WRITE)) != 0) return PLATFORM_INVALID_FILE;
    if (disposition < PLATFORM_CREATE_NEW || disposition > PLATFORM_TRUNCATE_EXISTING)
        return PLATFORM_INVALID_FILE;
    const bool truncate =
        disposition == PLATFORM_CREATE_ALWAYS || disposition == PLATFORM_TRUNCATE_EXISTING;
    if (truncate && !(access & PLATFORM_FILE_WRITE))
        return PLATFORM_INVALID_FILE;  // cannot empty it

    PlatformHostPath host;
    if (PlatformResolvePath(path, &host) != 0) return PLATFORM_INVALID_FILE;

    int fd;
    do {
        fd = open(host.text, OpenFlags(access, disposition), 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return PLATFORM_INVALID_FILE;

    // Only regular files: a folder, a pipe or a device is not something the engine can stream.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return PLATFORM_INVALID_FILE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // The share check comes before any truncation, so a refused open leaves the file untouched.
    if (PlatformShareRegister(fd, st.st_dev, st.st_ino, access, share) != 0) {
        close(fd);
        return PLATFORM_INVALID_FILE;
    }
    if (truncate && ftruncate(fd, 0) != 0) {
        PlatformShareClose(fd);
        return PLATFORM_INVALID_FILE;
    }
    return static_cast<PlatformFile>(fd);
}

void PlatformCloseFile(PlatformFile file) {
    // Only files opened here are closed, so a stale handle cannot close someone else's descriptor.
    if (ValidFile(file)) PlatformShareClose(static_cast<int>(file));
}

void PlatformCloseFileInBackground(PlatformFile file) {
    if (!ValidFile(file)) return;
    const int fd = static_cast<int>(file);
    // The descriptor stays open until the thread closes it, so its number cannot be handed out
    // again while the table has already forgotten it.
    if (PlatformShareForget(fd) != 0) return;
    try {
        std::thread([fd] { close(fd); }).detach();
    } catch (const std::system_error&) {
        close(fd);  // no thread to be had: close it here
    }
}

int64_t PlatformReadFile(PlatformFile file, void* buffer, uint64_t size) {
    if (!ValidFile(file) || (buffer == nullptr && size != 0)) return -1;
    if (size > static_cast<uint64_t>(INT64_MAX)) return -1;
    auto* bytes = static_cast<char*>(buffer);
    uint64_t done = 0;
    while (done < size) {
        const uint64_t want = size - done < kIoChunk ? size - done : kIoChunk;
        const ssize_t got = read(static_cast<int>(file), bytes + done, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;  // end of file
        done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t PlatformWriteFile(PlatformFile file, const void* data, uint64_t size) {
    if (!ValidFile(file) || (data == nullptr && size != 0)) return -1;
    if (size > static_cast<uint64_t>(INT64_MAX)) return -1;
    const auto* bytes = static_cast<const char*>(data);
    uint64_t done = 0;
    while (done < size) {
        const uint64_t want = size - done < kIoChunk ? size - done : kIoChunk;
        const ssize_t put = write(static_cast<int>(file), bytes + done, want);
        if (put < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (put == 0) break;
        done += static_cast<uint64_t>(put);
    }
    return static_cast<int64_t>(done);
}

int64_t PlatformSeekFile(PlatformFile file, int64_t offset, PlatformSeekOrigin origin) {
    if (!ValidFile(file)) return -1;
    int whence;
    switch (origin) {
        case PLATFORM_SEEK_SET:
            whence = SEEK_SET;
            break;
        case PLATFORM_SEEK_CUR:
            whence = SEEK_CUR;
            break;
        case PLATFORM_SEEK_END:
            whence = SEEK_END;
            break;
        default:
            return -1;
    }
    const off_t position = lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t PlatformFileSize(PlatformFile file) {
    if (!ValidFile(file)) return -1;
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int PlatformDeleteFile(const char* path) {
    PlatformHostPath host;
    if (PlatformResolvePath(path, &host) != 0) return -1;
    struct stat st;
    if (lstat(host.text, &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    // A file that is open here, or marked read-only, is not deleted: nobody opens with delete
    // sharing, and the read-only attribute protects against deletion.
    if (!S_ISLNK(st.st_mode)) {
        if (PlatformShareIsOpen(st.st_dev, st.st_ino)) return -1;
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return -1;
    }
    return unlink(host.text) == 0 ? 0 : -1;
}
