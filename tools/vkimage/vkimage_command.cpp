// vkimage_command.cpp: the vkimage command line. It works on the engine's lower layers (files,
// loaders, format conversion) and never starts the engine, so it opens no window.
#include "vkimage_command.h"

#include "rgba_export.h"

#include "platform/system/text_codec.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

void PrintUsage(FILE* err) {
    std::fprintf(err,
                 "usage: vkimage decode FILE OUT.rgba\n"
                 "  decodes FILE (BMP, JPEG, PNG, BGRA, TGA, DDS; FILE_a gives the alpha)\n"
                 "  and writes its pixels as raw RGBA8, rows from the top\n");
}

// path is the command line's (UTF-8); the engine opens it by its CP932 form.
int Decode(const char* path, const char* outPath, FILE* out, FILE* err) {
    std::vector<char> enginePath(std::strlen(path) + 1);
    if (PlatformArgumentToCp932(path, enginePath.data(), enginePath.size()) < 0) {
        std::fprintf(err,
                     "vkimage: %s: the name has a character that Shift-JIS (CP932) cannot hold\n",
                     path);
        return EXIT_FAILED;
    }
    RgbaPicture picture;
    if (DecodeFileToRgba(enginePath.data(), &picture) != 0) {
        std::fprintf(err, "vkimage: %s: not a picture the engine can decode\n", path);
        return EXIT_FAILED;
    }
    FILE* file = std::fopen(outPath, "wb");
    if (file == nullptr) {
        std::fprintf(err, "vkimage: %s: cannot create: %s\n", outPath, std::strerror(errno));
        return EXIT_FAILED;
    }
    const size_t written = std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), file);
    const bool closed = std::fclose(file) == 0;
    if (written != picture.pixels.size() || !closed) {
        std::fprintf(err, "vkimage: %s: write failed\n", outPath);
        return EXIT_FAILED;
    }
    std::fprintf(out, "%dx%d\n", picture.width, picture.height);
    return EXIT_DONE;
}

}  // namespace

int RunVkimage(int argc, const char* const* argv, FILE* out, FILE* err) {
    if (argc == 4 && std::strcmp(argv[1], "decode") == 0) {
        return Decode(argv[2], argv[3], out, err);
    }
    PrintUsage(err);
    return EXIT_USAGE;
}
