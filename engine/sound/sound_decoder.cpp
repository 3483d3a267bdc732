// sound_decoder.cpp: opening a decoder by the source's contents, and the read, seek, release
// and silence operations every kind shares. PCM from a WAV data chunk is handled here; the
// compressed and Vorbis kinds keep their library calls in their own files.
#include "sound/sound_decoder.h"

#include "sound/wav_reader.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Feeds PCM to callers through one decode buffer that all three kinds share. OpenSoundDecoder
// picks the kind and allocates the buffer. ReadDecodedSound hands out its bytes and calls the
// kind's refill when available reaches 0, and SeekDecodedSound discards what is buffered. The
// valid flag is set last on opening and guards reading, seeking and release. The source is closed
// through CloseSource, which clears ownsSource so that a second call does nothing.
void CloseSource(SoundDecoder* d) {
    if (d->ownsSource != 0 && d->source.ops.Close != nullptr) d->source.ops.Close(d->source.handle);
    d->ownsSource = 0;
}

// The source's own position is the read cursor, so nothing else may move it between refills. A
// return of 0 makes ReadDecodedSound mark the sound as ended, and a failed read counts the same as
// the end of the chunk.
int32_t RefillPcm(SoundDecoder* d) {
    const int64_t left =
        static_cast<int64_t>(d->dataStart) + d->dataSize - d->source.ops.Tell(d->source.handle);
    if (left <= 0) return 0;
    // Capping at the bytes left keeps chunks that follow the samples in the WAV file from being
    // played as sound.
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(left, d->bufferSize));
    const size_t got =
        d->source.ops.Read(d->buffer, static_cast<size_t>(want), 1, d->source.handle);
    if (got == 0 || got == static_cast<size_t>(-1)) return 0;
    // One element of `want` bytes: plain files report 1, archive members report bytes.
    return got == 1 ? want : static_cast<int32_t>(std::min<size_t>(got, static_cast<size_t>(want)));
}

}  // namespace

// Reads the header again for itself, so it does not depend on where OpenSoundDecoder's own header
// read left the source.
int32_t OpenPcmWaveDecoder(SoundDecoder* d) {
    WaveInfo info;
    if (ReadWaveHeader(&d->source, &info) != WAV_OK || info.formatTag != WAVE_TAG_PCM ||
        (info.bitsPerSample != 8 && info.bitsPerSample != 16) ||
        info.blockAlign != info.bitsPerSample / 8 * info.channels) {
        return -1;
    }
    d->type = DECODER_PCM;
    d->dataStart = info.dataStart;
    // A trailing partial frame is dropped: 1001 bytes of 16-bit stereo (4 bytes a frame) become
    // 1000, which gives 250 total frames.
    d->dataSize = info.dataSize - info.dataSize % info.blockAlign;
    WAVEFORMATEX& f = d->outputFormat;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = info.channels;
    f.nSamplesPerSec = info.sampleRate;
    f.wBitsPerSample = info.bitsPerSample;
    f.nBlockAlign = info.blockAlign;
    f.nAvgBytesPerSec = info.sampleRate * info.blockAlign;
    d->totalFrames = d->dataSize / info.blockAlign;
    // RefillPcm reads from wherever the source stands, so it must be left on the first sample.
    return d->source.ops.Seek(d->source.handle, d->dataStart, STREAM_SEEK_SET) == 0 ? 0 : -1;
}

int32_t OpenSoundDecoder(SoundDecoder* decoder, const StreamData* source) {
    // Zeroing leaves the compressed and vorbis pointers null, so the release calls on the failure
    // paths below find no stale state.
    std::memset(decoder, 0, sizeof(*decoder));
    decoder->source = *source;
    decoder->ownsSource = 1;
    // The length counts as unknown until the opener of the chosen kind fills it in.
    decoder->totalFrames = -1;
    WaveInfo info;
    const int32_t wave = ReadWaveHeader(source, &info);
    int32_t opened = -1;
    // A damaged WAV is refused here; only a source that is not a WAV at all is tried as Vorbis.
    if (wave == WAV_BAD) {
        CloseSource(decoder);
        return LogWrite("サウンドファイルのフォーマットが不正です\n");
    }
    if (wave == WAV_OK) {
        opened = info.formatTag == WAVE_TAG_PCM ? OpenPcmWaveDecoder(decoder)
                                                : OpenCompressedDecoder(decoder);
    } else {
        opened = OpenVorbisDecoder(decoder);
    }
    // The opener may have failed halfway, so both kinds are released whichever was tried.
    // ReleaseSoundDecoder cannot do this job, because it returns early while valid is 0.
    if (opened != 0) {
        ReleaseCompressed(decoder);
        ReleaseVorbis(decoder);
        CloseSource(decoder);
        return LogWrite("対応していないか壊れたサウンドデータです\n");
    }
    decoder->blockAlign = decoder->outputFormat.nBlockAlign;
    // Rounded down to whole frames, so that a full PCM refill never splits one: with 6-byte
    // frames, 16384 becomes 16380.
    decoder->bufferSize = SOUND_DECODE_BUFFER_SIZE - SOUND_DECODE_BUFFER_SIZE % decoder->blockAlign;
    decoder->buffer = static_cast<uint8_t*>(TrackedAlloc(decoder->bufferSize, __FILE__, __LINE__));
    if (decoder->buffer == nullptr) {
        ReleaseCompressed(decoder);
        ReleaseVorbis(decoder);
        CloseSource(decoder);
        return LogWrite("サウンドデコード用バッファの確保に失敗しました\n");
    }
    decoder->valid = 1;
    return 0;
}

// Loops until length bytes are copied or a refill gives nothing. With 16384-byte refills, a
// request for 20000 takes 16384, refills, takes 3616 and leaves 12768 available for the next call.
// At the end the count may be short, and later calls return 0 until a seek clears ended.
int32_t ReadDecodedSound(SoundDecoder* d, void* destination, int32_t length) {
    if (d == nullptr || d->valid == 0) return -1;
    if (d->ended != 0 || length <= 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    int32_t copied = 0;
    while (copied < length) {
        if (d->available == 0) {
            d->readOffset = 0;
            int32_t got = 0;
            switch (d->type) {
                case DECODER_PCM:
                    got = RefillPcm(d);
                    break;
                case DECODER_ACM:
                    got = RefillCompressed(d);
                    break;
                default:
                    got = RefillVorbis(d);
                    break;
            }
            if (got <= 0) {
                d->ended = 1;
                return copied;
            }
            d->available = got;
        }
        const int32_t n = std::min(d->available, length - copied);
        std::memcpy(out + copied, d->buffer + d->readOffset, static_cast<size_t>(n));
        d->readOffset += n;
        d->available -= n;
        // Counts bytes handed out rather than bytes decoded, so data still waiting in the buffer
        // is not included.
        d->position += n;
        copied += n;
    }
    return copied;
}

int32_t SeekDecodedSound(SoundDecoder* d, int64_t frame) {
    if (d == nullptr || d->valid == 0) return -1;
    if (frame < 0) frame = 0;
    const int64_t target = frame * d->blockAlign;
    const int64_t distance = target > d->position ? target - d->position : d->position - target;
    // With 4-byte frames and position 4000, frame 1003 is 12 bytes away and nothing changes, while
    // frame 1004 is 16 away and does seek.
    if (distance < 16) return 0;
    int32_t result = 0;
    switch (d->type) {
        case DECODER_PCM: {
            // Past the end of the chunk is the end: the next read finds nothing left.
            const int64_t at = std::min<int64_t>(target, d->dataSize);
            result = d->source.ops.Seek(d->source.handle, static_cast<int32_t>(d->dataStart + at),
                                        STREAM_SEEK_SET);
            break;
        }
        case DECODER_ACM:
            result = SeekCompressed(d, frame);
            break;
        default:
            result = SeekVorbis(d, frame);
            break;
    }
    // Buffered bytes belong to the old place and must go, or the next read would return them
    // first. Clearing ended lets a sound that ran out play again. This happens even when the
    // kind's seek failed, and position holds the requested target even past the end of the data.
    d->position = target;
    d->available = 0;
    d->readOffset = 0;
    d->ended = 0;
    return result == 0 ? 0 : -1;
}

int32_t ReleaseSoundDecoder(SoundDecoder* d) {
    // valid is cleared at the end, so a second release returns -1 and frees nothing twice.
    if (d == nullptr || d->valid == 0) return -1;
    TrackedFree(d->buffer);
    d->buffer = nullptr;
    // Library state goes first, while the source it was opened over is still open; the source is
    // closed last.
    ReleaseCompressed(d);
    ReleaseVorbis(d);
    CloseSource(d);
    d->valid = 0;
    return 0;
}

// length is the total over both parts: 1000 bytes over parts of 600 and 800 fill 600 and then 400.
// A null part is skipped without using up any of it.
void FillSilence(const SoundDecoder* decoder, void* const parts[2], const uint32_t sizes[2],
                 int32_t length) {
    // 8-bit PCM is unsigned and rests at its midpoint 0x80; wider samples are signed and rest at
    // 0.
    const int silence = decoder->outputFormat.wBitsPerSample == 8 ? 0x80 : 0;
    for (int i = 0; i < 2 && length > 0; ++i) {
        if (parts[i] == nullptr) continue;
        const int32_t n = std::min<int64_t>(length, sizes[i]);
        std::memset(parts[i], silence, static_cast<size_t>(n));
        length -= n;
    }
}
