// path.h: engine paths to host paths (internal to the platform layer).
//
// An engine path is a CP932 byte string with '\' or '/' between components. The host path is
// its UTF-8 form with '/' only. A path that starts with '/' or '\' is absolute; anything else is
// relative to the current directory, and a drive prefix such as "C:" is ordinary text, so
// "C:\data" names the folder "C:" inside the current directory.
#pragma once

#include <cstddef>

// Longest host path with its terminator (the kernel's PATH_MAX). Longer paths are refused,
// never cut.
constexpr size_t kPlatformPathMax = 4096;

struct PlatformHostPath {
    char text[kPlatformPathMax];  // UTF-8, '/' separators, terminated
    size_t length;                // bytes before the terminator
};

// Converts an engine path without looking at the disk. Returns 0, or -1 when the path is empty,
// too long or not valid CP932.
int PlatformToHostPath(const char* enginePath, PlatformHostPath* out);

// Converts an engine path and, when it does not exist as given, matches each component
// case-insensitively against the directory it is in. Components from the first one that
// matches nothing stay as given, so a file about to be created keeps the name it was given
// inside its existing (case-resolved) folders. Returns 0 or -1 as PlatformToHostPath.
int PlatformResolvePath(const char* enginePath, PlatformHostPath* out);
