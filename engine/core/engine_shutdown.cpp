// engine_shutdown.cpp: the shutdown sequence behind EndEngine and the fatal-error exit.
#include "core/api_lock.h"
#include "core/core_state.h"
#include "core/window.h"
#include "file/stream_setup.h"
#include "font/font_record.h"
#include "graphics/screen.h"
#include "input/keyboard.h"
#include "network/network_system.h"
#include "sound/sound_system.h"
#include "support/log.h"
#include "support/tracked_memory.h"

int32_t EndEngineSequence() {
    EngineCore& c = Core();
    DeleteLogFont();
    ReleaseAllHttpHandles();
    EndNetwork();
    StopPlayingMusic();
    EndGraphicsWithWindow();
    EndInput();
    EndSound();
    WindowShutdown();
    if (c.comInitialised) {
        LogWrite("ＣＯＭを終了... 完了\n");
        c.comInitialised = 0;
    }
    c.initialised = 0;
    // Pump what is left; without a window there is nothing to wait for.
    while (c.window != nullptr && ProcessMessageInternal() == 0 && c.quitting == 0) {
    }
    SetDir(GetLogFolder());
    EndArchives();
    DumpAllocations();
    // The dump is the log's last line: calls a program makes after EndEngine write no more.
    CloseLog();
    return 0;
}

void ShutdownForFatalError() {
    EndEngineSequence();
    if (ApiLockInitialised()) ApiLockTeardown();
}
