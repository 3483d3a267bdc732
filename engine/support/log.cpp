// log.cpp: LogWrite and its formatted variants, the indentation counter, the log file.
#include "support/log.h"

#include "vaskel.h"

#include "support/text.h"
#include "support/tracked_memory.h"

#include "platform/thread/clock.h"
#include "platform/file/file.h"
#include "platform/system/process.h"
#include "platform/system/text_codec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct LogState {
    char logFolder[260];    // folder of the log file; empty = log off
    char logFileName[256];  // "Log.txt" once the log is opened
    int32_t indent;         // tabs at the start of each line
    int32_t midLine;        // 1 when the last text left its line open
    uint32_t startTime;     // clock value when the log file was created; stamps count from it
};

LogState logState;

constexpr size_t FORMAT_BUFFER_SIZE = 1024;

// Folder, separator and file name; the fields' own bounds make it fit.
struct LogPath {
    char text[sizeof(LogState::logFolder) + 1 + sizeof(LogState::logFileName)];
};

// Joins folder and file name directly, so the log never moves the current directory that
// other threads may be resolving relative paths against.
bool BuildLogPath(LogPath* path) {
    if (logState.logFolder[0] == 0 || logState.logFileName[0] == 0) return false;
    StrCopy(path->text, logState.logFolder);
    StrAppend(path->text, "/");
    StrAppend(path->text, logState.logFileName);
    return true;
}

// Turns every bare line feed into CR LF up to the first line feed that already has its
// carriage return; from there on the text is copied as it stands. Line feeds are found by the
// Shift-JIS rule, so a trail byte is never taken for one. Writes into out when it is not null
// and returns the converted length (at most twice the text's length).
size_t ConvertLineEnds(const char* text, char* out) {
    size_t length = 0;
    const char* p = text;
    const char* q = StrFindChar(p, '\n');
    while (q != nullptr && (q == text || q[-1] != '\r')) {
        const size_t run = static_cast<size_t>(q - p);
        if (out != nullptr) {
            std::memcpy(out + length, p, run);
            out[length + run] = '\r';
            out[length + run + 1] = '\n';
        }
        length += run + 2;
        p = q + 1;
        q = StrFindChar(p, '\n');
    }
    const size_t rest = std::strlen(p);
    if (out != nullptr) std::memcpy(out + length, p, rest + 1);
    return length + rest;
}

// The file is UTF-8; convert in pieces that never split a two-byte character.
void WriteUtf8(PlatformFile file, const char* text, size_t length) {
    constexpr size_t PIECE = 256;
    char utf8[PIECE * 3 + 1];  // a CP932 byte becomes at most three UTF-8 bytes
    while (length > 0) {
        size_t n = 0;
        while (n < length) {
            const bool pair =
                IsShiftJisLeadByte(static_cast<unsigned char>(text[n])) && n + 1 < length;
            const size_t step = pair ? 2 : 1;
            if (n + step > PIECE) break;
            n += step;
        }
        int written = PlatformCp932ToUtf8(text, n, utf8, sizeof(utf8));
        if (written < 0) written = static_cast<int>(std::strlen(utf8));
        PlatformWriteFile(file, utf8, static_cast<uint64_t>(written));
        text += n;
        length -= n;
    }
}

void WriteTabs(PlatformFile file, int32_t count) {
    static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    constexpr int32_t TABS = static_cast<int32_t>(sizeof(tabs) - 1);
    while (count > 0) {
        const int32_t n = count < TABS ? count : TABS;
        if (file != PLATFORM_INVALID_FILE) PlatformWriteFile(file, tabs, static_cast<uint64_t>(n));
        PlatformDebugOutput(tabs + (TABS - n));
        count -= n;
    }
}

// A text cut to fit a buffer must not end in the first half of a two-byte character, or the
// line feed appended after it would be read as that character's second byte.
size_t DropDanglingLeadByte(const char* text, size_t length) {
    size_t i = 0;
    while (i < length) {
        if (IsShiftJisLeadByte(static_cast<unsigned char>(text[i]))) {
            if (i + 1 == length) return i;
            i += 2;
        } else {
            i += 1;
        }
    }
    return length;
}

// vsnprintf into buffer, leaving `reserve` bytes free for the caller; returns the length.
size_t FormatInto(char* buffer, size_t size, size_t reserve, const char* format, va_list args) {
    const size_t limit = size - reserve;
    const int n = std::vsnprintf(buffer, limit, format, args);
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    if (static_cast<size_t>(n) < limit) return static_cast<size_t>(n);
    const size_t cut = DropDanglingLeadByte(buffer, limit - 1);
    buffer[cut] = 0;
    return cut;
}

}  // namespace

void SetLogFolder(const char* folder) {
    if (folder == nullptr || std::strlen(folder) >= sizeof(logState.logFolder)) {
        logState.logFolder[0] = 0;
        return;
    }
    StrCopy(logState.logFolder, folder);
}

const char* GetLogFolder() { return logState.logFolder; }

int OpenLog() {
    StrCopy(logState.logFileName, "Log.txt");
    LogPath path;
    if (BuildLogPath(&path)) {
        PlatformDeleteFile(path.text);
        const PlatformFile file = PlatformOpenFile(path.text, PLATFORM_FILE_WRITE,
                                                   PLATFORM_SHARE_READ, PLATFORM_CREATE_NEW);
        if (file != PLATFORM_INVALID_FILE) PlatformCloseFile(file);
    }
    logState.indent = 0;
    logState.midLine = 0;
    logState.startTime = PlatformMilliseconds();
    return 1;
}

void CloseLog() {
    logState.logFileName[0] = 0;
    logState.midLine = 0;
}

int32_t LogWrite(const char* text) {
    if (text == nullptr) return -1;
    const size_t length = std::strlen(text);
    const size_t convertedLength = ConvertLineEnds(text, nullptr);

    // Short texts convert on the stack; longer ones in a tracked block of the worst-case size.
    char local[256];
    void* block = nullptr;
    const char* converted = local;
    size_t outLength = convertedLength;
    if (length <= 255 && convertedLength < sizeof(local)) {
        ConvertLineEnds(text, local);
    } else {
        if (length <= (static_cast<size_t>(INT32_MAX) - 1) / 2) {
            block = TrackedAlloc(static_cast<int32_t>(2 * length + 1), nullptr, -1);
        }
        if (block != nullptr) {
            ConvertLineEnds(text, static_cast<char*>(block));
            converted = static_cast<const char*>(block);
        } else {
            converted = text;  // better unconverted than lost
            outLength = length;
        }
    }

    LogPath path;
    if (logState.logFolder[0] != 0) {
        PlatformFile file = PLATFORM_INVALID_FILE;
        if (BuildLogPath(&path)) {
            file = PlatformOpenFile(path.text, PLATFORM_FILE_WRITE, PLATFORM_SHARE_READ,
                                    PLATFORM_OPEN_ALWAYS);
        }
        if (file != PLATFORM_INVALID_FILE) PlatformSeekFile(file, 0, PLATFORM_SEEK_END);

        if (logState.midLine == 0) {
            if (file != PLATFORM_INVALID_FILE) {
                char stamp[16];
                const int n = std::snprintf(
                    stamp, sizeof(stamp),
                    "%d:", static_cast<int32_t>(PlatformMilliseconds() - logState.startTime));
                if (n > 0) PlatformWriteFile(file, stamp, static_cast<uint64_t>(n));
            }
            WriteTabs(file, logState.indent);
        }

        if (file != PLATFORM_INVALID_FILE) WriteUtf8(file, converted, outLength);
        PlatformDebugOutput(converted);
        if (outLength > 0) logState.midLine = converted[outLength - 1] != '\n' ? 1 : 0;
        if (file != PLATFORM_INVALID_FILE) PlatformCloseFile(file);
    }

    TrackedFree(block);
    return -1;
}

int32_t LogPrintf(const char* format, ...) {
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    const size_t length = FormatInto(buffer, sizeof(buffer), 1, format, args);
    va_end(args);
    buffer[length] = '\n';
    buffer[length + 1] = 0;
    return LogWrite(buffer);
}

int32_t LogNetworkError(int32_t lastError, const char* format, ...) {
    char text[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatInto(text, sizeof(text), 0, format, args);
    va_end(args);
    return LogPrintf("ネットワークログ。%s[%d]", text, lastError);
}

int32_t IncreaseLogIndent() {
    if (logState.indent < INT32_MAX) logState.indent += 1;
    return 0;
}

int32_t DecreaseLogIndent() {
    if (logState.indent > 0) logState.indent -= 1;
    return 0;
}

int32_t GetLogIndent() { return logState.indent; }
