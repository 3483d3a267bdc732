// movie_hooks.cpp: the registered movie functions.
#include "graphics/movie_hooks.h"

namespace {

MovieHooks& Hooks() {
    static MovieHooks hooks{};
    return hooks;
}

}  // namespace

void SetMovieHooks(const MovieHooks& hooks) { Hooks() = hooks; }
const MovieHooks& GetMovieHooks() { return Hooks(); }
