// decoder_compressed.cpp: compressed WAV (IMA and MS ADPCM, µ-law, A-law, GSM 6.10) converted
// to 16-bit PCM by libsndfile, which reads the source through the stream functions. libsndfile
// seeks by frame and decodes from the block that holds it, so seeks land on the exact frame.
#include "sound/sound_decoder.h"
#include "sound/wav_reader.h"
#include "support/tracked_memory.h"

#include <sndfile.h>

namespace {

struct CompressedState {
    SNDFILE* file;
    SF_INFO info;
    sf_count_t frame;  // next frame libsndfile returns
};

StreamData* Source(void* user) { return static_cast<StreamData*>(user); }

sf_count_t VioLength(void* user) {
    StreamData* s = Source(user);
    const int32_t here = s->ops.Tell(s->handle);
    if (s->ops.Seek(s->handle, 0, STREAM_SEEK_END) != 0) return -1;
    const int32_t size = s->ops.Tell(s->handle);
    s->ops.Seek(s->handle, here, STREAM_SEEK_SET);
    return size;
}

sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
    StreamData* s = Source(user);
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    const int32_t origin = whence == SEEK_CUR   ? STREAM_SEEK_CUR
                           : whence == SEEK_END ? STREAM_SEEK_END
                                                : STREAM_SEEK_SET;
    if (s->ops.Seek(s->handle, static_cast<int32_t>(offset), origin) != 0) return -1;
    return s->ops.Tell(s->handle);
}

sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
    StreamData* s = Source(user);
    if (count <= 0) return 0;
    const size_t got = s->ops.Read(ptr, 1, static_cast<size_t>(count), s->handle);
    if (got == static_cast<size_t>(-1) || got > static_cast<size_t>(count)) return 0;
    return static_cast<sf_count_t>(got);
}

sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VioTell(void* user) {
    StreamData* s = Source(user);
    return s->ops.Tell(s->handle);
}

SF_VIRTUAL_IO& VirtualIo() {
    static SF_VIRTUAL_IO io = {VioLength, VioSeek, VioRead, VioWrite, VioTell};
    return io;
}

CompressedState* State(SoundDecoder* d) { return static_cast<CompressedState*>(d->compressed); }

}  // namespace

int32_t OpenCompressedDecoder(SoundDecoder* d) {
    WaveInfo wave;
    if (ReadWaveHeader(&d->source, &wave) != WAV_OK) return -1;
    if (d->source.ops.Seek(d->source.handle, 0, STREAM_SEEK_SET) != 0) return -1;
    auto* state = static_cast<CompressedState*>(
        TrackedAllocZero(static_cast<int32_t>(sizeof(CompressedState)), __FILE__, __LINE__));
    if (state == nullptr) return -1;
    d->compressed = state;
    state->file = sf_open_virtual(&VirtualIo(), SFM_READ, &state->info, &d->source);
    if (state->file == nullptr) return -1;
    const SF_INFO& i = state->info;
    if ((i.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV || i.channels < 1 || i.channels > 2 ||
        i.samplerate < 100 || i.samplerate > 200000 || i.frames < 0) {
        return -1;
    }
    d->type = DECODER_ACM;
    WAVEFORMATEX& f = d->outputFormat;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<uint16_t>(i.channels);
    f.nSamplesPerSec = static_cast<uint32_t>(i.samplerate);
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<uint16_t>(2 * i.channels);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    // The fact chunk states the length; the last block of a GSM or ADPCM file is padded.
    d->totalFrames = i.frames;
    if (wave.factFrames >= 0 && wave.factFrames < d->totalFrames) d->totalFrames = wave.factFrames;
    return 0;
}

int32_t RefillCompressed(SoundDecoder* d) {
    CompressedState* state = State(d);
    if (state == nullptr || state->file == nullptr) return 0;
    const sf_count_t at = state->frame;
    if (at >= d->totalFrames) return 0;
    sf_count_t frames = d->bufferSize / d->blockAlign;
    if (frames > d->totalFrames - at) frames = d->totalFrames - at;
    const sf_count_t got = sf_readf_short(state->file, reinterpret_cast<short*>(d->buffer), frames);
    if (got <= 0) return 0;
    state->frame += got;
    return static_cast<int32_t>(got * d->blockAlign);
}

int32_t SeekCompressed(SoundDecoder* d, int64_t frame) {
    CompressedState* state = State(d);
    if (state == nullptr || state->file == nullptr) return -1;
    // Beyond the end there is nothing to decode: park at the end so the next read ends.
    if (frame > d->totalFrames) frame = d->totalFrames;
    if (sf_seek(state->file, frame, SEEK_SET) >= 0) {
        state->frame = frame;
        return 0;
    }
    // Formats libsndfile cannot seek in (GSM 6.10): going back restarts the conversion from the
    // start of the data, and going forward converts and discards up to the frame.
    if (frame < state->frame) {
        sf_close(state->file);
        state->file = nullptr;
        state->frame = 0;
        if (d->source.ops.Seek(d->source.handle, 0, STREAM_SEEK_SET) != 0) return -1;
        SF_INFO info{};
        state->file = sf_open_virtual(&VirtualIo(), SFM_READ, &info, &d->source);
        if (state->file == nullptr || info.channels != state->info.channels) return -1;
    }
    while (state->frame < frame) {
        sf_count_t n = d->bufferSize / d->blockAlign;
        if (n > frame - state->frame) n = frame - state->frame;
        const sf_count_t got = sf_readf_short(state->file, reinterpret_cast<short*>(d->buffer), n);
        if (got <= 0) return -1;
        state->frame += got;
    }
    return 0;
}

void ReleaseCompressed(SoundDecoder* d) {
    CompressedState* state = State(d);
    if (state == nullptr) return;
    if (state->file != nullptr) sf_close(state->file);
    TrackedFree(state);
    d->compressed = nullptr;
}
