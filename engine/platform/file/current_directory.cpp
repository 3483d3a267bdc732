// current_directory.cpp: the process's current directory as an engine path.
#include "platform/file/file.h"
#include "platform/file/path.h"
#include "platform/system/text_codec.h"

#include <cstring>
#include <unistd.h>

int PlatformGetCurrentDirectory(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return -1;
    buffer[0] = '\0';
    char host[kPlatformPathMax];
    if (getcwd(host, sizeof(host)) == nullptr) return -1;
    // Strict: a '?' in place of a character the code page lacks would name another folder.
    return PlatformUtf8ToCp932Strict(host, std::strlen(host), buffer, size);
}

int PlatformSetCurrentDirectory(const char* path) {
    PlatformHostPath host;
    if (PlatformResolvePath(path, &host) != 0) return -1;
    return chdir(host.text) == 0 ? 0 : -1;
}
