// wav_reader.h: the RIFF WAVE header reader. It walks the chunks of a WAV file through a
// StreamData and trusts nothing: every chunk size is checked against what the file holds.
#pragma once

#include "file/stream_functions.h"

#include <cstdint>

constexpr uint16_t WAVE_TAG_PCM = 0x0001;
constexpr uint16_t WAVE_TAG_EXTENSIBLE = 0xFFFE;

struct WaveInfo {
    uint16_t formatTag;  // the fmt chunk's tag (WAVE_TAG_EXTENSIBLE resolved to its subformat)
    uint16_t channels;
    uint32_t sampleRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    int32_t dataStart;  // offset of the data chunk's first byte
    int32_t dataSize;   // bytes of data the file really holds (a longer claim is cut)
    int32_t fileSize;
    int64_t factFrames;  // sample frames the fact chunk states, -1 without one
};

// WAV_NOT_RIFF: the source is not a RIFF WAVE file at all (another reader may try it).
constexpr int32_t WAV_OK = 0;
constexpr int32_t WAV_NOT_RIFF = 1;
constexpr int32_t WAV_BAD = -1;

// Reads the header of the WAV file in source (from its start). WAV_OK with the fmt and data
// chunks found and plausible (1 or 2 channels, a rate of 100-200000 Hz, a non-zero block), the
// source positioned anywhere; WAV_NOT_RIFF; or WAV_BAD for a damaged file.
int32_t ReadWaveHeader(const StreamData* source, WaveInfo* info);

// Size of the source in bytes (its position is kept), or -1.
int32_t StreamDataSize(const StreamData* source);
