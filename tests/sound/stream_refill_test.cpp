// The refill rule of a streamed sound on its cursor arithmetic: four units at the start, then
// enough to be three units ahead of the play cursor, an eighth of a unit when already there,
// nothing when the play cursor lies outside the four units written last; whole frames always.
#include "sound/sound_state.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace {

struct RefillCase {
    const char* what;
    uint32_t play;
    int32_t write;
    int32_t unit;
    int32_t align;
    int32_t expectedBytes;
    int32_t expectedOffset;
};

// unit 1024 bytes, ring 6144; 128ths of a unit are 8 bytes.
const RefillCase kCases[] = {
    {"start writes four units at 0", 3000, -1, 1024, 4, 4096, 0},
    {"four units ahead: an eighth", 0, 4096, 1024, 4, 128, 4096},
    {"exactly three units ahead: an eighth", 1024, 4096, 1024, 4, 128, 4096},
    {"a frame short of three units: one 128th of a unit", 1028, 4096, 1024, 4, 8, 4096},
    {"two and a half units ahead: half a unit", 1536, 4096, 1024, 4, 512, 4096},
    {"one unit ahead: two units", 3072, 4096, 1024, 4, 2048, 4096},
    {"one byte ahead: three units", 4095, 4096, 1024, 4, 3072, 4096},
    {"play cursor on the write position: overtaken, nothing", 4096, 4096, 1024, 4, 0, 4096},
    {"play cursor just past the write position: nothing", 4100, 4096, 1024, 4, 0, 4096},
    {"four units and a frame ahead: outside, nothing", 6140, 4096, 1024, 4, 0, 4096},
    {"ahead across the wrap of the ring", 5120, 1024, 1024, 4, 1024, 1024},
    {"three units across the wrap: an eighth", 4096, 1024, 1024, 4, 128, 1024},
    {"a unit that is not a multiple of 128 rounds to frames", 0, 1100, 441 * 3, 6, 2868, 1100},
    {"an eighth of an odd unit rounds down to frames", 0, 3 * 1764, 1764, 4, 220, 5292},
    {"mono 8-bit frames of one byte", 700, 1000, 1000, 1, 2703, 1000},
};

class StreamRefill : public ::testing::TestWithParam<RefillCase> {};

TEST_P(StreamRefill, Amount) {
    const RefillCase& c = GetParam();
    int32_t offset = -7;
    const int32_t bytes = ComputeStreamRefill(c.play, c.write, c.unit, c.align, &offset);
    EXPECT_EQ(bytes, c.expectedBytes) << c.what;
    EXPECT_EQ(bytes % c.align, 0) << c.what;
    if (bytes > 0) {
        EXPECT_EQ(offset, c.expectedOffset) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamRefill, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.what; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// Driving the rule as the service does, with the play cursor moving by varying steps, keeps
// the data ahead of the cursor between one and four units and never writes over unplayed data.
TEST(StreamRefillRun, KeepsTheCursorInsideWrittenData) {
    const int32_t unit = 4410 * 4 / 4;  // a 1/8 s unit of 16-bit stereo 11025 Hz
    const int32_t ring = unit * 6;
    int32_t write = -1;
    uint32_t play = 0;
    int64_t written = 0, played = 0;
    uint32_t seed = 12345;
    for (int step = 0; step < 5000; ++step) {
        int32_t offset = 0;
        const int32_t bytes = ComputeStreamRefill(play, write, unit, 4, &offset);
        if (bytes > 0) {
            // Never past the unplayed data: what is written stays within the ring ahead.
            ASSERT_LE(written + bytes - played, ring) << step;
            written += bytes;
            write = (offset + bytes) % ring;
        }
        const int64_t ahead = written - played;
        ASSERT_GT(ahead, 0) << step;
        if (step > 0) {
            ASSERT_GE(ahead, unit) << step;
        }
        // The device takes a little less than a frame's worth at 60 frames a second, plus jitter.
        seed = seed * 1103515245u + 12345u;
        const int32_t take = (176 + static_cast<int32_t>(seed >> 24) % 64) * 4;
        played += take;
        play = static_cast<uint32_t>((play + take) % ring);
    }
}

}  // namespace
