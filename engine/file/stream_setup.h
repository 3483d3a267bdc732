// stream_setup.h: selecting the stream functions and the archive table at start and end.
#pragma once

#include <cstdint>

void SelectBuiltInStreamFunctions();
void FillStreamDataOps();
void EndArchives();
// Current directory through the active stream functions (engine path, CP932).
int32_t GetDir(char* buffer, int32_t size);
int32_t SetDir(const char* path);
