// vka_commands.cpp: pack, list and extract.
#include "vka_commands.h"

#include "archive_image.h"
#include "file/archive_format.h"
#include "file/archive_writer.h"

#include "platform/system/terminal.h"
#include "platform/system/text_codec.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: vka pack DIR OUT.VKA [--key S] [--version N] [--store]\n"
    "       vka list A.VKA [--key S]\n"
    "       vka extract A.VKA DIR [--key S]\n";

struct Arguments {
    std::vector<std::string> positional;
    const char* key = nullptr;
    int version = 3;
    bool store = false;
};

// Parses the words after the command; false on anything unknown or malformed.
bool ParseArguments(int argc, const char* const* argv, bool packing, Arguments* args) {
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--key" && i + 1 < argc) {
            args->key = argv[++i];
        } else if (packing && word == "--version" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value.size() != 1 || value[0] < '0' || value[0] > '0' + ARCHIVE_MAX_VERSION)
                return false;
            args->version = value[0] - '0';
        } else if (packing && word == "--store") {
            args->store = true;
        } else if (word.size() > 1 && word[0] == '-') {
            return false;
        } else {
            args->positional.push_back(word);
        }
    }
    return true;
}

// A command-line path as an engine path (CP932); false when it has no CP932 form.
bool ToEnginePath(const std::string& utf8, std::string* engine) {
    std::vector<char> buffer(utf8.size() * 2 + 1);
    if (PlatformUtf8ToCp932Strict(utf8.data(), utf8.size(), buffer.data(), buffer.size()) < 0)
        return false;
    *engine = buffer.data();
    return true;
}

std::string ToDisplay(const std::string& cp932) {
    std::vector<char> buffer(cp932.size() * 3 + 1);
    PlatformCp932ToUtf8(cp932.data(), cp932.size(), buffer.data(), buffer.size());
    return buffer.data();
}

struct Progress {
    std::FILE* err;
    bool shown = false;
};

void ShowProgress(void* user, int64_t done, int64_t total, const char* name) {
    auto* progress = static_cast<Progress*>(user);
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    std::string shown = name != nullptr ? ToDisplay(name) : std::string("done");
    for (char& c : shown)
        if (c == '\\') c = '/';
    if (shown.size() > 60) shown = "..." + shown.substr(shown.size() - 57);
    // One line, rewritten in place: carriage return, text, clear to the end of the line.
    std::fprintf(progress->err, "\r%3d%%  %s\x1b[K", percent, shown.c_str());
    if (name == nullptr) std::fputc('\n', progress->err);
    std::fflush(progress->err);
    progress->shown = true;
}

bool Inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

int Pack(const Arguments& args, std::FILE* err) {
    if (args.positional.size() != 2) {
        std::fputs(kUsage, err);
        return VKA_EXIT_USAGE;
    }
    const std::string& directory = args.positional[0];
    const std::string& output = args.positional[1];
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) {
        std::fprintf(err, "vka: %s is not a directory\n", directory.c_str());
        return VKA_EXIT_FAILURE;
    }
    if (Inside(output, directory)) {
        std::fprintf(err, "vka: the archive %s would lie inside the directory it packs\n",
                     output.c_str());
        return VKA_EXIT_FAILURE;
    }
    std::string engineDirectory, engineOutput;
    if (!ToEnginePath(directory, &engineDirectory) || !ToEnginePath(output, &engineOutput)) {
        std::fprintf(err, "vka: a path has no Shift-JIS form\n");
        return VKA_EXIT_FAILURE;
    }
    ArchivePackOptions options;
    options.keyString = args.key;
    options.version = args.version;
    options.store = args.store ? 1 : 0;
    Progress progress{err};
    if (PlatformIsTerminal(PLATFORM_STDERR) && err == stderr) {
        options.progress = ShowProgress;
        options.user = &progress;
    }
    if (PackArchive(engineDirectory.c_str(), engineOutput.c_str(), &options) != 0) {
        if (progress.shown) std::fputc('\n', err);
        std::fprintf(err,
                     "vka: packing %s failed (an unreadable file, a name without a Shift-JIS "
                     "form, a file of 2 GiB or more, or an archive past 4 GiB)\n",
                     directory.c_str());
        return VKA_EXIT_FAILURE;
    }
    return VKA_EXIT_OK;
}

int List(const Arguments& args, std::FILE* out, std::FILE* err) {
    if (args.positional.size() != 1) {
        std::fputs(kUsage, err);
        return VKA_EXIT_USAGE;
    }
    ArchiveImage image;
    std::string error;
    if (OpenArchiveImage(args.positional[0], args.key, &image, &error) != 0) {
        std::fprintf(err, "vka: %s\n", error.c_str());
        return VKA_EXIT_FAILURE;
    }
    for (const ArchiveMember& member : image.members) {
        std::string path = ToDisplay(member.path);
        for (char& c : path)
            if (c == '\\') c = '/';
        if (member.isDirectory) {
            std::fprintf(out, "%10s %10s  %s/\n", "<dir>", "-", path.c_str());
        } else {
            std::fprintf(out, "%10u %10u  %s\n", member.dataSize, member.storedSize, path.c_str());
        }
    }
    return VKA_EXIT_OK;
}

// The member's path below the output folder; false for a name that could leave it.
bool SafeRelativePath(const std::string& cp932, fs::path* relative) {
    std::vector<char> buffer(cp932.size() * 3 + 1);
    if (PlatformCp932ToUtf8Strict(cp932.data(), cp932.size(), buffer.data(), buffer.size()) < 0)
        return false;
    const std::string utf8 = buffer.data();
    fs::path result;
    size_t start = 0;
    while (start <= utf8.size()) {
        size_t end = utf8.find('\\', start);
        if (end == std::string::npos) end = utf8.size();
        const std::string part = utf8.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos)
            return false;
        result /= part;
        start = end + 1;
    }
    *relative = result;
    return true;
}

void SetWriteTime(const fs::path& path, uint64_t fileTime) {
    // Win32 file times count 100 ns from 1601; the system clock counts from 1970.
    constexpr uint64_t kUnixEpoch = 116444736000000000ull;
    // Times the clocks cannot hold (before 1970, after 2262) are left alone.
    constexpr uint64_t kLatest = static_cast<uint64_t>(INT64_MAX) / 100;
    if (fileTime < kUnixEpoch || fileTime - kUnixEpoch > kLatest) return;
    const std::chrono::sys_time<std::chrono::nanoseconds> when{
        std::chrono::nanoseconds((fileTime - kUnixEpoch) * 100)};
    std::error_code ignored;
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when), ignored);
}

int Extract(const Arguments& args, std::FILE* err) {
    if (args.positional.size() != 2) {
        std::fputs(kUsage, err);
        return VKA_EXIT_USAGE;
    }
    ArchiveImage image;
    std::string error;
    if (OpenArchiveImage(args.positional[0], args.key, &image, &error) != 0) {
        std::fprintf(err, "vka: %s\n", error.c_str());
        return VKA_EXIT_FAILURE;
    }
    const fs::path root = args.positional[1];
    std::error_code ec;
    fs::create_directories(root, ec);
    if (!fs::is_directory(root, ec)) {
        std::fprintf(err, "vka: cannot create %s\n", root.c_str());
        return VKA_EXIT_FAILURE;
    }
    std::vector<uint8_t> data;
    for (const ArchiveMember& member : image.members) {
        fs::path relative;
        if (!SafeRelativePath(member.path, &relative)) {
            std::fprintf(err, "vka: unsafe or unconvertible name %s\n",
                         ToDisplay(member.path).c_str());
            return VKA_EXIT_FAILURE;
        }
        const fs::path target = root / relative;
        if (member.isDirectory) {
            fs::create_directories(target, ec);
            if (!fs::is_directory(target, ec)) {
                std::fprintf(err, "vka: cannot create %s\n", target.c_str());
                return VKA_EXIT_FAILURE;
            }
            continue;
        }
        if (ReadArchiveMember(&image, member, &data, &error) != 0) {
            std::fprintf(err, "vka: %s\n", error.c_str());
            return VKA_EXIT_FAILURE;
        }
        std::FILE* file = std::fopen(target.c_str(), "wb");
        bool written =
            file != nullptr && std::fwrite(data.data(), 1, data.size(), file) == data.size();
        if (file != nullptr && std::fclose(file) != 0) written = false;
        if (!written) {
            std::fprintf(err, "vka: cannot write %s\n", target.c_str());
            return VKA_EXIT_FAILURE;
        }
        SetWriteTime(target, member.lastWriteTime);
    }
    return VKA_EXIT_OK;
}

}  // namespace

int RunVka(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    if (argc < 2) {
        std::fputs(kUsage, err);
        return VKA_EXIT_USAGE;
    }
    const std::string command = argv[1];
    const bool packing = command == "pack";
    Arguments args;
    if ((!packing && command != "list" && command != "extract") ||
        !ParseArguments(argc, argv, packing, &args)) {
        std::fputs(kUsage, err);
        return VKA_EXIT_USAGE;
    }
    if (packing) return Pack(args, err);
    if (command == "list") return List(args, out, err);
    return Extract(args, err);
}
