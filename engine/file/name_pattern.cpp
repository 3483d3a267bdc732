// name_pattern.cpp: wildcard matching of file names, one character (one or two bytes) at a
// time, so the second byte of a two-byte character never matches a wildcard on its own.
#include "file/name_pattern.h"

#include "file/stream_functions.h"
#include "support/text.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr uint32_t kStar = 0x10000;
constexpr uint32_t kQuestion = 0x10001;

// Splits text into characters: single bytes upper-cased, two-byte characters as one value.
// Returns the count, or -1 when text is longer than a path may be.
int Characters(const char* text, uint32_t* out, bool wildcards) {
    int count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        if (count == STREAM_PATH_SIZE) return -1;
        uint32_t c = *p++;
        if (IsShiftJisLeadByte(static_cast<unsigned char>(c)) && *p != 0) {
            c = (c << 8) | *p++;
        } else if (c >= 'a' && c <= 'z') {
            c = c - 'a' + 'A';
        } else if (wildcards && c == '*') {
            c = kStar;
        } else if (wildcards && c == '?') {
            c = kQuestion;
        }
        out[count++] = c;
    }
    return count;
}

// Greedy matching with one backtrack point: the last star tries ever longer runs.
bool Match(const uint32_t* pattern, int patternLength, const uint32_t* name, int nameLength) {
    int p = 0, n = 0, starAt = -1, starName = 0;
    while (n < nameLength) {
        if (p < patternLength && pattern[p] == kStar) {
            starAt = p++;
            starName = n;
        } else if (p < patternLength && (pattern[p] == kQuestion || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == kStar) ++p;
    return p == patternLength;
}

}  // namespace

bool MatchNamePattern(const char* pattern, const char* name) {
    uint32_t patternChars[STREAM_PATH_SIZE];
    uint32_t nameChars[STREAM_PATH_SIZE];
    const int patternLength = Characters(pattern, patternChars, true);
    const int nameLength = Characters(name, nameChars, false);
    if (patternLength <= 0 || nameLength < 0) return false;
    if (Match(patternChars, patternLength, nameChars, nameLength)) return true;
    // "name.*" also stands for "name" without any extension.
    const bool anyExtension = patternLength >= 2 && patternChars[patternLength - 1] == kStar &&
                              patternChars[patternLength - 2] == '.';
    if (!anyExtension) return false;
    for (int i = 0; i < nameLength; ++i) {
        if (nameChars[i] == '.') return false;
    }
    return Match(patternChars, patternLength - 2, nameChars, nameLength);
}
