// plain_directory.cpp: the plain-file set's current-directory entries, answering as the old
// directory calls did (SetDir: 1 or 0; GetDir: the length, or 0).
#include "file/plain_find.h"

#include "platform/file/file.h"

int32_t PlainSetDir(const char* path) {
    if (path == nullptr) return 0;
    return PlatformSetCurrentDirectory(path) == 0 ? 1 : 0;
}

int32_t PlainGetDir(char* buffer) {
    if (buffer == nullptr) return 0;
    const int length = PlatformGetCurrentDirectory(buffer, STREAM_PATH_SIZE);
    if (length < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return length;
}
