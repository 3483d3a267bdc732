// Any bytes offered as Ogg Vorbis data, read through the stream functions: the memory stream
// and, from a file, the plain-file stream.
#include "sound/sound_decoder.h"

#include <cstdio>
#include <random>

namespace {

void DecodeAll(const StreamData& source) {
    SoundDecoder decoder;
    if (OpenSoundDecoder(&decoder, &source) != 0) return;
    if (decoder.blockAlign <= 0 || decoder.outputFormat.nChannels < 1 || decoder.outputFormat.nChannels > 2)
        __builtin_trap();
    uint8_t buffer[8192];
    for (int i = 0; i < 2048; ++i) {
        const int32_t got = ReadDecodedSound(&decoder, buffer, sizeof(buffer));
        if (got < 0 || got > static_cast<int32_t>(sizeof(buffer)) || got % decoder.blockAlign != 0)
            __builtin_trap();
        if (got == 0) break;
        if (i == 3) SeekDecodedSound(&decoder, 1);
    }
    ReleaseSoundDecoder(&decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryStream* memory = OpenMemoryStream(data, static_cast<int32_t>(size));
    if (memory == nullptr) return 0;
    DecodeAll(StreamData{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory)});

    // The same bytes from a file, through the plain-file stream functions.
    static char path[64] = "";
    if (path[0] == '\0') std::snprintf(path, sizeof(path), "/tmp/vaskel-fuzz-ogg-%u.oga", std::random_device()());
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    SelectStreamFunctions(GetPlainStreamFunctions());
    const StreamHandle handle = StreamOpen(path, 0, 0, 0);
    if (handle != 0) DecodeAll(StreamData{*GetFileStreamDataOps(), handle});
    return 0;
}
