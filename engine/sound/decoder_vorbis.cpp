// decoder_vorbis.cpp: Ogg Vorbis through vorbisfile, reading the source through the stream
// functions (ov_open_callbacks). Output is little-endian 16-bit PCM in the stream's channels and
// rate; a chained stream whose later links change either ends where the change begins.
#include "sound/sound_decoder.h"
#include "support/tracked_memory.h"

#include <vorbis/vorbisfile.h>

namespace {

// Connects vorbisfile to the decoder's stream functions through callbacks and turns its output
// into PCM blocks. Opening attaches a zeroed state to the decoder, then fills in the output format
// from the stream, and each refill checks its data against that format. Refilling and seeking do
// nothing until the open has succeeded. A failed open leaves its state attached, so ReleaseVorbis
// must still be called to free it.
struct VorbisState {
    OggVorbis_File file;
    // Set once ov_open_callbacks succeeds; it decides whether ov_clear is due on release.
    int opened;
};

StreamData* Source(void* user) { return static_cast<StreamData*>(user); }

size_t CbRead(void* ptr, size_t size, size_t count, void* user) {
    StreamData* s = Source(user);
    const size_t bytes = size * count;
    // Also keeps a zero size away from the division below.
    if (bytes == 0) return 0;
    const size_t got = s->ops.Read(ptr, 1, bytes, s->handle);
    // A failed read and an impossible count both become 0 items, so vorbisfile never advances
    // beyond what it asked for.
    if (got == static_cast<size_t>(-1) || got > bytes) return 0;
    return got / size;
}

int CbSeek(void* user, ogg_int64_t offset, int whence) {
    StreamData* s = Source(user);
    // The stream seeks with 32-bit offsets; without this check 4294967296 would be cut to 0 and
    // land in the wrong place.
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    const int32_t origin = whence == SEEK_CUR   ? STREAM_SEEK_CUR
                           : whence == SEEK_END ? STREAM_SEEK_END
                                                : STREAM_SEEK_SET;
    return s->ops.Seek(s->handle, static_cast<int32_t>(offset), origin) == 0 ? 0 : -1;
}

long CbTell(void* user) {
    StreamData* s = Source(user);
    return s->ops.Tell(s->handle);
}

VorbisState* State(SoundDecoder* d) { return static_cast<VorbisState*>(d->vorbis); }

}  // namespace

int32_t OpenVorbisDecoder(SoundDecoder* d) {
    if (d->source.ops.Seek(d->source.handle, 0, STREAM_SEEK_SET) != 0) return -1;
    auto* state = static_cast<VorbisState*>(
        TrackedAllocZero(static_cast<int32_t>(sizeof(VorbisState)), __FILE__, __LINE__));
    if (state == nullptr) return -1;
    // Attached before the steps that can fail, so that ReleaseVorbis can find it.
    d->vorbis = state;
    // The source is closed by the decoder, not by vorbisfile.
    const ov_callbacks callbacks = {CbRead, CbSeek, nullptr, CbTell};
    // vorbisfile keeps the address of d->source for its callbacks, so the decoder must not move
    // while the file is open.
    if (ov_open_callbacks(&d->source, &state->file, nullptr, 0, callbacks) != 0) return -1;
    state->opened = 1;
    const vorbis_info* info = ov_info(&state->file, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < 100 ||
        info->rate > 200000) {
        return -1;
    }
    d->type = DECODER_VORBIS;
    d->vorbisSampleSize = 2;
    WAVEFORMATEX& f = d->outputFormat;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<uint16_t>(info->channels);
    f.nSamplesPerSec = static_cast<uint32_t>(info->rate);
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<uint16_t>(2 * info->channels);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    const ogg_int64_t total = ov_seekable(&state->file) ? ov_pcm_total(&state->file, -1) : -1;
    // -1 stands for an unknown length, as with a source that cannot seek; SeekVorbis then leaves
    // the frame unclamped.
    d->totalFrames = total >= 0 ? total : -1;
    return 0;
}

int32_t RefillVorbis(SoundDecoder* d) {
    VorbisState* state = State(d);
    if (state == nullptr || state->opened == 0) return 0;
    // 8-bit PCM is unsigned, 16-bit PCM signed.
    const int sgned = d->vorbisSampleSize == 1 ? 0 : 1;
    for (;;) {
        int link = 0;
        // One call may return far less than bufferSize, and that short count is passed on; link
        // receives the index of the chained stream the data came from.
        const long got = ov_read(&state->file, reinterpret_cast<char*>(d->buffer), d->bufferSize, 0,
                                 d->vorbisSampleSize, sgned, &link);
        if (got == OV_HOLE) continue;  // a gap in the data: go on after it, as oggdec does
        if (got <= 0) return 0;
        const vorbis_info* info = ov_info(&state->file, link);
        // The block just decoded is dropped too, since it would play at the wrong speed or with
        // its channels mixed up.
        if (info == nullptr || info->channels != d->outputFormat.nChannels ||
            static_cast<uint32_t>(info->rate) != d->outputFormat.nSamplesPerSec) {
            return 0;
        }
        // vorbisfile returns whole frames; keep the promise even if it did not.
        return static_cast<int32_t>(got - got % d->blockAlign);
    }
}

int32_t SeekVorbis(SoundDecoder* d, int64_t frame) {
    VorbisState* state = State(d);
    if (state == nullptr || state->opened == 0) return -1;
    if (d->totalFrames >= 0 && frame > d->totalFrames) frame = d->totalFrames;
    return ov_pcm_seek(&state->file, frame) == 0 ? 0 : -1;
}

void ReleaseVorbis(SoundDecoder* d) {
    VorbisState* state = State(d);
    if (state == nullptr) return;
    // Must come before the free, because the vorbisfile structure lies inside the state.
    if (state->opened != 0) ov_clear(&state->file);
    TrackedFree(state);
    d->vorbis = nullptr;
}
