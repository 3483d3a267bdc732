// archive_reader.h: reading files inside archives. Every path opened through the
// archive-aware stream functions is resolved against archive files named after a prefix of
// the path (DATA\IMG\A.PNG is looked up as IMG\A.PNG inside DATA.VKA); only when no prefix is
// an archive is the plain file opened.
#pragma once

#include "file/stream_functions.h"

constexpr uint32_t ARCHIVE_HANDLE_TAG = 0xF0000000u;  // archive-aware handles: slot | tag
constexpr int32_t ARCHIVE_TABLE_SIZE = 512;           // archives open at once
constexpr int32_t OPEN_FILE_TABLE_SIZE = 512;         // files open at once

// Empties the archive and open-file tables and the settings (engine start-up).
void ClearArchiveTable();
// Closes every archive that no open file or search uses (engine shutdown, full table).
void CloseUnreferencedArchives();
