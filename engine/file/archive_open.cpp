// archive_open.cpp: opening one archive file: header with the derived or the fallback key,
// the header block, and the optional memory image of the whole file.
#include "file/archive_reader.h"
#include "support/tracked_memory.h"

#include "platform/thread/clock.h"

#include <cstring>

namespace {

// The stream's reads are int32-sized; larger files are refused rather than half-read.
constexpr int64_t MAX_ARCHIVE_FILE_SIZE = 0x7FFFFFFF;

bool HasMagic(const uint8_t* bytes) { return bytes[0] == 'V' && bytes[1] == 'K'; }

// Checks that the header block and the tables it locates lie inside the file, before anything
// is allocated from the header's numbers.
bool HeaderFits(const ArchiveHeader& h, int64_t fileSize) {
    const uint64_t headEnd = static_cast<uint64_t>(h.headStart) + h.headSize;
    if (headEnd > static_cast<uint64_t>(fileSize)) return false;
    if (h.dataStart > static_cast<uint64_t>(fileSize)) return false;
    if (h.fileTableOffset > h.headSize) return false;
    // The root's record must be there.
    if (static_cast<uint64_t>(h.directoryTableOffset) + ARCHIVE_DIRECTORY_RECORD_SIZE >
        h.headSize) {
        return false;
    }
    return true;
}

void SetTables(Archive* a) {
    const ArchiveHeader& h = a->header;
    a->nameTable = a->headBlock;
    a->fileTable = a->headBlock + h.fileTableOffset;
    a->directoryTable = a->headBlock + h.directoryTableOffset;
    a->fileTableSize = h.headSize - h.fileTableOffset;
    a->directoryTableSize = h.headSize - h.directoryTableOffset;
    a->cursor = 0;
}

void FreeArchive(Archive* a) {
    if (a->stream != 0) CloseFileStream(a->stream);
    if (a->loadStream != 0 && a->loadStream != a->stream) CloseFileStream(a->loadStream);
    TrackedFree(a->image);
    TrackedFree(a->headBlock);
    std::memset(a, 0, sizeof(*a));
}

// Reads the header with the derived key, then with the fallback key. 0 or -1.
int32_t ReadHeader(Archive* a) {
    // Zeroed: a failed read (a directory, a vanished file) must not leave stack bytes behind.
    uint8_t bytes[ARCHIVE_HEADER_SIZE] = {};
    if (a->fileSize < static_cast<int64_t>(ARCHIVE_HEADER_SIZE)) return -1;
    ReadArchiveStream(a, bytes, static_cast<int32_t>(ARCHIVE_HEADER_SIZE), 0, 1);
    if (!HasMagic(bytes)) {
        // Undo the derived key and try the fallback key on the same bytes; reading them again
        // would give nothing new.
        ApplyArchiveKey(bytes, sizeof(bytes), 0, a->key);
        GetFallbackArchiveKey(a->key);
        ApplyArchiveKey(bytes, sizeof(bytes), 0, a->key);
    }
    if (!HasMagic(bytes)) return -1;
    ParseArchiveHeader(bytes, &a->header);
    if (a->header.version > ARCHIVE_MAX_VERSION) return -1;
    if (!HeaderFits(a->header, a->fileSize)) return -1;
    return 0;
}

}  // namespace

int32_t ReadArchiveStream(Archive* archive, void* buffer, int32_t length, int64_t position,
                          int32_t wait) {
    if (length <= 0) return 0;
    // Seeking costs a command to the file access thread; skip it when already there.
    if (TellFileStream(archive->stream) != position) {
        SeekFileStream(archive->stream, static_cast<int32_t>(position), STREAM_SEEK_SET);
    }
    ReadFileStream(buffer, 1, static_cast<size_t>(length), archive->stream);
    if (wait != 0) {
        WaitArchiveStream(archive);
        ApplyArchiveKey(buffer, static_cast<size_t>(length), static_cast<uint64_t>(position),
                        archive->key);
    }
    return length;
}

void WaitArchiveStream(Archive* archive) {
    const StreamHandle stream = archive->stream != 0 ? archive->stream : archive->loadStream;
    if (stream == 0) return;
    while (IdleCheckFileStream(stream) != 1) PlatformSleep(0);
}

int32_t OpenArchive(Archive* archive, const char* fileName, const char* keyString,
                    int32_t memoryMode, int32_t async) {
    Archive* a = archive;
    std::memset(a, 0, sizeof(*a));
    a->stream = OpenFileStream(fileName, 0, 0, 1);
    if (a->stream == 0) return -1;

    // The size bounds every offset the file claims.
    if (SeekFileStream(a->stream, 0, STREAM_SEEK_END) != 0) {
        FreeArchive(a);
        return -1;
    }
    a->fileSize = TellFileStream(a->stream);
    if (a->fileSize < 0 || a->fileSize > MAX_ARCHIVE_FILE_SIZE) {
        FreeArchive(a);
        return -1;
    }

    DeriveArchiveKey(keyString, a->key);
    if (ReadHeader(a) != 0) {
        FreeArchive(a);
        return -1;
    }

    const uint32_t headSize = a->header.headSize;
    // headSize already fits in the file, so this allocation is bounded by the data present.
    a->headBlock = static_cast<uint8_t*>(TrackedAllocZero(
        static_cast<int32_t>(headSize > 0 ? headSize : 1), "archive head", __LINE__));
    if (a->headBlock == nullptr) {
        FreeArchive(a);
        return -1;
    }
    ReadArchiveStream(a, a->headBlock, static_cast<int32_t>(headSize), a->header.headStart, 1);
    SetTables(a);

    if (memoryMode == 0) return 0;

    // Memory image: the whole file in one read; the stream is closed once it has arrived.
    a->image = static_cast<uint8_t*>(TrackedAllocZero(
        static_cast<int32_t>(a->fileSize > 0 ? a->fileSize : 1), "archive image", __LINE__));
    if (a->image == nullptr) {
        FreeArchive(a);
        return -1;
    }
    a->memoryImage = 1;
    a->loadStream = a->stream;
    a->stream = 0;
    if (TellFileStream(a->loadStream) != 0) SeekFileStream(a->loadStream, 0, STREAM_SEEK_SET);
    ReadFileStream(a->image, 1, static_cast<size_t>(a->fileSize), a->loadStream);
    a->loadPending = 1;
    if (async == 0) CompleteArchiveLoad(a);
    return 0;
}

void CompleteArchiveLoad(Archive* archive) {
    if (archive->loadPending == 0) return;
    while (IdleCheckFileStream(archive->loadStream) != 1) PlatformSleep(0);
    CloseFileStream(archive->loadStream);
    archive->loadStream = 0;
    archive->loadPending = 0;
    ApplyArchiveKey(archive->image, static_cast<size_t>(archive->fileSize), 0, archive->key);
}

void CloseArchive(Archive* archive) {
    CompleteArchiveLoad(archive);
    FreeArchive(archive);
}
