// Movies from an archive and from bad files: an archive member plays with no copy of it on
// disk; files that are no movie, cut short, without video, empty, absurdly large, missing or
// inside a damaged archive give their log lines and -1 (or a movie that plays what it can and
// stops), never a crash, and leave no tracked memory behind.
#include "movie/movie_test_support.h"

#include "file/archive_writer.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace movie_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEmptyDump = "Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0";

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class MovieInput : public MovieProgram {
protected:
    // Plays graph until it stops by itself or ms pass; returns the last frame seen.
    int PlayOut(Handle graph, int32_t ms) {
        EXPECT_EQ(PlayMovieToGraph(graph), 0);
        const int32_t start = GetNowTime();
        while (GetNowTime() - start < ms && GetMovieStateToGraph(graph) == 1) {
            GameFrame(graph);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ShownFrame(graph);
    }

    // Ends the engine and checks that the log closes with an empty allocation dump.
    void ExpectCleanEnd() {
        EndEngine();
        started_ = false;
        const std::string log = Log();
        EXPECT_NE(log.rfind(kEmptyDump), std::string::npos)
            << log.substr(log.size() > 600 ? log.size() - 600 : 0);
    }
};

TEST_F(MovieInput, ArchiveMemberPlaysWithoutACopy) {
    fs::create_directories("data/clips");
    const std::string file = MakeMovie(kFormats[1]);
    ASSERT_FALSE(file.empty());
    fs::rename(file, "data/clips/" + file);
    ASSERT_EQ(PackArchive("data", "data.vka", nullptr), 0);
    fs::remove_all("data");
    const fs::path temp = folder_ / "tmp";
    fs::create_directories(temp);
    // Temporary files would go here; the folder itself goes with the test.
    struct TempDirScope {
        std::string old;
        bool had;
        explicit TempDirScope(const fs::path& dir) : had(std::getenv("TMPDIR") != nullptr) {
            if (had) old = std::getenv("TMPDIR");
            setenv("TMPDIR", dir.c_str(), 1);
        }
        ~TempDirScope() { had ? setenv("TMPDIR", old.c_str(), 1) : unsetenv("TMPDIR"); }
    } tempDir(temp);

    Start(DRAWING_METHOD_HARDWARE);
    const Handle graph = LoadImageToGraph(("data/clips/" + file).c_str(), 1);
    ASSERT_GE(graph, 0) << Log();
    EXPECT_NEAR(GetMovieTotalTimeToGraph(graph), kSeconds * 1000, 120);
    ASSERT_EQ(PlayMovieToGraph(graph), 0);
    int32_t at = -1;
    const int32_t start = GetNowTime();
    while (GetNowTime() - start < 600) {
        at = TellMovieToGraph(graph);
        GameFrame(graph);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NEAR(ShownFrame(graph), at * kFps / 1000, 1);
    EXPECT_TRUE(fs::is_empty(temp));
    ASSERT_EQ(DeleteGraph(graph), 0);
    EXPECT_TRUE(fs::is_empty(temp));
    for (const auto& entry : fs::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        // The archive, the log, the single-instance lock, the pictures the test took.
        EXPECT_TRUE(name == "data.vka" || name == "Log.txt" || name == "tmp" ||
                    name.rfind("capture", 0) == 0 || fs::path(name).extension() == ".lock")
            << "left behind: " << name;
    }
    ExpectCleanEnd();
}

struct BadInput {
    const char* name;
    // Makes the file "input.*" (or nothing) in the current folder; returns the path to load.
    std::string (*make)();
    const char* logLine;  // a line the load must log (UTF-8)
    bool opens;           // true: a movie that opens, plays what it can and stops
    int lastFrameAtLeast; // for one that opens: the last frame it shows is at least this
};

std::string NotAMovie() {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "this is a plain text file, neither picture nor movie\n";
    WriteBytes("input.txt", text);
    return "input.txt";
}

std::string Empty() {
    WriteBytes("input.webm", "");
    return "input.webm";
}

std::string AudioOnly() {
    const std::string file = MakeMovie(kFormats[0], true, 1);
    if (file.empty()) return "";
    // Keep the sound, drop the pictures.
    return Run("ffmpeg -nostdin -v error -y -i " + file + " -vn -c:a copy input.ogg") == 0
               ? "input.ogg"
               : "";
}

std::string NoVideo() {
    WriteBytes("input.srt", "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
    return Run("ffmpeg -nostdin -v error -y -i input.srt input.mkv") == 0 ? "input.mkv" : "";
}

// A raw YUV stream whose header announces 16384 x 16384 pictures.
std::string Huge() {
    std::string bytes = "YUV4MPEG2 W16384 H16384 F20:1 Ip A1:1 C420jpeg\nFRAME\n";
    bytes += std::string(4096, '\x10');
    WriteBytes("input.y4m", bytes);
    return "input.y4m";
}

// Pictures wider than any movie frame the player takes (cheap to make: 16 rows).
std::string Wide() {
    const MovieFormat wide{"wide", "avi", "-c:v mjpeg -q:v 8", 0};
    const std::string file = MakeMovie(wide, false, 1, 8200, 16);
    return file;
}

std::string Missing() { return "no_such_movie.webm"; }

std::string Truncated() {
    const std::string file = MakeMovie(kFormats[1]);
    if (file.empty()) return "";
    std::string bytes = ReadText(file);
    WriteBytes("input.webm", bytes.substr(0, bytes.size() * 55 / 100));
    return "input.webm";
}

std::string DamagedArchive() {
    fs::create_directories("pack");
    const std::string file = MakeMovie(kFormats[3]);
    if (file.empty()) return "";
    fs::rename(file, "pack/" + file);
    if (PackArchive("pack", "pack.vka", nullptr) != 0) return "";
    fs::remove_all("pack");
    std::string bytes = ReadText("pack.vka");
    // Scramble the middle of the member's data.
    for (size_t i = bytes.size() / 3; i < bytes.size() / 2; i += 7) bytes[i] ^= 0x5A;
    WriteBytes("pack.vka", bytes);
    return "pack/" + file;
}

const BadInput kBadInputs[] = {
    {"not_a_movie", NotAMovie, " が開けませんでした", false, 0},
    {"empty", Empty, "動画ファイルではない可能性があります！", false, 0},
    {"audio_only", AudioOnly, "動画ファイルではない可能性があります！", false, 0},
    {"no_video", NoVideo, "動画ファイルではない可能性があります！", false, 0},
    {"huge", Huge, " が開けませんでした", false, 0},
    {"wide", Wide, "DirectDrawSurface オブジェクトの作成に失敗しました", false, 0},
    {"missing", Missing, "グラフィックファイル no_such_movie.webm がありません", false, 0},
    {"truncated", Truncated, "", true, 15},
    {"damaged_archive", DamagedArchive, "", true, -1},
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

class MovieBadInputs : public MovieInput, public ::testing::WithParamInterface<BadInput> {};

TEST_P(MovieBadInputs, RefusedOrStoppedWithoutLeaks) {
    const BadInput& input = GetParam();
    const std::string path = input.make();
    ASSERT_FALSE(path.empty()) << "could not make " << input.name;
    Start(DRAWING_METHOD_HARDWARE);
    const Handle graph = LoadImageToGraph(path.c_str(), 1);
    const std::string log = Log();
    if (!input.opens) {
        EXPECT_EQ(graph, -1);
        EXPECT_NE(log.find(input.logLine), std::string::npos) << log;
        if (std::string(input.name) != "missing") {
            EXPECT_NE(log.find("ムービーファイルオープン処理時にエラーが発生しました"),
                      std::string::npos);
            EXPECT_NE(log.find("右記のグラフィックファイルのロードに失敗しました：" + path),
                      std::string::npos);
        }
    } else if (graph >= 0) {
        // Plays what it can, then stops on its last good frame.
        EXPECT_GE(PlayOut(graph, 5000), input.lastFrameAtLeast);
        EXPECT_EQ(GetMovieStateToGraph(graph), 0);
    } else {
        // Damage that stops the open is reported as any unopenable movie, or as a missing
        // file when the archive itself cannot be read.
        EXPECT_TRUE(log.find("ムービーファイルオープン処理時にエラーが発生しました") !=
                        std::string::npos ||
                    log.find("グラフィックファイル " + path + " がありません") != std::string::npos)
            << log;
    }
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Files, MovieBadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace movie_test
