// archive_table.cpp: the table of open archives, shared by reference count. Archives stay
// open after their last file closes and are closed only when the table is full or the engine
// ends, so a program reading many files from one archive reads its header block once.
#include "file/archive_reader.h"
#include "support/text.h"
#include "support/tracked_memory.h"

#include <cstring>

namespace {

ArchiveReaderState state;

ArchiveTableEntry* EntryAt(int32_t index) {
    if (index < 0 || index >= ARCHIVE_TABLE_SIZE) return nullptr;
    return state.archives[index];
}

void FreeEntry(int32_t index) {
    ArchiveTableEntry* entry = state.archives[index];
    CloseArchive(&entry->archive);
    TrackedFree(entry);
    state.archives[index] = nullptr;
    --state.archiveCount;
}

// Index of the live entry named fileName, or -1; *empty receives the last empty slot passed.
int32_t FindEntry(const char* fileName, int32_t* empty) {
    *empty = -1;
    int32_t seen = 0;
    for (int32_t i = 0; i < ARCHIVE_TABLE_SIZE && seen < state.archiveCount; ++i) {
        ArchiveTableEntry* entry = state.archives[i];
        if (entry == nullptr) {
            *empty = i;
            continue;
        }
        ++seen;
        if (StrEqual(entry->name, fileName) == 0) return i;
    }
    return -1;
}

// A free slot for a new archive, closing unreferenced ones when all are live; -1 when none.
int32_t FreeSlot(int32_t empty) {
    if (state.archiveCount >= ARCHIVE_TABLE_SIZE) {
        CloseUnreferencedArchives();
        if (state.archiveCount >= ARCHIVE_TABLE_SIZE) return -1;
        empty = -1;
    }
    if (empty >= 0 && state.archives[empty] == nullptr) return empty;
    for (int32_t i = 0; i < ARCHIVE_TABLE_SIZE; ++i) {
        if (state.archives[i] == nullptr) return i;
    }
    return -1;
}

// Opens fileName into a new table entry at slot with refCount references. Index or -1.
int32_t AddEntry(int32_t slot, const char* fileName, int32_t refCount, int32_t memoryMode,
                 int32_t async) {
    auto* entry = static_cast<ArchiveTableEntry*>(
        TrackedAllocZero(static_cast<int32_t>(sizeof(ArchiveTableEntry)), "archive", __LINE__));
    if (entry == nullptr) return -1;
    const char* key = state.useKeyString != 0 ? state.keyString : nullptr;
    if (OpenArchive(&entry->archive, fileName, key, memoryMode, async) != 0) {
        TrackedFree(entry);
        return -1;
    }
    entry->refCount = refCount;
    StrCopy(entry->name, fileName);
    state.archives[slot] = entry;
    ++state.archiveCount;
    return slot;
}

}  // namespace

ArchiveReaderState& ArchiveState() { return state; }

void ClearArchiveTable() {
    // Whatever a previous run left open is closed, not just forgotten.
    for (OpenFileSlot*& slot : state.files) {
        if (slot == nullptr) continue;
        if (slot->inArchive != 0) {
            CloseArchiveFile(&slot->file);
        } else {
            CloseFileStream(slot->plainStream);
        }
        TrackedFree(slot);
        slot = nullptr;
    }
    for (int32_t i = 0; i < ARCHIVE_TABLE_SIZE; ++i) {
        if (state.archives[i] != nullptr) FreeEntry(i);
    }
    std::memset(&state, 0, sizeof(state));
}

void CloseUnreferencedArchives() {
    for (int32_t i = 0; i < ARCHIVE_TABLE_SIZE; ++i) {
        if (state.archives[i] != nullptr && state.archives[i]->refCount <= 0) FreeEntry(i);
    }
}

int32_t AcquireArchive(const char* fileName, int32_t hint) {
    if (std::strlen(fileName) >= static_cast<size_t>(ARCHIVE_NAME_SIZE)) return -1;
    ArchiveTableEntry* hinted = EntryAt(hint);
    if (hinted != nullptr && StrEqual(hinted->name, fileName) == 0) {
        ++hinted->refCount;
        return hint;
    }
    int32_t empty = -1;
    const int32_t found = FindEntry(fileName, &empty);
    if (found >= 0) {
        ++state.archives[found]->refCount;
        return found;
    }
    const int32_t slot = FreeSlot(empty);
    if (slot < 0) return -1;
    return AddEntry(slot, fileName, 1, 0, 0);
}

void ReleaseArchive(int32_t index) {
    ArchiveTableEntry* entry = EntryAt(index);
    if (entry != nullptr && entry->refCount > 0) --entry->refCount;
}

Archive* GetArchive(int32_t index) {
    ArchiveTableEntry* entry = EntryAt(index);
    return entry != nullptr ? &entry->archive : nullptr;
}

int32_t OpenArchiveImage(const char* path, int32_t async) {
    char fileName[ARCHIVE_NAME_SIZE];
    if (path == nullptr || MakeArchiveFullPath(path, fileName) != 0) return -1;
    int32_t empty = -1;
    const int32_t found = FindEntry(fileName, &empty);
    if (found >= 0) return found;
    const int32_t slot = FreeSlot(empty);
    if (slot < 0) return -1;
    return AddEntry(slot, fileName, 0, 1, async);
}

void SetArchiveExtension(const char* extension) {
    state.extension[0] = 0;
    state.extensionLength = 0;
    if (extension == nullptr) return;
    const size_t length = std::strlen(extension);
    if (length >= sizeof(state.extension)) return;
    StrCopy(state.extension, extension);
    // Full paths are upper case, so the extension must be too for names to compare equal.
    StrToUpper(state.extension);
    state.extensionLength = static_cast<int32_t>(length);
}

void SetArchiveKeyString(const char* keyString) {
    state.useKeyString = 0;
    state.keyString[0] = 0;
    if (keyString == nullptr || keyString[0] == 0) return;
    if (std::strlen(keyString) >= sizeof(state.keyString)) return;
    StrCopy(state.keyString, keyString);
    state.useKeyString = 1;
}
