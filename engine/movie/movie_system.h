// movie_system.h: movies shown in graphs. A movie is opened when the graph loader meets a file
// that is no picture; its frames are decoded ahead of time by the media layer and written into
// the graph when the graph is drawn and a new frame is due on the movie's clock.
#pragma once

#include "vaskel.h"

#include "image/decoded_image.h"
#include "support/handle.h"

#include <cstdint>

struct MediaMovie;

constexpr int32_t MOVIE_SLOT_COUNT = 100;
constexpr int32_t MOVIE_PATH_SIZE = 260;

struct MovieRecord {
    HandleRecordHeader header;
    MediaMovie* media;  // the decoder; null while the movie is released around a display change
    uintptr_t stream;   // the open stream the bytes come from (with media)
    int64_t streamSize;
    uint64_t lastPresentCount;  // presentCount when the last frame was taken; all ones at first
    uint32_t lastFrameTime;     // millisecond clock then; 0xFFFFFFFF at first
    int32_t width, height;
    int32_t playing;     // 1 while the movie should run
    int32_t looping;     // 1: the end goes back to the start instead of stopping
    int32_t showPending; // a seek asked for its frame to be shown, even while paused
    int32_t heldByProgram; // paused by the program: the window's resumes leave it paused
    int64_t savedTime;   // position in ms kept while released
    int64_t clockBase;   // movie time in ms when the clock last started or stopped
    uint32_t clockStart; // millisecond clock when it last started
    int64_t durationMs;  // -1 unknown
    int32_t hasAudio;
    int32_t volume;      // 0-255, kept for the sound track
    char path[MOVIE_PATH_SIZE];
    DecodedImage frame;  // the frame buffer, in the sample format
};

// Registers the player with graph loading, deletion, drawing and the display reset.
void RegisterMovieSystem();

Handle OpenMovieToGraph(const char* path, int32_t* widthOut, int32_t* heightOut);
// Builds the decoder of a record from its path, starting at startMs. 0 or -1 (logged).
int32_t OpenMovie(MovieRecord* record, const char* path, int32_t* widthOut, int32_t* heightOut,
                  int64_t startMs);
MovieRecord* GetMovie(Handle movie);
int32_t CloseMovieHandle(Handle movie);
int32_t CloseMovie(Handle graph);
int32_t UpdateMovieFrame(Handle graph);
int32_t ResumeMovie(Handle graph);
int32_t PauseMovie(Handle graph);
void PauseAllMovies();
void ResumeAllMovies();
int32_t ReleaseAllMovieStreams();
int32_t ReopenAllMovies();
// Answers the decoders' read requests; from the message loop, so that a movie keeps reading
// while the game is busy.
void PumpMovies();
int32_t MovieCount();

// The graph-level operations the public functions reach (-1 for a bad graph or no movie).
// The program's play and pause; a movie the program paused stays paused when the window
// resumes the others.
int32_t PlayMovieToGraphInternal(Handle graph);
int32_t PauseMovieToGraphInternal(Handle graph);
int32_t SeekMovieToGraphInternal(Handle graph, int64_t positionMs);
int64_t TellMovieToGraphInternal(Handle graph);
int64_t GetMovieTotalTimeToGraphInternal(Handle graph);
int32_t GetMovieStateToGraphInternal(Handle graph);
int32_t SetMovieVolumeToGraphInternal(Handle graph, int32_t volume);
int32_t SetMovieLoopToGraphInternal(Handle graph, int32_t loop);
