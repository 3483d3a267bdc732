// pack_names.h: the names of a folder about to be packed, checked the way the engine will look
// them up, so that every member the archive holds can be reached.
#pragma once

#include <filesystem>
#include <string>

// Checks every name under directory (a host path): each must have a CP932 form, hold no
// backslash (the engine reads one as a folder separator) and differ from the other names of its
// folder by more than case (the engine ignores case, so it could only reach one of them).
// Returns true, or false with a message naming the files in problem.
bool CheckPackNames(const std::filesystem::path& directory, std::string* problem);
