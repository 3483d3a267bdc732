// file.h: files and directories. Paths are the engine's CP932 byte strings with '\' or '/'
// as separators; the platform converts them to UTF-8 with '/'. When a path does not exist as
// given, each component is matched case-insensitively, so "DATA\IMG\A.PNG" finds
// "data/img/a.png". A path that starts with '/' or '\' is absolute; everything else is
// relative to the current directory. A drive prefix such as "C:" is ordinary text.
#pragma once

#include <cstddef>
#include <cstdint>

using PlatformFile = intptr_t;
constexpr PlatformFile PLATFORM_INVALID_FILE = -1;

// Access rights (combinable).
constexpr uint32_t PLATFORM_FILE_READ = 1;
constexpr uint32_t PLATFORM_FILE_WRITE = 2;

// Share modes (combinable): what other opens of the same file are allowed while this one is
// open. Honoured within this process: a file opened with PLATFORM_SHARE_NONE cannot be opened
// again until it is closed.
constexpr uint32_t PLATFORM_SHARE_NONE = 0;
constexpr uint32_t PLATFORM_SHARE_READ = 1;
constexpr uint32_t PLATFORM_SHARE_WRITE = 2;

// Creation dispositions.
enum PlatformFileDisposition : uint32_t {
    PLATFORM_CREATE_NEW = 1,         // fail if it exists
    PLATFORM_CREATE_ALWAYS = 2,      // create or truncate
    PLATFORM_OPEN_EXISTING = 3,      // fail if it does not exist
    PLATFORM_OPEN_ALWAYS = 4,        // open or create
    PLATFORM_TRUNCATE_EXISTING = 5,  // open and truncate; fail if it does not exist
};

enum PlatformSeekOrigin : uint32_t {
    PLATFORM_SEEK_SET = 0,
    PLATFORM_SEEK_CUR = 1,
    PLATFORM_SEEK_END = 2
};

PlatformFile PlatformOpenFile(const char* path, uint32_t access, uint32_t share,
                              PlatformFileDisposition disposition);
void PlatformCloseFile(PlatformFile file);
// Closes a file the caller has finished writing without waiting for the system's work at the
// close (after a large write that can take milliseconds): the file counts as closed at once,
// and its descriptor is closed on a short-lived thread of its own.
void PlatformCloseFileInBackground(PlatformFile file);
// Bytes read or written (may be short at the end of file), or -1 on error.
int64_t PlatformReadFile(PlatformFile file, void* buffer, uint64_t size);
int64_t PlatformWriteFile(PlatformFile file, const void* data, uint64_t size);
// Moves the file pointer; returns the new position or -1.
int64_t PlatformSeekFile(PlatformFile file, int64_t offset, PlatformSeekOrigin origin);
int64_t PlatformFileSize(PlatformFile file);  // -1 on error

int PlatformDeleteFile(const char* path);  // 0 or -1

// Attributes as the engine reports them.
constexpr uint32_t PLATFORM_ATTR_READONLY = 0x01;
constexpr uint32_t PLATFORM_ATTR_HIDDEN = 0x02;
constexpr uint32_t PLATFORM_ATTR_DIRECTORY = 0x10;
constexpr uint32_t PLATFORM_ATTR_NORMAL = 0x80;

struct PlatformFileInfo {
    char name[260];         // last path component, CP932
    uint32_t attributes;    // PLATFORM_ATTR_*
    uint64_t size;          // bytes
    uint64_t creationTime;  // file times: 100 ns intervals since 1601-01-01 UTC
    uint64_t lastWriteTime;
};
int PlatformGetFileInfo(const char* path, PlatformFileInfo* out);  // 0 or -1

// Directory listing: open a directory, read entries one at a time ("." and ".." included).
struct PlatformDirectory;
PlatformDirectory* PlatformOpenDirectory(const char* path);                 // null on failure
bool PlatformReadDirectory(PlatformDirectory* dir, PlatformFileInfo* out);  // false at the end
void PlatformCloseDirectory(PlatformDirectory* dir);

// Current directory as an engine path (CP932, '/' separators, no trailing separator except "/").
// Returns the length, or -1 when it does not fit in size bytes or cannot be converted.
int PlatformGetCurrentDirectory(char* buffer, size_t size);
int PlatformSetCurrentDirectory(const char* path);  // 0 or -1

// Creates a new empty file in the system's temporary folder and stores its engine path.
// Returns 0 or -1.
int PlatformCreateTempFile(char* pathOut, size_t size);
