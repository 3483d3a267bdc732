// vka_test_support.h: files and vka runs for the vka tests.
#pragma once

#include "vka_commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vka_test {

namespace fs = std::filesystem;

// Runs vka commands in process and returns their exit code and captured text. Vka puts the program
// name before the given words and passes RunVka two temporary files, which Drain rewinds, reads
// and closes. The file helpers work in binary, and WriteFile makes missing parent folders first.
inline void WriteFile(const fs::path& path, const std::string& data) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Result {
    int code;
    std::string out, err;
};

inline std::string Drain(std::FILE* f) {
    std::rewind(f);
    std::string s;
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
    return s;
}

inline Result Vka(std::vector<const char*> words) {
    words.insert(words.begin(), "vka");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int code = RunVka(static_cast<int>(words.size()), words.data(), out, err);
    return {code, Drain(out), Drain(err)};
}

}  // namespace vka_test
