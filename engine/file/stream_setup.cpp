// stream_setup.cpp: until archives and caller-supplied stream tables exist, the built-in
// functions are plain files and the archive table is always empty.
#include "file/stream_setup.h"

#include "file/archive_reader.h"

#include "platform/file.h"

void SelectBuiltInStreamFunctions() {}
void FillStreamDataOps() {}
void EndArchives() { CloseUnreferencedArchives(); }

int32_t GetDir(char* buffer, int32_t size) {
    if (size <= 0) return -1;
    if (PlatformGetCurrentDirectory(buffer, static_cast<size_t>(size)) < 0) {
        buffer[0] = '\0';
        return -1;
    }
    return 0;
}

int32_t SetDir(const char* path) { return PlatformSetCurrentDirectory(path); }
