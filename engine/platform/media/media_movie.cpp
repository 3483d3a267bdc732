// media_movie.cpp: movies through libavformat, libavcodec and libswscale, decoded by one worker
// thread per movie. Built only with movie support; media_movie_none.cpp stands in otherwise.
#include "platform/media/media_movie.h"

#ifdef VASKEL_MOVIES

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kAvioBufferBytes = 32 * 1024;
// The worker's windows on the file: one read request fetches one window.
constexpr int32_t kReadWindowBytes = 128 * 1024;
constexpr int32_t kWindowCount = 4;
// Largest single allocation FFmpeg may make for one movie's data (a hostile header asking for
// more is refused by the library rather than exhausting memory).
constexpr size_t kMaxAllocation = 256u * 1024u * 1024u;

struct QueuedFrame {
    uint8_t* pixels;
    int64_t ms;
};

}  // namespace

struct MediaMovie {
    // Bytes: the engine's read function, and the window of the file the worker reads from.
    MediaReadFunction read = nullptr;
    void* context = nullptr;
    int64_t fileSize = 0;
    int64_t position = 0;  // the AVIO cursor
    // Windows of the file already fetched. Several, because demuxers go back and forth between
    // streams stored apart (and a small movie then lives here whole).
    uint8_t* windows[kWindowCount] = {};
    int64_t windowStart[kWindowCount] = {};
    int32_t windowLength[kWindowCount] = {};
    uint32_t windowUse[kWindowCount] = {};  // last use, for choosing the one to refill
    uint32_t useCounter = 0;
    int32_t requestWindow = 0;  // the window a pending request fills
    int64_t requestOffset = 0;
    bool threaded = false;  // reads go through requests once the worker runs
    bool anyRead = false;   // at least one byte arrived (tells "unreadable" from "not a movie")

    // FFmpeg.
    AVIOContext* avio = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int32_t videoIndex = -1;
    AVRational timeBase{1, 1000};
    int64_t startPts = 0;
    int64_t frameMs = 40;  // duration of one frame, for frames without a time
    AVPixelFormat target = AV_PIX_FMT_RGB565LE;

    // Frames, all of one size.
    int32_t width = 0, height = 0, pitch = 0;
    std::vector<uint8_t*> freeFrames;
    std::deque<QueuedFrame> ready;
    uint8_t* held = nullptr;  // worker only: the newest frame before a seek target
    int64_t heldMs = 0;
    int32_t frameCount = 0;

    // Shared with the worker, under lock.
    std::mutex lock;
    std::condition_variable wake;  // the worker waits here for room, seeks, answers, the end
    std::atomic<bool> stop{false};
    bool ended = false;  // no frame will come after those in ready
    bool seekPending = false;
    int64_t seekMs = 0;
    bool requestPending = false;  // the worker waits for windowStart .. + requestBytes
    int32_t requestBytes = 0;
    bool answered = false;
    int32_t answer = 0;

    std::thread worker;
};

namespace {

AVPixelFormat TargetFormat(int32_t pixelFormat) {
    switch (pixelFormat) {
        case MEDIA_PIXEL_RGB555:
            return AV_PIX_FMT_RGB555LE;
        case MEDIA_PIXEL_XRGB8888:
            return AV_PIX_FMT_BGR0;
        default:
            return AV_PIX_FMT_RGB565LE;
    }
}

int32_t BytesPerPixel(AVPixelFormat format) { return format == AV_PIX_FMT_BGR0 ? 4 : 2; }

// Fills the least recently used window from offset: directly on the engine's thread while
// opening, else by a request that the engine's thread answers. The window's index, or -1 when
// nothing could be read or the movie is closing.
int32_t FillWindow(MediaMovie* m, int64_t offset) {
    const int32_t want =
        static_cast<int32_t>(std::min<int64_t>(kReadWindowBytes, m->fileSize - offset));
    if (want <= 0) return -1;
    int32_t w = 0;
    for (int32_t i = 1; i < kWindowCount; ++i) {
        if (m->windowUse[i] < m->windowUse[w]) w = i;
    }
    m->windowLength[w] = 0;
    int32_t got;
    if (!m->threaded) {
        got = m->read(m->context, offset, m->windows[w], want);
    } else {
        std::unique_lock<std::mutex> guard(m->lock);
        m->requestWindow = w;
        m->requestOffset = offset;
        m->requestBytes = want;
        m->answered = false;
        m->requestPending = true;
        m->wake.wait(guard, [m] { return m->answered || m->stop; });
        m->requestPending = false;
        if (!m->answered) return -1;
        got = m->answer;
    }
    if (got <= 0) return -1;
    m->windowStart[w] = offset;
    m->windowLength[w] = std::min(got, want);
    m->anyRead = true;
    return w;
}

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* m = static_cast<MediaMovie*>(opaque);
    if (size <= 0) return 0;
    if (m->position >= m->fileSize) return AVERROR_EOF;
    int32_t w = -1;
    for (int32_t i = 0; i < kWindowCount && w < 0; ++i) {
        if (m->position >= m->windowStart[i] && m->position < m->windowStart[i] + m->windowLength[i])
            w = i;
    }
    if (w < 0) w = FillWindow(m, m->position);
    if (w < 0) return m->stop ? AVERROR_EXIT : AVERROR_EOF;
    m->windowUse[w] = ++m->useCounter;
    const int64_t available = m->windowStart[w] + m->windowLength[w] - m->position;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(size, available));
    std::memcpy(buffer, m->windows[w] + (m->position - m->windowStart[w]), static_cast<size_t>(n));
    m->position += n;
    return n;
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<MediaMovie*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return m->fileSize;
    int64_t base;
    switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = m->position;
            break;
        case SEEK_END:
            base = m->fileSize;
            break;
        default:
            return -1;
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
    m->position = base + offset;
    return m->position;
}

void FreeMovie(MediaMovie* m) {
    if (m == nullptr) return;
    for (uint8_t* p : m->freeFrames) av_free(p);
    for (const QueuedFrame& f : m->ready) av_free(f.pixels);
    av_free(m->held);
    sws_freeContext(m->sws);
    av_frame_free(&m->frame);
    av_packet_free(&m->packet);
    avcodec_free_context(&m->codec);
    if (m->format != nullptr) avformat_close_input(&m->format);
    if (m->avio != nullptr) {
        av_freep(&m->avio->buffer);
        avio_context_free(&m->avio);
    }
    for (uint8_t* window : m->windows) av_free(window);
    delete m;
}

int64_t FrameTimeMs(const MediaMovie* m, const AVFrame* frame, int64_t previousMs) {
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame->pts;
    if (pts == AV_NOPTS_VALUE) return previousMs < 0 ? 0 : previousMs + m->frameMs;
    return av_rescale_q(pts - m->startPts, m->timeBase, AVRational{1, 1000});
}

// Converts the decoded frame into pixels; false when it cannot be converted.
bool ConvertFrame(MediaMovie* m, uint8_t* pixels) {
    const AVFrame* f = m->frame;
    m->sws = sws_getCachedContext(m->sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                  m->width, m->height, m->target, SWS_BICUBIC, nullptr, nullptr,
                                  nullptr);
    if (m->sws == nullptr) return false;
    uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int lines[4] = {m->pitch, 0, 0, 0};
    return sws_scale(m->sws, f->data, f->linesize, 0, f->height, planes, lines) > 0;
}

// A free frame buffer, waiting for one when all are queued; null when a seek or the close
// came first.
uint8_t* TakeFreeFrame(MediaMovie* m) {
    std::unique_lock<std::mutex> guard(m->lock);
    m->wake.wait(guard, [m] { return m->stop || m->seekPending || !m->freeFrames.empty(); });
    if (m->stop || m->seekPending) return nullptr;
    uint8_t* pixels = m->freeFrames.back();
    m->freeFrames.pop_back();
    return pixels;
}

// Queues the held frame of a finished skip (if any) and then pixels (if any).
void PushFrames(MediaMovie* m, uint8_t* pixels, int64_t ms) {
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->held != nullptr) {
        if (m->seekPending) m->freeFrames.push_back(m->held);
        else m->ready.push_back(QueuedFrame{m->held, m->heldMs});
        m->held = nullptr;
    }
    if (pixels == nullptr) return;
    if (m->seekPending) m->freeFrames.push_back(pixels);
    else m->ready.push_back(QueuedFrame{pixels, ms});
}

// Handles one decoded frame at ms. While skipping to a seek target, frames that end before it
// only replace each other in the held buffer: nothing before the target is ever shown.
void HandleFrame(MediaMovie* m, int64_t ms, int64_t* skipToMs) {
    if (*skipToMs >= 0 && ms + m->frameMs <= *skipToMs) {
        if (m->held == nullptr) m->held = TakeFreeFrame(m);
        if (m->held != nullptr && ConvertFrame(m, m->held)) m->heldMs = ms;
        return;
    }
    // The skip is over. A frame that starts at or before the target is the one showing there,
    // so the held one goes; a later frame lets the held one (PushFrames) show at the target.
    if (*skipToMs >= 0 && ms <= *skipToMs && m->held != nullptr) {
        std::lock_guard<std::mutex> guard(m->lock);
        m->freeFrames.push_back(m->held);
        m->held = nullptr;
    }
    *skipToMs = -1;
    uint8_t* pixels = TakeFreeFrame(m);
    if (pixels != nullptr && !ConvertFrame(m, pixels)) {
        std::lock_guard<std::mutex> guard(m->lock);
        m->freeFrames.push_back(pixels);
        pixels = nullptr;
    }
    PushFrames(m, pixels, ms);
}

void Worker(MediaMovie* m, int64_t startMs) {
    bool draining = false;
    int64_t skipToMs = -1;
    int64_t lastMs = -1;
    int64_t pendingSeek = startMs > 0 ? startMs : -1;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(m->lock);
            if (m->seekPending) {
                pendingSeek = m->seekMs;
                m->seekPending = false;
                for (const QueuedFrame& f : m->ready) m->freeFrames.push_back(f.pixels);
                m->ready.clear();
                if (m->held != nullptr) m->freeFrames.push_back(m->held);
                m->held = nullptr;
                m->ended = false;
            }
            if (pendingSeek < 0) {
                m->wake.wait(guard, [m] {
                    return m->stop || m->seekPending || (!m->ended && !m->freeFrames.empty());
                });
            }
            if (m->stop) return;
            if (m->seekPending) continue;
        }
        if (pendingSeek >= 0) {
            const int64_t ts =
                av_rescale_q(pendingSeek, AVRational{1, 1000}, m->timeBase) + m->startPts;
            if (av_seek_frame(m->format, m->videoIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
                av_seek_frame(m->format, m->videoIndex, m->startPts, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(m->codec);
            draining = false;
            skipToMs = pendingSeek;
            lastMs = -1;
            pendingSeek = -1;
        }
        int r = avcodec_receive_frame(m->codec, m->frame);
        if (r == 0) {
            lastMs = FrameTimeMs(m, m->frame, lastMs);
            HandleFrame(m, lastMs, &skipToMs);
            av_frame_unref(m->frame);
            continue;
        }
        if (r == AVERROR(EAGAIN) && !draining) {
            r = av_read_frame(m->format, m->packet);
            if (r < 0) {
                // End of the data or damage the demuxer cannot pass: decode what is buffered.
                avcodec_send_packet(m->codec, nullptr);
                draining = true;
            } else {
                // A damaged packet is skipped; the decoder carries on with the next one.
                if (m->packet->stream_index == m->videoIndex)
                    avcodec_send_packet(m->codec, m->packet);
                av_packet_unref(m->packet);
            }
            continue;
        }
        // The decoder is drained (or failed for good): no more frames until a seek. A skip that
        // ran past the end shows the last frame there was.
        PushFrames(m, nullptr, 0);
        skipToMs = -1;
        std::lock_guard<std::mutex> guard(m->lock);
        if (!m->seekPending) m->ended = true;
    }
}

int32_t Fail(MediaMovie* m, int32_t code) {
    FreeMovie(m);
    return code;
}

}  // namespace

int32_t MediaAvailable() { return 1; }

int32_t MediaOpen(MediaReadFunction read, void* context, int64_t fileSize, int32_t pixelFormat,
                  int64_t startMs, MediaMovie** movieOut, MediaInfo* infoOut) {
    if (movieOut != nullptr) *movieOut = nullptr;
    if (read == nullptr || movieOut == nullptr || fileSize <= 0) return MEDIA_FAIL_READ;
    av_max_alloc(kMaxAllocation);
    av_log_set_level(AV_LOG_QUIET);
    auto* m = new (std::nothrow) MediaMovie;
    if (m == nullptr) return MEDIA_FAIL_MEMORY;
    m->read = read;
    m->context = context;
    m->fileSize = fileSize;
    m->target = TargetFormat(pixelFormat);
    bool windows = true;
    for (uint8_t*& window : m->windows) {
        window = static_cast<uint8_t*>(av_malloc(kReadWindowBytes));
        windows = windows && window != nullptr;
    }
    auto* avioBuffer = static_cast<uint8_t*>(av_malloc(kAvioBufferBytes));
    if (!windows || avioBuffer == nullptr) {
        av_free(avioBuffer);
        return Fail(m, MEDIA_FAIL_MEMORY);
    }
    m->avio = avio_alloc_context(avioBuffer, kAvioBufferBytes, 0, m, ReadPacket, nullptr, SeekPacket);
    m->format = avformat_alloc_context();
    m->frame = av_frame_alloc();
    m->packet = av_packet_alloc();
    if (m->avio == nullptr) av_free(avioBuffer);
    if (m->avio == nullptr || m->format == nullptr || m->frame == nullptr || m->packet == nullptr)
        return Fail(m, MEDIA_FAIL_MEMORY);
    m->format->pb = m->avio;
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&m->format, nullptr, nullptr, nullptr) < 0) {
        m->format = nullptr;  // freed by the failed open
        return Fail(m, m->anyRead ? MEDIA_FAIL_FORMAT : MEDIA_FAIL_READ);
    }
    if (avformat_find_stream_info(m->format, nullptr) < 0) return Fail(m, MEDIA_FAIL_STREAM_INFO);
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index == AVERROR_DECODER_NOT_FOUND) return Fail(m, MEDIA_FAIL_DECODER);
    if (index < 0) return Fail(m, MEDIA_FAIL_NO_VIDEO);
    AVStream* stream = m->format->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    if (par->width <= 0 || par->height <= 0) return Fail(m, MEDIA_FAIL_ZERO_SIZE);
    if (par->width > MEDIA_MAX_SIDE || par->height > MEDIA_MAX_SIDE ||
        static_cast<int64_t>(par->width) * par->height > MEDIA_MAX_PIXELS)
        return Fail(m, MEDIA_FAIL_TOO_LARGE);
    for (unsigned i = 0; i < m->format->nb_streams; ++i) {
        if (static_cast<int>(i) != index) m->format->streams[i]->discard = AVDISCARD_ALL;
    }
    m->codec = avcodec_alloc_context3(decoder);
    if (m->codec == nullptr) return Fail(m, MEDIA_FAIL_MEMORY);
    if (avcodec_parameters_to_context(m->codec, par) < 0) return Fail(m, MEDIA_FAIL_DECODER);
    m->codec->max_pixels = MEDIA_MAX_PIXELS;
    // Small pictures decode fastest on one thread; large ones use every core.
    m->codec->thread_count = static_cast<int64_t>(par->width) * par->height >= 640 * 360 ? 0 : 1;
    if (avcodec_open2(m->codec, decoder, nullptr) < 0) return Fail(m, MEDIA_FAIL_DECODER);
    if (par->format >= 0 && sws_isSupportedInput(static_cast<AVPixelFormat>(par->format)) == 0)
        return Fail(m, MEDIA_FAIL_CONVERTER);

    m->videoIndex = index;
    m->timeBase = stream->time_base;
    if (m->timeBase.num <= 0 || m->timeBase.den <= 0) m->timeBase = AVRational{1, 1000};
    m->startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) m->frameMs = std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));
    m->width = par->width;
    m->height = par->height;
    m->pitch = (BytesPerPixel(m->target) * m->width + 3) / 4 * 4;
    const int64_t frameBytes = static_cast<int64_t>(m->pitch) * m->height;
    const int32_t ahead = static_cast<int32_t>(std::clamp<int64_t>(
        MEDIA_AHEAD_BYTES / frameBytes, MEDIA_FRAMES_AHEAD_MIN, MEDIA_FRAMES_AHEAD_MAX));
    for (int32_t i = 0; i < ahead; ++i) {
        auto* p = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(m->pitch) * m->height));
        if (p == nullptr) return Fail(m, MEDIA_FAIL_MEMORY);
        m->freeFrames.push_back(p);
        ++m->frameCount;
    }

    MediaInfo info{};
    info.width = m->width;
    info.height = m->height;
    info.durationMs = -1;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        info.durationMs = av_rescale_q(stream->duration, m->timeBase, AVRational{1, 1000});
    else if (m->format->duration != AV_NOPTS_VALUE && m->format->duration > 0)
        info.durationMs = av_rescale(m->format->duration, 1000, AV_TIME_BASE);
    info.hasAudio = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;

    m->threaded = true;
    try {
        m->worker = std::thread(Worker, m, startMs);
    } catch (...) {
        return Fail(m, MEDIA_FAIL_THREAD);
    }
    if (infoOut != nullptr) *infoOut = info;
    *movieOut = m;
    return MEDIA_OK;
}

void MediaClose(MediaMovie* movie) {
    if (movie == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(movie->lock);
        movie->stop = true;
    }
    movie->wake.notify_all();
    if (movie->worker.joinable()) movie->worker.join();
    FreeMovie(movie);
}

int32_t MediaServeReads(MediaMovie* movie) {
    if (movie == nullptr) return 0;
    int64_t offset;
    int32_t bytes;
    uint8_t* window;
    {
        std::lock_guard<std::mutex> guard(movie->lock);
        if (!movie->requestPending || movie->answered) return 0;
        offset = movie->requestOffset;
        bytes = movie->requestBytes;
        window = movie->windows[movie->requestWindow];
    }
    // The worker waits for this answer and does not touch the window meanwhile.
    const int32_t got = movie->read(movie->context, offset, window, bytes);
    {
        std::lock_guard<std::mutex> guard(movie->lock);
        movie->answer = got;
        movie->answered = true;
    }
    movie->wake.notify_all();
    return 1;
}

int32_t MediaTakeFrame(MediaMovie* movie, int64_t clockMs, void* pixels, int32_t pitch,
                       int64_t* frameMsOut) {
    if (movie == nullptr) return -1;
    std::unique_lock<std::mutex> guard(movie->lock);
    if (movie->seekPending) return 0;
    size_t newest = movie->ready.size();
    for (size_t i = 0; i < movie->ready.size() && movie->ready[i].ms <= clockMs; ++i) newest = i;
    if (newest == movie->ready.size()) return movie->ready.empty() && movie->ended ? -1 : 0;
    const QueuedFrame frame = movie->ready[newest];
    const int32_t rowBytes = std::min(pitch, movie->pitch);
    if (pixels != nullptr) {
        for (int32_t y = 0; y < movie->height; ++y) {
            std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch,
                        frame.pixels + static_cast<ptrdiff_t>(y) * movie->pitch,
                        static_cast<size_t>(rowBytes));
        }
    }
    for (size_t i = 0; i <= newest; ++i) movie->freeFrames.push_back(movie->ready[i].pixels);
    movie->ready.erase(movie->ready.begin(), movie->ready.begin() + static_cast<ptrdiff_t>(newest) + 1);
    guard.unlock();
    movie->wake.notify_all();
    if (frameMsOut != nullptr) *frameMsOut = frame.ms;
    return 1;
}

void MediaSeek(MediaMovie* movie, int64_t positionMs) {
    if (movie == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(movie->lock);
        movie->seekPending = true;
        movie->seekMs = std::max<int64_t>(0, positionMs);
        movie->ended = false;
    }
    movie->wake.notify_all();
}

int64_t MediaFrameMemory(const MediaMovie* movie) {
    if (movie == nullptr) return 0;
    return static_cast<int64_t>(movie->frameCount) * movie->pitch * movie->height +
           static_cast<int64_t>(kWindowCount) * kReadWindowBytes + kAvioBufferBytes;
}

#else  // movie support left out of the build

int32_t MediaAvailable() { return 0; }

int32_t MediaOpen(MediaReadFunction, void*, int64_t, int32_t, int64_t, MediaMovie** movieOut,
                  MediaInfo*) {
    if (movieOut != nullptr) *movieOut = nullptr;
    return MEDIA_FAIL_UNAVAILABLE;
}
void MediaClose(MediaMovie*) {}
int32_t MediaServeReads(MediaMovie*) { return 0; }
int32_t MediaTakeFrame(MediaMovie*, int64_t, void*, int32_t, int64_t*) { return -1; }
void MediaSeek(MediaMovie*, int64_t) {}
int64_t MediaFrameMemory(const MediaMovie*) { return 0; }

#endif
