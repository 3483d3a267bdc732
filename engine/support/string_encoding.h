// string_encoding.h: which encoding a program's strings are in. Engine strings are CP932; a
// program may choose UTF-8 instead, and the public functions then convert at the boundary.
#pragma once

#include <cstdint>

// What a character CP932 cannot hold becomes: a code that maps to no character, so fonts
// draw their missing-glyph box for it.
constexpr char CP932_MISSING_CHARACTER[] = "\x85\x40";

void SetProgramStringsUtf8(int32_t utf8);  // 1: UTF-8, 0: CP932 (the default)
int32_t ProgramStringsUtf8();
