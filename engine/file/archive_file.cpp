// archive_file.cpp: one file inside an archive. Compressed members are decompressed whole when
// opened; stored members are read on demand, each piece unscrambled with its absolute offset.
#include "file/archive_reader.h"
#include "support/tracked_memory.h"

#include "platform/thread/clock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t MAX_MEMBER_SIZE = 0x7FFFFFFF;  // positions are int32

int64_t MemberStart(const ArchiveFile* file) {
    return static_cast<int64_t>(file->archive->header.dataStart) + file->dataOffset;
}

bool IsCompressed(const ArchiveFile* file) { return file->compressedSize != NOT_COMPRESSED; }

// Checks the member's stored range against the archive's size and its claimed size against
// what its compressed bytes can produce.
bool MemberFits(const ArchiveFile* file) {
    const uint64_t start = static_cast<uint64_t>(MemberStart(file));
    const uint64_t fileSize = static_cast<uint64_t>(file->archive->fileSize);
    if (file->dataSize > MAX_MEMBER_SIZE) return false;
    if (!IsCompressed(file)) return start + file->dataSize <= fileSize;
    if (file->compressedSize < ARCHIVE_COMPRESSED_HEADER_SIZE ||
        file->compressedSize > MAX_MEMBER_SIZE || start + file->compressedSize > fileSize) {
        return false;
    }
    const uint64_t tokens = file->compressedSize - ARCHIVE_COMPRESSED_HEADER_SIZE;
    return file->dataSize <= tokens * ARCHIVE_MAX_EXPANSION;
}

// Decodes source into file->decoded; a block that does not decode to exactly dataSize bytes
// is bad data. 0 or -1.
int32_t Decompress(ArchiveFile* file, const uint8_t* source) {
    const int64_t n =
        DecompressArchiveData(source, file->compressedSize, file->decoded, file->dataSize);
    return n == static_cast<int64_t>(file->dataSize) ? 0 : -1;
}

void FreeBuffers(ArchiveFile* file) {
    TrackedFree(file->decoded);
    TrackedFree(file->staging);
    TrackedFree(file->readAhead);
    file->decoded = nullptr;
    file->staging = nullptr;
    file->readAhead = nullptr;
}

// Unscrambles and decodes the staged compressed bytes, which have arrived.
int32_t FinishStaging(ArchiveFile* file) {
    ApplyArchiveKey(file->staging, file->compressedSize, static_cast<uint64_t>(file->filePosition),
                    file->archive->key);
    const int32_t result = Decompress(file, file->staging);
    TrackedFree(file->staging);
    file->staging = nullptr;
    return result;
}

void FinishPending(ArchiveFile* file) {
    while (CompleteArchiveFileIo(file) != 1) PlatformSleep(1);
}

// Synchronous read of a stored member in streaming mode. Small reads go through the
// read-ahead buffer, so sequential reading asks the file access thread once per buffer.
void ReadStored(ArchiveFile* file, uint8_t* out, int32_t length) {
    const int64_t start = MemberStart(file);
    int32_t position = file->position;
    while (length > 0) {
        const int32_t offset = position - file->readAheadStart;
        if (file->readAhead != nullptr && offset >= 0 && offset < file->readAheadLength) {
            const int32_t n = std::min(length, file->readAheadLength - offset);
            std::memcpy(out, file->readAhead + offset, static_cast<size_t>(n));
            out += n;
            position += n;
            length -= n;
            continue;
        }
        if (length < ARCHIVE_READ_AHEAD_SIZE && file->readAhead == nullptr) {
            // Without the buffer the read still works, only unbuffered.
            file->readAhead = static_cast<uint8_t*>(
                TrackedAlloc(ARCHIVE_READ_AHEAD_SIZE, "archive read-ahead", __LINE__));
        }
        file->filePosition = start + position;
        if (length >= ARCHIVE_READ_AHEAD_SIZE || file->readAhead == nullptr) {
            ReadArchiveStream(file->archive, out, length, file->filePosition, 1);
            return;
        }
        const int32_t chunk = static_cast<int32_t>(
            std::min<int64_t>(ARCHIVE_READ_AHEAD_SIZE, int64_t{file->dataSize} - position));
        ReadArchiveStream(file->archive, file->readAhead, chunk, file->filePosition, 1);
        file->readAheadStart = position;
        file->readAheadLength = chunk;
    }
}

}  // namespace

int32_t OpenArchiveFile(ArchiveFile* file, Archive* archive, const char* innerPath, int32_t async) {
    CompleteArchiveLoad(archive);
    const uint8_t* entry = FindArchiveEntry(archive, innerPath);
    if (entry == nullptr) return -1;
    std::memset(file, 0, sizeof(*file));
    file->archive = archive;
    file->entry = entry;
    file->async = async != 0 ? 1 : 0;
    file->dataOffset = ReadLe32(entry + archive_entry::dataOffset);
    file->dataSize = ReadLe32(entry + archive_entry::dataSize);
    file->compressedSize = archive->header.version >= 2
                               ? ReadLe32(entry + archive_entry::compressedSize)
                               : NOT_COMPRESSED;
    if (!MemberFits(file)) {
        std::memset(file, 0, sizeof(*file));
        return -1;
    }
    if (!IsCompressed(file)) return 0;

    // When the buffer for the decoded data or for the compressed bytes cannot be allocated
    // the open fails (Open returns 0): a member is never served half-decoded.
    file->decoded = static_cast<uint8_t*>(TrackedAlloc(
        static_cast<int32_t>(file->dataSize > 0 ? file->dataSize : 1), "archive data", __LINE__));
    if (file->decoded == nullptr) {
        std::memset(file, 0, sizeof(*file));
        return -1;
    }
    file->filePosition = MemberStart(file);
    if (archive->memoryImage != 0) {
        if (Decompress(file, archive->image + file->filePosition) != 0) {
            FreeBuffers(file);
            std::memset(file, 0, sizeof(*file));
            return -1;
        }
        return 0;
    }
    file->staging = static_cast<uint8_t*>(
        TrackedAllocZero(static_cast<int32_t>(file->compressedSize), "archive staging", __LINE__));
    if (file->staging == nullptr) {
        FreeBuffers(file);
        std::memset(file, 0, sizeof(*file));
        return -1;
    }
    ReadArchiveStream(archive, file->staging, static_cast<int32_t>(file->compressedSize),
                      file->filePosition, 0);
    if (file->async != 0) {
        file->pending = 1;
        return 0;
    }
    WaitArchiveStream(archive);
    if (FinishStaging(file) != 0) {
        FreeBuffers(file);
        std::memset(file, 0, sizeof(*file));
        return -1;
    }
    return 0;
}

int32_t CompleteArchiveFileIo(ArchiveFile* file) {
    if (file->async == 0 || file->pending == 0) return 1;
    if (IdleCheckFileStream(file->archive->stream) != 1) return 0;
    if (file->pending == 1) {
        // The open has already succeeded, so bad data found now makes the member read as
        // empty rather than as garbage.
        if (FinishStaging(file) != 0) file->failed = 1;
    } else {
        ApplyArchiveKey(file->pendingBuffer, static_cast<size_t>(file->pendingLength),
                        static_cast<uint64_t>(file->filePosition), file->archive->key);
    }
    file->pending = 0;
    return 1;
}

int32_t ReadArchiveFile(ArchiveFile* file, void* buffer, size_t length) {
    FinishPending(file);
    if (file->eof != 0) return 0;
    if (file->failed != 0) {
        file->eof = 1;
        return 0;
    }
    const int32_t remaining = static_cast<int32_t>(file->dataSize) - file->position;
    if (remaining <= 0) {
        file->eof = 1;
        return 0;
    }
    const int32_t n =
        length < static_cast<size_t>(remaining) ? static_cast<int32_t>(length) : remaining;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    Archive* archive = file->archive;
    if (file->decoded != nullptr) {
        std::memcpy(out, file->decoded + file->position, static_cast<size_t>(n));
    } else if (archive->memoryImage != 0) {
        std::memcpy(out, archive->image + MemberStart(file) + file->position,
                    static_cast<size_t>(n));
    } else if (file->async != 0) {
        file->filePosition = MemberStart(file) + file->position;
        ReadArchiveStream(archive, out, n, file->filePosition, 0);
        file->pending = 2;
        file->pendingBuffer = out;
        file->pendingLength = n;
    } else {
        ReadStored(file, out, n);
    }
    file->position += n;
    file->eof = 0;
    return n;
}

int32_t SeekArchiveFile(ArchiveFile* file, int32_t offset, int32_t origin) {
    FinishPending(file);
    int64_t target = offset;
    if (origin == STREAM_SEEK_CUR) target += file->position;
    if (origin == STREAM_SEEK_END) target += file->dataSize;
    if (target < 0) target = 0;
    if (target > file->dataSize) target = file->dataSize;
    file->position = static_cast<int32_t>(target);
    file->eof = 0;
    return 0;
}

int32_t TellArchiveFile(ArchiveFile* file) {
    FinishPending(file);
    return file->position;
}

int32_t EofArchiveFile(ArchiveFile* file) {
    FinishPending(file);
    return file->eof != 0 ? -1 : 0;
}

void CloseArchiveFile(ArchiveFile* file) {
    // A pending read still writes into staging or the caller's buffer: let it land first.
    FinishPending(file);
    FreeBuffers(file);
    std::memset(file, 0, sizeof(*file));
}
