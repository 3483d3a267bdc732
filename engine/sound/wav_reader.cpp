// wav_reader.cpp: RIFF chunk walking. Chunks are padded to even sizes; LIST, fact and unknown
// chunks are skipped; a data chunk that claims more than the file holds is cut to the file.
#include "sound/wav_reader.h"

#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Exactly n bytes at offset, or false.
bool ReadAt(const StreamData* s, int32_t offset, void* out, int32_t n) {
    if (s->ops.Seek(s->handle, offset, STREAM_SEEK_SET) != 0) return false;
    uint8_t* dst = static_cast<uint8_t*>(out);
    int32_t got = 0;
    while (got < n) {
        const size_t r = s->ops.Read(dst + got, 1, static_cast<size_t>(n - got), s->handle);
        if (r == 0 || r == static_cast<size_t>(-1) || r > static_cast<size_t>(n - got)) break;
        got += static_cast<int32_t>(r);
    }
    return got == n;
}

}  // namespace

int32_t StreamDataSize(const StreamData* source) {
    const int32_t here = source->ops.Tell(source->handle);
    if (source->ops.Seek(source->handle, 0, STREAM_SEEK_END) != 0) return -1;
    const int32_t size = source->ops.Tell(source->handle);
    source->ops.Seek(source->handle, here, STREAM_SEEK_SET);
    return size;
}

int32_t ReadWaveHeader(const StreamData* source, WaveInfo* info) {
    std::memset(info, 0, sizeof(*info));
    const int32_t fileSize = StreamDataSize(source);
    uint8_t riff[12];
    if (fileSize < 12 || !ReadAt(source, 0, riff, 12)) return WAV_NOT_RIFF;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return WAV_NOT_RIFF;
    info->fileSize = fileSize;

    info->factFrames = -1;
    bool haveFormat = false;
    int64_t offset = 12;
    while (offset + 8 <= fileSize) {
        uint8_t head[8];
        if (!ReadAt(source, static_cast<int32_t>(offset), head, 8)) return WAV_BAD;
        const uint32_t size = Le32(head + 4);
        const int64_t body = offset + 8;
        const int64_t left = fileSize - body;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < 16 || size > left) return WAV_BAD;
            uint8_t fmt[40] = {};
            const int32_t want = size < sizeof(fmt) ? static_cast<int32_t>(size) : 40;
            if (!ReadAt(source, static_cast<int32_t>(body), fmt, want)) return WAV_BAD;
            info->formatTag = Le16(fmt);
            info->channels = Le16(fmt + 2);
            info->sampleRate = Le32(fmt + 4);
            info->blockAlign = Le16(fmt + 12);
            info->bitsPerSample = Le16(fmt + 14);
            // The extensible form names its real format in the first two bytes of its GUID.
            if (info->formatTag == WAVE_TAG_EXTENSIBLE && want >= 26)
                info->formatTag = Le16(fmt + 24);
            haveFormat = true;
        } else if (std::memcmp(head, "fact", 4) == 0 && size >= 4 && size <= left) {
            uint8_t count[4];
            if (!ReadAt(source, static_cast<int32_t>(body), count, 4)) return WAV_BAD;
            info->factFrames = Le32(count);
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) return WAV_BAD;
            info->dataStart = static_cast<int32_t>(body);
            // Sizes beyond the file (also those that read as negative) are cut to it.
            info->dataSize = static_cast<int32_t>(size > left ? left : size);
            if (info->channels < 1 || info->channels > 2 || info->sampleRate < 100 ||
                info->sampleRate > 200000 || info->blockAlign == 0) {
                return WAV_BAD;
            }
            return WAV_OK;
        }
        // Other chunks (LIST, fact, cue …) are skipped with their pad byte.
        offset = body + static_cast<int64_t>(size) + (size & 1);
    }
    return WAV_BAD;
}
