// music.cpp: music handles. MIDI music plays on the MIDI device: one piece at a time, looped by
// playing it again when the device reports its end (HandleMciNotify). Ogg and WAV music is a
// streamed sound that the music handle owns. Each music handle plays at its own volume plus the
// music master volume, which sounds do not hear.
#include "sound/sound_state.h"
#include "sound/sound_system.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include "platform/audio/midi_player.h"

#include <cstring>

namespace {

SoundMessagePump gPump = nullptr;
SoundMainWindow gMainWindow = nullptr;
char gSoundFont[260] = "";  // empty: the default General MIDI font

constexpr int32_t MIDI_FILE_MAX = 16 << 20;

MusicRecord* Lookup(Handle handle) {
    SoundSystemState& s = SoundState();
    if (s.directSound == nullptr) return nullptr;
    return static_cast<MusicRecord*>(LookupHandle(&s.musicTable, handle));
}

// Reads a whole file through the stream functions; null (with a log line) on failure.
uint8_t* ReadWholeFile(const char* path, int32_t* sizeOut) {
    const StreamHandle file = StreamOpen(path, 0, 0, 0);
    if (file == 0) {
        LogPrintf("音楽ファイル %s のオープンに失敗しました", path);
        return nullptr;
    }
    StreamSeek(file, 0, STREAM_SEEK_END);
    const int32_t size = StreamTell(file);
    StreamSeek(file, 0, STREAM_SEEK_SET);
    if (size <= 0 || size > MIDI_FILE_MAX) {
        StreamClose(file);
        LogPrintf("音楽ファイル %s のサイズが不正です", path);
        return nullptr;
    }
    uint8_t* data = static_cast<uint8_t*>(TrackedAlloc(size, __FILE__, __LINE__));
    int32_t got = 0;
    while (data != nullptr && got < size) {
        const size_t n = StreamRead(data + got, 1, static_cast<size_t>(size - got), file);
        if (n == 0 || n == static_cast<size_t>(-1) || n > static_cast<size_t>(size - got)) break;
        got += static_cast<int32_t>(n);
    }
    StreamClose(file);
    if (data == nullptr || got != size) {
        TrackedFree(data);
        LogPrintf("音楽ファイル %s の読み込みに失敗しました", path);
        return nullptr;
    }
    *sizeOut = size;
    return data;
}

// The music's own volume plus the music master volume, given to whatever plays it now.
void ApplyMusicVolume(MusicRecord* m) {
    SoundSystemState& s = SoundState();
    if (m->kind == MUSIC_KIND_STREAM) {
        if (SoundRecord* r = FindSoundRecord(m->sound)) {
            r->volume = m->volume;
            ApplySoundVolume(r);
        }
        return;
    }
    // The MIDI device plays one piece at a time: only the one it plays now.
    if (s.musicDeviceId != 0 && Lookup(s.musicHandle) == m)
        PlatformMidiSetVolume(ClampVolume(static_cast<int64_t>(m->volume) + s.musicMasterVolume));
}

void CloseMidiDevice(SoundSystemState& s) {
    if (s.musicDeviceId != 0) PlatformMidiClose(s.musicDeviceId);
    s.musicDeviceId = 0;
    if (MusicRecord* m = Lookup(s.musicHandle)) m->playing = 0;
    s.musicHandle = -1;
}

}  // namespace

void SetSoundCoreFunctions(SoundMessagePump pump, SoundMainWindow mainWindow) {
    gPump = pump;
    gMainWindow = mainWindow;
}

int32_t SetMidiSoundFontInternal(const char* path) {
    if (path == nullptr) {
        gSoundFont[0] = '\0';
        return 0;
    }
    if (std::strlen(path) >= sizeof(gSoundFont)) return -1;
    std::strcpy(gSoundFont, path);
    return 0;
}

void HandleMciNotify() {
    SoundSystemState& s = SoundState();
    if (s.musicLoop == 1) {
        if (PlatformMidiPlay(s.musicDeviceId, gMainWindow != nullptr ? gMainWindow() : nullptr) ==
            MIDI_OK) {
            s.musicPlaying = 1;
            return;
        }
        // A piece that cannot start again (its sound font failed to load) ends here; it would
        // otherwise count as playing for ever.
        s.musicLoop = 0;
    }
    if (s.musicPlaying == 1) {
        CloseMidiDevice(s);
        s.musicPlaying = 0;
    }
}

void PollMusicSegments() {
    SoundSystemState& s = SoundState();
    if (s.directSound == nullptr || s.musicMode != 1) return;
    // Only DirectMusic mode plays segments; it never stays on here (see InitSound).
}

void StopPlayingMusic() {
    SoundSystemState& s = SoundState();
    if (s.musicHandle != -1 && s.musicHandle != 0) StopMusicInternal(s.musicHandle);
}

Handle LoadMusicInternal(const char* path) {
    SoundSystemState& s = SoundState();
    if (s.directSound == nullptr || path == nullptr) return -1;
    if (HandleTableFull(&s.musicTable) != 0)
        return LogWrite("ミュージックハンドルの数が許容量を越えました\n");
    // The first bytes decide: a Standard MIDI File, or sound data to stream.
    uint8_t head[4] = {};
    const StreamHandle file = StreamOpen(path, 0, 0, 0);
    if (file == 0) {
        LogPrintf("音楽ファイル %s のオープンに失敗しました", path);
        return -1;
    }
    const size_t got = StreamRead(head, 1, 4, file);
    StreamClose(file);
    auto* m =
        static_cast<MusicRecord*>(AllocateHandleRecord(static_cast<int32_t>(sizeof(MusicRecord))));
    if (m == nullptr) return LogWrite("ミュージックデータ用メモリの確保に失敗しました\n");
    if (got == 4 && std::memcmp(head, "MThd", 4) == 0) {
        m->kind = MUSIC_KIND_MIDI;
        m->midiData = ReadWholeFile(path, &m->midiSize);
        if (m->midiData == nullptr || PlatformMidiCheckFile(m->midiData, m->midiSize) == 0) {
            if (m->midiData != nullptr) LogPrintf("%s は MIDI ファイルではありません", path);
            TrackedFree(m->midiData);
            TrackedFree(m);
            return -1;
        }
        // The sound font loads in the background from now on, so that playing does not wait.
        PlatformMidiPrepare(gSoundFont[0] != '\0' ? gSoundFont : nullptr);
    } else {
        m->kind = MUSIC_KIND_STREAM;
        m->sound = LoadSoundInternal(path, SOUND_LOAD_STREAM);
        if (m->sound == -1) {
            TrackedFree(m);
            return -1;
        }
        // From now on the sound is the music's: the music master volume applies to it.
        if (SoundRecord* r = FindSoundRecord(m->sound)) {
            r->music = 1;
            ApplySoundVolume(r);
        }
    }
    return AllocateHandleSlot(&s.musicTable, m);
}

int32_t PlayMusicInternal(Handle handle, int32_t playType) {
    SoundSystemState& s = SoundState();
    MusicRecord* m = Lookup(handle);
    if (m == nullptr) return -1;
    if (m->kind == MUSIC_KIND_STREAM) {
        if (PlaySoundInternal(m->sound, playType, TRUE) != 0) return -1;
        m->playing = 1;
        return 0;
    }
    // One piece at a time on the MIDI device.
    if (s.musicDeviceId != 0) {
        s.musicLoop = 0;
        CloseMidiDevice(s);
        s.musicPlaying = 0;
    }
    uint32_t id = 0;
    const int32_t opened = PlatformMidiOpen(m->midiData, m->midiSize,
                                            gSoundFont[0] != '\0' ? gSoundFont : nullptr, &id);
    if (opened == MIDI_ERR_NO_FONT)
        return LogWrite("MIDI 用のサウンドフォントが読み込めませんでした\n");
    if (opened != MIDI_OK) return LogWrite("MIDI デバイスのオープンに失敗しました\n");
    s.musicDeviceId = id;
    s.musicHandle = handle;
    ApplyMusicVolume(m);
    if (PlatformMidiPlay(id, gMainWindow != nullptr ? gMainWindow() : nullptr) != MIDI_OK) {
        CloseMidiDevice(s);
        return LogWrite("MIDI の演奏に失敗しました\n");
    }
    s.musicLoop = playType == SOUND_PLAY_LOOP ? 1 : 0;
    s.musicPlaying = 1;
    m->playing = 1;
    return 0;
}

int32_t StopMusicInternal(Handle handle) {
    SoundSystemState& s = SoundState();
    MusicRecord* m = Lookup(handle);
    if (m == nullptr) return -1;
    if (m->kind == MUSIC_KIND_STREAM) {
        m->playing = 0;
        return StopSoundInternal(m->sound);
    }
    if (s.musicHandle != handle) return 0;
    s.musicLoop = 0;
    // The notification handler closes the device; pumping lets anything it posted arrive.
    HandleMciNotify();
    if (gPump != nullptr) {
        for (int i = 0; i < 5; ++i) gPump();
    }
    m->playing = 0;
    return 0;
}

int32_t CheckMusicPlayingInternal(Handle handle) {
    SoundSystemState& s = SoundState();
    MusicRecord* m = Lookup(handle);
    if (m == nullptr) return -1;
    if (m->kind == MUSIC_KIND_STREAM) return CheckSoundPlayingInternal(m->sound);
    return s.musicHandle == handle && s.musicPlaying == 1 ? 1 : 0;
}

int32_t DeleteMusicInternal(Handle handle) {
    SoundSystemState& s = SoundState();
    MusicRecord* m = Lookup(handle);
    if (m == nullptr) return -1;
    if (CheckMusicPlayingInternal(handle) == 1 || s.musicHandle == handle)
        StopMusicInternal(handle);
    if (m->kind == MUSIC_KIND_STREAM) DeleteSoundInternal(m->sound);
    TrackedFree(m->midiData);
    m->midiData = nullptr;
    return ReleaseHandleSlot(&s.musicTable, HandleSlot(handle), m);
}

int32_t DeleteAllMusicInternal() {
    SoundSystemState& s = SoundState();
    if (s.directSound == nullptr) return -1;
    return ReleaseAllOfKind(&s.musicTable, DeleteMusicInternal);
}

int32_t SetMusicVolumeInternal(Handle handle, int32_t volume) {
    MusicRecord* m = Lookup(handle);
    if (m == nullptr) return -1;
    m->volume = ClampVolume(volume);
    ApplyMusicVolume(m);
    return 0;
}

int32_t SetMusicMasterVolumeInternal(int32_t volume) {
    SoundSystemState& s = SoundState();
    if (s.directSound == nullptr) return -1;
    s.musicMasterVolume = ClampVolume(volume);
    for (void* slot : s.musicSlots) {
        if (slot != nullptr) ApplyMusicVolume(static_cast<MusicRecord*>(slot));
    }
    return 0;
}
