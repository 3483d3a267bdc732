// Any bytes as an archive file: the harness scrambles them with the default key (so the fuzzer
// works on the plain layout), writes them beside a scratch folder as F.VKA and then lists and
// reads everything the archive-aware stream functions find under F\.
#include "file/archive_reader.h"

#include "file/archive_format.h"
#include "file/stream_functions.h"
#include "support/tracked_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

std::string ScratchFolder() {
    static std::string folder;
    if (folder.empty()) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("vaskel-fuzz-archive-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
        folder = path.string();
    }
    return folder;
}

void ReadWhole(const StreamFunctions* set, const std::string& path) {
    const StreamHandle handle = set->Open(path.c_str(), 0, 1, 0);
    if (handle == 0) return;
    std::vector<uint8_t> buffer(4096);
    for (int i = 0; i < 4096; ++i) {
        const size_t got = set->Read(buffer.data(), 1, buffer.size(), handle);
        if (got == 0 || got == static_cast<size_t>(-1)) break;
    }
    set->Seek(handle, -7, STREAM_SEEK_END);
    set->Read(buffer.data(), 1, 13, handle);
    set->Close(handle);
}

// Lists folder (an engine path ending in a separator) and reads its files; one level deeper
// for the directories found.
void Walk(const StreamFunctions* set, const std::string& folder, int depth) {
    FileInfo info;
    const FindHandle find = set->FindFirst((folder + "*").c_str(), &info);
    if (find == NO_FIND_HANDLE) return;
    int listed = 0;
    do {
        const std::string name = info.name;
        if (name == "." || name == "..") continue;
        if (info.isDirectory) {
            if (depth < 2) Walk(set, folder + name + "\\", depth + 1);
        } else {
            ReadWhole(set, folder + name);
        }
    } while (++listed < 64 && set->FindNext(find, &info) == 0);
    set->FindClose(find);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string folder = ScratchFolder();
    std::vector<uint8_t> bytes(data, data + size);
    uint8_t key[ARCHIVE_KEY_SIZE];
    DeriveArchiveKey(nullptr, key);
    ApplyArchiveKey(bytes.data(), bytes.size(), 0, key);
    FILE* file = std::fopen((folder + "/F.VKA").c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    const int32_t blocksBefore = GetTrackedBlockCount();
    const StreamFunctions* set = GetArchiveStreamFunctions();
    Walk(set, folder + "/F/", 0);
    ReadWhole(set, folder + "/F/A.PNG");
    ReadWhole(set, folder + "/F/SUB/B.BMP");
    CloseUnreferencedArchives();
    if (GetTrackedBlockCount() != blocksBefore) std::abort();  // something was left open
    return 0;
}
