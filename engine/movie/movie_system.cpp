// movie_system.cpp: no movie can be open yet, so pausing and resuming have nothing to do.
#include "movie/movie_system.h"

void PauseAllMovies() {}
void ResumeAllMovies() {}
