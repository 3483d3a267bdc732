// stream_test_files.h: what the stream tests share: a scratch folder that is the current
// directory, a leak check on tracked memory, files of known bytes, and reads that wait for
// an asynchronous stream to finish.
#pragma once

#include "file/stream_functions.h"
#include "support/tracked_memory.h"

#include "platform/scratch_dir.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Bytes that differ from their neighbours and from another seed's, so a misplaced or stale
// byte shows.
inline std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Overwrites the file's bytes in place (same file, same size), behind the engine's back.
inline void OverwriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Polls until done() holds; false after a generous limit, so a hang fails instead of blocking.
inline bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A plain-file Read followed by waiting until the stream is idle, so the data is there.
inline size_t ReadAndWait(void* buffer, size_t size, size_t count, StreamHandle stream) {
    const size_t n = ReadFileStream(buffer, size, count, stream);
    EXPECT_TRUE(WaitFor([&] { return IdleCheckFileStream(stream) == 1; }));
    return n;
}

// Every test runs in its own folder and must give back every tracked block it took.
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override { blocks_ = GetTrackedBlockCount(); }
    void TearDown() override {
        EXPECT_EQ(GetTrackedBlockCount(), blocks_) << "tracked blocks leaked";
    }

    ScratchDir dir_;

private:
    int32_t blocks_ = 0;
};

// The four ways to open a plain-file stream.
struct OpenMode {
    int32_t useCache;
    int32_t async;
    const char* name;
};
inline constexpr OpenMode kOpenModes[] = {
    {0, 0, "direct"}, {1, 0, "cached"}, {0, 1, "async"}, {1, 1, "cachedAsync"}};

inline void PrintTo(const OpenMode& mode, std::ostream* out) { *out << mode.name; }

inline std::string ModeName(const ::testing::TestParamInfo<OpenMode>& info) {
    return info.param.name;
}
