// media_movie.h: a movie file decoded ahead of time on a worker thread of its own.
//
// The engine names the movie's bytes through a read function over its own stream functions.
// Those are not safe to call from another thread (an archive shares one file between its
// members), so the worker never calls it: it posts a read request, and the engine's thread
// answers it in MediaServeReads, which it calls from its drawing and its message loop. Only
// the open runs the read function directly, on the engine's thread.
//
// The worker demuxes and decodes the video stream, converts each frame into the pixel format
// asked for and keeps a few frames ready. The engine takes the newest frame that is due on
// the movie's clock with MediaTakeFrame, which never waits for the worker.
#pragma once

#include <cstdint>

// Reads up to size bytes at offset into buffer; bytes read (0 at the end) or -1.
using MediaReadFunction = int32_t (*)(void* context, int64_t offset, uint8_t* buffer,
                                      int32_t size);

// Pixel formats frames are converted into.
constexpr int32_t MEDIA_PIXEL_RGB565 = 0;    // 2 bytes, little-endian
constexpr int32_t MEDIA_PIXEL_RGB555 = 1;    // 2 bytes, little-endian, top bit unused
constexpr int32_t MEDIA_PIXEL_XRGB8888 = 2;  // 4 bytes: blue, green, red, unused

// Where an open failed, so that the caller can report it in its own words.
constexpr int32_t MEDIA_OK = 0;
constexpr int32_t MEDIA_FAIL_MEMORY = 1;        // a record or buffer could not be allocated
constexpr int32_t MEDIA_FAIL_READ = 2;          // the bytes could not be read at all
constexpr int32_t MEDIA_FAIL_FORMAT = 3;        // no container format recognised
constexpr int32_t MEDIA_FAIL_STREAM_INFO = 4;   // the streams could not be described
constexpr int32_t MEDIA_FAIL_NO_VIDEO = 5;      // no video stream
constexpr int32_t MEDIA_FAIL_DECODER = 6;       // no decoder for it, or it would not open
constexpr int32_t MEDIA_FAIL_ZERO_SIZE = 7;     // a picture of zero width or height
constexpr int32_t MEDIA_FAIL_TOO_LARGE = 8;     // a picture larger than MEDIA_MAX_PIXELS
constexpr int32_t MEDIA_FAIL_CONVERTER = 9;     // no pixel conversion to the format asked for
constexpr int32_t MEDIA_FAIL_THREAD = 10;       // the worker could not be started
constexpr int32_t MEDIA_FAIL_UNAVAILABLE = 11;  // built without movie support

// Largest picture accepted: 4096 x 4096 pixels, and no side above 8192.
constexpr int64_t MEDIA_MAX_PIXELS = 4096LL * 4096LL;
constexpr int32_t MEDIA_MAX_SIDE = 8192;
// Converted frames kept ready ahead of the one shown: as many as fit in MEDIA_AHEAD_BYTES, at
// least the minimum and at most the maximum. Small movies keep most of a second ready, so a
// worker held back for a moment by a busy machine does not fall behind.
constexpr int32_t MEDIA_FRAMES_AHEAD_MIN = 3;
constexpr int32_t MEDIA_FRAMES_AHEAD_MAX = 16;
constexpr int64_t MEDIA_AHEAD_BYTES = 16LL * 1024 * 1024;

struct MediaInfo {
    int32_t width, height;
    int64_t durationMs;  // -1 when the container does not say
    int32_t hasAudio;    // the file has a sound track
};

struct MediaMovie;

// 1 when the build plays movies, 0 when movie support was left out.
int32_t MediaAvailable();

// Opens the movie of fileSize bytes read through read(context, ...) and starts its worker,
// which seeks to startMs first when it is above 0. Returns MEDIA_OK and the movie, or a
// MEDIA_FAIL_* code with nothing left behind. read is called on this thread only, here and in
// MediaServeReads.
int32_t MediaOpen(MediaReadFunction read, void* context, int64_t fileSize, int32_t pixelFormat,
                  int64_t startMs, MediaMovie** movieOut, MediaInfo* infoOut);
// Stops the worker and frees everything. Null is ignored.
void MediaClose(MediaMovie* movie);

// Answers the worker's read request, if one is waiting. Returns 1 when one was answered.
int32_t MediaServeReads(MediaMovie* movie);

// Copies the newest converted frame whose time is at or before clockMs into pixels (rows
// pitch bytes apart) and drops the older ones. 1: a frame was copied, with its time in
// *frameMsOut; 0: none is due yet (or the worker is behind); -1: the stream has ended and
// every frame was taken. Never waits for the worker.
int32_t MediaTakeFrame(MediaMovie* movie, int64_t clockMs, void* pixels, int32_t pitch,
                       int64_t* frameMsOut);

// Asks the worker to go to positionMs: frames already decoded are dropped, and the next one
// taken is the one showing at positionMs.
void MediaSeek(MediaMovie* movie, int64_t positionMs);

// Bytes one open movie holds: the converted frames kept ahead and its windows on the file.
int64_t MediaFrameMemory(const MediaMovie* movie);
