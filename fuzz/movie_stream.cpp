// Any bytes offered as a movie file, read through the media layer's custom I/O exactly as the
// engine feeds it: the worker asks, this thread answers. Every frame taken must fit the buffer
// the open promised, and the movie must end or keep going without crashing or leaking.
#include "platform/media/media_movie.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
};

int32_t ReadBytes(void* context, int64_t offset, uint8_t* buffer, int32_t size) {
    const auto* bytes = static_cast<const Bytes*>(context);
    if (offset < 0 || static_cast<uint64_t>(offset) > bytes->size) return -1;
    const size_t n = std::min<size_t>(static_cast<size_t>(size), bytes->size - static_cast<size_t>(offset));
    std::memcpy(buffer, bytes->data + offset, n);
    return static_cast<int32_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    Bytes bytes{data, size};
    MediaMovie* movie = nullptr;
    MediaInfo info{};
    if (MediaOpen(ReadBytes, &bytes, static_cast<int64_t>(size), MEDIA_PIXEL_XRGB8888, 0, &movie,
                  &info) != MEDIA_OK)
        return 0;
    if (info.width <= 0 || info.height <= 0 || info.width > MEDIA_MAX_SIDE ||
        info.height > MEDIA_MAX_SIDE ||
        static_cast<int64_t>(info.width) * info.height > MEDIA_MAX_PIXELS)
        __builtin_trap();
    const int32_t pitch = info.width * 4;
    std::vector<uint8_t> frame(static_cast<size_t>(pitch) * info.height);
    int frames = 0;
    for (int i = 0; i < 4000 && frames < 64; ++i) {
        MediaServeReads(movie);
        int64_t ms = 0;
        const int32_t taken = MediaTakeFrame(movie, INT64_MAX, frame.data(), pitch, &ms);
        if (taken < 0) break;
        if (taken == 1 && ++frames == 8) MediaSeek(movie, 0);
        if (taken == 0) std::this_thread::yield();
    }
    MediaClose(movie);
    return 0;
}
