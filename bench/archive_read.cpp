// archive_read.cpp: reading a 16 MB file in 4 KB pieces through the archive-aware stream
// functions (a plain file, a stored member, a compressed member) against plain reads of the
// same file through the platform layer.
#include "file/archive_reader.h"
#include "file/archive_writer.h"

#include "platform/file/file.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// 16 << 20 is 16,777,216 bytes, a whole 4096 pieces of 4096 bytes. Every pass is checked against
// this total, so the data must have exactly this length.
constexpr size_t kFileSize = 16 << 20;
constexpr size_t kPiece = 4096;

// Text-like data that the archive's LZ compresses to about half, so the compressed member
// exercises real matches rather than a stream of literals.
std::string MakeData() {
    std::string data;
    data.reserve(kFileSize);
    // A fixed seed, so each run packs and reads the same bytes.
    uint32_t x = 12345;
    while (data.size() < kFileSize) {
        // The unsigned product wraps at 32 bits, which is the generator's modulus. The next line
        // takes the upper half because the low bits of such a generator repeat after short
        // periods.
        x = x * 1103515245u + 12345u;
        const uint32_t r = x >> 16;
        // About one draw in three adds repeated text for the LZ to match; the others add a letter
        // and an arbitrary byte. With r = 300, 300 % 3 is 0 and 300 % 97 is 9, giving "sprite
        // frame 9;".
        if (r % 3 == 0) {
            data += "sprite frame " + std::to_string(r % 97) + ";";
        } else {
            data += static_cast<char>('a' + r % 26);
            data += static_cast<char>(r >> 8);
        }
    }
    // The last append can run past the end by up to 15 bytes, so the surplus is cut off.
    data.resize(kFileSize);
    return data;
}

// A folder with src/data.bin, STORE.VKA (stored) and PACK.VKA (compressed), made once.
class Files {
public:
    Files() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vaskel-bench-archive-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_ / "src");
        // The pack calls and the benchmarks use relative names, so this folder has to stay the
        // working directory while they run.
        std::filesystem::current_path(folder_);
        const std::string data = MakeData();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before PackArchive reads it.
        std::ofstream(folder_ / "src" / "data.bin", std::ios::binary) << data;
        ArchivePackOptions options;
        options.store = 1;
        ok_ = PackArchive("src", "STORE.VKA", &options) == 0;
        options.store = 0;
        // Skipped when the first pack failed, so ok_ is true only if both archives were built.
        ok_ = ok_ && PackArchive("src", "PACK.VKA", &options) == 0;
        ClearArchiveTable();
    }
    ~Files() {
        ClearArchiveTable();
        std::error_code ignored;
        // Leaves the folder first, since some systems refuse to remove a current directory. The
        // error_code overloads report failure without throwing from the destructor.
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    bool ok() const { return ok_; }

private:
    std::filesystem::path folder_;
    bool ok_ = false;
};

// Built on the first call, which each benchmark makes before its loop, so packing is not timed.
Files& TheFiles() {
    static Files files;
    return files;
}

void ReadThroughArchiveSet(benchmark::State& state, const char* path) {
    if (!TheFiles().ok()) {
        state.SkipWithError("could not build the archives");
        return;
    }
    const StreamFunctions* fs = GetArchiveStreamFunctions();
    std::vector<char> buffer(kPiece);
    for (auto _ : state) {
        const StreamHandle h = fs->Open(path, 0, 0, 0);
        if (h == 0) {
            state.SkipWithError("open failed");
            return;
        }
        // Open and close are inside the timed loop too. The element size passed to Read is 1, so n
        // counts bytes.
        size_t total = 0;
        size_t n = 0;
        while ((n = fs->Read(buffer.data(), 1, kPiece, h)) > 0) total += n;
        fs->Close(h);
        if (total != kFileSize) {
            state.SkipWithError("short read");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_PlatformReadFile(benchmark::State& state) {
    if (!TheFiles().ok()) {
        state.SkipWithError("could not build the archives");
        return;
    }
    std::vector<char> buffer(kPiece);
    for (auto _ : state) {
        const PlatformFile file = PlatformOpenFile("src/data.bin", PLATFORM_FILE_READ,
                                                   PLATFORM_SHARE_READ, PLATFORM_OPEN_EXISTING);
        size_t total = 0;
        int64_t n = 0;
        // Stops at 0 and at a negative result alike, so a failed read shows up below as a short
        // total.
        while ((n = PlatformReadFile(file, buffer.data(), kPiece)) > 0) {
            total += static_cast<size_t>(n);
        }
        PlatformCloseFile(file);
        if (total != kFileSize) {
            state.SkipWithError("short read");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_ArchiveSetPlainFile(benchmark::State& state) {
    ReadThroughArchiveSet(state, "src\\data.bin");
}
void BM_ArchiveSetStoredMember(benchmark::State& state) {
    ReadThroughArchiveSet(state, "STORE\\data.bin");
}
void BM_ArchiveSetCompressedMember(benchmark::State& state) {
    ReadThroughArchiveSet(state, "PACK\\data.bin");
}

// Wall-clock time, so that waiting for the disk counts as well as processor time.
BENCHMARK(BM_PlatformReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveSetPlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveSetStoredMember)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveSetCompressedMember)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
