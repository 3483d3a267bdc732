// archive_path.cpp: full archive paths and their resolution to an archive and an inner path.
//
// Full paths are canonical: upper case, backslashes only, no "." or ".." components, so one
// file has one name whichever separators or letter case the caller used, and an archive is
// never opened twice under two spellings (its file access thread holds it without sharing).
// On Linux a full path starts at the root with a backslash ("\HOME\U\GAME\DATA.VKA"); the
// platform resolves it case-insensitively.
#include "file/archive_reader.h"
#include "support/text.h"

#include "platform/file/file.h"

#include <cstring>

namespace {

bool IsLead(char c) { return IsShiftJisLeadByte(static_cast<unsigned char>(c)); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A path under construction in a fixed buffer; every append is checked.
struct PathBuilder {
    char* text;  // ARCHIVE_NAME_SIZE bytes
    size_t length;
    bool overflow;

    void Append(const char* s, size_t n) {
        if (overflow || length + n >= static_cast<size_t>(ARCHIVE_NAME_SIZE)) {
            overflow = true;
            return;
        }
        std::memcpy(text + length, s, n);
        length += n;
        text[length] = 0;
    }
    // Back to the previous backslash (never past the root). Scanned from the start, because a
    // trail byte may be 0x5C.
    void RemoveLast() {
        size_t cut = 0;
        for (size_t i = 0; i < length;) {
            if (text[i] == '\\') cut = i;
            i += (IsLead(text[i]) && i + 1 < length) ? 2 : 1;
        }
        length = cut;
        text[length] = 0;
    }
};

// The current directory, upper case, backslashes, no trailing separator ("" for the root).
bool AppendBase(PathBuilder* out) {
    char base[STREAM_PATH_SIZE];
    if (PlatformGetCurrentDirectory(base, sizeof(base)) < 0) return false;
    StrToUpper(base);
    size_t length = std::strlen(base);
    // '/' is never a trail byte, so this replacement cannot split a character.
    for (size_t i = 0; i < length; ++i) {
        if (base[i] == '/') base[i] = '\\';
    }
    while (length > 0 && base[length - 1] == '\\') {
        // A trail byte 0x5C at the end is part of a character, not a separator.
        size_t last = 0;
        for (size_t i = 0; i < length;) {
            last = i;
            i += (IsLead(base[i]) && i + 1 < length) ? 2 : 1;
        }
        if (last != length - 1) break;
        --length;
    }
    out->Append(base, length);
    return true;
}

}  // namespace

int32_t MakeArchiveFullPath(const char* path, char* out) {
    PathBuilder builder{out, 0, false};
    out[0] = 0;
    const char* p = path;
    if (IsPathSeparator(*p)) {
        // Absolute. Linux has no drives and no network names: one or more leading separators
        // ("\x", "\\server\x", "//x") all start at the root.
        while (IsPathSeparator(*p)) ++p;
    } else if (!AppendBase(&builder)) {
        return -1;
    }

    char component[ARCHIVE_NAME_SIZE];
    size_t length = 0;
    bool overflow = false;
    for (;;) {
        const char c = *p;
        if (c == 0 || IsPathSeparator(c)) {
            component[length] = 0;
            const bool last = c == 0;
            if (length == 0) {
                // empty component: skipped
            } else if (!last && StrEqual(component, ".") == 0) {
                // dropped
            } else if (!last && StrEqual(component, "..") == 0) {
                builder.RemoveLast();
            } else {
                builder.Append("\\", 1);
                builder.Append(component, length);
            }
            if (last) break;
            length = 0;
            ++p;
            continue;
        }
        const size_t step = (IsLead(c) && p[1] != 0) ? 2 : 1;
        if (length + step >= sizeof(component)) {
            overflow = true;
            break;
        }
        component[length++] = step == 2 ? c : Upper(c);
        if (step == 2) component[length++] = p[1];
        p += step;
    }
    if (overflow || builder.overflow) {
        out[0] = 0;
        return -1;
    }
    return 0;
}

int32_t ResolveArchivePath(const char* path, int32_t* archiveIndex, char* innerPath) {
    ArchiveReaderState& s = ArchiveState();
    char full[ARCHIVE_NAME_SIZE];
    if (MakeArchiveFullPath(path, full) != 0) return -1;
    const size_t fullLength = std::strlen(full);

    // The archive found last covers this path too: no walk of candidates. Full paths hold
    // backslashes only, so either separator in the caller's path compares equal here.
    const size_t L = static_cast<size_t>(s.lastPrefixLength);
    if (L > 0 && L < fullLength && std::memcmp(full, s.lastName, L) == 0 &&
        IsPathSeparator(full[L])) {
        const int32_t index = AcquireArchive(s.lastName, s.lastIndex);
        if (index < 0) return -1;
        s.lastIndex = index;
        *archiveIndex = index;
        StrCopy(innerPath, full + L + 1);
        return 0;
    }

    const char* extension = s.extensionLength > 0 ? s.extension : "VKA";
    const size_t extensionLength = std::strlen(extension);
    char candidate[ARCHIVE_NAME_SIZE];
    size_t i = 0;
    // The root separator belongs to every prefix.
    while (i < fullLength && full[i] == '\\') ++i;
    for (;;) {
        const size_t start = i;
        while (i < fullLength && !IsPathSeparator(full[i])) {
            i += (IsLead(full[i]) && i + 1 < fullLength) ? 2 : 1;
        }
        // The last component is the file itself and never an archive.
        if (i >= fullLength || i == start) return -1;
        if (i + 1 + extensionLength >= sizeof(candidate)) return -1;
        std::memcpy(candidate, full, i);
        candidate[i] = '.';
        std::memcpy(candidate + i + 1, extension, extensionLength + 1);
        const int32_t index = AcquireArchive(candidate, -1);
        if (index >= 0) {
            StrCopy(s.lastName, candidate);
            s.lastPrefixLength = static_cast<int32_t>(i);
            s.lastIndex = index;
            *archiveIndex = index;
            StrCopy(innerPath, full + i + 1);
            return 0;
        }
        ++i;  // past the separator
    }
}
