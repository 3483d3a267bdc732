// terminal.h: whether the standard output streams are terminals (tools show progress only
// there, and stay quiet when their output goes to a file or a pipe).
#pragma once

enum PlatformStandardStream {
    PLATFORM_STDOUT = 1,
    PLATFORM_STDERR = 2,
};

bool PlatformIsTerminal(PlatformStandardStream stream);
