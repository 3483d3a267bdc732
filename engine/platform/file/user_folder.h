// user_folder.h: where a game keeps its saves and settings, and where the program itself lies.
// Both speak the system's UTF-8 paths; callers convert at the public boundary.
#pragma once

#include <cstddef>
#include <cstdint>

// $XDG_DATA_HOME/<name>, or ~/.local/share/<name> when XDG_DATA_HOME is unset, empty or not
// absolute. name must be one path component (no '/', not "." or ".."). With create, the
// folder and any missing parents are made (private to the user). 0, or -1 when the name is
// unusable, no home is known, the result does not fit size bytes or creating fails.
int32_t PlatformUserDataFolder(const char* name, bool create, char* out, size_t size);

// The folder of the running executable, without a trailing '/'. 0 or -1.
int32_t PlatformProgramFolder(char* out, size_t size);
