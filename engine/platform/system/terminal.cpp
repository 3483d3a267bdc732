// terminal.cpp: terminal detection for the standard streams.
#include "platform/system/terminal.h"

#include <unistd.h>

bool PlatformIsTerminal(PlatformStandardStream stream) {
    const int fd = stream == PLATFORM_STDOUT ? STDOUT_FILENO : STDERR_FILENO;
    return isatty(fd) == 1;
}
