// The decoders against real data: Debian's Ogg Vorbis sounds against oggdec, WAV files sox made
// in every supported encoding against sox's own decoding, seeks, the end of the data, silence.
#include "sound/sound_decoder.h"

#include "sound/wav_reader.h"
#include "sound_test_files.h"

#include <algorithm>
#include <cstring>

using namespace sound_test;

namespace {

// A decoder over a memory image (kept alive by the caller).
bool OpenOverMemory(SoundDecoder* decoder, const std::vector<uint8_t>& bytes) {
    MemoryStream* memory = OpenMemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(memory)};
    return OpenSoundDecoder(decoder, &source) == 0;
}

// A decoder over a file, read through the plain-file stream functions.
bool OpenOverFile(SoundDecoder* decoder, const std::filesystem::path& path) {
    SelectStreamFunctions(GetPlainStreamFunctions());
    const StreamHandle file = StreamOpen(path.c_str(), 0, 0, 0);
    if (file == 0) return false;
    StreamData source{*GetFileStreamDataOps(), file};
    return OpenSoundDecoder(decoder, &source) == 0;
}

std::vector<uint8_t> DecodeAll(SoundDecoder* decoder, int32_t piece = 3001) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    for (;;) {
        const int32_t got = ReadDecodedSound(decoder, buffer.data(), piece);
        if (got <= 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

std::vector<uint8_t> Ramp(size_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
    return out;
}

}  // namespace

TEST(SoundDecoder, FreedesktopOggMatchesOggdecAndSeeksLandOnTheFrame) {
    ScratchFolder scratch;
    const char* names[] = {"bell.oga", "complete.oga", "dialog-warning.oga", "message.oga",
                           "audio-test-signal.oga"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::filesystem::path source =
            std::filesystem::path("/usr/share/sounds/freedesktop/stereo") / name;
        ASSERT_TRUE(std::filesystem::exists(source)) << "sound-theme-freedesktop is missing";
        const auto raw = scratch.Path() / "ref.raw";
        ASSERT_TRUE(RunCommand("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + raw.string() + "' '" +
                               source.string() + "'"));
        const std::vector<uint8_t> reference = ReadFile(raw);
        ASSERT_GT(reference.size(), 1000u);

        SoundDecoder decoder;
        ASSERT_TRUE(OpenOverFile(&decoder, source));
        EXPECT_EQ(decoder.type, DECODER_VORBIS);
        EXPECT_EQ(decoder.outputFormat.wBitsPerSample, 16);
        EXPECT_EQ(decoder.totalFrames * decoder.blockAlign, static_cast<int64_t>(reference.size()));
        EXPECT_EQ(DecodeAll(&decoder), reference);
        EXPECT_EQ(decoder.ended, 1);

        // Backwards and forwards to frames inside the sound: the bytes from there on match.
        const int64_t frames = static_cast<int64_t>(reference.size()) / decoder.blockAlign;
        for (int64_t frame : {frames / 3, int64_t{17}, frames - 100, frames / 2}) {
            ASSERT_EQ(SeekDecodedSound(&decoder, frame), 0);
            const int32_t bytes = 50 * decoder.blockAlign;
            std::vector<uint8_t> got(static_cast<size_t>(bytes));
            ASSERT_EQ(ReadDecodedSound(&decoder, got.data(), bytes), bytes);
            EXPECT_TRUE(
                std::equal(got.begin(), got.end(), reference.begin() + frame * decoder.blockAlign))
                << "frame " << frame;
        }
        EXPECT_EQ(ReleaseSoundDecoder(&decoder), 0);
        EXPECT_EQ(ReleaseSoundDecoder(&decoder), -1);
    }
}

struct SoxCase {
    const char* name;
    const char* options;  // sox output options
    int32_t type;
};

class SoxEncodings : public ::testing::TestWithParam<SoxCase> {};

TEST_P(SoxEncodings, DecodeToWhatSoxDecodesAndSeekExactly) {
    const SoxCase& c = GetParam();
    ScratchFolder scratch;
    const auto wav = scratch.Path() / "sound.wav";
    const auto raw = scratch.Path() / "sound.raw";
    // One source for all: a chirp with a little noise, 1.3 s (not a whole number of blocks).
    ASSERT_TRUE(RunCommand("sox -R -n -r 8000 -c 2 -b 16 " + (scratch.Path() / "src.wav").string() +
                           " synth 1.3 sine 300-2500 synth 1.3 whitenoise amod 0.1 vol 0.5"));
    ASSERT_TRUE(RunCommand("sox -R " + (scratch.Path() / "src.wav").string() + " " + c.options +
                           " " + wav.string()));
    ASSERT_TRUE(
        RunCommand("sox -R " + wav.string() + " -t raw -e signed -b 16 -L " + raw.string()));
    std::vector<uint8_t> reference = ReadFile(raw);

    SoundDecoder decoder;
    ASSERT_TRUE(OpenOverFile(&decoder, wav));
    EXPECT_EQ(decoder.type, c.type);
    std::vector<uint8_t> decoded = DecodeAll(&decoder);
    if (decoder.outputFormat.wBitsPerSample == 8) {
        // 8-bit PCM stays 8-bit: compare through the same widening sox applies.
        std::vector<uint8_t> widened;
        for (uint8_t b : decoded) Put16(widened, static_cast<uint16_t>((b - 128) << 8));
        decoded = widened;
    }
    // Where the WAV states its length in a fact chunk (GSM, whose last block is padded), the
    // decoder stops there; sox decodes the padding too.
    WaveInfo info;
    {
        SelectStreamFunctions(GetPlainStreamFunctions());
        StreamData s{*GetFileStreamDataOps(), StreamOpen(wav.c_str(), 0, 0, 0)};
        ASSERT_EQ(ReadWaveHeader(&s, &info), WAV_OK);
        s.ops.Close(s.handle);
    }
    if (info.factFrames >= 0 && c.type == DECODER_ACM) {
        ASSERT_LE(info.factFrames * decoder.outputFormat.nChannels * 2,
                  static_cast<int64_t>(reference.size()));
        reference.resize(static_cast<size_t>(info.factFrames) * decoder.outputFormat.nChannels * 2);
    }
    ASSERT_EQ(decoded.size(), reference.size());
    EXPECT_TRUE(decoded == reference);

    const int64_t frames = decoder.totalFrames;
    const int32_t align = decoder.blockAlign;
    const int32_t outAlign = decoder.outputFormat.nChannels * 2;
    for (int64_t frame : {frames / 2 + 3, int64_t{1}, frames - 5, int64_t{777}}) {
        ASSERT_EQ(SeekDecodedSound(&decoder, frame), 0);
        std::vector<uint8_t> got(static_cast<size_t>(align) * 5);
        ASSERT_EQ(ReadDecodedSound(&decoder, got.data(), align * 5), align * 5);
        if (align != outAlign) {
            std::vector<uint8_t> widened;
            for (uint8_t b : got) Put16(widened, static_cast<uint16_t>((b - 128) << 8));
            got = widened;
        }
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + frame * outAlign))
            << "frame " << frame;
    }
    ReleaseSoundDecoder(&decoder);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, SoxEncodings,
    ::testing::Values(SoxCase{"pcm16_stereo", "-e signed -b 16", DECODER_PCM},
                      SoxCase{"pcm8_mono", "-e unsigned -b 8 -c 1", DECODER_PCM},
                      SoxCase{"pcm16_mono_44k", "-e signed -b 16 -c 1 -r 44100", DECODER_PCM},
                      SoxCase{"ima_adpcm", "-e ima-adpcm", DECODER_ACM},
                      SoxCase{"ms_adpcm", "-e ms-adpcm", DECODER_ACM},
                      SoxCase{"mu_law", "-e mu-law", DECODER_ACM},
                      SoxCase{"a_law", "-e a-law", DECODER_ACM},
                      SoxCase{"gsm", "-e gsm-full-rate -c 1", DECODER_ACM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoundDecoder, PcmEndAndSixteenByteSeekRule) {
    const std::vector<uint8_t> pcm = Ramp(1000);  // 250 stereo 16-bit frames
    const std::vector<uint8_t> wav = MakeWav(2, 22050, 16, pcm);
    SoundDecoder d;
    ASSERT_TRUE(OpenOverMemory(&d, wav));
    EXPECT_EQ(d.type, DECODER_PCM);
    EXPECT_EQ(d.totalFrames, 250);

    std::vector<uint8_t> got(2000);
    ASSERT_EQ(ReadDecodedSound(&d, got.data(), 600), 600);
    // Past the end: what remains, then the end state, then nothing.
    EXPECT_EQ(ReadDecodedSound(&d, got.data(), 600), 400);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 400, pcm.begin() + 600));
    EXPECT_EQ(d.ended, 1);
    EXPECT_EQ(ReadDecodedSound(&d, got.data(), 600), 0);

    // From position 1000: a seek to frame 247 (988, 12 bytes away) changes nothing, the end
    // state included; frame 246 (984, 16 bytes away) moves the source and clears it.
    EXPECT_EQ(SeekDecodedSound(&d, 247), 0);
    EXPECT_EQ(d.position, 1000);
    EXPECT_EQ(d.ended, 1);
    EXPECT_EQ(SeekDecodedSound(&d, 246), 0);
    EXPECT_EQ(d.position, 984);
    EXPECT_EQ(d.ended, 0);
    ASSERT_EQ(ReadDecodedSound(&d, got.data(), 100), 16);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 16, pcm.begin() + 984));
    ReleaseSoundDecoder(&d);
    EXPECT_EQ(ReadDecodedSound(&d, got.data(), 10), -1);
    EXPECT_EQ(SeekDecodedSound(&d, 0), -1);
}

TEST(SoundDecoder, SilenceFillsBothPartsInTheOutputFormat) {
    for (int bits : {8, 16}) {
        SoundDecoder d{};
        d.outputFormat.wBitsPerSample = static_cast<uint16_t>(bits);
        std::vector<uint8_t> a(10, 0x33), b(10, 0x33);
        void* const parts[2] = {a.data(), b.data()};
        const uint32_t sizes[2] = {10, 10};
        FillSilence(&d, parts, sizes, 14);
        const uint8_t silence = bits == 8 ? 0x80 : 0;
        EXPECT_EQ(std::count(a.begin(), a.end(), silence), 10) << bits;
        EXPECT_EQ(std::count(b.begin(), b.begin() + 4, silence), 4) << bits;
        EXPECT_EQ(std::count(b.begin() + 4, b.end(), 0x33), 6) << bits;
    }
}

// Chunks the reader must walk through or refuse.
TEST(WavReader, ChunkLayouts) {
    const std::vector<uint8_t> pcm = Ramp(64);
    std::vector<uint8_t> odd;  // a LIST chunk of odd size with its pad byte, and a fact chunk
    PutTag(odd, "LIST");
    Put32(odd, 5);
    odd.insert(odd.end(), {'I', 'N', 'F', 'O', 'x', 0});
    PutTag(odd, "fact");
    Put32(odd, 4);
    Put32(odd, 32);
    const std::vector<uint8_t> wav = MakeWav(1, 8000, 16, pcm, odd);
    MemoryStream* m = OpenMemoryStream(wav.data(), static_cast<int32_t>(wav.size()));
    StreamData source{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(m)};
    WaveInfo info;
    ASSERT_EQ(ReadWaveHeader(&source, &info), WAV_OK);
    EXPECT_EQ(info.dataSize, 64);
    EXPECT_EQ(info.dataStart, static_cast<int32_t>(wav.size() - 64));
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, 8000u);

    // A data chunk that claims more than the file holds is cut to the file.
    std::vector<uint8_t> longer = MakeWav(1, 8000, 16, pcm);
    longer[40] = 0xF0;  // data size 0x..F0 → far beyond
    longer[41] = 0xFF;
    longer[42] = 0xFF;
    longer[43] = 0x7F;
    MemoryStream* m2 = OpenMemoryStream(longer.data(), static_cast<int32_t>(longer.size()));
    StreamData source2{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(m2)};
    ASSERT_EQ(ReadWaveHeader(&source2, &info), WAV_OK);
    EXPECT_EQ(info.dataSize, 64);
    source.ops.Close(source.handle);
    source2.ops.Close(source2.handle);
}

TEST(WavReader, DamagedFilesAreRefusedWithALogLineByTheDecoder) {
    const std::vector<uint8_t> good = MakeWav(2, 44100, 16, Ramp(400));
    struct Damage {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        size_t truncate;  // 0 = keep the length
    };
    const std::vector<Damage> cases = {
        {"zero channels", 22, {0, 0}, 0},
        {"three channels", 22, {3, 0}, 0},
        {"zero rate", 24, {0, 0, 0, 0}, 0},
        {"fmt size beyond the file", 16, {0xFF, 0xFF, 0, 0}, 0},
        {"fmt size negative", 16, {0xF0, 0xFF, 0xFF, 0xFF}, 0},
        {"fmt too short", 16, {8, 0, 0, 0}, 0},
        {"block align zero", 32, {0, 0}, 0},
        {"bits 12", 34, {12, 0}, 0},
        {"truncated in the header", 0, {}, 30},
        {"no data chunk", 36, {'x', 'x', 'x', 'x'}, 0},
        {"unknown encoding", 20, {0x77, 0x77}, 0},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.offset));
        if (c.truncate != 0) bad.resize(c.truncate);
        SoundDecoder d;
        EXPECT_FALSE(OpenOverMemory(&d, bad));
        EXPECT_EQ(d.valid, 0);
    }
    // Not a sound at all (the Ogg reader also refuses it).
    SoundDecoder d;
    EXPECT_FALSE(OpenOverMemory(&d, std::vector<uint8_t>(100, 'z')));
}

TEST(SoundDecoder, DamagedOggDecodesAsOggdecDoesOrIsRefused) {
    ScratchFolder scratch;
    const std::vector<uint8_t> ogg =
        ReadFile("/usr/share/sounds/freedesktop/stereo/dialog-warning.oga");
    ASSERT_GT(ogg.size(), 8000u);
    SoundDecoder d;
    // Cut inside the headers: refused.
    EXPECT_FALSE(OpenOverMemory(&d, std::vector<uint8_t>(ogg.begin(), ogg.begin() + 200)));
    // Cut inside the audio, and garbage inside the audio: the same PCM as oggdec gives.
    std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + static_cast<long>(ogg.size() * 4 / 5));
    std::vector<uint8_t> damaged = ogg;
    for (size_t i = ogg.size() * 4 / 5; i < ogg.size() * 4 / 5 + 200; ++i) damaged[i] ^= 0x5A;
    for (const auto* bytes : {&cut, &damaged}) {
        WriteFile(scratch.Path() / "bad.oga", *bytes);
        RunCommand("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + (scratch.Path() / "bad.raw").string() +
                   "' '" + (scratch.Path() / "bad.oga").string() + "' || true");
        const std::vector<uint8_t> reference = ReadFile(scratch.Path() / "bad.raw");
        ASSERT_GT(reference.size(), 1000u);
        ASSERT_TRUE(OpenOverMemory(&d, *bytes));
        EXPECT_EQ(DecodeAll(&d), reference);
        ReleaseSoundDecoder(&d);
    }
}

// A WAV cut off inside a block: the frames the held bytes encode, exactly as sox decodes them from
// the whole file, and nothing decoded from bytes that are not there.
TEST(SoundDecoder, AFileCutInsideABlockDecodesOnlyWhatItHolds) {
    struct Cut {
        const char* name;
        const char* options;  // sox output options
        int channels;
        int32_t bytesIntoBlock;  // where the file ends inside its last block
        int64_t heldFrames;      // frames those bytes encode in full
    };
    const Cut cuts[] = {
        // IMA: 4 header bytes a channel (one frame), then groups of 4 bytes a channel (8 frames).
        {"ima_stereo_groups", "-e ima-adpcm", 2, 8 + 3 * 8 + 5, 1 + 3 * 8},
        {"ima_stereo_header_only", "-e ima-adpcm", 2, 8, 1},
        {"ima_stereo_inside_header", "-e ima-adpcm", 2, 3, 0},
        {"ima_mono", "-e ima-adpcm -c 1", 1, 4 + 10 * 4 + 2, 1 + 10 * 8},
        // MS ADPCM: 7 header bytes a channel (two frames), then a nibble a sample.
        {"ms_stereo", "-e ms-adpcm", 2, 14 + 101, 2 + 101},
        {"ms_mono", "-e ms-adpcm -c 1", 1, 7 + 50, 2 + 100},
        // GSM 6.10: 65 bytes hold two frames of 160 samples; the first ends in byte 33.
        {"gsm_first_half", "-e gsm-full-rate -c 1", 1, 40, 160},
        {"gsm_before_first", "-e gsm-full-rate -c 1", 1, 32, 0},
        {"gsm_almost_whole", "-e gsm-full-rate -c 1", 1, 64, 160},
    };
    ScratchFolder scratch;
    const auto src = scratch.Path() / "src.wav";
    // Loud, so that a burst of garbage and a sample of the real sound both stand out.
    ASSERT_TRUE(RunCommand("sox -R -n -r 8000 -c 2 -b 16 " + src.string() +
                           " synth 0.6 sine 300-2500 vol 0.9"));
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        const auto wav = scratch.Path() / "whole.wav";
        const auto raw = scratch.Path() / "whole.raw";
        ASSERT_TRUE(RunCommand("sox -R " + src.string() + " " + c.options + " " + wav.string()));
        ASSERT_TRUE(
            RunCommand("sox -R " + wav.string() + " -t raw -e signed -b 16 -L " + raw.string()));
        const std::vector<int16_t> reference = AsSamples16(ReadFile(raw));
        const std::vector<uint8_t> whole = ReadFile(wav);
        WaveInfo info;
        {
            MemoryStream* m = OpenMemoryStream(whole.data(), static_cast<int32_t>(whole.size()));
            StreamData s{*GetMemoryStreamDataOps(), reinterpret_cast<uintptr_t>(m)};
            ASSERT_EQ(ReadWaveHeader(&s, &info), WAV_OK);
            s.ops.Close(s.handle);
        }
        ASSERT_LT(c.bytesIntoBlock, info.blockAlign);
        const int32_t blocks = info.dataSize / info.blockAlign - 1;  // whole blocks kept
        ASSERT_GE(blocks, 2);
        const size_t cutAt =
            static_cast<size_t>(info.dataStart) + blocks * info.blockAlign + c.bytesIntoBlock;
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(cutAt));

        SoundDecoder d;
        ASSERT_TRUE(OpenOverMemory(&d, cut));
        const int64_t perBlock =
            static_cast<int64_t>(reference.size()) / c.channels / (info.dataSize / info.blockAlign);
        const int64_t expected = blocks * perBlock + c.heldFrames;
        EXPECT_EQ(d.totalFrames, expected);
        const std::vector<int16_t> got = AsSamples16(DecodeAll(&d));
        ASSERT_EQ(static_cast<int64_t>(got.size()), expected * c.channels);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin()));
        // A seek into the last, partial block lands as in the whole file (ten frames back: far
        // enough from the end position to move it).
        if (c.heldFrames > 10) {
            ASSERT_EQ(SeekDecodedSound(&d, expected - 10), 0);
            int16_t tail[20] = {};
            const int32_t bytes = 10 * c.channels * 2;
            ASSERT_EQ(ReadDecodedSound(&d, tail, static_cast<int32_t>(sizeof(tail))), bytes);
            EXPECT_TRUE(std::equal(tail, tail + 10 * c.channels,
                                   reference.begin() + (expected - 10) * c.channels));
        }
        ReleaseSoundDecoder(&d);
    }
}
