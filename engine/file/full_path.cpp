// full_path.cpp: making a path absolute and removing its "." and ".." components. Engine paths
// may carry a drive ("C:") as text; on this platform an absolute path has none, and its
// components are joined with '/' so that the result reads like the current directory does.
#include "file/stream_functions.h"
#include "support/text.h"

#include <cstring>

namespace {

bool HasDrive(const char* path) { return path[0] != '\0' && path[1] == ':'; }

// The path being built: text, the length that ".." never cuts below, and the separator that
// joins components.
struct FullPath {
    char text[STREAM_PATH_SIZE];
    size_t length;
    size_t floor;
    char separator;
};

// Offset of the last separator at or beyond the floor, stepping over two-byte characters
// whose second byte looks like a backslash; -1 when there is none.
long LastSeparator(const FullPath& out) {
    long last = -1;
    for (size_t i = 0; i < out.length; ++i) {
        if (IsShiftJisLeadByte(static_cast<unsigned char>(out.text[i])) && i + 1 < out.length) {
            ++i;
        } else if (IsPathSeparator(out.text[i]) && i >= out.floor) {
            last = static_cast<long>(i);
        }
    }
    return last;
}

bool Append(FullPath& out, const char* component, size_t length) {
    if (out.length + 1 + length >= sizeof(out.text)) return false;
    out.text[out.length++] = out.separator;
    std::memcpy(out.text + out.length, component, length);
    out.length += length;
    out.text[out.length] = '\0';
    return true;
}

bool ApplyComponent(FullPath& out, const char* component, size_t length) {
    if (length == 1 && component[0] == '.') return true;
    if (length == 2 && component[0] == '.' && component[1] == '.') {
        const long cut = LastSeparator(out);
        if (cut >= 0) {
            out.length = static_cast<size_t>(cut);
            out.text[out.length] = '\0';
        }
        return true;
    }
    return Append(out, component, length);
}

// Sets out to the start of the result and returns where the components of path begin, or null
// when the base directory is needed but unknown or too long.
const char* Start(const char* path, const char* baseDir, FullPath& out) {
    out.length = 0;
    out.floor = 0;
    out.text[0] = '\0';
    if (IsPathSeparator(path[0])) {
        // From the root of the base directory's drive; without a drive, from the root itself.
        if (HasDrive(baseDir)) {
            std::memcpy(out.text, baseDir, 2);
            out.length = out.floor = 2;
            out.text[2] = '\0';
            out.separator = '\\';
        } else {
            out.separator = path[0];
        }
        return path + 1;
    }
    if (HasDrive(path)) {
        std::memcpy(out.text, path, 2);
        out.length = out.floor = 2;
        out.text[2] = '\0';
        out.separator = '\\';
        return IsPathSeparator(path[2]) ? path + 3 : path + 2;
    }
    // Relative: from the base directory, without its trailing separator.
    const size_t baseLength = std::strlen(baseDir);
    if (baseLength == 0 || baseLength >= sizeof(out.text)) return nullptr;
    std::memcpy(out.text, baseDir, baseLength + 1);
    out.length = baseLength;
    out.floor = HasDrive(baseDir) ? 2 : 0;
    out.separator = baseDir[0] == '/' ? '/' : '\\';
    const long last = LastSeparator(out);
    if (last >= 0 && static_cast<size_t>(last) == out.length - 1) {
        out.text[--out.length] = '\0';
    }
    return path;
}

}  // namespace

int32_t MakeFullPath(const char* path, char* out, const char* baseDir) {
    if (path == nullptr || out == nullptr) return -1;
    char current[STREAM_PATH_SIZE] = {};
    if (baseDir == nullptr) {
        StreamGetDir(current);
        baseDir = current;
    }
    FullPath full;
    const char* p = Start(path, baseDir, full);
    if (p == nullptr) return -1;

    char component[STREAM_PATH_SIZE];
    size_t length = 0;
    while (*p != '\0') {
        if (IsPathSeparator(*p)) {
            if (length == 0) return -1;  // two separators in a row
            if (!ApplyComponent(full, component, length)) return -1;
            length = 0;
            ++p;
            continue;
        }
        const size_t bytes =
            IsShiftJisLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0' ? 2 : 1;
        if (length + bytes >= sizeof(component)) return -1;
        std::memcpy(component + length, p, bytes);
        length += bytes;
        p += bytes;
    }
    // The text after the last separator goes on as it is.
    if (length != 0 && !Append(full, component, length)) return -1;
    // Everything cut away from an absolute path without a drive leaves its root.
    if (full.length == 0) {
        full.text[0] = full.separator;
        full.text[1] = '\0';
    }
    std::memcpy(out, full.text, std::strlen(full.text) + 1);
    return 0;
}
