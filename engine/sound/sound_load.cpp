// sound_load.cpp: making sound handles from files and memory. A short sound is decoded whole
// into one buffer; a long one (or one the caller asks to stream) keeps its decoder and plays
// from a six-unit ring that the per-frame service refills.
#include "sound/sound_state.h"
#include "sound/sound_system.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include <cstring>

namespace {

// Sounds whose decoded size is at most this are kept whole in memory unless streaming is asked.
constexpr int64_t SOUND_MEMORY_AUTO_LIMIT = 4 << 20;
// A sound kept in memory may not decode to more than this (a lying header cannot make the
// engine allocate without limit).
constexpr int64_t SOUND_MEMORY_MAX = 128 << 20;

constexpr uint32_t BUFFER_FLAGS = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                                  DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;

PlatformSoundBuffer* CreateBuffer(const WAVEFORMATEX& format, int32_t bytes) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = BUFFER_FLAGS;
    desc.dwBufferBytes = static_cast<uint32_t>(bytes);
    desc.lpwfxFormat = &format;
    PlatformSoundBuffer* buffer = nullptr;
    if (PlatformSoundCreateBuffer(SoundState().directSound, &desc, &buffer) != SOUND_OK)
        return nullptr;
    return buffer;
}

// Decodes the whole source into a new buffer; null with a log line on failure.
PlatformSoundBuffer* DecodeWhole(SoundDecoder* decoder, int32_t* bytesOut) {
    int64_t capacity = 65536;
    if (decoder->totalFrames > 0) {
        const int64_t claimed = decoder->totalFrames * decoder->blockAlign;
        capacity = claimed < SOUND_MEMORY_AUTO_LIMIT ? claimed : SOUND_MEMORY_AUTO_LIMIT;
    }
    capacity -= capacity % decoder->blockAlign;
    if (capacity < decoder->blockAlign) capacity = decoder->blockAlign;
    uint8_t* data =
        static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(capacity), __FILE__, __LINE__));
    int64_t size = 0;
    while (data != nullptr) {
        if (size == capacity) {
            if (capacity >= SOUND_MEMORY_MAX) {
                TrackedFree(data);
                LogWrite("サウンドデータが大きすぎます\n");
                return nullptr;
            }
            const int64_t grown = capacity * 2 < SOUND_MEMORY_MAX ? capacity * 2 : SOUND_MEMORY_MAX;
            uint8_t* bigger = static_cast<uint8_t*>(
                TrackedAlloc(static_cast<int32_t>(grown), __FILE__, __LINE__));
            if (bigger != nullptr) std::memcpy(bigger, data, static_cast<size_t>(size));
            TrackedFree(data);
            data = bigger;
            capacity = grown;
            if (data == nullptr) break;
        }
        const int32_t got =
            ReadDecodedSound(decoder, data + size, static_cast<int32_t>(capacity - size));
        if (got <= 0) break;
        size += got;
    }
    if (data == nullptr) {
        LogWrite("サウンドデータ用メモリの確保に失敗しました\n");
        return nullptr;
    }
    size -= size % decoder->blockAlign;
    if (size == 0) {
        TrackedFree(data);
        LogWrite("サウンドデータが空です\n");
        return nullptr;
    }
    PlatformSoundBuffer* buffer = CreateBuffer(decoder->outputFormat, static_cast<int32_t>(size));
    if (buffer == nullptr) {
        TrackedFree(data);
        LogWrite("サウンドバッファの作成に失敗しました\n");
        return nullptr;
    }
    void* parts[2] = {};
    uint32_t sizes[2] = {};
    if (PlatformSoundBufferLock(buffer, 0, 0, &parts[0], &sizes[0], &parts[1], &sizes[1],
                                DSBLOCK_ENTIREBUFFER) != SOUND_OK) {
        PlatformSoundBufferRelease(buffer);
        TrackedFree(data);
        LogWrite("サウンドバッファのロックに失敗しました\n");
        return nullptr;
    }
    std::memcpy(parts[0], data, sizes[0]);
    PlatformSoundBufferUnlock(buffer, parts[0], sizes[0], parts[1], sizes[1]);
    TrackedFree(data);
    *bytesOut = static_cast<int32_t>(size);
    return buffer;
}

// Makes the handle of a sound read from source (which it owns from here on). sourceCopy is
// the memory a source over memory reads, freed with the sound (or now, on failure).
Handle CreateSound(const StreamData* source, void* sourceCopy, int32_t loadMode) {
    SoundSystemState& s = SoundState();
    if (HandleTableFull(&s.soundTable) != 0) {
        source->ops.Close(source->handle);
        TrackedFree(sourceCopy);
        return LogWrite("サウンドハンドルの数が許容量を越えました\n");
    }
    auto* st = static_cast<SoundStream*>(
        TrackedAllocZero(static_cast<int32_t>(sizeof(SoundStream)), __FILE__, __LINE__));
    if (st == nullptr) {
        source->ops.Close(source->handle);
        TrackedFree(sourceCopy);
        return LogWrite("サウンドデータ用メモリの確保に失敗しました\n");
    }
    // The decoder owns the source from here, also when it cannot be opened.
    if (OpenSoundDecoder(&st->decoder, source) != 0) {
        TrackedFree(st);
        TrackedFree(sourceCopy);
        return -1;
    }
    st->sourceCopy = sourceCopy;
    SoundDecoder& d = st->decoder;
    const int64_t decodedBytes = d.totalFrames >= 0 ? d.totalFrames * d.blockAlign : -1;
    const bool streamed = loadMode == SOUND_LOAD_STREAM ||
                          (loadMode != SOUND_LOAD_MEMORY &&
                           (decodedBytes < 0 || decodedBytes > SOUND_MEMORY_AUTO_LIMIT));
    auto* r =
        static_cast<SoundRecord*>(AllocateHandleRecord(static_cast<int32_t>(sizeof(SoundRecord))));
    if (r == nullptr) {
        ReleaseSoundDecoder(&d);
        TrackedFree(st->sourceCopy);
        TrackedFree(st);
        return LogWrite("サウンドデータ用メモリの確保に失敗しました\n");
    }
    r->format = d.outputFormat;
    if (!streamed) {
        r->buffer = DecodeWhole(&d, &r->bufferBytes);
        ReleaseSoundDecoder(&d);
        TrackedFree(st->sourceCopy);
        TrackedFree(st);
    } else {
        // A unit is an eighth of a second: the ring holds 0.75 s, three units 0.375 s ahead.
        st->unitBytes = static_cast<int32_t>(d.outputFormat.nAvgBytesPerSec / 8);
        st->unitBytes -= st->unitBytes % d.blockAlign;
        if (st->unitBytes < 16 * d.blockAlign) st->unitBytes = 16 * d.blockAlign;
        st->writePosition = -1;
        st->dataEndTotal = -1;
        r->bufferBytes = st->unitBytes * 6;
        r->buffer = CreateBuffer(d.outputFormat, r->bufferBytes);
        if (r->buffer == nullptr) {
            LogWrite("サウンドバッファの作成に失敗しました\n");
            ReleaseSoundDecoder(&d);
            TrackedFree(st->sourceCopy);
            TrackedFree(st);
        } else {
            r->streamed = 1;
            r->stream = st;
        }
    }
    if (r->buffer == nullptr) {
        TrackedFree(r);
        return -1;
    }
    // A new sound plays at its own full volume under the master volume set now.
    ApplySoundVolume(r);
    const Handle handle = AllocateHandleSlot(&s.soundTable, r);
    r->handle = handle;
    if (r->streamed != 0) LinkSoundStream(r);
    return handle;
}

bool SystemUp() {
    if (SoundState().directSound != nullptr) return true;
    LogWrite("サウンドシステムが初期化されていません\n");
    return false;
}

}  // namespace

Handle LoadSoundInternal(const char* path, int32_t loadMode) {
    if (!SystemUp() || path == nullptr) return -1;
    const StreamHandle file = StreamOpen(path, 0, 0, 0);
    if (file == 0) {
        LogPrintf("サウンドファイル %s のオープンに失敗しました", path);
        return -1;
    }
    StreamData source{*GetFileStreamDataOps(), file};
    return CreateSound(&source, nullptr, loadMode);
}

Handle LoadSoundFromMemoryInternal(const void* data, int32_t size, int32_t loadMode) {
    if (!SystemUp() || data == nullptr || size <= 0) return -1;
    // The caller's block may go away: the sound decodes from its own copy.
    void* copy = TrackedAlloc(size, __FILE__, __LINE__);
    if (copy == nullptr) return LogWrite("サウンドデータ用メモリの確保に失敗しました\n");
    std::memcpy(copy, data, static_cast<size_t>(size));
    MemoryStream* memory = OpenMemoryStream(copy, size);
    if (memory == nullptr) {
        TrackedFree(copy);
        return LogWrite("サウンドデータ用メモリの確保に失敗しました\n");
    }
    StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory)};
    return CreateSound(&source, copy, loadMode);
}
