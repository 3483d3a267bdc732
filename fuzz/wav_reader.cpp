// Any bytes offered as a WAV file: the chunk reader, then the PCM or compressed decoder read to
// the end with seeks in between.
#include "sound/sound_decoder.h"
#include "sound/wav_reader.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryStream* memory = OpenMemoryStream(data, static_cast<int32_t>(size));
    if (memory == nullptr) return 0;
    StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory)};
    WaveInfo info;
    const int32_t header = ReadWaveHeader(&source, &info);
    if (header == WAV_OK && (info.dataStart < 0 || info.dataSize < 0 ||
                             static_cast<int64_t>(info.dataStart) + info.dataSize > static_cast<int64_t>(size))) {
        __builtin_trap();  // the data chunk must lie inside the file
    }
    SoundDecoder decoder;
    if (OpenSoundDecoder(&decoder, &source) != 0) return 0;  // the decoder closed the source
    uint8_t buffer[4099];
    int64_t total = 0;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4096; ++i) {
            const int32_t got = ReadDecodedSound(&decoder, buffer, sizeof(buffer));
            if (got < 0 || got > static_cast<int32_t>(sizeof(buffer))) __builtin_trap();
            if (got == 0) break;
            total += got;
        }
        SeekDecodedSound(&decoder, total / decoder.blockAlign / 3);
    }
    ReleaseSoundDecoder(&decoder);
    return 0;
}
