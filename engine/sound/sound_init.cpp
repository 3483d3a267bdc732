// sound_init.cpp: bringing the sound device up and down: the device object, its cooperative
// level, the primary buffer in the device's format, the looping silent buffer that keeps the
// output running, and the report of the devices and their capabilities in the log.
#include "sound/sound_state.h"
#include "sound/sound_system.h"
#include "support/log.h"

#include "platform/audio/midi_player.h"

#include <cstring>

namespace {

// Takes the sound system from down to up and back, with a non-null directSound as the mark of
// being up. InitSound creates the device and primary buffer through the mode functions, then
// starts the silent loop, logs the capabilities and clears the sound table. Failing to get the
// device or primary buffer undoes the start, while a missing silent buffer or a refused primary
// format is only logged. EndSound deletes sounds and music while the device still exists and
// releases the device last.
const char* Ok(uint32_t flags, uint32_t flag) { return (flags & flag) != 0 ? "OK" : "NO"; }

// The log line puts the module before the description, the reverse of the parameter order.
// Returning true asks the enumeration to go on to the next device.
bool LogDevice(const char* description, const char* module, void*) {
    LogPrintf("モジュール名:%15s  ドライバ記述:%s ", module, description);
    return true;
}

// Only writes to the log; a failure here does not affect the start-up. Two indentation levels are
// opened, the inner one for the list of devices, and each way out must close both.
void ReportDevices(PlatformSound* sound) {
    IncreaseLogIndent();
    // Zeroed first because the result of the query is not checked: fields it leaves alone are
    // reported as 0 or NO.
    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    PlatformSoundGetCaps(sound, &caps);
    LogWrite("DirectSound デバイスを列挙します\n");
    IncreaseLogIndent();
    if (PlatformSoundEnumerate(LogDevice, nullptr) != SOUND_OK) {
        LogWrite("DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        // Both steps back, so the lines after the report keep their indentation.
        DecreaseLogIndent();
        DecreaseLogIndent();
        return;
    }
    DecreaseLogIndent();
    LogPrintf("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
              caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
    LogPrintf("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n",
              caps.dwTotalHwMemBytes / 1024.0, caps.dwFreeHwMemBytes / 1024.0);
    LogWrite("利用可能サンプリング精度\n");
    LogPrintf(" プライマリ １６bit = %s  ８bit = %s ", Ok(caps.dwFlags, DSCAPS_PRIMARY16BIT),
              Ok(caps.dwFlags, DSCAPS_PRIMARY8BIT));
    LogPrintf(" セカンダリ １６bit = %s  ８bit = %s \n", Ok(caps.dwFlags, DSCAPS_SECONDARY16BIT),
              Ok(caps.dwFlags, DSCAPS_SECONDARY8BIT));
    LogWrite("利用可能チャンネル\n");
    LogPrintf(" プライマリ MONO = %s  STEREO = %s ", Ok(caps.dwFlags, DSCAPS_PRIMARYMONO),
              Ok(caps.dwFlags, DSCAPS_PRIMARYSTEREO));
    LogPrintf(" セカンダリ MONO = %s  STEREO = %s \n", Ok(caps.dwFlags, DSCAPS_SECONDARYMONO),
              Ok(caps.dwFlags, DSCAPS_SECONDARYSTEREO));
    DecreaseLogIndent();
}

// Plays 400 bytes of zeros in a loop: 100 frames of 4 bytes, about 2.3 ms at 44100 Hz. It returns
// nothing, since the sound system also runs without this buffer; on failure silentBuffer is null,
// which EndSound checks for.
void StartSilentBuffer(SoundSystemState& s) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 176400;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    // Global focus keeps the buffer sounding when the window loses the focus.
    desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_STATIC;
    desc.dwBufferBytes = 400;
    desc.lpwfxFormat = &format;
    if (PlatformSoundCreateBuffer(s.directSound, &desc, &s.silentBuffer) != SOUND_OK) {
        s.silentBuffer = nullptr;
        LogWrite("無音バッファの作成に失敗しました");
        return;
    }
    void* parts[2] = {};
    uint32_t sizes[2] = {};
    if (PlatformSoundBufferLock(s.silentBuffer, 0, 400, &parts[0], &sizes[0], &parts[1], &sizes[1],
                                0) != SOUND_OK) {
        LogWrite("無音バッファのロックに失敗しました");
        PlatformSoundBufferRelease(s.silentBuffer);
        s.silentBuffer = nullptr;
        return;
    }
    // Zero is silence for signed 16-bit samples. The second part is null when the locked region
    // does not wrap.
    for (int i = 0; i < 2; ++i) {
        if (parts[i] != nullptr) std::memset(parts[i], 0, sizes[i]);
    }
    PlatformSoundBufferUnlock(s.silentBuffer, parts[0], sizes[0], parts[1], sizes[1]);
    PlatformSoundBufferPlay(s.silentBuffer, DSBPLAY_LOOPING);
}

// The pointer must become null as well: InitSound refuses to start while it is set, and the other
// entry points take a set pointer to mean the system is up.
void ReleaseDevice(SoundSystemState& s) {
    PlatformSoundRelease(s.directSound);
    s.directSound = nullptr;
}

// Each failure after the device exists goes through ReleaseDevice, so directSound is null again
// and InitSound can be called once more. When creation itself fails, LogWrite's return value is
// passed on as the error.
int32_t InitDirectSoundMode(SoundSystemState& s) {
    LogWrite("DirectSound の初期化を行います\n");
    LogWrite("DirectSound インターフェースの取得を行います....  ");
    if (PlatformSoundCreate(&s.directSound) != SOUND_OK) {
        s.directSound = nullptr;
        return LogWrite("DirectSoundインターフェースの作成に失敗しました\n");
    }
    LogWrite("成功\n");
    LogWrite("引き続きインターフェースの初期化処理...  ");
    if (PlatformSoundInitialize(s.directSound) != SOUND_OK) {
        LogWrite("初期化に失敗しました\n");
        ReleaseDevice(s);
        return -1;
    }
    LogWrite("成功\n");
    // DirectSound lets an application set the primary buffer's format only at priority level or
    // above, so this comes before the SetFormat call below.
    if (PlatformSoundSetCooperativeLevel(s.directSound, DSSCL_PRIORITY) != SOUND_OK) {
        LogWrite("DirectSoundの協調レベルの設定に失敗しました\n");
        ReleaseDevice(s);
        return -1;
    }
    // A primary buffer is described without a size or format, as DirectSound requires; its format
    // is set separately once the capabilities are known.
    DSBUFFERDESC primary{};
    primary.dwSize = 36;
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (PlatformSoundCreateBuffer(s.directSound, &primary, &s.primaryBuffer) != SOUND_OK) {
        s.primaryBuffer = nullptr;
        LogWrite("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
        ReleaseDevice(s);
        return -1;
    }
    DSCAPS caps{};
    caps.dwSize = 96;
    PlatformSoundGetCaps(s.directSound, &caps);
    const WAVEFORMATEX format = PrimaryFormatFromCaps(caps);
    // A refused format is logged but does not fail the start: the primary buffer stays in the
    // format it already has.
    if (PlatformSoundBufferSetFormat(s.primaryBuffer, &format) != SOUND_OK)
        LogWrite("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
    return 0;
}

// DirectMusic is not available on this platform: the loader can never be made, and the
// start-up goes on in DirectSound mode.
int32_t InitDirectMusicMode(SoundSystemState& s) {
    LogWrite("DirectSound8 の初期化を行います\n");
    LogWrite("DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
    LogWrite("前バージョンでの初期化処理に移ります\n");
    // Makes GetMusicMode report the mode really in use, and sends a later InitSound straight to
    // DirectSound unless SetMusicMode asks again.
    s.musicMode = 0;
    return InitDirectSoundMode(s);
}

}  // namespace

// Takes the best format the flags allow, up to 16-bit stereo at 44100 Hz. A device with both flags
// and a 48000 Hz maximum gets 44100 Hz, 4 bytes a frame and 176400 bytes a second; one with
// neither flag and a 22050 Hz maximum gets 8-bit mono at 22050 bytes a second.
WAVEFORMATEX PrimaryFormatFromCaps(const DSCAPS& caps) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY16BIT) != 0 ? 16 : 8;
    f.nChannels = (caps.dwFlags & DSCAPS_PRIMARYSTEREO) != 0 ? 2 : 1;
    f.nSamplesPerSec =
        caps.dwMaxSecondarySampleRate < 44100 ? caps.dwMaxSecondarySampleRate : 44100;
    f.nBlockAlign = static_cast<uint16_t>(f.wBitsPerSample / 8 * f.nChannels);
    // Uses the block size computed just above, so the two lines must stay in this order.
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

int32_t InitSound() {
    SoundSystemState& s = SoundState();
    // A second start returns -1 and leaves the running device and the master volumes as they are.
    if (s.directSound != nullptr) return -1;
    // Every start of the engine begins at full master volumes.
    s.soundMasterVolume = 0;
    // Volumes are attenuations that ApplySoundVolume adds together, so 0 is the loudest setting
    // and lowers nothing.
    s.musicMasterVolume = 0;
    const int32_t result = s.musicMode == 1 ? InitDirectMusicMode(s) : InitDirectSoundMode(s);
    if (result != 0) return -1;
    StartSilentBuffer(s);
    s.streamList = nullptr;
    if (s.directSound != nullptr) ReportDevices(s.directSound);
    LogWrite("DirectSound の初期化は正常に終了しました\n");
    // Has to wait until the device is up, because DeleteAllSoundsInternal returns -1 without
    // deleting anything while directSound is null.
    DeleteAllSoundsInternal();
    return 0;
}

// Sounds must be deleted before ReleaseDevice: once directSound is null, FindSoundRecord finds no
// handle and their buffers and decoders could no longer be released. Calling this while the system
// is down returns -1.
int32_t EndSound() {
    SoundSystemState& s = SoundState();
    if (s.directSound == nullptr) return -1;
    DeleteAllSoundsInternal();
    DeleteAllMusicInternal();
    PlatformMidiShutdown();
    if (s.primaryBuffer != nullptr) {
        PlatformSoundBufferStop(s.primaryBuffer);
        PlatformSoundBufferRelease(s.primaryBuffer);
        s.primaryBuffer = nullptr;
    }
    // Null here if StartSilentBuffer failed, which does not stop InitSound from succeeding.
    if (s.silentBuffer != nullptr) {
        PlatformSoundBufferStop(s.silentBuffer);
        PlatformSoundBufferRelease(s.silentBuffer);
        s.silentBuffer = nullptr;
    }
    ReleaseDevice(s);
    LogWrite("DirectSound の終了処理は正常に終了しました\n");
    return 0;
}

int32_t SoundSystemUp() { return SoundState().directSound != nullptr ? 1 : 0; }

// Every value other than 1 is stored as 0. The setting is read by InitSound, so a change while the
// device is running waits for the next start.
void SetMusicMode(int32_t mode) { SoundState().musicMode = mode == 1 ? 1 : 0; }
int32_t GetMusicMode() { return SoundState().musicMode; }
