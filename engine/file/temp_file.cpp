// temp_file.cpp: a new, empty file in the temporary folder, open for writing, for data that a
// reader can only take by file name.
#include "file/stream_functions.h"

#include "platform/file/file.h"

#include <cstring>

intptr_t CreateTempFile(char* nameOut) {
    char created[STREAM_PATH_SIZE];
    if (PlatformCreateTempFile(created, sizeof(created)) != 0) return PLATFORM_INVALID_FILE;
    char name[STREAM_PATH_SIZE];
    if (MakeFullPath(created, name, nullptr) != 0) {
        PlatformDeleteFile(created);
        return PLATFORM_INVALID_FILE;
    }
    // Made again, this time held without sharing, so nobody else writes it meanwhile.
    PlatformDeleteFile(name);
    const PlatformFile file =
        PlatformOpenFile(name, PLATFORM_FILE_WRITE, PLATFORM_SHARE_NONE, PLATFORM_CREATE_NEW);
    if (file == PLATFORM_INVALID_FILE) return PLATFORM_INVALID_FILE;
    if (nameOut != nullptr) std::memcpy(nameOut, name, std::strlen(name) + 1);
    return file;
}
