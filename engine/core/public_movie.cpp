// public_movie.cpp: a program's control of the movies shown in its graphs.
#include "vaskel.h"

#include "core/api_lock.h"
#include "movie/movie_system.h"

#include <algorithm>
#include <cstdint>

namespace {

// Passes a program's movie commands to the movie system under the API lock. Position and total
// time come back as 64-bit values and are narrowed here by clamping, not by a cast alone, which
// could wrap to a wrong number. So 3000000000 becomes 2147483647, -1 stays -1, and anything lower
// also becomes -1.
int32_t ClampToInt(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, -1, INT32_MAX));
}

}  // namespace

int32_t PlayMovieToGraph(Handle graph) {
    ApiLockScope lock;
    return PlayMovieToGraphInternal(graph);
}

int32_t PauseMovieToGraph(Handle graph) {
    ApiLockScope lock;
    return PauseMovieToGraphInternal(graph);
}

int32_t SeekMovieToGraph(Handle graph, int32_t ms) {
    ApiLockScope lock;
    return SeekMovieToGraphInternal(graph, ms);
}

int32_t TellMovieToGraph(Handle graph) {
    ApiLockScope lock;
    return ClampToInt(TellMovieToGraphInternal(graph));
}

int32_t GetMovieTotalTimeToGraph(Handle graph) {
    ApiLockScope lock;
    return ClampToInt(GetMovieTotalTimeToGraphInternal(graph));
}

int32_t GetMovieStateToGraph(Handle graph) {
    ApiLockScope lock;
    return GetMovieStateToGraphInternal(graph);
}

int32_t SetMovieLoopToGraph(Handle graph, int32_t loop) {
    ApiLockScope lock;
    return SetMovieLoopToGraphInternal(graph, loop);
}
