// movie_system.h: the movie entry points the window procedure calls.
#pragma once

void PauseAllMovies();
void ResumeAllMovies();
