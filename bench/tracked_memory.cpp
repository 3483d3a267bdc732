// Tracked allocation against the plain heap, and the cost of one log line.
#include "support/tracked_memory.h"

#include "support/log.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

void BM_TrackedAllocFree(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        void* data = TrackedAlloc(size, "bench", 1);
        benchmark::DoNotOptimize(data);
        TrackedFree(data);
    }
}
BENCHMARK(BM_TrackedAllocFree)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);

void BM_MallocFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* data = std::malloc(size);
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);

// With 1000 other blocks live, so the list is not trivially short.
void BM_TrackedAllocFreeWithLiveBlocks(benchmark::State& state) {
    void* live[1000];
    for (void*& block : live) block = TrackedAlloc(32, "live", 0);
    for (auto _ : state) {
        void* data = TrackedAlloc(256, "bench", 1);
        benchmark::DoNotOptimize(data);
        TrackedFree(data);
    }
    for (void* block : live) TrackedFree(block);
}
BENCHMARK(BM_TrackedAllocFreeWithLiveBlocks);

// The log opens, appends to and closes its file on every call.
void BM_LogWriteShortLine(benchmark::State& state) {
    std::random_device random;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vaskel_bench_log_" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    SetLogFolder(folder.c_str());
    OpenLog();
    // "ＣＯＭの初期化... 成功しました\n" in CP932, as the engine holds it.
    const char* line =
        "\x82\x62\x82\x6e\x82\x6c\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x2e\x2e\x2e\x20\x90\xac\x8c\xf7"
        "\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x0a";
    for (auto _ : state) LogWrite(line);
    SetLogFolder("");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LogWriteShortLine);

void BM_LogWriteWhileOff(benchmark::State& state) {
    SetLogFolder("");
    for (auto _ : state) LogWrite("dropped line\n");
}
BENCHMARK(BM_LogWriteWhileOff);

}  // namespace

BENCHMARK_MAIN();
