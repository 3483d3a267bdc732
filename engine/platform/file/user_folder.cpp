// user_folder.cpp: the per-user data folder and the executable's folder on Linux.
#include "platform/file/user_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The terminator counts towards size, so a 10-byte path needs 11 bytes. On failure out is left
// untouched.
bool CopyOut(const std::string& path, char* out, size_t size) {
    if (out == nullptr || path.size() + 1 > size) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// mkdir -p; folders made here are the user's alone.
bool MakeFolders(const std::string& path) {
    // Starting at 1 keeps the leading '/' from becoming an empty part. For "/a/b", i = 2 makes
    // "/a" and i = 4, the end of the string, makes "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what mkdir reports for an ordinary file of that name, so only this check
    // proves that the path ends in a folder.
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int32_t PlatformUserDataFolder(const char* name, bool create, char* out, size_t size) {
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return -1;
    }
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd* pw = getpwuid(getuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/') return -1;
        base = std::string(home) + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A base of "/" is dropped here, otherwise the result would start with "//". Without create,
    // the path is returned whether or not it exists.
    const std::string path = (base == "/" ? "" : base) + "/" + name;
    if (create && !MakeFolders(path)) return -1;
    return CopyOut(path, out, size) ? 0 : -1;
}

int32_t PlatformProgramFolder(char* out, size_t size) {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return -1;
    // readlink writes no terminator, so the string is built from the returned length.
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return -1;
    // "/opt/game/run" becomes "/opt/game", while "/run" keeps its slash and becomes "/".
    path.resize(slash == 0 ? 1 : slash);
    return CopyOut(path, out, size) ? 0 : -1;
}
