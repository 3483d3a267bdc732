// archive_reader.h: reading files inside archives. Every path opened through the
// archive-aware stream functions is resolved against archive files named after a prefix of
// the path (DATA\IMG\A.PNG is looked up as IMG\A.PNG inside DATA.VKA); only when no prefix is
// an archive is the plain file opened.
//
// Archives are hostile input: every table offset, entry, name and member range is checked
// against the header block or the archive's size before it is used, and every walk is bounded
// by the path it follows or by a directory's validated entry count.
#pragma once

#include "file/archive_format.h"
#include "file/stream_functions.h"

constexpr uint32_t ARCHIVE_HANDLE_TAG = 0xF0000000u;  // archive-aware handles: slot | tag
constexpr int32_t ARCHIVE_TABLE_SIZE = 512;           // archives open at once
constexpr int32_t OPEN_FILE_TABLE_SIZE = 512;         // files open at once
constexpr int32_t ARCHIVE_NAME_SIZE = 256;            // full archive paths: 255 bytes and NUL
constexpr int32_t ARCHIVE_EXTENSION_SIZE = 64;
constexpr int32_t ARCHIVE_KEY_STRING_SIZE = 16;
// Sequential synchronous reads of a stored member are served from a per-file buffer of this
// size, so the archive's file access thread is asked once per buffer instead of once per read.
constexpr int32_t ARCHIVE_READ_AHEAD_SIZE = 0x10000;

// One open archive. The header block is read and unscrambled once and stays in memory.
struct Archive {
    ArchiveHeader header;      // unscrambled
    StreamHandle stream;       // the archive file (plain set, own thread, async); 0 for an image
    uint8_t* headBlock;        // header.headSize bytes
    const uint8_t* nameTable;  // = headBlock
    const uint8_t* fileTable;  // headBlock + fileTableOffset
    const uint8_t* directoryTable;  // headBlock + directoryTableOffset
    uint32_t fileTableSize;         // bytes from fileTable to the end of the block
    uint32_t directoryTableSize;    // bytes from directoryTable to the end of the block
    uint32_t cursor;  // offset of the directory a lookup stands on; the root (0) between lookups
    uint8_t key[ARCHIVE_KEY_SIZE];
    int64_t fileSize;     // bytes in the archive file; every member range lies inside
    int32_t memoryImage;  // 1: the whole file is held in image
    uint8_t* image;       // memory-image mode: the unscrambled file
    int32_t loadPending;  // 1 while the image is still being read
    StreamHandle loadStream;
};

struct ArchiveTableEntry {
    int32_t refCount;  // open files and searches; 0 keeps the archive open but closable
    Archive archive;
    char name[ARCHIVE_NAME_SIZE];  // full path as opened (upper case, backslashes)
};

// One file being read inside an archive.
struct ArchiveFile {
    Archive* archive;
    const uint8_t* entry;  // its file entry inside the header block
    uint32_t dataOffset;   // from the entry, validated against the archive's size
    uint32_t dataSize;
    uint32_t compressedSize;  // NOT_COMPRESSED for stored data
    uint8_t* decoded;         // whole decompressed member, or null
    uint8_t* staging;         // compressed bytes on their way, or null
    int32_t eof;
    int32_t position;
    int32_t async;
    int32_t pending;       // 0 nothing, 1 decompression pending, 2 unscrambling pending
    int32_t failed;        // 1 when an asynchronous decompression found bad data
    int64_t filePosition;  // absolute archive offset of the last requested data
    uint8_t* pendingBuffer;
    int32_t pendingLength;
    uint8_t* readAhead;       // unscrambled stored bytes, ARCHIVE_READ_AHEAD_SIZE, or null
    int32_t readAheadStart;   // member offset of readAhead[0]
    int32_t readAheadLength;  // valid bytes
};

// One slot of the archive-aware stream functions.
struct OpenFileSlot {
    int32_t inArchive;
    StreamHandle plainStream;  // plain-set stream when inArchive is 0
    int32_t archiveIndex;
    ArchiveFile file;
};

struct ArchiveFindRecord {
    Archive* archive;
    char pattern[STREAM_PATH_SIZE];  // upper case
    uint32_t directory;              // offset of the searched directory's record
    int32_t next;                    // next position to try, see ArchiveFindNext
};

struct ArchiveFindHandle {
    int32_t inArchive;
    int32_t archiveIndex;
    FindHandle plainFind;       // inArchive 0
    ArchiveFindRecord* record;  // inArchive 1
};

// Module state; ClearArchiveTable empties it.
struct ArchiveReaderState {
    ArchiveTableEntry* archives[ARCHIVE_TABLE_SIZE];
    OpenFileSlot* files[OPEN_FILE_TABLE_SIZE];
    char extension[ARCHIVE_EXTENSION_SIZE];  // upper case; length 0 means "VKA"
    int32_t extensionLength;
    int32_t useKeyString;
    char keyString[ARCHIVE_KEY_STRING_SIZE];
    int32_t archiveCount;  // live archive entries
    int32_t fileCount;     // open slots
    int32_t lastIndex;     // last-found archive
    char lastName[ARCHIVE_NAME_SIZE];
    int32_t lastPrefixLength;  // 0: none remembered
};
ArchiveReaderState& ArchiveState();

// ---------------------------------------------------------------------------------------------
// Table (archive_table.cpp).

// Empties the archive and open-file tables and the settings (engine start-up). Anything still
// open is closed first, so nothing leaks.
void ClearArchiveTable();
// Closes every archive that no open file or search uses (engine shutdown, full table).
void CloseUnreferencedArchives();
// Index of the archive fileName (a full path as ResolveArchivePath builds it) with one more
// reference, opening it when it is not open yet; hint is tried first (-1: none). -1 when the
// file is not an archive or no slot can be freed.
int32_t AcquireArchive(const char* fileName, int32_t hint);
// One reference less; never below 0 and never closes the archive.
void ReleaseArchive(int32_t index);
Archive* GetArchive(int32_t index);  // null for an empty or invalid index
// Reads the archive at path wholly into memory and enters it in the table with no reference,
// so paths under it are served from memory. With async 1 the load continues in the background
// and completes before the first lookup. Index of the archive serving that name, or -1.
int32_t OpenArchiveImage(const char* path, int32_t async);
// Settings the engine never changes; null or empty restores the default.
void SetArchiveExtension(const char* extension);  // without the dot, at most 63 bytes
void SetArchiveKeyString(const char* keyString);  // at most 15 bytes; null: no key string

// ---------------------------------------------------------------------------------------------
// One archive (archive_open.cpp).

// Opens fileName into archive (zeroed first). memoryMode 1 reads the whole file into memory
// (async 1: in the background). 0, or -1 when the file is missing, not an archive (wrong magic
// with both keys, version above 3) or has tables that do not fit its size.
int32_t OpenArchive(Archive* archive, const char* fileName, const char* keyString,
                    int32_t memoryMode, int32_t async);
void CloseArchive(Archive* archive);
// Finishes a background image load (waits for it); a no-op otherwise.
void CompleteArchiveLoad(Archive* archive);
// Streaming mode: reads length bytes at absolute offset position. With wait 1 the bytes are
// there and unscrambled on return; with wait 0 the read is only issued. Bytes requested.
int32_t ReadArchiveStream(Archive* archive, void* buffer, int32_t length, int64_t position,
                          int32_t wait);
void WaitArchiveStream(Archive* archive);  // until the archive's stream is idle

// ---------------------------------------------------------------------------------------------
// Paths (archive_path.cpp).

// Absolute, upper-case form of path with backslashes only, "." and ".." applied. On Linux the
// base is the current directory and a path beginning with separators is absolute from the
// root; a drive letter is ordinary text. out holds ARCHIVE_NAME_SIZE bytes. 0 or -1 (too long,
// or no current directory).
int32_t MakeArchiveFullPath(const char* path, char* out);
// 0 with the archive (one reference taken) and the inner path (ARCHIVE_NAME_SIZE bytes), or
// -1 when no prefix of path is an archive.
int32_t ResolveArchivePath(const char* path, int32_t* archiveIndex, char* innerPath);

// ---------------------------------------------------------------------------------------------
// Tables and directories (archive_directory.cpp). Every accessor returns null for data that
// does not lie wholly inside the header block.

const uint8_t* ArchiveDirectoryAt(const Archive* archive, uint32_t offset);
// First entry and count of a directory record; -1 when the entries do not fit the file table.
int32_t ArchiveDirectoryEntries(const Archive* archive, const uint8_t* directory,
                                const uint8_t** first, uint32_t* count);
// 1 when entry's name equals key, else 0.
int32_t ArchiveEntryMatches(const Archive* archive, const uint8_t* entry, const NameKey* key);
// Copies the stored (out: size bytes) or upper-case name of entry, cut to fit. 0 or -1.
int32_t ArchiveEntryStoredName(const Archive* archive, const uint8_t* entry, char* out,
                               size_t size);
int32_t ArchiveEntryUpperName(const Archive* archive, const uint8_t* entry, char* out, size_t size);
int32_t EnterArchiveDirectory(Archive* archive, const NameKey* key);
// Walks length bytes of path (backslash-separated) from the cursor. 0 or -1.
int32_t ChangeArchiveDirectory(Archive* archive, const char* path, size_t length);
// The file entry innerPath names, or null; the cursor is back at the root afterwards.
const uint8_t* FindArchiveEntry(Archive* archive, const char* innerPath);

// ---------------------------------------------------------------------------------------------
// Files inside an archive (archive_file.cpp).

int32_t OpenArchiveFile(ArchiveFile* file, Archive* archive, const char* innerPath, int32_t async);
// Bytes copied into buffer (at most length).
int32_t ReadArchiveFile(ArchiveFile* file, void* buffer, size_t length);
int32_t SeekArchiveFile(ArchiveFile* file, int32_t offset, int32_t origin);
int32_t TellArchiveFile(ArchiveFile* file);
int32_t EofArchiveFile(ArchiveFile* file);
void CloseArchiveFile(ArchiveFile* file);
// 1 when nothing is pending afterwards, 0 while the archive stream is still busy.
int32_t CompleteArchiveFileIo(ArchiveFile* file);

// ---------------------------------------------------------------------------------------------
// Searching (archive_find.cpp).

// Splits path at its last backslash, slash or colon; both parts upper case. directory and name
// hold size bytes each. 0, or -1 when a part does not fit.
int32_t SplitPath(const char* path, char* directory, char* name, size_t size);
// 0 when name matches pattern (both upper case), else -1. '*' does not backtrack.
int32_t MatchWildcard(const char* pattern, const char* name);
// The search record for innerPattern with its first match in info (may be null), or null.
ArchiveFindRecord* ArchiveFindFirst(Archive* archive, const char* innerPattern, FileInfo* info);
int32_t ArchiveFindNext(ArchiveFindRecord* record, FileInfo* info);  // 0, or -1 at the end
