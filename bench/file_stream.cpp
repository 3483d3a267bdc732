// file_stream.cpp: sequential reads of a 1 MiB file in 4 KiB pieces through each kind of
// plain-file stream, beside stdio doing the same; and pieces served from a cache the file
// access thread has already filled.
#include "file/file_stream.h"

#include "file/stream_functions.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times 4 KiB reads of one generated test file through the engine's file streams and through
// stdio. TestFile writes the file on its first call and hands the same path to every later caller.
// The sequential benchmarks open, read to the end and close in each iteration, while the
// warm-cache one keeps a single stream open, moves it from window to window and times just the
// reads.
constexpr size_t kFileSize = 1 << 20;
constexpr size_t kPiece = 4096;

const std::string& TestFile() {
    static const std::string path = [] {
        const std::string name =
            (std::filesystem::temp_directory_path() / "vaskel_bench_stream.bin").string();
        std::vector<char> bytes(kFileSize);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
        FILE* out = std::fopen(name.c_str(), "wb");
        if (out != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return name;
    }();
    return path;
}

// Arguments: useCache, async.
void BM_StreamSequential(benchmark::State& state) {
    const int32_t useCache = static_cast<int32_t>(state.range(0));
    const int32_t async = static_cast<int32_t>(state.range(1));
    std::vector<char> piece(kPiece);
    for (auto _ : state) {
        const StreamHandle stream = OpenFileStream(TestFile().c_str(), useCache, 0, async);
        if (stream == 0) {
            state.SkipWithError("cannot open the test file");
            break;
        }
        // The first read that returns less than a whole piece ends the loop; 1 MiB holds exactly
        // 256 pieces, so no partial piece is left out.
        while (ReadFileStream(piece.data(), 1, kPiece, stream) == kPiece) {
            // Spins while the stream reports 0, so the piece is not used, nor the next read
            // issued, before this one is done.
            while (IdleCheckFileStream(stream) == 0) {
            }
            benchmark::DoNotOptimize(piece.data());
        }
        CloseFileStream(stream);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_StreamSequential)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"useCache", "async"})
    ->Unit(benchmark::kMicrosecond);

void BM_StdioSequential(benchmark::State& state) {
    std::vector<char> piece(kPiece);
    for (auto _ : state) {
        FILE* in = std::fopen(TestFile().c_str(), "rb");
        if (in == nullptr) {
            state.SkipWithError("cannot open the test file");
            break;
        }
        while (std::fread(piece.data(), 1, kPiece, in) == kPiece) {
            benchmark::DoNotOptimize(piece.data());
        }
        std::fclose(in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_StdioSequential)->Unit(benchmark::kMicrosecond);

// 128 KiB in 4 KiB pieces from a cache filled during an idle period (the wait is untimed).
void BM_StreamFromWarmCache(benchmark::State& state) {
    const StreamHandle stream = OpenFileStream(TestFile().c_str(), 1, 0, 0);
    if (stream == 0) {
        state.SkipWithError("cannot open the test file");
        return;
    }
    std::vector<char> piece(kPiece);
    int32_t position = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FileStreamCounters start;
        // Taken before the seek, so that bytes prefetched as soon as the stream has moved count
        // towards the wait below.
        GetFileStreamCounters(&start);
        SeekFileStream(stream, position, STREAM_SEEK_SET);
        for (FileStreamCounters now = start;
             now.prefetchedBytes - start.prefetchedBytes < static_cast<int64_t>(READ_CACHE_SIZE);
             GetFileStreamCounters(&now)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        state.ResumeTiming();
        for (int32_t done = 0; done < READ_CACHE_SIZE; done += static_cast<int32_t>(kPiece)) {
            ReadFileStream(piece.data(), 1, kPiece, stream);
            benchmark::DoNotOptimize(piece.data());
        }
        // Keeps each window's start in the first half of the file: with a 128 KiB cache the starts
        // run 0, 131072, 262144, 393216, then 0 again.
        position = (position + READ_CACHE_SIZE) % static_cast<int32_t>(kFileSize / 2);
    }
    CloseFileStream(stream);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * READ_CACHE_SIZE);
}
// The count is fixed because each iteration sleeps at least 5 ms untimed, which the library would
// not see when choosing a count from the timed part.
BENCHMARK(BM_StreamFromWarmCache)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
