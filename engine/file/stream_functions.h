// stream_functions.h: the table of twelve file operations every engine read goes through, its
// two built-in fillings (plain files, and archives with plain files as the fallback), and the
// six-entry view of one open stream that picture loaders read from.
#pragma once

#include "support/clock.h"

#include <cstddef>
#include <cstdint>

// An open stream of the active set: 0 means none. In the plain-file set it is the address of a
// FileStream; in the archive-aware set a slot number tagged with ARCHIVE_HANDLE_TAG.
using StreamHandle = uintptr_t;
// A search started by FindFirst; -1 means none. Only the set that made it may use it.
using FindHandle = intptr_t;
constexpr FindHandle NO_FIND_HANDLE = -1;

constexpr int32_t STREAM_PATH_SIZE = 260;  // paths: 259 bytes and the terminator

// What a search reports for one directory entry.
struct FileInfo {
    char name[260];  // file name without directory
    int32_t isDirectory;
    uint32_t sizeLow;
    uint32_t sizeHigh;
    LocalDateTime creationTime;
    LocalDateTime lastWriteTime;
};

// Seek origins.
constexpr int32_t STREAM_SEEK_SET = 0;
constexpr int32_t STREAM_SEEK_CUR = 1;
constexpr int32_t STREAM_SEEK_END = 2;

struct StreamFunctions {
    StreamHandle (*Open)(const char* path, int32_t useCache, int32_t reserved, int32_t async);
    int32_t (*Close)(StreamHandle handle);
    int32_t (*Tell)(StreamHandle handle);
    int32_t (*Seek)(StreamHandle handle, int32_t offset, int32_t origin);
    // Plain files: whole elements read; files inside archives: bytes read. (size_t)-1 for an
    // invalid handle.
    size_t (*Read)(void* buffer, size_t size, size_t count, StreamHandle handle);
    int32_t (*Eof)(StreamHandle handle);        // -1 at the end of the data, else 0
    int32_t (*IdleCheck)(StreamHandle handle);  // 1 when no operation is in progress
    int32_t (*SetDir)(const char* path);
    int32_t (*GetDir)(char* buffer);  // buffer of STREAM_PATH_SIZE bytes
    FindHandle (*FindFirst)(const char* pattern, FileInfo* info);
    int32_t (*FindNext)(FindHandle find, FileInfo* info);
    int32_t (*FindClose)(FindHandle find);
};

// Copies table into the active set; null selects the archive-aware set, or the plain-file set
// when archives are switched off with SetUseArchive(0). Returns 0.
int32_t SelectStreamFunctions(const StreamFunctions* table);
void SetUseArchive(int32_t use);  // the UseArchive setting, on by default
int32_t GetUseArchive();
const StreamFunctions* GetActiveStreamFunctions();

// The two built-in sets.
const StreamFunctions* GetPlainStreamFunctions();
const StreamFunctions* GetArchiveStreamFunctions();

// Calls through the active set.
StreamHandle StreamOpen(const char* path, int32_t useCache, int32_t reserved, int32_t async);
int32_t StreamClose(StreamHandle handle);
int32_t StreamTell(StreamHandle handle);
int32_t StreamSeek(StreamHandle handle, int32_t offset, int32_t origin);
size_t StreamRead(void* buffer, size_t size, size_t count, StreamHandle handle);
int32_t StreamEof(StreamHandle handle);
int32_t StreamIdleCheck(StreamHandle handle);
int32_t StreamSetDir(const char* path);
int32_t StreamGetDir(char* buffer);  // buffer of STREAM_PATH_SIZE bytes

// ---------------------------------------------------------------------------------------------
// The plain-file set: FileStream records, optionally served by a file access thread.

constexpr int32_t READ_CACHE_SIZE = 0x20000;  // read-ahead cache of a threaded stream
constexpr uint32_t PREFETCH_WAIT_MS = 100;    // idle time before the thread reads ahead

StreamHandle OpenFileStream(const char* path, int32_t useCache, int32_t reserved, int32_t async);
int32_t CloseFileStream(StreamHandle handle);
int32_t TellFileStream(StreamHandle handle);
int32_t SeekFileStream(StreamHandle handle, int32_t offset, int32_t origin);
size_t ReadFileStream(void* buffer, size_t size, size_t count, StreamHandle handle);
int32_t EofFileStream(StreamHandle handle);
int32_t IdleCheckFileStream(StreamHandle handle);

// ---------------------------------------------------------------------------------------------
// One open stream as a loader sees it: six operations and the handle they act on.

struct StreamDataOps {
    int32_t (*Tell)(uintptr_t handle);
    int32_t (*Seek)(uintptr_t handle, int32_t offset, int32_t origin);
    size_t (*Read)(void* buffer, size_t size, size_t count, uintptr_t handle);
    int32_t (*Eof)(uintptr_t handle);
    int32_t (*IdleCheck)(uintptr_t handle);
    int32_t (*Close)(uintptr_t handle);
};

struct StreamData {
    StreamDataOps ops;
    uintptr_t handle;
};

// Operations over the active stream functions (handle: a StreamHandle).
const StreamDataOps* GetFileStreamDataOps();
// Operations over a MemoryStream (handle: its address).
const StreamDataOps* GetMemoryStreamDataOps();

// A read-only window over a block the caller keeps.
struct MemoryStream {
    const uint8_t* data;
    int32_t size;
    int32_t position;
    int32_t eof;
};
MemoryStream* OpenMemoryStream(const void* data, int32_t size);  // null when out of memory

// ---------------------------------------------------------------------------------------------
// Paths and temporary files.

// A new, empty file in the temporary folder, open for writing (PLATFORM_INVALID_FILE on
// failure); nameOut (null, or STREAM_PATH_SIZE bytes) receives its full name.
intptr_t CreateTempFile(char* nameOut);
// Makes path absolute against baseDir (null: the current directory) and removes "." and ".."
// components. out holds STREAM_PATH_SIZE bytes. 0, or -1 for an empty component or a result
// that does not fit.
int32_t MakeFullPath(const char* path, char* out, const char* baseDir);
