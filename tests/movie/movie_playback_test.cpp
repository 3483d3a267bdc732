// Movies in graphs, with real files in the formats games ship: the frame shown is the frame due
// on the movie's clock in every format and every way of drawing; pause, resume, seek, end and
// looping; a movie waits for play after opening; the 100-movie table.
#include "movie/movie_test_support.h"

#include "core/core_state.h"

#include "platform/window/message_queue.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace movie_test {
namespace {

constexpr const char* kEmptyDump = "Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0";

// Frame due at a movie time in ms.
int DueFrame(int64_t ms) { return static_cast<int>(ms * kFps / 1000); }

// Plays graph for about durationMs of game frames, sampling the frame shown every ~100 ms, and
// checks each sample against the frames due just before and just after its draw.
void ExpectShowsDueFrames(Handle graph, int32_t durationMs,
                          const std::function<int()>& shown) {
    ASSERT_EQ(PlayMovieToGraph(graph), 0);
    const int32_t start = GetNowTime();
    int samples = 0;
    int first = -1;
    int last = -1;
    while (GetNowTime() - start < durationMs) {
        const int32_t before = GetNowTime() - start;
        DrawImage(0, 0, graph, 0);
        const int32_t after = GetNowTime() - start;
        const int frame = shown();
        FlipScreen();
        ProcessMessage();
        // The first frame may still be on its way right after play.
        if (before >= 150) {
            EXPECT_GE(frame, DueFrame(before) - 1) << "at " << before << " ms";
            EXPECT_LE(frame, DueFrame(after) + 1) << "at " << after << " ms";
            ++samples;
            if (first < 0) first = frame;
            last = frame;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    EXPECT_GE(samples, 3);
    EXPECT_GT(last, first);  // it moved
}

class MovieFormats : public MovieProgram,
                     public ::testing::WithParamInterface<MovieFormat> {};

TEST_P(MovieFormats, ShowsTheFrameDueOnTheMovieClock) {
    const std::string file = MakeMovie(GetParam());
    ASSERT_FALSE(file.empty()) << "ffmpeg could not make " << GetParam().name;
    Start(DRAWING_METHOD_HARDWARE);
    const Handle graph = LoadImageToGraph(file.c_str(), 1);
    ASSERT_GE(graph, 0) << Log();
    int32_t w = 0, h = 0;
    ASSERT_EQ(GetGraphSize(graph, &w, &h), 0);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_NEAR(GetMovieTotalTimeToGraph(graph), kSeconds * 1000, 120);
    EXPECT_EQ(GetMovieStateToGraph(graph), 0);  // paused after opening
    ExpectShowsDueFrames(graph, 1500, [&] { return ShownFrame(graph); });
}

INSTANTIATE_TEST_SUITE_P(Files, MovieFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

class MovieDrawingMethods : public MovieProgram, public ::testing::WithParamInterface<int32_t> {};

// The draw itself puts the due frame on the screen, whichever renderer draws.
TEST_P(MovieDrawingMethods, DrawShowsTheDueFrameOnTheScreen) {
    const std::string file = MakeMovie(kFormats[1]);
    ASSERT_FALSE(file.empty());
    Start(GetParam());
    const Handle graph = LoadImageToGraph(file.c_str(), 1);
    ASSERT_GE(graph, 0) << Log();
    ExpectShowsDueFrames(graph, 1200, [&] {
        const Picture screen = Capture(DRAW_SCREEN_BACK);
        return screen.width == 0 ? -1 : FrameOf(screen.At(kWidth / 2, kHeight / 2));
    });
}

INSTANTIATE_TEST_SUITE_P(Ways, MovieDrawingMethods,
                         ::testing::Values(DRAWING_METHOD_HARDWARE, DRAWING_METHOD_SOFTWARE,
                                           DRAWING_METHOD_SOFTWARE_GDI));

class MovieControl : public MovieProgram {
protected:
    // Game frames for ms milliseconds; returns the movie's position at the last draw.
    int32_t Frames(Handle graph, int32_t ms) {
        const int32_t start = GetNowTime();
        int32_t position = -1;
        while (GetNowTime() - start < ms) {
            position = TellMovieToGraph(graph);
            GameFrame(graph);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return position;
    }

    // Draws until the graph shows frame want (the decoder may need a moment on a busy
    // machine), for at most two seconds; returns the frame shown last.
    int DrawUntilShown(Handle graph, int want) {
        const int32_t start = GetNowTime();
        int shown = -1;
        while (GetNowTime() - start < 2000) {
            GameFrame(graph);
            shown = ShownFrame(graph);
            if (shown == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return shown;
    }
};

TEST_F(MovieControl, WaitsForPlayAfterOpening) {
    const std::string file = MakeMovie(kFormats[3]);
    ASSERT_FALSE(file.empty());
    Start(DRAWING_METHOD_HARDWARE);
    const Handle graph = LoadImageToGraph(file.c_str(), 1);
    ASSERT_GE(graph, 0);
    Frames(graph, 300);
    EXPECT_EQ(ShownFrame(graph), -1);  // still the blank graph
    EXPECT_EQ(TellMovieToGraph(graph), 0);
    ASSERT_EQ(PlayMovieToGraph(graph), 0);
    const int32_t at = Frames(graph, 300);
    EXPECT_NEAR(ShownFrame(graph), DueFrame(at), 1);
}

TEST_F(MovieControl, PauseHoldsResumeContinuesSeekLands) {
    const std::string file = MakeMovie(kFormats[2]);
    ASSERT_FALSE(file.empty());
    Start(DRAWING_METHOD_HARDWARE);
    const Handle graph = LoadImageToGraph(file.c_str(), 1);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(PlayMovieToGraph(graph), 0);
    Frames(graph, 400);
    ASSERT_EQ(PauseMovieToGraph(graph), 0);
    EXPECT_EQ(GetMovieStateToGraph(graph), 0);
    const int32_t pausedAt = TellMovieToGraph(graph);
    const int held = DrawUntilShown(graph, DueFrame(pausedAt));
    EXPECT_EQ(held, DueFrame(pausedAt));
    Frames(graph, 400);
    EXPECT_EQ(ShownFrame(graph), held);
    EXPECT_EQ(TellMovieToGraph(graph), pausedAt);

    ASSERT_EQ(PlayMovieToGraph(graph), 0);
    EXPECT_EQ(GetMovieStateToGraph(graph), 1);
    const int32_t start = GetNowTime();
    const int32_t resumedAt = Frames(graph, 400);
    const int32_t elapsed = GetNowTime() - start;
    // The clock went on from where it stopped, by no more than the time that passed.
    EXPECT_GT(resumedAt, pausedAt);
    EXPECT_LE(resumedAt, pausedAt + elapsed);
    EXPECT_NEAR(ShownFrame(graph), DueFrame(resumedAt), 1);

    // A seek while paused shows the frame at the new place at the next draw.
    ASSERT_EQ(PauseMovieToGraph(graph), 0);
    for (const int32_t target : {2125, 500, 1530}) {
        ASSERT_EQ(SeekMovieToGraph(graph, target), 0);
        EXPECT_EQ(TellMovieToGraph(graph), target);
        EXPECT_EQ(DrawUntilShown(graph, DueFrame(target)), DueFrame(target)) << "seek to " << target;
    }
    // And while playing, it goes on from there.
    ASSERT_EQ(PlayMovieToGraph(graph), 0);
    const int32_t at = Frames(graph, 300);
    EXPECT_GT(at, 1530);
    EXPECT_NEAR(ShownFrame(graph), DueFrame(at), 1);
}

TEST_F(MovieControl, EndStopsOnTheLastFrameUnlessLooping) {
    const std::string file = MakeMovie(kFormats[0]);
    ASSERT_FALSE(file.empty());
    Start(DRAWING_METHOD_HARDWARE);
    const Handle graph = LoadImageToGraph(file.c_str(), 1);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(SeekMovieToGraph(graph, kSeconds * 1000 - 400), 0);
    ASSERT_EQ(PlayMovieToGraph(graph), 0);
    Frames(graph, 900);
    EXPECT_EQ(GetMovieStateToGraph(graph), 0);
    EXPECT_EQ(ShownFrame(graph), kFrames - 1);
    Frames(graph, 200);
    EXPECT_EQ(ShownFrame(graph), kFrames - 1);

    // Looping: the end goes back to the start and the movie keeps running.
    ASSERT_EQ(SetMovieLoopToGraph(graph, 1), 0);
    ASSERT_EQ(SeekMovieToGraph(graph, kSeconds * 1000 - 300), 0);
    ASSERT_EQ(PlayMovieToGraph(graph), 0);
    Frames(graph, 800);
    EXPECT_EQ(GetMovieStateToGraph(graph), 1);
    const int frame = ShownFrame(graph);
    EXPECT_GE(frame, 3);
    EXPECT_LE(frame, 14);
}

// A new desktop rebuilds the display objects: each movie lets go of its decoder first and
// continues from its place afterwards, running or paused as it was (the window's resume after
// the change leaves a movie the program paused alone).
TEST_F(MovieControl, DisplayChangeContinuesEachMovieFromItsPlace) {
    const std::string file = MakeMovie(kFormats[3]);
    ASSERT_FALSE(file.empty());
    ChangeWindowMode(TRUE);
    SetScreenMode(640, 480, 16, 60);
    Start(DRAWING_METHOD_HARDWARE);
    const Handle running = LoadImageToGraph(file.c_str(), 1);
    const Handle paused = LoadImageToGraph(file.c_str(), 1);
    ASSERT_GE(running, 0);
    ASSERT_GE(paused, 0);
    ASSERT_EQ(PlayMovieToGraph(running), 0);
    ASSERT_EQ(PlayMovieToGraph(paused), 0);
    Frames(running, 500);
    ASSERT_EQ(PauseMovieToGraph(paused), 0);
    ASSERT_EQ(SeekMovieToGraph(paused, 1000), 0);
    Frames(paused, 50);
    const int32_t before = TellMovieToGraph(running);

    PlatformPostMessage(Core().window, WM_DISPLAYCHANGE, 32, 1280 | (1024 << 16));
    ProcessMessage();
    EXPECT_NE(Log().find("グラフィックを復帰します"), std::string::npos);

    EXPECT_EQ(GetMovieStateToGraph(running), 1);
    EXPECT_EQ(GetMovieStateToGraph(paused), 0);
    EXPECT_EQ(TellMovieToGraph(paused), 1000);
    EXPECT_GE(TellMovieToGraph(running), before);
    const int32_t at = Frames(running, 300);
    EXPECT_GT(at, before);
    EXPECT_NEAR(ShownFrame(running), DueFrame(at), 1);
    EXPECT_EQ(DrawUntilShown(paused, DueFrame(1000)), DueFrame(1000));
}

TEST_F(MovieControl, BadHandlesAndPicturesGiveMinusOne) {
    Start(DRAWING_METHOD_HARDWARE);
    const Handle picture = MakeGraph(8, 8, 1);
    ASSERT_GE(picture, 0);
    for (const Handle graph : {picture, Handle{-1}, Handle{12345}}) {
        EXPECT_EQ(PlayMovieToGraph(graph), -1);
        EXPECT_EQ(PauseMovieToGraph(graph), -1);
        EXPECT_EQ(SeekMovieToGraph(graph, 10), -1);
        EXPECT_EQ(TellMovieToGraph(graph), -1);
        EXPECT_EQ(GetMovieTotalTimeToGraph(graph), -1);
        EXPECT_EQ(GetMovieStateToGraph(graph), -1);
        EXPECT_EQ(SetMovieLoopToGraph(graph, 1), -1);
    }
}

TEST_F(MovieControl, HundredMoviesThenRefusalWithoutMovieLogLine) {
    const std::string file = MakeMovie(kFormats[1], false, 1);
    ASSERT_FALSE(file.empty());
    Start(DRAWING_METHOD_HARDWARE);
    std::vector<Handle> graphs;
    for (int i = 0; i < 100; ++i) {
        graphs.push_back(LoadImageToGraph(file.c_str(), 1));
        ASSERT_GE(graphs.back(), 0) << "movie " << i;
    }
    const std::string before = Log();
    EXPECT_EQ(LoadImageToGraph(file.c_str(), 1), -1);
    const std::string added = Log().substr(before.size());
    EXPECT_EQ(added.find("ムービー"), std::string::npos) << added;
    EXPECT_NE(added.find("右記のグラフィックファイルのロードに失敗しました"), std::string::npos);
    ASSERT_EQ(DeleteGraph(graphs[37]), 0);
    const Handle again = LoadImageToGraph(file.c_str(), 1);
    EXPECT_GE(again, 0);
    ASSERT_EQ(PlayMovieToGraph(again), 0);
    const int32_t at = Frames(again, 200);
    EXPECT_NEAR(ShownFrame(again), DueFrame(at), 1);
    EndEngine();
    started_ = false;
    const std::string log = Log();
    EXPECT_NE(log.rfind(kEmptyDump), std::string::npos) << log.substr(log.size() - 300);
}

// A part of a movie graph shows its part of each frame; deleting the part leaves the whole
// playing.
TEST_F(MovieControl, DerivedGraphSharesTheMovie) {
    const std::string file = MakeMovie(kFormats[3]);
    ASSERT_FALSE(file.empty());
    Start(DRAWING_METHOD_HARDWARE);
    const Handle graph = LoadImageToGraph(file.c_str(), 1);
    ASSERT_GE(graph, 0);
    const Handle part = DeriveGraph(16, 8, 32, 32, graph);
    ASSERT_GE(part, 0);
    ASSERT_EQ(PlayMovieToGraph(part), 0);
    int32_t at = Frames(part, 300);
    EXPECT_NEAR(ShownFrame(part), DueFrame(at), 1);
    ASSERT_EQ(DeleteGraph(part), 0);
    EXPECT_EQ(GetMovieStateToGraph(graph), 1);
    at = Frames(graph, 200);
    EXPECT_NEAR(ShownFrame(graph), DueFrame(at), 1);
}

}  // namespace
}  // namespace movie_test
