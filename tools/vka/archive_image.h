// archive_image.h: reading an archive file on its own, for listing and extracting. Everything in
// the file is distrusted: every offset, count and size is checked against the file before use.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// One file or directory of the archive, in tree order (a directory before its contents).
struct ArchiveMember {
    std::string path;                // CP932, components separated by '\'
    std::vector<std::string> names;  // the same path's components, root first: a name may hold
                                     // a '\' of its own, which path cannot tell apart
    bool isDirectory = false;
    uint32_t attributes = 0;
    uint64_t creationTime = 0;  // Win32 file times
    uint64_t lastWriteTime = 0;
    uint32_t dataOffset = 0;  // from dataStart
    uint32_t dataSize = 0;
    uint32_t storedSize = 0;  // bytes in the file: compressedSize, or dataSize when stored
    bool compressed = false;
};

struct ArchiveImage {
    std::ifstream file;
    uint64_t fileSize = 0;
    uint8_t key[12] = {};
    bool fallbackKey = false;  // the header only unscrambled with the fallback key
    uint32_t version = 0;
    uint32_t dataStart = 0;
    std::vector<ArchiveMember> members;
};

// Opens hostPath (UTF-8), finds the key (keyString's, else the fallback) and reads the tree.
// Returns 0, or -1 with a message in error.
int32_t OpenArchiveImage(const std::string& hostPath, const char* keyString, ArchiveImage* image,
                         std::string* error);

// Reads and, when compressed, decodes one member. Returns 0, or -1 with a message in error.
int32_t ReadArchiveMember(ArchiveImage* image, const ArchiveMember& member,
                          std::vector<uint8_t>* data, std::string* error);
