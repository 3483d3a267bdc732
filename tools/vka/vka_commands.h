// vka_commands.h: the archive packer's commands. Paths are the command line's UTF-8 paths.
#pragma once

#include <cstdio>

constexpr int VKA_EXIT_OK = 0;
constexpr int VKA_EXIT_FAILURE = 1;
constexpr int VKA_EXIT_USAGE = 2;

// Runs "vka <command> ..." (argv[0] is the program name); listings go to out, messages and
// progress to err. Returns the exit code.
int RunVka(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
