// archive_stream.cpp: placeholder until the archive reader lands: the archive-aware set is
// the plain-file set.
#include "file/archive_reader.h"

void ClearArchiveTable() {}
void CloseUnreferencedArchives() {}
const StreamFunctions* GetArchiveStreamFunctions() { return GetPlainStreamFunctions(); }
