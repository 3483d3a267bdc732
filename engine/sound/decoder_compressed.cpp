// decoder_compressed.cpp: compressed WAV (IMA and MS ADPCM, µ-law, A-law, GSM 6.10) converted
// to 16-bit PCM by libsndfile, which reads the source through the stream functions. libsndfile
// seeks by frame and decodes from the block that holds it, so seeks land on the exact frame.
//
// A file cut off inside a block: libsndfile would decode a whole IMA or GSM block from bytes the
// file does not hold (a loud burst) and drop a partial MS ADPCM block altogether. So libsndfile
// reads a view of the file whose data chunk is padded with zeros to whole blocks, and the length
// is cut to the frames the held bytes really encode. Every format here decodes a block front to
// back, so the frames before the padding come out exactly as from a whole file.
#include "sound/sound_decoder.h"
#include "sound/wav_reader.h"
#include "support/tracked_memory.h"

#include <cstring>
#include <sndfile.h>

namespace {

constexpr uint16_t WAVE_TAG_MS_ADPCM = 0x0002;
constexpr uint16_t WAVE_TAG_IMA_ADPCM = 0x0011;
constexpr uint16_t WAVE_TAG_GSM610 = 0x0031;

// What libsndfile sees: the file up to the end of the data it holds, then zeros up to viewSize,
// with the data chunk's size field reading paddedSize.
struct SourceView {
    StreamData* source;
    int64_t heldEnd;    // first byte past the data the file holds
    int64_t viewSize;   // heldEnd plus the padding
    int64_t sizeField;  // offset of the data chunk's size field, -1 when it is left alone
    uint8_t paddedSize[4];
    int64_t at;  // libsndfile's position in the view
};

struct CompressedState {
    SNDFILE* file;
    SF_INFO info;
    sf_count_t frame;  // next frame libsndfile returns
    SourceView view;
};

SourceView* View(void* user) { return static_cast<SourceView*>(user); }

sf_count_t VioLength(void* user) { return View(user)->viewSize; }

sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
    SourceView* v = View(user);
    const int64_t base = whence == SEEK_CUR ? v->at : whence == SEEK_END ? v->viewSize : 0;
    if (offset < -v->viewSize || offset > v->viewSize) return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > v->viewSize) return -1;
    v->at = target;
    return target;
}

sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
    SourceView* v = View(user);
    if (count <= 0 || v->at >= v->viewSize) return 0;
    if (count > v->viewSize - v->at) count = v->viewSize - v->at;
    uint8_t* out = static_cast<uint8_t*>(ptr);
    sf_count_t done = 0;
    // The bytes the file holds.
    if (v->at < v->heldEnd) {
        sf_count_t want = v->heldEnd - v->at;
        if (want > count) want = count;
        StreamData* s = v->source;
        if (s->ops.Seek(s->handle, static_cast<int32_t>(v->at), STREAM_SEEK_SET) != 0) return 0;
        const size_t got = s->ops.Read(out, 1, static_cast<size_t>(want), s->handle);
        if (got == static_cast<size_t>(-1) || got > static_cast<size_t>(want)) return 0;
        done = static_cast<sf_count_t>(got);
        if (done < want) {
            v->at += done;
            return done;
        }
    }
    // The padding.
    if (done < count) std::memset(out + done, 0, static_cast<size_t>(count - done));
    // The data chunk's size, as the padded view has it.
    if (v->sizeField >= 0) {
        for (int i = 0; i < 4; ++i) {
            const int64_t byte = v->sizeField + i - v->at;
            if (byte >= 0 && byte < count) out[byte] = v->paddedSize[i];
        }
    }
    v->at += count;
    return count;
}

sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VioTell(void* user) { return View(user)->at; }

// Frames a block of `bytes` (at most one block) encodes in full: for the block formats, the
// header's frames and every whole group of nibbles after it. -1 for formats without blocks.
int64_t FramesInBlockBytes(const WaveInfo& w, int64_t bytes) {
    const int64_t ch = w.channels;
    switch (w.formatTag) {
        case WAVE_TAG_IMA_ADPCM:
            // A 4-byte header per channel holds the first frame; then groups of 4 bytes per
            // channel, 8 frames each.
            if (bytes < 4 * ch) return 0;
            return 1 + (bytes - 4 * ch) / (4 * ch) * 8;
        case WAVE_TAG_MS_ADPCM:
            // A 7-byte header per channel holds two frames; then one nibble per sample.
            if (bytes < 7 * ch) return 0;
            return 2 + (bytes - 7 * ch) * 2 / ch;
        case WAVE_TAG_GSM610:
            // Two frames of 160 samples in 65 bytes; the first ends inside byte 33.
            return bytes >= 65 ? 320 : bytes >= 33 ? 160 : 0;
        default:
            return -1;
    }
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
    SourceView& v = state->view;
    v.source = &d->source;
    v.heldEnd = static_cast<int64_t>(wave.dataStart) + wave.dataSize;
    v.viewSize = v.heldEnd;
    v.sizeField = -1;
    const int64_t partial = wave.dataSize % wave.blockAlign;
    const int64_t partialFrames = FramesInBlockBytes(wave, partial);
    if (partial != 0 && partialFrames >= 0) {
        const uint32_t padded = static_cast<uint32_t>(wave.dataSize - partial + wave.blockAlign);
        v.viewSize = static_cast<int64_t>(wave.dataStart) + padded;
        v.sizeField = wave.dataStart - 4;
        for (int i = 0; i < 4; ++i) v.paddedSize[i] = static_cast<uint8_t>(padded >> (8 * i));
    }
    state->file = sf_open_virtual(&VirtualIo(), SFM_READ, &state->info, &state->view);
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
    if (partial != 0 && partialFrames >= 0) {
        // The padded last block counts whole in libsndfile's length; only its held frames play.
        const int64_t perBlock = FramesInBlockBytes(wave, wave.blockAlign);
        const int64_t held = wave.dataSize / wave.blockAlign * perBlock +
                             (partialFrames < perBlock ? partialFrames : perBlock);
        if (held < d->totalFrames) d->totalFrames = held;
    }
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
        state->view.at = 0;
        state->file = sf_open_virtual(&VirtualIo(), SFM_READ, &info, &state->view);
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
