// plain_find.h: the plain-file set's search entries and its current-directory entries
// (internal to the file subsystem).
#pragma once

#include "file/stream_functions.h"

// Lists the folder of pattern ("dir\*.png"; no folder: the current one) and reports the
// entries whose names match its last component: '*' stands for any run of characters, '?' for
// one, letters match either case. The handle, or NO_FIND_HANDLE when nothing matches; info
// (may be null) receives the first match.
FindHandle PlainFindFirst(const char* pattern, FileInfo* info);
int32_t PlainFindNext(FindHandle find, FileInfo* info);  // 0, or -1 when nothing more matches
int32_t PlainFindClose(FindHandle find);                 // 0, or -1 for no handle

// As the old directory calls answered: SetDir 1 on success and 0 on failure; GetDir the length
// of the directory written to buffer (STREAM_PATH_SIZE bytes), 0 on failure.
int32_t PlainSetDir(const char* path);
int32_t PlainGetDir(char* buffer);
