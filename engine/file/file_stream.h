// file_stream.h: the record behind a plain-file stream and the commands its file access thread
// performs (internal to the file subsystem; the public operations are in stream_functions.h).
#pragma once

#include "file/stream_functions.h"

#include "platform/file/file.h"
#include "platform/thread/thread.h"

#include <cstdint>

// Commands the caller hands to a stream's file access thread.
constexpr int32_t FILE_CMD_OPEN = 0;
constexpr int32_t FILE_CMD_READ = 2;
constexpr int32_t FILE_CMD_SEEK = 3;
constexpr int32_t FILE_CMD_EXIT = 4;

// One stream opened through the plain-file set. The caller and its thread share it without a
// lock: the command fields change hands through the event pair (the caller writes them only
// while doneEvent is signalled, before it sets commandEvent), and the cache fields belong to the
// thread alone.
struct FileStream {
    PlatformFile file;            // the handle used when no thread serves the stream
    int32_t threaded;             // 1 when a file access thread serves the stream
    int32_t useCache;             // the Open argument
    int32_t async;                // 1: Read returns without waiting for the data
    int32_t eof;                  // end-of-data flag
    int32_t position;             // logical read position
    int32_t size;                 // file size in bytes (files of 2 GiB and more: INT32_MAX)
    uint32_t threadId;            // id of the file access thread
    PlatformThread* thread;       // the file access thread
    PlatformFile threadFile;      // the thread's own handle; PLATFORM_INVALID_FILE while closed
    PlatformEvent* commandEvent;  // manual reset, starts reset: a command is waiting
    PlatformEvent* doneEvent;     // manual reset, starts set: the last command is finished
    int32_t command;              // FILE_CMD_*
    int32_t threadEnded;          // set by the thread just before it ends
    int32_t openFailed;           // set by the thread when its open failed
    char path[STREAM_PATH_SIZE];  // the path the thread opens
    uint8_t* readBuffer;          // destination of the pending read
    int32_t readPosition;         // file offset of the pending read
    int32_t readSize;             // bytes to read; afterwards the bytes actually read
    int32_t seekPosition;         // target of the pending seek
    uint8_t* cache;               // READ_CACHE_SIZE bytes, or null without a cache
    int32_t cachePosition;        // file offset of the first cached byte
    int32_t cacheLength;          // valid bytes at the start of the cache
};

// The body of every file access thread; arg is the FileStream it serves.
uint32_t FileAccessThread(void* arg);

// Waits until the thread has finished its last command, then hands it the command already
// written into the record. Callers write the command's fields between the two calls.
void BeginFileCommand(FileStream* stream);
void SendFileCommand(FileStream* stream);

// What the plain-file streams have done since the program started, for tests and benchmarks:
// bytes that file access threads read ahead into their caches, and file reads made to serve
// Read calls (direct reads and reads of the threads that the cache could not serve).
struct FileStreamCounters {
    int64_t prefetchedBytes;
    int64_t fileReads;
};
void GetFileStreamCounters(FileStreamCounters* out);
void CountPrefetchedBytes(int64_t bytes);
void CountFileRead();

// For tests: while a gate is set, every file access thread waits for that event before it
// performs a read command, so a test can hold a read in progress. Null removes the gate.
void SetFileReadGate(PlatformEvent* gate);
