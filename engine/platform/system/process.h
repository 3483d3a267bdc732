// process.h: process-wide services: exit, debugger output, the single-instance lock.
#pragma once

#include <cstdint>

// Ends the process at once with the given exit code.
[[noreturn]] void PlatformExitProcess(int32_t code);

// Debugger output: CP932 text written to stderr (as UTF-8) only while a debugger is attached.
bool PlatformDebuggerAttached();
void PlatformDebugOutput(const char* text);

// A per-user lock named after a window class. Acquire returns null when another holder
// (this or another process) has it; the lock is held until released or the process ends.
struct PlatformInstanceLock;
PlatformInstanceLock* PlatformAcquireInstanceLock(const char* className);
void PlatformReleaseInstanceLock(PlatformInstanceLock* lock);
