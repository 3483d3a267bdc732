// path.cpp: engine paths to host paths, with the case-insensitive fallback.
#include "platform/file/path.h"

#include "platform/system/text_codec.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Names match when they differ only in the case of ASCII letters, as on the file systems the
// engine's data was made on. Matching names have the same length, so a match can be written
// over the given component in place.
bool SameNameIgnoringCase(const char* name, const char* component, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '\0' || FoldAscii(name[i]) != FoldAscii(component[i])) return false;
    }
    return name[length] == '\0';
}

bool EntryExists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// Looks in directory dir for an entry matching component; on success overwrites component
// with the entry's real name. Several candidates (a case-sensitive file system may hold both
// "A.PNG" and "a.png") resolve to the smallest name, so the choice does not depend on the
// order the directory lists them in.
bool MatchComponent(const char* dir, char* component, size_t length) {
    DIR* stream = opendir(dir);
    if (stream == nullptr) return false;
    char best[256] = {};
    bool found = false;
    while (dirent* entry = readdir(stream)) {
        if (length >= sizeof(best) || !SameNameIgnoringCase(entry->d_name, component, length))
            continue;
        if (!found || std::strcmp(entry->d_name, best) < 0) {
            std::memcpy(best, entry->d_name, length + 1);
            found = true;
        }
    }
    closedir(stream);
    if (found) std::memcpy(component, best, length);
    return found;
}

void ResolveCase(PlatformHostPath* path) {
    char* text = path->text;
    const size_t length = path->length;
    size_t start = 0;
    while (start < length) {
        while (start < length && text[start] == '/') ++start;
        if (start == length) break;
        size_t end = start;
        while (end < length && text[end] != '/') ++end;
        const size_t componentLength = end - start;
        const bool dots = (componentLength == 1 && text[start] == '.') ||
                          (componentLength == 2 && text[start] == '.' && text[start + 1] == '.');
        if (!dots) {
            const char saved = text[end];
            text[end] = '\0';
            bool present = EntryExists(text);
            text[end] = saved;
            if (!present) {
                // The folder is the prefix before this component ("." when there is none).
                char dir[kPlatformPathMax];
                if (start == 0) {
                    std::memcpy(dir, ".", 2);
                } else {
                    std::memcpy(dir, text, start);
                    dir[start] = '\0';
                }
                if (!MatchComponent(dir, text + start, componentLength))
                    return;  // the rest stays as given
            }
        }
        start = end;
    }
}

}  // namespace

int PlatformToHostPath(const char* enginePath, PlatformHostPath* out) {
    if (enginePath == nullptr || out == nullptr) return -1;
    out->text[0] = '\0';
    out->length = 0;
    const size_t length = strnlen(enginePath, kPlatformPathMax);
    if (length == 0 || length == kPlatformPathMax) return -1;
    // Converting first keeps 0x5C trail bytes (as in "ソ") out of the separator replacement:
    // UTF-8 never has ASCII bytes inside a character.
    const int converted =
        PlatformCp932ToUtf8Strict(enginePath, length, out->text, sizeof(out->text));
    if (converted < 0) {
        out->text[0] = '\0';
        return -1;
    }
    // Both separators become '/', so a path that starts with '/' or '\' is absolute and any
    // other path is relative to the current directory. A drive prefix such as "C:" is kept as
    // ordinary text: "C:\data" is the folder "C:/data" below the current directory.
    for (int i = 0; i < converted; ++i) {
        if (out->text[i] == '\\') out->text[i] = '/';
    }
    out->length = static_cast<size_t>(converted);
    return 0;
}

int PlatformResolvePath(const char* enginePath, PlatformHostPath* out) {
    if (PlatformToHostPath(enginePath, out) != 0) return -1;
    if (!EntryExists(out->text)) ResolveCase(out);
    return 0;
}
