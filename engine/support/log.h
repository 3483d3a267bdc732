// log.h: the engine's diagnostic log, "Log.txt" in the log folder. Every line starts with the
// milliseconds since the log was opened and the current indentation in tabs; a text without a
// final line feed leaves the line open for the next text. The file is written as UTF-8 with
// CR LF line ends and is opened and closed per call, so it survives a crash.
// IncreaseLogIndent and DecreaseLogIndent are public (vaskel.h).
#pragma once

#include <cstdint>

// The folder that holds the log (CP932 engine path). Empty turns the log off; a folder that
// does not fit the 260-byte field also turns it off rather than writing somewhere else.
void SetLogFolder(const char* folder);
const char* GetLogFolder();

// Creates an empty log file (replacing an old one) and restarts the clock and indentation.
// Always 1.
int OpenLog();

// Ends writing to the log file (the debugger output goes on): after the shutdown's memory dump
// nothing more belongs in it. The next OpenLog starts a new file.
void CloseLog();

// Writes one CP932 text; always -1, so a failing function can return LogWrite("...").
int32_t LogWrite(const char* text);

// printf-style text plus a line feed, cut to fit 1024 bytes; always -1.
int32_t LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A socket failure: the formatted text with the socket layer's last error code; always -1.
int32_t LogNetworkError(int32_t lastError, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

int32_t GetLogIndent();
