// archive_header.cpp: the 24-byte archive header in its little-endian file form.
#include "file/archive_format.h"

namespace {

// Converts the archive header between its struct and its 24 file bytes field by field, so neither
// struct padding nor the host's byte order affects the file. Parser and writer must use the same
// offsets; neither applies the key or validates a value.
void WriteLe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void WriteLe32(uint8_t* p, uint32_t value) {
    // Lowest byte first: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void ParseArchiveHeader(const uint8_t* bytes, ArchiveHeader* header) {
    header->magic[0] = bytes[0];
    header->magic[1] = bytes[1];
    header->version = ReadLe16(bytes + 2);
    header->headSize = ReadLe32(bytes + 4);
    header->dataStart = ReadLe32(bytes + 8);
    header->headStart = ReadLe32(bytes + 12);
    header->fileTableOffset = ReadLe32(bytes + 16);
    header->directoryTableOffset = ReadLe32(bytes + 20);
}

void WriteArchiveHeader(const ArchiveHeader& header, uint8_t* bytes) {
    bytes[0] = header.magic[0];
    bytes[1] = header.magic[1];
    WriteLe16(bytes + 2, header.version);
    WriteLe32(bytes + 4, header.headSize);
    WriteLe32(bytes + 8, header.dataStart);
    WriteLe32(bytes + 12, header.headStart);
    WriteLe32(bytes + 16, header.fileTableOffset);
    WriteLe32(bytes + 20, header.directoryTableOffset);
}
