// sound_stream.cpp: streamed sounds. Each plays from a ring of six units that the per-frame
// service keeps filled three units ahead of the play cursor, reading its decoder and starting
// the source over at its end when the sound loops; past the end of a sound that does not loop
// the ring is filled with silence, and the sound stops once the device has played its last
// byte.
#include "sound/sound_state.h"
#include "sound/sound_system.h"

#include <algorithm>

namespace {

constexpr int32_t RING_UNITS = 6;
constexpr int32_t START_UNITS = 4;
constexpr int64_t AHEAD_128THS = 384;  // three units

int32_t RingBytes(const SoundStream* st) { return st->unitBytes * RING_UNITS; }

// Fills one locked part from the decoder; the rest of the part, past the end of a sound that
// does not loop, is silence. Returns the bytes of sound (not silence) written.
int32_t FillPart(SoundStream* st, uint8_t* part, uint32_t size) {
    uint32_t filled = 0;
    while (filled < size) {
        const int32_t got =
            ReadDecodedSound(&st->decoder, part + filled, static_cast<int32_t>(size - filled));
        if (got > 0) {
            filled += static_cast<uint32_t>(got);
            continue;
        }
        if (st->loop == 0 || st->decoder.valid == 0) break;
        // The next piece of the stream is the source from its start again.
        SeekDecodedSound(&st->decoder, 0);
        if (st->decoder.ended != 0 || st->decoder.position != 0) break;
        const int32_t again =
            ReadDecodedSound(&st->decoder, part + filled, static_cast<int32_t>(size - filled));
        if (again <= 0) break;  // an empty source would loop forever
        filled += static_cast<uint32_t>(again);
    }
    if (filled < size) {
        void* const parts[2] = {part + filled, nullptr};
        const uint32_t sizes[2] = {size - filled, 0};
        FillSilence(&st->decoder, parts, sizes, static_cast<int32_t>(size - filled));
    }
    return static_cast<int32_t>(filled);
}

void WriteRing(SoundRecord* r, int32_t offset, int32_t bytes) {
    SoundStream* st = r->stream;
    void* parts[2] = {};
    uint32_t sizes[2] = {};
    if (PlatformSoundBufferLock(r->buffer, static_cast<uint32_t>(offset),
                                static_cast<uint32_t>(bytes), &parts[0], &sizes[0], &parts[1],
                                &sizes[1], 0) != SOUND_OK) {
        return;
    }
    int64_t sound = 0;
    bool ended = false;
    for (int i = 0; i < 2; ++i) {
        if (parts[i] == nullptr) continue;
        const int32_t got = FillPart(st, static_cast<uint8_t*>(parts[i]), sizes[i]);
        if (!ended) sound += got;
        if (static_cast<uint32_t>(got) < sizes[i]) ended = true;
    }
    PlatformSoundBufferUnlock(r->buffer, parts[0], sizes[0], parts[1], sizes[1]);
    if (ended && st->dataEndTotal < 0) st->dataEndTotal = st->writtenTotal + sound;
    st->writtenTotal += bytes;
    st->writePosition = (offset + bytes) % RingBytes(st);
}

}  // namespace

int32_t ComputeStreamRefill(uint32_t playPosition, int32_t writePosition, int32_t unitBytes,
                            int32_t blockAlign, int32_t* writeOffset) {
    if (unitBytes <= 0 || blockAlign <= 0) return 0;
    const int64_t ring = static_cast<int64_t>(unitBytes) * RING_UNITS;
    int64_t bytes = 0;
    if (writePosition < 0) {
        *writeOffset = 0;
        bytes = static_cast<int64_t>(unitBytes) * START_UNITS;
    } else {
        *writeOffset = writePosition;
        const int64_t play = static_cast<int64_t>(playPosition) % ring;
        const int64_t distance = ((writePosition - play) % ring + ring) % ring;
        // The play cursor must lie within the four units written last; otherwise it has
        // overtaken the data and nothing is written this time.
        if (distance == 0 || distance > static_cast<int64_t>(unitBytes) * START_UNITS) return 0;
        const int64_t ahead = distance * 128 / unitBytes;
        bytes = ahead >= AHEAD_128THS ? unitBytes / 8 : (AHEAD_128THS - ahead) * unitBytes / 128;
    }
    bytes -= bytes % blockAlign;
    return static_cast<int32_t>(bytes);
}

int32_t StartSoundStream(SoundRecord* r) {
    SoundStream* st = r->stream;
    st->writePosition = -1;
    st->writtenTotal = 0;
    st->playedTotal = 0;
    st->dataEndTotal = -1;
    st->resumeFrame = 0;
    st->lastPlay = 0;
    if (PlatformSoundBufferSetCurrentPosition(r->buffer, 0) != SOUND_OK) return -1;
    int32_t offset = 0;
    const int32_t bytes =
        ComputeStreamRefill(0, -1, st->unitBytes, st->decoder.blockAlign, &offset);
    WriteRing(r, offset, bytes);
    return st->writePosition < 0 ? -1 : 0;
}

void AccountPlayedStream(SoundRecord* r) {
    SoundStream* st = r->stream;
    if (st == nullptr || st->writePosition < 0) return;
    uint32_t play = 0;
    if (PlatformSoundBufferGetCurrentPosition(r->buffer, &play, nullptr) != SOUND_OK) return;
    const int32_t ring = RingBytes(st);
    st->playedTotal += (static_cast<int64_t>(play) - st->lastPlay + ring) % ring;
    st->lastPlay = play;
}

void RefillSoundStream(SoundRecord* r) {
    SoundStream* st = r->stream;
    if (st == nullptr || st->writePosition < 0) return;
    uint32_t status = 0;
    PlatformSoundBufferGetStatus(r->buffer, &status);
    if ((status & DSBSTATUS_PLAYING) == 0) return;
    AccountPlayedStream(r);
    const uint32_t play = st->lastPlay;
    if (st->dataEndTotal >= 0 && st->playedTotal >= st->dataEndTotal) {
        // The device has played the last byte of the sound: it ends, and plays again from
        // its start.
        PlatformSoundBufferStop(r->buffer);
        st->resumeFrame = 0;
        return;
    }
    int32_t offset = 0;
    const int32_t bytes = ComputeStreamRefill(play, st->writePosition, st->unitBytes,
                                              st->decoder.blockAlign, &offset);
    if (bytes > 0) WriteRing(r, offset, bytes);
}

int64_t PlayedSourceFrame(const SoundRecord* r) {
    const SoundStream* st = r->stream;
    if (st == nullptr || st->decoder.blockAlign == 0) return 0;
    const int64_t end = st->dataEndTotal >= 0 ? st->dataEndTotal : st->writtenTotal;
    const int64_t unplayed = std::max<int64_t>(0, end - st->playedTotal);
    int64_t at = st->decoder.position - unplayed;
    const int64_t total = st->decoder.totalFrames * st->decoder.blockAlign;
    // Data written ahead may have come from the start again after a loop.
    if (at < 0 && total > 0) at += total;
    return std::max<int64_t>(0, at) / st->decoder.blockAlign;
}

void LinkSoundStream(SoundRecord* r) {
    SoundSystemState& s = SoundState();
    r->previousStream = nullptr;
    r->nextStream = s.streamList;
    if (s.streamList != nullptr) s.streamList->previousStream = r;
    s.streamList = r;
}

void UnlinkSoundStream(SoundRecord* r) {
    SoundSystemState& s = SoundState();
    if (r->previousStream != nullptr) {
        r->previousStream->nextStream = r->nextStream;
    } else if (s.streamList == r) {
        s.streamList = r->nextStream;
    }
    if (r->nextStream != nullptr) r->nextStream->previousStream = r->previousStream;
    r->nextStream = r->previousStream = nullptr;
}

void ServiceSoundStreams() {
    SoundSystemState& s = SoundState();
    if (s.directSound == nullptr) return;
    for (SoundRecord* r = s.streamList; r != nullptr; r = r->nextStream) RefillSoundStream(r);
}
