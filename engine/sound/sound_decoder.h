// sound_decoder.h: a decoder turns a sound's source (a StreamData: a file, a file inside an
// archive, or memory) into PCM in its output format. Three kinds: PCM read straight from a WAV
// data chunk, compressed WAV converted by libsndfile, and Ogg Vorbis decoded by vorbisfile.
// Reads return whole bytes of output; seeks are by sample frame and land exactly.
#pragma once

#include "file/stream_functions.h"

#include "platform/audio/audio_device.h"

#include <cstdint>

constexpr int32_t DECODER_PCM = 0;
constexpr int32_t DECODER_ACM = 1;  // compressed WAV (ADPCM, µ-law, A-law, GSM 6.10)
constexpr int32_t DECODER_VORBIS = 2;

// Decode buffer of one refill.
constexpr int32_t SOUND_DECODE_BUFFER_SIZE = 16384;

struct SoundDecoder {
    int32_t valid;  // 1 while the decoder holds resources
    int32_t ended;  // 1 after a read hit the end of the source
    int32_t type;   // DECODER_*
    StreamData source;
    int32_t ownsSource;  // the source is closed at release
    int32_t dataStart;   // byte offset and size of the data in the source
    int32_t dataSize;
    WAVEFORMATEX outputFormat;
    int32_t blockAlign;  // bytes per output sample frame
    uint8_t* buffer;
    int32_t bufferSize;
    int32_t available;  // decoded bytes not yet taken
    int32_t readOffset;
    int64_t position;     // output bytes taken so far, or the seek target
    int64_t totalFrames;  // length in output frames, -1 when the source does not say
    void* compressed;     // libsndfile state (DECODER_ACM)
    void* vorbis;         // OggVorbis_File (DECODER_VORBIS)
    int32_t vorbisSampleSize;
};

// Opens a decoder over source, which it then owns (closed at release, also when the open
// fails). WAV (PCM or compressed) and Ogg Vorbis are recognised by their contents. 0, or -1
// with a log line.
int32_t OpenSoundDecoder(SoundDecoder* decoder, const StreamData* source);

// Bytes copied (0 at the end), or -1 when the decoder is not valid.
int32_t ReadDecodedSound(SoundDecoder* decoder, void* destination, int32_t length);
// Moves the output position to sample frame `frame`; nothing happens within 16 bytes of it.
int32_t SeekDecodedSound(SoundDecoder* decoder, int64_t frame);
int32_t ReleaseSoundDecoder(SoundDecoder* decoder);  // 0, or -1 when not valid

// Silence of the decoder's output format over the two parts of a locked buffer region.
void FillSilence(const SoundDecoder* decoder, void* const parts[2], const uint32_t sizes[2],
                 int32_t length);

// The kinds' own halves (sound_decoder.cpp dispatches to them).
int32_t OpenPcmWaveDecoder(SoundDecoder* decoder);  // source positioned anywhere
int32_t OpenCompressedDecoder(SoundDecoder* decoder);
int32_t OpenVorbisDecoder(SoundDecoder* decoder);
int32_t RefillCompressed(SoundDecoder* decoder);  // bytes decoded into buffer, 0 at the end
int32_t RefillVorbis(SoundDecoder* decoder);
int32_t SeekCompressed(SoundDecoder* decoder, int64_t frame);  // 0, or -1
int32_t SeekVorbis(SoundDecoder* decoder, int64_t frame);
void ReleaseCompressed(SoundDecoder* decoder);
void ReleaseVorbis(SoundDecoder* decoder);
