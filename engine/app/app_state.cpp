// app_state.cpp: the application state record and the services the top layer registers.
#include "app/app_state.h"

#include "support/log.h"

#include "platform/system/process.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Lower layers reach the top layer through this one table; each entry is tested for null
// separately, so a partly filled table works.
AppHooks hooks{};  // empty until the top layer registers itself

}  // namespace

// Built on the first call; static storage starts every flag at 0 and every pointer at null.
EngineCore& Core() {
    static EngineCore core;
    return core;
}

// Replaces the whole table, so a null member removes an earlier hook.
void SetAppHooks(const AppHooks& newHooks) { hooks = newHooks; }

int32_t ProcessMessageInternal() {
    if (hooks.processMessage != nullptr) return hooks.processMessage();
    return Core().quitting ? -1 : 0;
}

void WaitWhileInactive() {
    if (hooks.waitWhileInactive != nullptr) hooks.waitWhileInactive();
}

void ApplyWindowStyle() {
    if (hooks.applyWindowStyle != nullptr) hooks.applyWindowStyle();
}

void FatalError(const char* text) {
    LogWrite(text);
    LogWrite("\n");
    if (hooks.shutdownForFatalError != nullptr) hooks.shutdownForFatalError();
    PlatformExitProcess(-1);
}

// The fixed buffer cuts the message after 1023 characters plus terminator.
void FatalErrorf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    FatalError(text);
}
