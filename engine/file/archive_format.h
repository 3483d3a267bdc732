// archive_format.h: the on-disk layout of archive files (extension VKA) and the operations
// that reader and packer share: the key, name keys and the escape-byte LZ data.
// All integers in the file are little-endian; every byte of the file is XORed with the key
// by its absolute offset.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t ARCHIVE_KEY_SIZE = 12;
constexpr int32_t ARCHIVE_MAX_VERSION = 3;
constexpr uint32_t NOT_COMPRESSED = 0xFFFFFFFFu;  // compressedSize of a stored member
constexpr uint32_t ROOT_PARENT = 0xFFFFFFFFu;     // parentOffset of the root directory

constexpr size_t ARCHIVE_HEADER_SIZE = 24;
constexpr size_t ARCHIVE_DIRECTORY_RECORD_SIZE = 16;
constexpr size_t ARCHIVE_COMPRESSED_HEADER_SIZE = 9;  // decodedSize, encodedSize, escape
// Most output one token byte can stand for: the densest match token (escape, code, length
// extension, 1-byte distance) copies (31 | 255 << 5) + 4 = 8195 bytes from 4. A compressed
// member claiming more per stored byte cannot be valid and is refused before allocating.
constexpr uint64_t ARCHIVE_MAX_EXPANSION = 2049;
constexpr uint32_t ARCHIVE_ATTR_DIRECTORY = 0x10;

// File entries are 40 bytes in versions 0 and 1, 44 (with compressedSize) from version 2.
constexpr size_t ArchiveFileEntrySize(uint32_t version) { return version >= 2 ? 44 : 40; }

// The 24-byte header at offset 0, unscrambled.
struct ArchiveHeader {
    uint8_t magic[2];  // "VK"
    uint16_t version;
    uint32_t headSize;   // bytes in the header block
    uint32_t dataStart;  // member data offsets count from here
    uint32_t headStart;  // absolute offset of the header block
    uint32_t fileTableOffset;
    uint32_t directoryTableOffset;
};

// Field offsets inside a file entry and a directory record.
namespace archive_entry {
constexpr size_t nameOffset = 0, attributes = 4, creationTime = 8, otherTime = 16,
                 lastWriteTime = 24, dataOffset = 32, dataSize = 36, compressedSize = 40;
}
namespace archive_directory {
constexpr size_t selfField = 0, parentOffset = 4, entryCount = 8, firstEntryOffset = 12;
}

// Little-endian access to the raw bytes of tables.
inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t ReadLe64(const uint8_t* p) {
    return static_cast<uint64_t>(ReadLe32(p)) | (static_cast<uint64_t>(ReadLe32(p + 4)) << 32);
}
// Parses 24 unscrambled bytes.
void ParseArchiveHeader(const uint8_t* bytes, ArchiveHeader* header);
void WriteArchiveHeader(const ArchiveHeader& header, uint8_t* bytes);

// ---------------------------------------------------------------------------------------------
// The key.

// Key for a key string (null or empty: the default key). key receives ARCHIVE_KEY_SIZE bytes.
void DeriveArchiveKey(const char* keyString, uint8_t* key);
// The key tried when the derived one does not unscramble the header.
void GetFallbackArchiveKey(uint8_t* key);
// XORs each byte i of buffer with key[(filePosition + i) mod 12]: scrambles and unscrambles.
void ApplyArchiveKey(void* buffer, size_t length, uint64_t filePosition, const uint8_t* key);

// ---------------------------------------------------------------------------------------------
// Names.

constexpr size_t NAME_KEY_CAPACITY = 1024;

// A name as the tables compare it: upper case (Shift-JIS pairs unchanged), zero-filled to
// units 4-byte units, with the 16-bit sum of its bytes.
struct NameKey {
    uint8_t upperName[NAME_KEY_CAPACITY];
    uint16_t checksum;
    uint16_t units;
};
// Builds the key of component (ended by a zero byte or a backslash). Returns the number of
// bytes of component used, or -1 when the name does not fit into a NameKey.
int32_t MakeNameKey(const char* component, NameKey* key);

// ---------------------------------------------------------------------------------------------
// Compressed members.

// Decodes one compressed block of sourceSize bytes into destination (capacity bytes).
// Returns decodedSize; with a null destination only the size is returned. -1 for a block that
// is truncated, claims more than capacity, decodes past its size, or refers before the start
// of the output.
int64_t DecompressArchiveData(const void* source, size_t sourceSize, void* destination,
                              size_t capacity);
// Bytes a compressed block may need for size input bytes (the worst case: no match, and every
// occurrence of the escape byte, the least frequent value, doubled).
size_t CompressArchiveDataBound(size_t size);
// Compresses size bytes into destination (at least CompressArchiveDataBound(size) bytes).
// Returns the block's size (encodedSize), or 0 for inputs of 2 GiB and more.
size_t CompressArchiveData(const void* source, size_t size, void* destination);
