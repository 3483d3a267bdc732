// stream_functions.cpp: the active table of stream functions, the choice between the built-in
// sets, the calls that forward to the active table, and the loaders' view of a file stream.
#include "file/stream_functions.h"

#include "file/plain_find.h"

namespace {

const StreamFunctions kPlainStreamFunctions = {
    OpenFileStream, CloseFileStream, TellFileStream,      SeekFileStream,
    ReadFileStream, EofFileStream,   IdleCheckFileStream, PlainSetDir,
    PlainGetDir,    PlainFindFirst,  PlainFindNext,       PlainFindClose,
};

struct StreamState {
    StreamFunctions active;  // the table every engine read goes through, once selected
    bool selected;           // false: nothing selected yet, the archive-aware set is active
    int32_t useArchive;      // the UseArchive setting
};

StreamState streams = {{}, false, 1};

// The archive-aware set lives in another file, so it becomes the default here rather than
// through a static copy whose order against that file's tables is not defined.
const StreamFunctions& Active() {
    return streams.selected ? streams.active : *GetArchiveStreamFunctions();
}

// The loaders' file operations: each asks the table that is active at the time of the call.
int32_t FileDataTell(uintptr_t handle) { return StreamTell(handle); }
int32_t FileDataSeek(uintptr_t handle, int32_t offset, int32_t origin) {
    return StreamSeek(handle, offset, origin);
}
size_t FileDataRead(void* buffer, size_t size, size_t count, uintptr_t handle) {
    return StreamRead(buffer, size, count, handle);
}
int32_t FileDataEof(uintptr_t handle) { return StreamEof(handle); }
int32_t FileDataIdleCheck(uintptr_t handle) { return StreamIdleCheck(handle); }
int32_t FileDataClose(uintptr_t handle) { return StreamClose(handle); }

const StreamDataOps kFileStreamDataOps = {FileDataTell, FileDataSeek,      FileDataRead,
                                          FileDataEof,  FileDataIdleCheck, FileDataClose};

}  // namespace

int32_t SelectStreamFunctions(const StreamFunctions* table) {
    if (table == nullptr) {
        table = streams.useArchive != 0 ? GetArchiveStreamFunctions() : &kPlainStreamFunctions;
    }
    streams.active = *table;
    streams.selected = true;
    return 0;
}

void SetUseArchive(int32_t use) { streams.useArchive = use; }
int32_t GetUseArchive() { return streams.useArchive; }
const StreamFunctions* GetActiveStreamFunctions() { return &Active(); }
const StreamFunctions* GetPlainStreamFunctions() { return &kPlainStreamFunctions; }

StreamHandle StreamOpen(const char* path, int32_t useCache, int32_t reserved, int32_t async) {
    return Active().Open(path, useCache, reserved, async);
}
int32_t StreamClose(StreamHandle handle) { return Active().Close(handle); }
int32_t StreamTell(StreamHandle handle) { return Active().Tell(handle); }
int32_t StreamSeek(StreamHandle handle, int32_t offset, int32_t origin) {
    return Active().Seek(handle, offset, origin);
}
size_t StreamRead(void* buffer, size_t size, size_t count, StreamHandle handle) {
    return Active().Read(buffer, size, count, handle);
}
int32_t StreamEof(StreamHandle handle) { return Active().Eof(handle); }
int32_t StreamIdleCheck(StreamHandle handle) { return Active().IdleCheck(handle); }
int32_t StreamSetDir(const char* path) { return Active().SetDir(path); }
int32_t StreamGetDir(char* buffer) { return Active().GetDir(buffer); }

const StreamDataOps* GetFileStreamDataOps() { return &kFileStreamDataOps; }
