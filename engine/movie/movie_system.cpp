// movie_system.cpp: the movie table, opening a movie for a graph, taking due frames into the
// graph when it is drawn, and following the window (pause, resume, display change).
//
// The decoder's worker thread never touches the engine's stream functions: it asks, and the
// engine answers from its own thread here (UpdateMovieFrame, PumpMovies).
#include "movie/movie_system.h"

#include "file/stream_functions.h"
#include "graphics/graph.h"
#include "graphics/movie_hooks.h"
#include "graphics/surface_2d.h"
#include "hardware/screen_state.h"
#include "software/memimg.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include "platform/media/media_movie.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Plays movies into graphs by pairing a decoder with a clock in a MovieRecord. OpenMovieToGraph
// makes the record; the graph code reaches opening, closing, updating and reopening through hooks.
// UpdateMovieFrame answers the decoder's read requests, which arrive in ReadMovieBytes, takes the
// frame due at MovieClock into the record's buffer and copies it to the graph. The graph-level
// operations find their record through GraphMovie and work on its clock and flags. Around a
// display change ReleaseAllMovieStreams has to run before ReopenAllMovies, which skips records
// that still have a decoder.
struct MovieTable {
    void* slots[MOVIE_SLOT_COUNT];
    HandleTable table;
    bool ready;
};

HandleTable& Table() {
    static MovieTable t{};
    // The table is set up on first use, so no separate start-up call is needed before a movie is
    // opened or looked up.
    if (!t.ready) {
        InitHandleTable(&t.table, HANDLE_KIND_MOVIE, t.slots, MOVIE_SLOT_COUNT);
        t.ready = true;
    }
    return t.table;
}

// The slot is not checked and must be 0 … 99. The result can be null, which the loops over the
// slots test for.
MovieRecord* MovieInSlot(int32_t slot) {
    return static_cast<MovieRecord*>(Table().slots[slot]);
}

// The media layer's read function over the record's open stream.
int32_t ReadMovieBytes(void* context, int64_t offset, uint8_t* buffer, int32_t size) {
    auto* record = static_cast<MovieRecord*>(context);
    // StreamSeek takes a 32-bit offset, so a larger one is refused here and not cut short by the
    // cast.
    if (record->stream == 0 || offset < 0 || offset > INT32_MAX) return -1;
    if (StreamSeek(record->stream, static_cast<int32_t>(offset), STREAM_SEEK_SET) != 0) return -1;
    // With an item size of 1 the result is a byte count. It may be less than asked for and is
    // passed on as it is; the value -1 marks a failed read.
    const size_t got = StreamRead(buffer, 1, static_cast<size_t>(size), record->stream);
    if (got == static_cast<size_t>(-1)) return -1;
    return static_cast<int32_t>(std::min<size_t>(got, static_cast<size_t>(size)));
}

// The sample format: the software screen's in software mode, else the display's. Formats the
// converter has no form for get 32-bit XRGB, which the graph transfer converts from.
int32_t ChooseFrameFormat(PixelFormatInfo* format) {
    const ScreenRecord& s = ScreenState();
    *format = SoftwareModeActive() != 0 ? *GetMemImgFormat(SoftwareImageKind(), 0, 0)
                                        : s.screenFormat;
    // The masks tell the two 16-bit layouts apart: six green bits (0x07E0) mean 565, five (0x03E0)
    // mean 555.
    if (format->pixelBytes == 2 && format->greenMask == 0x07E0 && format->redMask == 0xF800)
        return MEDIA_PIXEL_RGB565;
    if (format->pixelBytes == 2 && format->greenMask == 0x03E0 && format->redMask == 0x7C00)
        return MEDIA_PIXEL_RGB555;
    // Here the caller's format is replaced as well, so that the frame buffer OpenMovie sizes from
    // it matches the pixel format asked of the decoder.
    if (format->pixelBytes != 4 || format->redMask != 0xFF0000 || format->greenMask != 0xFF00 ||
        format->blueMask != 0xFF)
        *format = *GetMemImgFormat(MEMIMG_KIND_XRGB8888, 0, 0);
    return MEDIA_PIXEL_XRGB8888;
}

// Movie time in ms. With clockBase 5000 and clockStart 1000, a running movie is at 5250 when the
// millisecond clock shows 1250; a stopped one stays at 5000. The unsigned 32-bit difference stays
// right when the clock wraps: from 0xFFFFFF00 to 0x00000100 is 512 ms.
int64_t MovieClock(const MovieRecord* record) {
    if (record->playing == 0) return record->clockBase;
    return record->clockBase + static_cast<uint32_t>(GetMilliTime() - record->clockStart);
}

// Moves the clock without touching playing: a running movie goes on from ms, a stopped one stays
// there.
void SetMovieClock(MovieRecord* record, int64_t ms) {
    record->clockBase = ms;
    record->clockStart = GetMilliTime();
}

// Everything OpenMovie built: decoder, stream, frame buffer. The record itself stays.
void ReleaseMovieObjects(MovieRecord* record) {
    // The decoder reads through the stream, so it is closed before the stream. Fields are cleared
    // as they are released, and media being null is what marks the record as released elsewhere.
    MediaClose(record->media);
    record->media = nullptr;
    if (record->stream != 0) StreamClose(record->stream);
    record->stream = 0;
    TrackedFree(record->frame.pixels);
    record->frame.pixels = nullptr;
}

// The message for a decoder that would not open, at the step that stands for it.
int32_t LogOpenFailure(int32_t code, const char* path) {
    // The value of the log call is handed back as the failure result.
    switch (code) {
        case MEDIA_FAIL_MEMORY:
            return LogWrite("メモリの確保に失敗しました in OpenMovieToGraph");
        case MEDIA_FAIL_STREAM_INFO:
            return LogWrite("ストリームを読み取り用にセットアップできませんでした！");
        case MEDIA_FAIL_NO_VIDEO:
        case MEDIA_FAIL_ZERO_SIZE:
            return LogWrite("動画ファイルではない可能性があります！");
        case MEDIA_FAIL_DECODER:
            return LogWrite("プライマリビデオストリームを追加できませんでした！");
        case MEDIA_FAIL_TOO_LARGE:
            return LogWrite("DirectDrawSurface オブジェクトの作成に失敗しました");
        case MEDIA_FAIL_CONVERTER:
            return LogWrite("ストリームサンプルを作成できませんでした！");
        case MEDIA_FAIL_THREAD:
            return LogWrite("IAMMultimediaインターフェイスを取得できませんでした！");
        default:  // unreadable, or no container format recognised
            return LogPrintf("ファイル:%s が開けませんでした", path);
    }
}

// Returns 1 with the record, 0 for a graph without a movie, and -1 for a bad graph or a movie
// handle that finds no record. *recordOut is null unless the result is 1.
Handle GraphMovie(Handle graph, MovieRecord** recordOut) {
    *recordOut = nullptr;
    const GraphRecord* g = GetGraphRecord(graph);
    if (g == nullptr) return -1;
    if (g->movie < 0) return 0;
    *recordOut = GetMovie(g->movie);
    return *recordOut == nullptr ? -1 : 1;
}

// Each graph that shows a movie, by handle.
template <typename Function>
void ForEachMovieGraph(Function function) {
    // Graphs that share a movie each get a call, so the function may meet the same movie more than
    // once. ResumeMovie and PauseMovie allow for this by testing playing first.
    for (int32_t slot = 0; slot < GraphSlotLimit(); ++slot) {
        const GraphRecord* g = GraphInSlot(slot);
        if (g != nullptr && g->movie >= 0) function(g->handle);
    }
}

int32_t CloseMovieHook(Handle movie) { return CloseMovieHandle(movie); }
int32_t ReopenAllHook() { return ReopenAllMovies(); }

}  // namespace

void RegisterMovieSystem() {
    // The hooks are given by position, so their order must match the members of MovieHooks.
    SetMovieHooks(MovieHooks{OpenMovieToGraph, CloseMovieHook, UpdateMovieFrame, ReopenAllHook});
}

MovieRecord* GetMovie(Handle movie) {
    return static_cast<MovieRecord*>(LookupHandle(&Table(), movie));
}

int32_t MovieCount() { return Table().count; }

// Fills a record whose decoder and stream are not open. A failure after the stream is opened
// releases what was built; the record stays with the caller. The clock is not set here, so callers
// do that afterwards.
int32_t OpenMovie(MovieRecord* record, const char* path, int32_t* widthOut, int32_t* heightOut,
                  int64_t startMs) {
    // Cleared first, so that a release after an early failure does not free an old pointer.
    record->frame.pixels = nullptr;
    if (path == nullptr) return -1;
    // ReopenAllMovies passes the record's own path. Comparing the pointers avoids copying the
    // buffer onto itself, which snprintf does not allow.
    if (path != record->path) {
        // At most 259 bytes fit beside the terminating zero. A longer path is refused, since a
        // shortened one would name another file.
        if (std::strlen(path) >= sizeof(record->path))
            return LogPrintf("ファイル:%s が開けませんでした", path);
        std::snprintf(record->path, sizeof(record->path), "%s", path);
    }
    // The bytes come straight from the stream functions, so a movie inside an archive plays
    // without being copied out first.
    record->stream = StreamOpen(record->path, 0, 0, 0);
    if (record->stream == 0) return LogPrintf("ファイル:%s が開けませんでした", record->path);
    int32_t size = -1;
    // The length comes from the position at the end of the stream. If the seek fails, size stays
    // -1 and the file is refused like an empty one.
    if (StreamSeek(record->stream, 0, STREAM_SEEK_END) == 0) size = StreamTell(record->stream);
    StreamSeek(record->stream, 0, STREAM_SEEK_SET);
    if (size <= 0) {
        ReleaseMovieObjects(record);
        return LogWrite("動画ファイルではない可能性があります！");
    }
    record->streamSize = size;

    PixelFormatInfo format{};
    const int32_t pixelFormat = ChooseFrameFormat(&format);
    MediaInfo info{};
    const int32_t code =
        MediaOpen(ReadMovieBytes, record, size, pixelFormat, startMs, &record->media, &info);
    if (code != MEDIA_OK) {
        ReleaseMovieObjects(record);
        return LogOpenFailure(code, record->path);
    }
    record->width = info.width;
    record->height = info.height;
    record->durationMs = info.durationMs;
    record->hasAudio = info.hasAudio;
    if (widthOut != nullptr) *widthOut = info.width;
    if (heightOut != nullptr) *heightOut = info.height;

    DecodedImage& frame = record->frame;
    frame.format = format;
    frame.width = info.width;
    frame.height = info.height;
    // Rows are rounded up to a multiple of 4 bytes: 101 pixels of 2 bytes take 202, which gives
    // 204.
    frame.pitch = (format.pixelBytes * info.width + 3) / 4 * 4;
    frame.pixels = TrackedAllocZero(frame.pitch * info.height, "", 0);
    if (frame.pixels == nullptr) {
        ReleaseMovieObjects(record);
        return LogWrite("メモリの確保に失敗しました in OpenMovieToGraph");
    }
    // A value presentCount does not normally reach, so the first update is not held back as a
    // repeat within one presentation.
    record->lastPresentCount = ~0ull;
    record->lastFrameTime = 0xFFFFFFFFu;
    return 0;
}

Handle OpenMovieToGraph(const char* path, int32_t* widthOut, int32_t* heightOut) {
    HandleTable& table = Table();
    // Built without movie support: a file that is no picture is simply not loadable.
    if (MediaAvailable() == 0) return -1;
    // Tested before any file is opened, so a full table costs no decoder start.
    if (HandleTableFull(&table) != 0) return -1;
    auto* record = static_cast<MovieRecord*>(AllocateHandleRecord(sizeof(MovieRecord)));
    if (record == nullptr) return LogWrite("メモリの確保に失敗しました in OpenMovieToGraph");
    record->volume = 255;
    if (OpenMovie(record, path, widthOut, heightOut, 0) != 0) {
        // OpenMovie has already released its own objects and the record has no slot yet, so
        // freeing the memory is enough.
        TrackedFree(record);
        return LogWrite("ムービーファイルオープン処理時にエラーが発生しました");
    }
    // A new movie stands still at 0 until it is resumed.
    record->playing = 0;
    SetMovieClock(record, 0);
    return AllocateHandleSlot(&table, record);
}

int32_t CloseMovieHandle(Handle movie) {
    MovieRecord* record = GetMovie(movie);
    if (record == nullptr) return -1;
    // The slot's release does not know about the decoder, stream and pixels, so they go first,
    // while the record still exists.
    ReleaseMovieObjects(record);
    return ReleaseHandleSlot(&Table(), HandleSlot(movie), record);
}

int32_t CloseMovie(Handle graph) {
    MovieRecord* record;
    const int32_t found = GraphMovie(graph, &record);
    if (found <= 0) return found;
    return CloseMovieHandle(GetGraphRecord(graph)->movie);
}

int32_t UpdateMovieFrame(Handle graph) {
    MovieRecord* record;
    const int32_t found = GraphMovie(graph, &record);
    if (found <= 0) return found;
    if (record->media == nullptr) return 0;
    // Comes before the tests for playing and timing, so that the decoder can go on reading ahead
    // while the movie is paused or no frame is due.
    MediaServeReads(record->media);
    if (record->playing == 0 && record->showPending == 0) return 0;
    const uint64_t presentCount = Presentation().presentCount;
    const uint32_t now = GetMilliTime();
    // Drawing a graph several times in one presentation takes one frame. If nothing is presented,
    // time decides: after a frame at 1000 ms, a draw at 1017 is still skipped and one at 1018 goes
    // on.
    if (presentCount == record->lastPresentCount &&
        static_cast<uint32_t>(now - record->lastFrameTime) <= 17)
        return 0;
    // Below 0 means the end of the movie, 0 that no new frame is due, and above 0 that the buffer
    // has been filled.
    const int32_t taken = MediaTakeFrame(record->media, MovieClock(record), record->frame.pixels,
                                         record->frame.pitch, nullptr);
    if (taken < 0) {
        // The end: back to the start when looping, else stop on the last frame.
        record->showPending = 0;
        if (record->looping != 0) {
            MediaSeek(record->media, 0);
            SetMovieClock(record, 0);
        } else {
            // Read while playing is still 1, because MovieClock leaves out the elapsed time once
            // it is 0. With a duration of 5000, a clock at 5012 is then cut back to 5000.
            record->clockBase = MovieClock(record);
            if (record->durationMs >= 0) record->clockBase = std::min(record->clockBase, record->durationMs);
            record->playing = 0;
        }
        return 0;
    }
    if (taken == 0) return 0;
    record->showPending = 0;
    const GraphRecord* g = GetGraphRecord(graph);
    // A derived graph shows its own part of the frame.
    const RECT part{g->offsetX, g->offsetY, std::min(g->offsetX + g->width, record->width),
                    std::min(g->offsetY + g->height, record->height)};
    // A graph that lies wholly outside the frame gives an empty rectangle and is not written. One
    // with offsetX 64 and width 64 on a movie 100 wide shows columns 64 to 99.
    if (part.right > part.left && part.bottom > part.top)
        WriteImageToGraphSurfaces(&record->frame, nullptr, &part, 0, 0, graph);
    record->lastPresentCount = presentCount;
    record->lastFrameTime = GetMilliTime();
    return 0;
}

int32_t ResumeMovie(Handle graph) {
    MovieRecord* record;
    const int32_t found = GraphMovie(graph, &record);
    if (found <= 0) return found;
    // A movie already running is left alone, since restarting its clock from clockBase would throw
    // away the time played since. For a stopped one, the restart keeps the length of the pause out
    // of the movie time.
    if (record->media != nullptr && record->playing != 1) {
        SetMovieClock(record, record->clockBase);
        record->playing = 1;
    }
    return 0;
}

int32_t PauseMovie(Handle graph) {
    MovieRecord* record;
    const int32_t found = GraphMovie(graph, &record);
    if (found <= 0) return found;
    if (record->media != nullptr && record->playing != 0) {
        // The order matters: with a base of 5000 and 250 ms played, this stores 5250. With playing
        // cleared first, MovieClock would return 5000 and the movie would jump back.
        record->clockBase = MovieClock(record);
        record->playing = 0;
    }
    return 0;
}

void ResumeAllMovies() {
    ForEachMovieGraph([](Handle graph) {
        MovieRecord* record;
        if (GraphMovie(graph, &record) > 0 && record->heldByProgram == 0) ResumeMovie(graph);
    });
}

void PauseAllMovies() {
    ForEachMovieGraph([](Handle graph) { PauseMovie(graph); });
}

// Records, handles and the playing flags stay, so graphs keep their movies and a running movie
// runs on after ReopenAllMovies.
int32_t ReleaseAllMovieStreams() {
    for (int32_t slot = 0; slot < MOVIE_SLOT_COUNT; ++slot) {
        MovieRecord* record = MovieInSlot(slot);
        if (record == nullptr || record->media == nullptr) continue;
        // Saved before the release; ReopenAllMovies opens the decoder at this position.
        record->savedTime = MovieClock(record);
        ReleaseMovieObjects(record);
    }
    return 0;
}

int32_t ReopenAllMovies() {
    for (int32_t slot = 0; slot < MOVIE_SLOT_COUNT; ++slot) {
        MovieRecord* record = MovieInSlot(slot);
        if (record == nullptr || record->media != nullptr) continue;
        // The first movie that fails to open ends the loop with -1, and the slots after it are not
        // tried.
        if (OpenMovie(record, record->path, nullptr, nullptr, record->savedTime) != 0) return -1;
        // The clock of a running movie went on counting while it was released. Setting it back
        // means a movie saved at 12000 continues from 12000, however long the change took.
        SetMovieClock(record, record->savedTime);
        // The graph's pixels were rebuilt blank: the next draw shows the frame at the saved
        // place, also while paused.
        record->showPending = 1;
    }
    return 0;
}

void PumpMovies() {
    for (int32_t slot = 0; slot < MOVIE_SLOT_COUNT; ++slot) {
        MovieRecord* record = MovieInSlot(slot);
        // Paused movies are served too; released ones have no decoder to ask.
        if (record != nullptr && record->media != nullptr) MediaServeReads(record->media);
    }
}

int32_t PlayMovieToGraphInternal(Handle graph) {
    MovieRecord* record;
    if (GraphMovie(graph, &record) <= 0) return -1;
    // Cleared even if the movie is released at the moment and ResumeMovie does nothing, so that
    // ResumeAllMovies may start it later.
    record->heldByProgram = 0;
    return ResumeMovie(graph);
}

int32_t PauseMovieToGraphInternal(Handle graph) {
    MovieRecord* record;
    if (GraphMovie(graph, &record) <= 0) return -1;
    record->heldByProgram = 1;
    // The next draw still takes the frame of the paused position if the decoder had not
    // delivered it yet.
    if (record->playing != 0) record->showPending = 1;
    // Comes last, because it clears playing, which the line above tests.
    return PauseMovie(graph);
}

int32_t SeekMovieToGraphInternal(Handle graph, int64_t positionMs) {
    MovieRecord* record;
    if (GraphMovie(graph, &record) <= 0) return -1;
    if (positionMs < 0) positionMs = 0;
    // With a duration of 5000, a request for 7000 becomes 5000. An unknown duration (-1) sets no
    // upper limit.
    if (record->durationMs >= 0) positionMs = std::min(positionMs, record->durationMs);
    if (record->media != nullptr) {
        MediaSeek(record->media, positionMs);
        // The next draw takes the frame at the new position, paused or not, even within the
        // same presentation.
        record->lastPresentCount = ~0ull;
        record->showPending = 1;
    } else {
        // With no decoder to seek, the position is left for ReopenAllMovies, which opens the movie
        // there.
        record->savedTime = positionMs;
    }
    SetMovieClock(record, positionMs);
    return 0;
}

int64_t TellMovieToGraphInternal(Handle graph) {
    MovieRecord* record;
    if (GraphMovie(graph, &record) <= 0) return -1;
    // The clock of a released movie may still be counting, so the saved position is the right
    // answer here.
    if (record->media == nullptr) return record->savedTime;
    const int64_t ms = MovieClock(record);
    // The clock can run a little past the end before a draw notices it, so the position is limited
    // to the duration when that is known.
    return record->durationMs >= 0 ? std::min(ms, record->durationMs) : ms;
}

int64_t GetMovieTotalTimeToGraphInternal(Handle graph) {
    MovieRecord* record;
    if (GraphMovie(graph, &record) <= 0) return -1;
    // -1 can mean an unknown length as well as a graph without a movie.
    return record->durationMs;
}

int32_t GetMovieStateToGraphInternal(Handle graph) {
    MovieRecord* record;
    if (GraphMovie(graph, &record) <= 0) return -1;
    // The flag is kept while the movie is released, so a movie that is to go on after a display
    // change still reports 1.
    return record->playing != 0 ? 1 : 0;
}

int32_t SetMovieLoopToGraphInternal(Handle graph, int32_t loop) {
    MovieRecord* record;
    if (GraphMovie(graph, &record) <= 0) return -1;
    // UpdateMovieFrame looks at this when the end is reached, so a change made during play still
    // counts. A movie that has already stopped at its end is not restarted by it.
    record->looping = loop != 0 ? 1 : 0;
    return 0;
}
