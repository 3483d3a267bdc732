// vkimage_command.h: the vkimage command line, callable from tests.
#pragma once

#include <cstdio>

// `vkimage decode FILE OUT.rgba`: decodes FILE (and its _a companion), writes its pixels as raw
// RGBA8 to OUT.rgba and prints "WIDTHxHEIGHT" on out. Exit codes: 0 done, 1 the picture does
// not decode or the output cannot be written (message on err), 2 usage error.
int RunVkimage(int argc, const char* const* argv, FILE* out, FILE* err);
