// stream_setup.h: selecting the stream functions and the archive table at start and end.
#pragma once

#include <cstdint>

// Installs the built-in set the UseArchive setting asks for (start-up).
void SelectBuiltInStreamFunctions();
// The loaders' two operation sets are constant records; start-up has nothing to fill.
void FillStreamDataOps();
void EndArchives();
// Current directory through the active stream functions (engine path, CP932): 0, or -1 with an
// empty buffer when it is unknown or does not fit size bytes.
int32_t GetDir(char* buffer, int32_t size);
// Changes the current directory through the active stream functions; returns that set's result.
int32_t SetDir(const char* path);
