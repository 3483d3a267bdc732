// text_codec.h: conversion between the engine's CP932 byte strings and UTF-8 at the OS boundary.
#pragma once

#include <cstddef>

// Convert srcLen bytes (no terminator needed). dst always receives a terminator when
// dstSize > 0. Returns the number of bytes written without the terminator, or -1 when the
// output does not fit or the input cannot be converted (dst then holds what fit). Bytes that
// are not valid in the source encoding are replaced by '?', so log text never gets lost.
int PlatformCp932ToUtf8(const char* src, size_t srcLen, char* dst, size_t dstSize);
int PlatformUtf8ToCp932(const char* src, size_t srcLen, char* dst, size_t dstSize);

// As above, but any byte that cannot be converted fails the conversion (-1) instead of becoming
// '?'. Paths use these: a replaced byte could name a different file.
int PlatformCp932ToUtf8Strict(const char* src, size_t srcLen, char* dst, size_t dstSize);
int PlatformUtf8ToCp932Strict(const char* src, size_t srcLen, char* dst, size_t dstSize);
// UTF-8 to CP932 where each character CP932 lacks (and each malformed byte) becomes the given
// replacement bytes instead of '?'; -1 only when the output does not fit.
int PlatformUtf8ToCp932Replacing(const char* src, size_t srcLen, char* dst, size_t dstSize,
                                 const char* replacement);

// A command-line argument as an engine string. Arguments arrive in UTF-8 on this system; a
// program hands them to the engine in CP932. Strict: a character CP932 cannot hold (or bytes
// that are not UTF-8) fail with -1. Returns the length; strlen(argument) + 1 bytes of dst
// always suffice.
int PlatformArgumentToCp932(const char* argument, char* dst, size_t dstSize);
