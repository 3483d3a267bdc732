// stream_setup.cpp: the stream functions and the archive table at engine start and end.
#include "file/stream_setup.h"

#include "file/archive_reader.h"
#include "file/stream_functions.h"

#include <cstring>

void SelectBuiltInStreamFunctions() { SelectStreamFunctions(nullptr); }

void FillStreamDataOps() {}

void EndArchives() { CloseUnreferencedArchives(); }

int32_t GetDir(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return -1;
    buffer[0] = '\0';
    // The sets answer in different ways (a length, or always 0), so the text itself tells.
    char current[STREAM_PATH_SIZE] = {};
    StreamGetDir(current);
    current[sizeof(current) - 1] = '\0';
    const size_t length = std::strlen(current);
    if (length == 0 || length >= static_cast<size_t>(size)) return -1;
    std::memcpy(buffer, current, length + 1);
    return 0;
}

int32_t SetDir(const char* path) { return StreamSetDir(path); }
