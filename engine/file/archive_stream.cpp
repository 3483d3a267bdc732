// archive_stream.cpp: the archive-aware stream functions. Each open file takes one of 512
// slots; its handle is the slot number tagged with ARCHIVE_HANDLE_TAG. A path under an archive
// is read from the archive and never from the plain file beside it.
#include "file/archive_reader.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include "platform/file/file.h"

#include <cstring>

namespace {

// Maps a handle back to its table entry. The top bits must equal the tag exactly and the low 28
// bits are the slot number, so 0xF0000003 gives slot 3, while 0xF0000200 gives slot 512, one past
// the table, and yields null. An empty slot yields null too, which is how the functions below
// detect a handle that is already closed.
OpenFileSlot* SlotOf(StreamHandle handle) {
    if ((handle & ~static_cast<StreamHandle>(0x0FFFFFFF)) != ARCHIVE_HANDLE_TAG) return nullptr;
    const StreamHandle slot = handle & 0x0FFFFFFF;
    if (slot >= static_cast<StreamHandle>(OPEN_FILE_TABLE_SIZE)) return nullptr;
    return ArchiveState().files[slot];
}

// Returns 0 on every failure. The table is changed only once the file is open, so a failing path
// has to undo just its own allocation and, inside an archive, the reference it took.
StreamHandle ArchiveOpen(const char* path, int32_t useCache, int32_t reserved, int32_t async) {
    (void)reserved;
    ArchiveReaderState& s = ArchiveState();
    if (path == nullptr) return 0;
    if (s.fileCount >= OPEN_FILE_TABLE_SIZE) {
        LogWrite("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    // The lowest free slot is taken, so a closed file's handle value can soon stand for another
    // file.
    int32_t index = 0;
    while (index < OPEN_FILE_TABLE_SIZE && s.files[index] != nullptr) ++index;
    if (index >= OPEN_FILE_TABLE_SIZE) return 0;  // the count says otherwise; keep safe
    auto* slot = static_cast<OpenFileSlot*>(
        TrackedAllocZero(static_cast<int32_t>(sizeof(OpenFileSlot)), "archive slot", __LINE__));
    if (slot == nullptr) {
        LogWrite("ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }

    int32_t archiveIndex = -1;
    char innerPath[ARCHIVE_NAME_SIZE];
    // Success also takes one reference on the archive, which the slot owns from here on;
    // ArchiveClose gives it back.
    if (ResolveArchivePath(path, &archiveIndex, innerPath) != 0) {
        slot->inArchive = 0;
        slot->plainStream = OpenFileStream(path, useCache, 1, async);
        if (slot->plainStream == 0) {
            TrackedFree(slot);
            return 0;
        }
    } else {
        slot->inArchive = 1;
        slot->archiveIndex = archiveIndex;
        // A member that cannot be opened fails the whole call. There is no second try with the
        // plain file, because the archive hides it.
        if (OpenArchiveFile(&slot->file, GetArchive(archiveIndex), innerPath, async) != 0) {
            ReleaseArchive(archiveIndex);
            TrackedFree(slot);
            return 0;
        }
    }
    s.files[index] = slot;
    ++s.fileCount;
    // The tag keeps even slot 0 nonzero (0xF0000000), so 0 stays free to mean failure.
    return static_cast<StreamHandle>(index) | ARCHIVE_HANDLE_TAG;
}

int32_t ArchiveClose(StreamHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) return -1;
    if (slot->inArchive != 0) {
        // ReleaseArchive only lowers the count and never closes the archive, so the archive is
        // still open when CloseArchiveFile runs next.
        ReleaseArchive(slot->archiveIndex);
        CloseArchiveFile(&slot->file);
    } else {
        CloseFileStream(slot->plainStream);
    }
    TrackedFree(slot);
    ArchiveReaderState& s = ArchiveState();
    // Emptying the entry makes a second close of the same handle return -1 until the slot is
    // reused.
    s.files[handle & 0x0FFFFFFF] = nullptr;
    --s.fileCount;
    return 0;
}

int32_t ArchiveTell(StreamHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) return -1;
    return slot->inArchive != 0 ? TellArchiveFile(&slot->file) : TellFileStream(slot->plainStream);
}

int32_t ArchiveSeek(StreamHandle handle, int32_t offset, int32_t origin) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) return -1;
    return slot->inArchive != 0 ? SeekArchiveFile(&slot->file, offset, origin)
                                : SeekFileStream(slot->plainStream, offset, origin);
}

// Inside an archive the result counts bytes, not elements.
size_t ArchiveRead(void* buffer, size_t size, size_t count, StreamHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    // The result is unsigned, so a bad handle shows up as SIZE_MAX, not as a negative number.
    if (slot == nullptr) return static_cast<size_t>(-1);
    if (slot->inArchive == 0) return ReadFileStream(buffer, size, count, slot->plainStream);
    // A product that overflows asks for more than any member holds.
    const size_t length = (size != 0 && count > SIZE_MAX / size) ? SIZE_MAX : size * count;
    return static_cast<size_t>(ReadArchiveFile(&slot->file, buffer, length));
}

int32_t ArchiveEof(StreamHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) return -1;
    return slot->inArchive != 0 ? EofArchiveFile(&slot->file) : EofFileStream(slot->plainStream);
}

// For a file inside an archive this is where an asynchronous read is unscrambled or
// decompressed.
int32_t ArchiveIdleCheck(StreamHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (slot == nullptr) return -1;
    return slot->inArchive != 0 ? CompleteArchiveFileIo(&slot->file)
                                : IdleCheckFileStream(slot->plainStream);
}

int32_t ArchiveSetDir(const char* path) { return PlatformSetCurrentDirectory(path); }

// The buffer must hold ARCHIVE_NAME_SIZE bytes, since that capacity is what the platform is told.
int32_t ArchiveGetDir(char* buffer) {
    return PlatformGetCurrentDirectory(buffer, ARCHIVE_NAME_SIZE) < 0 ? -1 : 0;
}

// Searches take no slot in the file table: the handle is the address of a heap record, valid until
// ArchiveFindClose.
FindHandle ArchiveFindFirstEntry(const char* pattern, FileInfo* info) {
    if (pattern == nullptr) return NO_FIND_HANDLE;
    auto* find = static_cast<ArchiveFindHandle*>(TrackedAllocZero(
        static_cast<int32_t>(sizeof(ArchiveFindHandle)), "archive find handle", __LINE__));
    if (find == nullptr) return NO_FIND_HANDLE;
    int32_t archiveIndex = -1;
    char innerPattern[ARCHIVE_NAME_SIZE];
    // The pattern resolves like a file path, since its last component is never tried as an
    // archive: DATA\*.PNG searches DATA.VKA for *.PNG.
    if (ResolveArchivePath(pattern, &archiveIndex, innerPattern) != 0) {
        find->inArchive = 0;
        find->plainFind = GetPlainStreamFunctions()->FindFirst(pattern, info);
        if (find->plainFind == NO_FIND_HANDLE) {
            TrackedFree(find);
            return NO_FIND_HANDLE;
        }
    } else {
        find->inArchive = 1;
        // The reference is held for the whole search, so CloseUnreferencedArchives cannot close
        // the archive the record points to.
        find->archiveIndex = archiveIndex;
        find->record = ArchiveFindFirst(GetArchive(archiveIndex), innerPattern, info);
        if (find->record == nullptr) {
            ReleaseArchive(archiveIndex);
            TrackedFree(find);
            return NO_FIND_HANDLE;
        }
    }
    return reinterpret_cast<FindHandle>(find);
}

int32_t ArchiveFindNextEntry(FindHandle handle, FileInfo* info) {
    // Only these two values are recognised as invalid; anything else must be a handle from
    // ArchiveFindFirstEntry that has not been closed.
    if (handle == NO_FIND_HANDLE || handle == 0) return -1;
    auto* find = reinterpret_cast<ArchiveFindHandle*>(handle);
    return find->inArchive != 0 ? ArchiveFindNext(find->record, info)
                                : GetPlainStreamFunctions()->FindNext(find->plainFind, info);
}

int32_t ArchiveFindClose(FindHandle handle) {
    if (handle == NO_FIND_HANDLE || handle == 0) return -1;
    auto* find = reinterpret_cast<ArchiveFindHandle*>(handle);
    if (find->inArchive != 0) {
        TrackedFree(find->record);
        ReleaseArchive(find->archiveIndex);
    } else {
        GetPlainStreamFunctions()->FindClose(find->plainFind);
    }
    TrackedFree(find);
    return 0;
}

// The initialisers are positional, so their order must match the members of StreamFunctions.
const StreamFunctions archiveStreamFunctions = {
    ArchiveOpen,          ArchiveClose,     ArchiveTell,   ArchiveSeek,   ArchiveRead,
    ArchiveEof,           ArchiveIdleCheck, ArchiveSetDir, ArchiveGetDir, ArchiveFindFirstEntry,
    ArchiveFindNextEntry, ArchiveFindClose,
};

}  // namespace

const StreamFunctions* GetArchiveStreamFunctions() { return &archiveStreamFunctions; }
