// sound_test_files.h: WAV images built in memory, files made by sox and oggdec, and the disk
// audio driver's output read back as 16-bit frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace sound_test {

// Low byte first, as WAV wants it; bits above the lower 16 are dropped. 44100 (0xAC44) becomes 44
// AC.
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so 44100 becomes 44 AC 00 00.
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// Copies exactly four characters without the terminator, so tag must have at least four.
inline void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// A PCM WAV image: fmt then data (with extra chunks before data when given).
inline std::vector<uint8_t> MakeWav(int channels, int rate, int bits,
                                    const std::vector<uint8_t>& pcm,
                                    const std::vector<uint8_t>& extraChunks = {}) {
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // Holds the place of the RIFF size, which is known only once everything has been appended.
    Put32(out, 0);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    // The length of the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * bits / 8);
    Put16(out, channels * bits / 8);
    Put16(out, bits);
    // Copied as they are, so the caller supplies whole chunks with their own tags and sizes.
    out.insert(out.end(), extraChunks.begin(), extraChunks.end());
    PutTag(out, "data");
    Put32(out, static_cast<uint32_t>(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
    // The size leaves out the RIFF tag and the size field itself: 1000 bytes of samples without
    // extra chunks give 1044 - 8 = 1036.
    const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return out;
}

inline std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    // The cast keeps the bit pattern of negative samples: -300 is stored as D4 FE.
    for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
    return out;
}

// A file that can't be opened gives an empty vector, not an error.
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The reverse of Samples16. An odd last byte is dropped: 5 bytes give 2 samples.
inline std::vector<int16_t> AsSamples16(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

// Runs a shell command; fails the test when it does not succeed.
inline bool RunCommand(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    // Records the failure but goes on; callers that need the command's result assert on the return
    // value.
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}

// A folder of its own for one test's files.
class ScratchFolder {
public:
    // Has to run inside a test, since the folder is named after the current one. The process id
    // keeps test processes running side by side apart.
    ScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        for (char& c : name) {
            // Parameterized test names contain slashes, which would otherwise make nested folders.
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() /
                ("vaskel-sound-" + name + "-" + std::to_string(getpid()));
        // Clears what an earlier process with the same id may have left.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code form doesn't throw on a failed removal; an exception leaving a destructor
        // would end the program.
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace sound_test
