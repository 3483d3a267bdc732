// movie_hooks.h: where graphs reach the movie player, which lives above graphics and registers
// these functions at start-up. Without registration no file opens as a movie.
#pragma once

#include "vaskel.h"

#include <cstdint>

struct MovieHooks {
    // Opens path as a movie: its handle and frame size, or -1 (the player logs why).
    Handle (*open)(const char* path, int32_t* widthOut, int32_t* heightOut);
    int32_t (*close)(Handle movie);   // the last graph showing the movie is being deleted
    int32_t (*update)(Handle graph);  // before a draw: the newest due frame into the graph
    int32_t (*reopenAll)();           // after the display objects were rebuilt
};

void SetMovieHooks(const MovieHooks& hooks);
const MovieHooks& GetMovieHooks();
