// temp_file.cpp: a new empty file in the system's temporary folder.
#include "platform/file/file.h"
#include "platform/file/path.h"
#include "platform/system/text_codec.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// $TMPDIR when it names an existing folder by an absolute path, else /tmp.
const char* TempFolder() {
    const char* dir = getenv("TMPDIR");
    // A folder must be shorter than half the path limit, 2048 bytes, which leaves ample room in
    // the caller's host buffer for a slash and the file name.
    if (dir == nullptr || dir[0] != '/' || strnlen(dir, kPlatformPathMax) >= kPlatformPathMax / 2)
        return "/tmp";
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return "/tmp";
    return dir;
}

}  // namespace

int PlatformCreateTempFile(char* pathOut, size_t size) {
    if (pathOut == nullptr || size == 0) return -1;
    pathOut[0] = '\0';
    char host[kPlatformPathMax];
    const char* folder = TempFolder();
    const size_t folderLength = std::strlen(folder);
    const char* slash = folderLength > 0 && folder[folderLength - 1] == '/' ? "" : "/";
    const int length = std::snprintf(host, sizeof(host), "%s%stmpXXXXXX.tmp", folder, slash);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(host)) return -1;
    // The 4 is the length of ".tmp", which must follow the six X's directly. The X's are replaced
    // inside host, so host holds the real name only after this call.
    const int fd = mkostemps(host, 4, O_CLOEXEC);
    if (fd < 0) return -1;
    close(fd);
    // The caller knows the file only by its CP932 name. If that name can't be expressed or doesn't
    // fit size, the file is removed again.
    if (PlatformUtf8ToCp932Strict(host, static_cast<size_t>(length), pathOut, size) < 0) {
        unlink(host);
        pathOut[0] = '\0';
        return -1;
    }
    return 0;
}
