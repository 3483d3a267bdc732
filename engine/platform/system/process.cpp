// process.cpp: ending the process, debugger output and the single-instance lock.
#include "platform/system/process.h"

#include "platform/thread/clock.h"
#include "platform/file/path.h"
#include "platform/system/text_codec.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <unistd.h>

struct PlatformInstanceLock {
    int fd;  // its own open file description, so a second holder in this process conflicts too
};

namespace {

// How long a look at /proc/self/status stays good; the log asks on every line.
constexpr uint32_t kDebuggerCheckMs = 250;

bool ReadTracerPid() {
    FILE* file = std::fopen("/proc/self/status", "re");
    if (file == nullptr) return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
    }
    std::fclose(file);
    return tracer != 0;
}

void WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t put = write(fd, data, length);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        data += put;
        length -= static_cast<size_t>(put);
    }
}

bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool IsSafeNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

uint64_t HashName(const char* text, size_t length) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    }
    return hash;
}

// The class name as a file name part. Every byte that is not plainly safe becomes %XX ('%'
// included, so different class names never share a file); '/' in particular, so the class name
// cannot lead the lock file out of its folder. A valid CP932 name keeps its characters (in
// UTF-8) so Japanese names stay readable. Long names are cut and told apart by a hash.
void LockNamePart(const char* className, char* out, size_t size) {
    constexpr size_t kKeep = 180;  // with prefix, hash and suffix well within NAME_MAX (255)
    const size_t classLength = strnlen(className, kPlatformPathMax);
    char utf8[kPlatformPathMax * 3];
    const int converted = PlatformCp932ToUtf8Strict(className, classLength, utf8, sizeof(utf8));
    const bool readable = converted >= 0;
    const char* source = readable ? utf8 : className;
    const size_t sourceLength = readable ? static_cast<size_t>(converted) : classLength;

    size_t length = 0;
    bool cut = false;
    for (size_t i = 0; i < sourceLength;) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        char token[4];
        size_t tokenLength = 1;
        size_t consumed = 1;
        if (readable && c >= 0x80) {
            consumed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;  // whole UTF-8 characters only
            tokenLength = consumed;
            std::memcpy(token, source + i, consumed);
        } else if (IsSafeNameByte(c)) {
            token[0] = static_cast<char>(c);
        } else {
            std::snprintf(token, sizeof(token), "%%%02X", c);
            tokenLength = 3;
        }
        if (length + tokenLength > kKeep) {
            cut = true;
            break;
        }
        std::memcpy(out + length, token, tokenLength);
        length += tokenLength;
        i += consumed;
    }
    out[length] = '\0';
    if (cut) {
        std::snprintf(out + length, size - length, "~%016llx",
                      static_cast<unsigned long long>(HashName(className, classLength)));
    }
}

// "$XDG_RUNTIME_DIR/vaskel-<class>.lock", or "/tmp/vaskel-<uid>-<class>.lock" without a
// runtime folder. False when the path does not fit.
bool LockPath(const char* className, char* path, size_t size) {
    char part[256];
    LockNamePart(className, part, sizeof(part));
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    int written;
    if (runtime != nullptr && runtime[0] == '/') {
        written = std::snprintf(path, size, "%s/vaskel-%s.lock", runtime, part);
    } else {
        written = std::snprintf(path, size, "/tmp/vaskel-%u-%s.lock",
                                static_cast<unsigned>(getuid()), part);
    }
    return written > 0 && static_cast<size_t>(written) < size;
}

}  // namespace

void PlatformExitProcess(int32_t code) {
    // Ends at once: no static destructors while other engine threads may still run, but what
    // the program printed is not lost.
    std::fflush(nullptr);
    std::_Exit(code);
}

bool PlatformDebuggerAttached() {
    static std::atomic<uint32_t> checkedAt{0};
    static std::atomic<int> state{-1};  // -1 not yet known, else 0 or 1
    const uint32_t now = PlatformMilliseconds();
    int known = state.load(std::memory_order_relaxed);
    if (known < 0 || now - checkedAt.load(std::memory_order_relaxed) >= kDebuggerCheckMs) {
        known = ReadTracerPid() ? 1 : 0;
        checkedAt.store(now, std::memory_order_relaxed);
        state.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

void PlatformDebugOutput(const char* text) {
    if (text == nullptr || !PlatformDebuggerAttached()) return;
    // Converted in pieces that end on character boundaries, so any length goes through a
    // fixed buffer.
    constexpr size_t kPiece = 1024;
    char utf8[kPiece * 3 + 1];
    size_t length = std::strlen(text);
    while (length > 0) {
        size_t piece = 0;
        while (piece < length && piece < kPiece) {
            piece +=
                IsCp932Lead(static_cast<unsigned char>(text[piece])) && piece + 1 < length ? 2 : 1;
        }
        const int converted = PlatformCp932ToUtf8(text, piece, utf8, sizeof(utf8));
        if (converted > 0) WriteAll(STDERR_FILENO, utf8, static_cast<size_t>(converted));
        text += piece;
        length -= piece;
    }
}

PlatformInstanceLock* PlatformAcquireInstanceLock(const char* className) {
    if (className == nullptr) return nullptr;
    char path[kPlatformPathMax];
    if (!LockPath(className, path, sizeof(path))) return nullptr;
    // A new open file description each time: flock then refuses a second holder even inside
    // this process. O_NOFOLLOW keeps a planted link in a shared /tmp from redirecting it.
    int fd;
    do {
        fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        close(fd);
        return nullptr;
    }
    auto* lock = new (std::nothrow) PlatformInstanceLock{fd};
    if (lock == nullptr) close(fd);
    return lock;
}

void PlatformReleaseInstanceLock(PlatformInstanceLock* lock) {
    if (lock == nullptr) return;
    // The file stays: removing it could let two processes lock two different files of one name.
    close(lock->fd);
    delete lock;
}
