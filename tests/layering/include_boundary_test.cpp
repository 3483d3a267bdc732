// Only engine/platform/ may include platform libraries or POSIX headers: this test reads every
// source and header elsewhere in the engine, the demos and the tools and lists each include
// that crosses the boundary.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Headers that belong to the platform layer alone: whole names, and prefixes that cover a
// library's folder or family ("libav" covers libavcodec/, libavformat/, ...).
const char* const kPlatformOnlyNames[] = {
    "SDL.h",    "iconv.h",     "ft2build.h", "unistd.h", "pthread.h", "dlfcn.h",   "fcntl.h",
    "dirent.h", "semaphore.h", "poll.h",     "sched.h",  "netdb.h",   "termios.h", "spawn.h",
    "fluidsynth.h", "hb.h",
};
const char* const kPlatformOnlyPrefixes[] = {
    "SDL2/", "SDL_",     "freetype/", "fontconfig/", "libav", "libsw",
    "sys/",  "netinet/", "arpa/",     "linux/",      "X11/",  "fluidsynth/",
    "hb-",   "harfbuzz/", "openssl/", "alsa/",  "epoxy/", "GL/",
    "GLES",  "EGL/",      "KHR/",
};

// Names must match in full, while prefixes match at the start of the header. So "unistd.h" is
// caught but "my_unistd.h" is not, and "libavcodec/avcodec.h" is caught by "libav".
bool IsPlatformOnly(const std::string& header) {
    for (const char* name : kPlatformOnlyNames) {
        if (header == name) return true;
    }
    for (const char* prefix : kPlatformOnlyPrefixes) {
        // rfind with position 0 can match only at the very start, so it works as a starts-with
        // test.
        if (header.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// One include that crosses the boundary; line counts from 1.
struct Violation {
    std::string file;
    int line;
    std::string header;
};

// The header named by an #include line (spaces allowed around '#'), or "" for other lines.
std::string IncludedHeader(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return "";
    // The closing mark must fit the opening one: '>' for '<', and a quote for a quote. If it is
    // absent, the line counts as no include.
    const size_t end = line.find(line[i] == '<' ? '>' : '"', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// Appends to out without clearing it, so one list can gather the findings of many files. The
// caller chooses the name that file carries into the messages.
void ScanText(const std::string& file, std::istream& text, std::vector<Violation>* out) {
    std::string line;
    int number = 0;
    while (std::getline(text, line)) {
        ++number;
        const std::string header = IncludedHeader(line);
        if (!header.empty() && IsPlatformOnly(header)) out->push_back({file, number, header});
    }
}

// Extensions are compared exactly, so an upper-case one would be passed over.
bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".c" ||
           ext == ".inl";
}

// Scans the folders under root; returns the number of files read.
size_t ScanTree(const fs::path& root, std::vector<Violation>* out) {
    size_t files = 0;
    // Built from root in the same way as the paths of the walk below, so that a plain path
    // comparison recognises the folder.
    const fs::path platform = root / "engine" / "platform";
    for (const char* top : {"engine", "demos", "tools"}) {
        const fs::path base = root / top;
        // A top folder that does not exist is skipped without an error. The returned count lets
        // the caller notice when nothing at all was read.
        if (!fs::is_directory(base)) continue;
        // The loop holds the iterator itself because disable_recursion_pending is a call on it,
        // which a range-based for would not offer.
        for (auto it = fs::recursive_directory_iterator(base);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && it->path() == platform) {
                // Keeps the walk out of the platform folder, where these headers are allowed,
                // while its sibling folders are still read.
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file() || !IsSource(it->path())) continue;
            std::ifstream text(it->path());
            ScanText(fs::relative(it->path(), root).string(), text, out);
            ++files;
        }
    }
    return files;
}

std::string Describe(const std::vector<Violation>& violations) {
    std::ostringstream text;
    for (const Violation& v : violations)
        text << v.file << ":" << v.line << ": #include " << v.header << "\n";
    return text.str();
}

// The fixture mixes six includes to report with lines to leave alone: a standard header, a project
// header, a name that merely ends like a listed one, and a commented-out include.
TEST(IncludeBoundary, ScannerReportsBadIncludesAndOnlyThose) {
    std::istringstream fixture(
        "// fixture\n"
        "#include <cstdio>\n"
        "#include <unistd.h>\n"
        "  #  include \"SDL2/SDL.h\"\n"
        "#include <sys/stat.h>\n"
        "#include \"platform/file.h\"\n"
        "#include <my_unistd.h>\n"
        "#include <libavcodec/avcodec.h>\n"
        "// #include <pthread.h>\n"
        "#include <ft2build.h>\n"
        "#include <epoxy/gl.h>\n");
    std::vector<Violation> found;
    ScanText("fixture.cpp", fixture, &found);
    // Fatal on purpose: the loop below indexes arrays of six, so a longer result must not reach
    // it.
    ASSERT_EQ(found.size(), 6u) << Describe(found);
    // Positions in the fixture, counting its opening comment as 1.
    const int lines[] = {3, 4, 5, 8, 10, 11};
    const char* headers[] = {"unistd.h",   "SDL2/SDL.h", "sys/stat.h", "libavcodec/avcodec.h",
                             "ft2build.h", "epoxy/gl.h"};
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].file, "fixture.cpp");
        EXPECT_EQ(found[i].line, lines[i]);
        EXPECT_EQ(found[i].header, headers[i]);
    }
}

// FFmpeg belongs to the movie service alone: no other platform folder includes it either.
bool IsMediaOnly(const std::string& header) {
    // Both prefixes must also stay in kPlatformOnlyPrefixes, since ScanText reports only headers
    // that pass IsPlatformOnly and this filter works on its findings.
    return header.rfind("libav", 0) == 0 || header.rfind("libsw", 0) == 0;
}

// Walks the platform folder but not its media folder and returns the number of files read. Unlike
// ScanTree, it expects the platform folder to exist.
size_t ScanPlatformForMedia(const fs::path& root, std::vector<Violation>* out) {
    size_t files = 0;
    const fs::path platform = root / "engine" / "platform";
    const fs::path media = platform / "media";
    for (auto it = fs::recursive_directory_iterator(platform);
         it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path() == media) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSource(it->path())) continue;
        std::ifstream text(it->path());
        // Findings go to a list of their own first, because other platform headers are allowed
        // here and only the FFmpeg ones may reach out.
        std::vector<Violation> found;
        ScanText(fs::relative(it->path(), root).string(), text, &found);
        for (const Violation& v : found)
            if (IsMediaOnly(v.header)) out->push_back(v);
        ++files;
    }
    return files;
}

TEST(IncludeBoundary, OnlyTheMediaServiceIncludesFFmpeg) {
    const char* source = VASKEL_SOURCE_DIR;  // set by the build
    std::vector<Violation> found;
    // An empty list means something only if files were read, so the count is asserted first.
    ASSERT_GT(ScanPlatformForMedia(source, &found), 0u);
    EXPECT_TRUE(found.empty()) << "FFmpeg headers included outside engine/platform/media/:\n"
                               << Describe(found);
    // The media service itself does include them, so the scan looks at real includes.
    std::ifstream media(fs::path(source) / "engine/platform/media/media_movie.cpp");
    // This one file is scanned as a counter-check: if the prefixes stopped matching, the list
    // above would be empty for the wrong reason and the count below would be 0.
    std::vector<Violation> inMedia;
    ScanText("media_movie.cpp", media, &inMedia);
    size_t ffmpeg = 0;
    for (const Violation& v : inMedia) ffmpeg += IsMediaOnly(v.header) ? 1 : 0;
    EXPECT_GT(ffmpeg, 0u);
}

TEST(IncludeBoundary, OnlyThePlatformLayerIncludesPlatformHeaders) {
    const char* source = VASKEL_SOURCE_DIR;  // set by the build
    std::vector<Violation> found;
    const size_t files = ScanTree(source, &found);
    // Stops a wrong source path from passing as a tree without violations.
    ASSERT_GT(files, 0u) << "no sources found under " << source;
    EXPECT_TRUE(found.empty()) << "platform headers included outside engine/platform/:\n"
                               << Describe(found);
}

}  // namespace
