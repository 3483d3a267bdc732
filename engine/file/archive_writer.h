// archive_writer.h: packing a directory tree into an archive file (the packer's engine side).
//
// Layout written: the 24-byte header at 0, the member data from dataStart = 24, then the header
// block (name table at 0, file table, directory table, each starting on a 4-byte boundary)
// after the last member. The directory records are numbered breadth first, the root's at
// offset 0, and the entries of each directory are consecutive in the file table, in the order
// the platform lists them. selfField holds the file-table offset of the directory's own entry
// (ROOT_PARENT for the root); otherTime repeats lastWriteTime.
#pragma once

#include <cstdint>

struct ArchivePackOptions {
    const char* keyString = nullptr;  // null or empty: the default key
    int32_t version = 3;              // 0-3; versions 0 and 1 never compress
    int32_t store = 0;                // 1: store every member as is
    // Called before each member (done = member bytes packed so far, name = its path inside the
    // archive, CP932 with '\') and once at the end (done = total, name = null).
    void (*progress)(void* user, int64_t done, int64_t total, const char* name) = nullptr;
    void* user = nullptr;
};

// Packs the files and folders under directory into archivePath (both engine CP932 paths).
// Members of 2 GiB or more and archives past 32-bit offsets are refused. Returns 0 or -1; on
// failure no partial archive is left behind.
int32_t PackArchive(const char* directory, const char* archivePath,
                    const ArchivePackOptions* options);
