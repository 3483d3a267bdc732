// Movies: decoding and converting 720p and 1080p H.264 and VP9 clips to the screen's 32-bit
// format through the media layer, against the ffmpeg command doing the same decoding and pixel
// conversion into nothing (-f null); the cost of drawing a movie graph when no new frame is
// due, against a plain graph of the same size; the memory one open movie takes.
//
// Processor time is the whole process's (decoder threads included) for the media layer and the
// child's (getrusage) for ffmpeg, both divided by the frames decoded.
#include "graphics/graph.h"
#include "movie/movie_system.h"
#include "vaskel.h"

#include "platform/media/media_movie.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 2;
constexpr int kFps = 30;

struct Clip {
    const char* name;
    int width, height;
    const char* codec;
};

const Clip kClips[] = {
    {"h264_720p", 1280, 720, "-c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p"},
    {"h264_1080p", 1920, 1080, "-c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p"},
    {"vp9_720p", 1280, 720, "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 2M"},
    {"vp9_1080p", 1920, 1080, "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 4M"},
};

fs::path ClipFolder() {
    static const fs::path folder = fs::temp_directory_path() / ("vaskel-bench-movie-" + std::to_string(getpid()));
    return folder;
}

// The clip's file, made on first use (a moving test pattern, kSeconds long).
std::string ClipPath(const Clip& clip) {
    fs::create_directories(ClipFolder());
    const std::string path = (ClipFolder() / (std::string(clip.name) + (std::strstr(clip.codec, "libx264") != nullptr ? ".mp4" : ".webm"))).string();
    if (!fs::exists(path)) {
        char command[512];
        std::snprintf(command, sizeof(command),
                      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=%dx%d:r=%d:d=%d %s %s",
                      clip.width, clip.height, kFps, kSeconds, clip.codec, path.c_str());
        if (std::system(command) != 0) return "";
    }
    return path;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t ReadMemory(void* context, int64_t offset, uint8_t* buffer, int32_t size) {
    const auto* bytes = static_cast<const std::vector<uint8_t>*>(context);
    if (offset < 0 || static_cast<size_t>(offset) > bytes->size()) return -1;
    const size_t n = std::min<size_t>(size, bytes->size() - static_cast<size_t>(offset));
    std::memcpy(buffer, bytes->data() + offset, n);
    return static_cast<int32_t>(n);
}

double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double SelfCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Decodes the whole clip through the media layer as the engine does (this thread answers the
// worker's reads and takes every frame); returns the frames taken.
int DecodeClip(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* frame) {
    MediaMovie* movie = nullptr;
    MediaInfo info{};
    if (MediaOpen(ReadMemory, const_cast<std::vector<uint8_t>*>(&bytes),
                  static_cast<int64_t>(bytes.size()), MEDIA_PIXEL_XRGB8888, 0, &movie,
                  &info) != MEDIA_OK)
        return 0;
    frame->resize(static_cast<size_t>(info.width) * 4 * info.height);
    // Every frame is taken, one at a time: the clock runs half a frame past the next one, so
    // the newest due frame is always the next (none is dropped unseen).
    int frames = 0;
    int64_t clock = 0;
    for (;;) {
        MediaServeReads(movie);
        int64_t ms = 0;
        const int32_t taken = MediaTakeFrame(movie, clock, frame->data(), info.width * 4, &ms);
        if (taken < 0) break;
        if (taken == 1) {
            ++frames;
            clock = ms + 1500 / kFps;
        } else {
            std::this_thread::yield();
        }
    }
    MediaClose(movie);
    return frames;
}

void BM_MediaDecodeConvert(benchmark::State& state, const Clip& clip) {
    const std::string path = ClipPath(clip);
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    const std::vector<uint8_t> bytes = ReadAll(path);
    std::vector<uint8_t> frame;
    int64_t frames = 0;
    const double cpu0 = SelfCpuSeconds();
    for (auto _ : state) frames += DecodeClip(bytes, &frame);
    const double cpu = SelfCpuSeconds() - cpu0;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["cpu_ms_per_frame"] = frames > 0 ? cpu * 1000.0 / frames : 0.0;
}

// The same decoding and conversion to 32-bit BGRx by the ffmpeg command, output thrown away.
void BM_FfmpegNullDecodeConvert(benchmark::State& state, const Clip& clip) {
    const std::string path = ClipPath(clip);
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    const std::string command = "ffmpeg -nostdin -v error -i " + path +
                                " -sws_flags bicubic -vf format=bgr0 -f null -";
    int64_t frames = 0;
    const double cpu0 = ChildCpuSeconds();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        frames += kSeconds * kFps;
    }
    const double cpu = ChildCpuSeconds() - cpu0;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["cpu_ms_per_frame"] = frames > 0 ? cpu * 1000.0 / frames : 0.0;
}

// A headless engine with one playing 320x240 movie graph and a plain graph of the same size.
struct DrawScene {
    Handle movie = -1;
    Handle plain = -1;
    bool ready = false;
    int64_t rssPerMovieKb = 0;
    int64_t mediaBytes = 0;
};

int64_t ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool sceneMade = false;

DrawScene& Scene() {
    static DrawScene scene;
    if (scene.ready) return scene;
    sceneMade = true;
    scene.ready = true;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fs::create_directories(ClipFolder());
    fs::current_path(ClipFolder());
    SetAllowSecondInstance(TRUE);
    if (InitEngine() != 0) return scene;
    SelectDrawTarget(DRAW_SCREEN_BACK);
    const Clip small{"h264_320x240", 320, 240, "-c:v libx264 -preset veryfast -pix_fmt yuv420p"};
    const std::string path = ClipPath(small);
    // Memory: resident growth over eight more open movies of the 720p clip.
    const std::string large = ClipPath(kClips[0]);
    const int64_t before = ResidentKb();
    std::vector<Handle> extra;
    for (int i = 0; i < 8; ++i) extra.push_back(LoadImageToGraph(large.c_str(), 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // frames ahead decoded
    for (int i = 0; i < 20; ++i) {
        for (Handle g : extra) DrawImage(0, 0, g, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    scene.rssPerMovieKb = (ResidentKb() - before) / 8;
    for (Handle g : extra) DeleteGraph(g);

    scene.movie = LoadImageToGraph(path.c_str(), 1);
    scene.plain = MakeGraph(small.width, small.height, 1);
    PlayMovieToGraph(scene.movie);
    return scene;
}

// Draws the graph again and again within one presentation: after the first draw no new frame
// is due (at most one per presentation unless 18 ms pass, and the draws here take less).
void BM_DrawGraphNoNewFrame(benchmark::State& state, bool movie) {
    DrawScene& scene = Scene();
    const Handle graph = movie ? scene.movie : scene.plain;
    if (graph < 0) {
        state.SkipWithError("no engine or no movie graph");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        FlipScreen();
        DrawImage(0, 0, graph, 0);  // takes the due frame, if any
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(DrawImage(0, 0, graph, 0));
    }
    state.SetItemsProcessed(state.iterations() * 100);
    if (movie) state.counters["rss_kb_per_720p_movie"] = static_cast<double>(scene.rssPerMovieKb);
}

// The movie's own check alone (what a draw of a movie graph adds before drawing).
void BM_UpdateMovieFrameNoNewFrame(benchmark::State& state) {
    DrawScene& scene = Scene();
    if (scene.movie < 0) {
        state.SkipWithError("no movie graph");
        return;
    }
    UpdateMovieFrame(scene.movie);
    for (auto _ : state) benchmark::DoNotOptimize(UpdateMovieFrame(scene.movie));
}

void RegisterAll() {
    for (const Clip& clip : kClips) {
        benchmark::RegisterBenchmark((std::string("MediaDecodeConvert/") + clip.name).c_str(),
                                     BM_MediaDecodeConvert, clip)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("FfmpegNullDecodeConvert/") + clip.name).c_str(),
                                     BM_FfmpegNullDecodeConvert, clip)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("DrawGraphNoNewFrame/movie", BM_DrawGraphNoNewFrame, true);
    benchmark::RegisterBenchmark("DrawGraphNoNewFrame/plain", BM_DrawGraphNoNewFrame, false);
    benchmark::RegisterBenchmark("UpdateMovieFrameNoNewFrame", BM_UpdateMovieFrameNoNewFrame);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (sceneMade) EndEngine();
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(ClipFolder(), ignored);
    return 0;
}
