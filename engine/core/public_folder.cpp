// public_folder.cpp: the game's per-user folder and the program's folder, handed to the program
// in its own string encoding.
#include "vaskel.h"

#include "core/api_lock.h"
#include "core/public_text.h"
#include "support/string_encoding.h"

#include "platform/file/user_folder.h"
#include "platform/system/text_codec.h"

#include <cstring>

namespace {

char gameName[256];  // CP932; empty until SetGameName

// A system path (UTF-8) into buffer in the program's encoding; a path CP932 cannot spell fails
// rather than name another folder.
int32_t HandOut(const char* path, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return -1;
    const size_t n = std::strlen(path);
    if (ProgramStringsUtf8() != 0) {
        if (n + 1 > static_cast<size_t>(size)) return -1;
        std::memcpy(buffer, path, n + 1);
        return 0;
    }
    if (PlatformUtf8ToCp932Strict(path, n, buffer, static_cast<size_t>(size)) < 0) {
        buffer[0] = '\0';
        return -1;
    }
    return 0;
}

}  // namespace

int32_t SetGameName(const char* name) {
    ApiLockScope lock;
    const PublicString text(name);
    if (text.Get() == nullptr || std::strlen(text.Get()) >= sizeof(gameName)) return -1;
    std::strcpy(gameName, text.Get());
    return 0;
}

int32_t GetUserDataFolder(char* buffer, int32_t size, int32_t create) {
    ApiLockScope lock;
    char name[1024];
    if (PlatformCp932ToUtf8Strict(gameName, std::strlen(gameName), name, sizeof(name)) < 0) {
        return -1;
    }
    char path[4096];
    if (PlatformUserDataFolder(name, create != 0, path, sizeof(path)) != 0) return -1;
    return HandOut(path, buffer, size);
}

int32_t GetProgramFolder(char* buffer, int32_t size) {
    ApiLockScope lock;
    char path[4096];
    if (PlatformProgramFolder(path, sizeof(path)) != 0) return -1;
    return HandOut(path, buffer, size);
}
