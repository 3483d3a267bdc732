// engine_init.cpp: the start-up sequence behind InitEngine and the core initialisation.
#include "core/api_lock.h"
#include "core/core_state.h"
#include "core/startup_profile.h"
#include "core/window.h"
#include "file/archive_reader.h"
#include "file/stream_setup.h"
#include "font/font_record.h"
#include "graphics/graph_load.h"
#include "graphics/screen.h"
#include "input/char_input.h"
#include "input/keyboard.h"
#include "movie/movie_system.h"
#include "network/network_system.h"
#include "sound/sound_system.h"
#include "support/clock.h"
#include "support/frame_rate.h"
#include "support/log.h"
#include "support/random.h"
#include "support/text.h"

#include "platform/display/display.h"
#include "platform/system/process.h"
#include "platform/system/system_info.h"
#include "platform/thread/clock.h"
#include "platform/thread/thread.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstring>

namespace {

// Lower layers reach the message loop, the window style and the fatal exit through the
// application state; the core registers its implementations before anything can run.
const bool appHooksRegistered = [] {
    SetAppHooks(
        AppHooks{RunMessagePass, WaitForActivation, StyleWindowForMode, ShutdownForFatalError});
    return true;
}();

// Resets the core state, keeping the settings made before start-up, the window and its
// names, the system information gathered so far and the flags of the running start-up.
void ResetCoreState() {
    EngineCore& c = Core();
    EngineCore kept = c;
    std::memset(&c, 0, sizeof(c));
    c.windowed = kept.windowed;
    c.window = kept.window;
    std::memcpy(c.windowTitle, kept.windowTitle, sizeof(c.windowTitle));
    std::memcpy(c.windowClassName, kept.windowClassName, sizeof(c.windowClassName));
    SystemInfo& s = c.systemInfo;
    const SystemInfo& k = kept.systemInfo;
    std::memcpy(s.osDescription, k.osDescription, sizeof(s.osDescription));
    std::memcpy(s.cpuName, k.cpuName, sizeof(s.cpuName));
    s.cpuMHz = k.cpuMHz;
    s.osCode = k.osCode;
    s.directXVersion = k.directXVersion;
    s.useMMX = k.useMMX;
    s.hasTSC = k.hasTSC;
    c.initialising = kept.initialising;
    c.comInitialised = kept.comInitialised;
}

void LogMemory() {
    uint64_t total = 0, available = 0;
    PlatformMemoryStatus(&total, &available);
    LogPrintf("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total / 1048576.0,
              available / 1048576.0);
    char line[64];
    std::snprintf(line, sizeof(line), "%.2fMB\n", available / 1048576.0);
    PlatformDebugOutput(line);
    Core().systemInfo.freeMemory = available;
    Core().systemInfo.totalMemory = total;
}

void ReadDesktop() {
    SystemInfo& s = Core().systemInfo;
    int32_t refresh = 0;
    if (PlatformGetCurrentDesktopMode(&s.desktopWidth, &s.desktopHeight, &s.desktopBits,
                                      &refresh) != 0) {
        s.desktopWidth = s.desktopHeight = s.desktopBits = 0;
    }
}

// Counts how often each clock changes value within a second (or until one of them has
// changed 60 times) and keeps the performance counter unless the millisecond clock moved
// more often.
void TestTimerPrecision() {
    LogWrite("タイマーの精度を検査します\n");
    int32_t mmCount = 0, pcCount = 0;
    uint32_t lastMm = PlatformMilliseconds();
    uint64_t lastPc = PlatformCounter();
    uint32_t start = PlatformMilliseconds();
    if (ProcessMessageInternal() == 0) {
        while (mmCount != 60 && pcCount != 60) {
            if (PlatformMilliseconds() - start >= 1000) break;
            uint64_t pc = PlatformCounter();
            if (pc != lastPc) {
                ++pcCount;
                lastPc = pc;
            }
            uint32_t mm = PlatformMilliseconds();
            if (mm != lastMm) {
                ++mmCount;
                lastMm = mm;
            }
            if (ProcessMessageInternal() != 0) break;
        }
    }
    LogPrintf("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", mmCount,
              pcCount);
    LogWrite(" ");
    if (mmCount > pcCount) {
        LogPrintf("マルチメディアタイマーを使用します タイマー分解能 : %d.00 ms ",
                  PlatformTimerMinPeriod());
        SetPerformanceCounterUse(0);
    } else {
        LogPrintf("パフォーマンスカウンターを使用します タイマー分解能 : %lf KHz ",
                  GetCounterFrequency() * 0.001);
    }
    LogWrite(" ");
}

int32_t secondInstanceAllowed = 0;  // outside the core state, which start-up clears

int32_t CheckDoubleStart() {
    EngineCore& c = Core();
    if (secondInstanceAllowed != 0) {  // no lock taken: every copy may start
        LogWrite("ソフトの二重起動検査... 二重起動は許可されています\n");
        return 0;
    }
    LogWrite("ソフトの二重起動検査... ");
    c.instanceLock = PlatformAcquireInstanceLock(c.windowClassName);
    if (c.instanceLock == nullptr) {
        LogWrite("二重起動されています、ソフトを終了します\n");
        c.quitting = 1;
        return -1;
    }
    LogWrite("二重起動はされていませんでした\n");
    return 0;
}

int32_t InitComponentSystem() {
    EngineCore& c = Core();
    if (c.comInitialised == 1) return -1;
    LogWrite("ＣＯＭの初期化... ");
    // Nothing to start on this platform: the component system always comes up.
    LogWrite("成功しました\n");
    c.comInitialised = 1;
    return 0;
}

// Display objects first; when they cannot be made, software rendering gets one more try.
void InitGraphicsStage() {
    if (InitGraphicsWithWindow() == 0) return;
    if (!SoftwareRenderingActive()) {
        LogWrite("ソフトウエアレンダリングモードに変更します\n");
        SwitchToSoftwareRendering();
        if (InitGraphicsWithWindow() == 0) return;
    }
    FatalError("DirectDraw の初期化に失敗しました");
}

}  // namespace

bool RefusesColourDepth(int32_t desktopBits, int32_t windowed, int32_t requestedDepth) {
    // Three-byte pixels are supported neither as a window on such a desktop nor as a mode.
    return (desktopBits == 24 && windowed == 1) || requestedDepth == 24;
}

int32_t InitCore() {
    EngineCore& c = Core();
    ResetCoreState();
    if (c.windowClassName[0] == '\0') {
        const char* name = c.windowTitle[0] != '\0' ? c.windowTitle : DEFAULT_WINDOW_CLASS;
        std::snprintf(c.windowClassName, sizeof(c.windowClassName), "%s", name);
    }
    c.mainThreadId = PlatformThreadId();
    LogMemory();
    ReadDesktop();
    InitClockFrequency();
    if (UsesPerformanceCounter()) TestTimerPrecision();
    MarkStartupStage("memory, desktop and timer test");
    SeedRandom(PlatformMilliseconds());
    ResetFrameRate(GetFrameRateMeter());  // a new run's rate owns nothing of an earlier one
    PlatformSetScreenSaverActive(false);
    if (CheckDoubleStart() != 0) return -1;
    if (CreateEngineWindow() != 0) {
        c.quitting = 1;
        return -1;
    }
    c.closeRequested = 0;
    c.active = 1;
    if (!c.windowed) {
        LogWrite("カーソルを不可視にしました\n");
        PlatformSetCursorHidden();
    }
    LogWrite("ＩＭＥを無効にしました\n");
    PlatformSetImeEnabled(c.window, false);
    if (c.windowed) RecordClientRect();
    SetCodePageKind(PlatformOemCodePage() == 949 ? 2 : 1);
    UpdateCursorVisibility(c.windowModeWindow);
    PlatformBringWindowToTop(c.window);
    uint32_t start = PlatformMilliseconds();
    while (static_cast<int32_t>(PlatformMilliseconds() - start) < 200) ProcessMessageInternal();
    FitWindowToScreen();
    c.creatingWindow = 0;
    if (StartProcessMessageThread() != 0) {
        LogWrite("ProcessMessage をひたすら呼びつづけるスレッドの立ち上げに失敗しました\n");
    }
    return 0;
}

int32_t InitEngineSequence() {
    EngineCore& c = Core();
    c.initialising = 1;
    BeginStartupProfile();
    ApplySoftwareRenderingSetting();
    ClearArchiveTable();
    SelectBuiltInStreamFunctions();

    char folder[260];
    GetDir(folder, sizeof(folder));
    SetLogFolder(folder);
    OpenLog();
    MarkStartupStage("stream functions and log");

    int32_t width = 0, height = 0, desktopBits = 0, refresh = 0;
    PlatformGetCurrentDesktopMode(&width, &height, &desktopBits, &refresh);
    if (RefusesColourDepth(desktopBits, c.windowed, GetRequestedDepth())) {
        LogWrite("Vaskelは２４ビットカラーモードに対応していません\n");
        c.initialising = 0;
        return -1;
    }
    InitClockFrequency();
    LogSystemInfo();
    MarkStartupStage("system information");
    FillStreamDataOps();
    ResetGraphRestoreFunction();
    RegisterFontSystem();
    RegisterMovieSystem();

    bool ok = InitComponentSystem() == 0 && InitCore() == 0;
    if (ok) {
        MarkStartupStage("core and window");
        ClearHttpHandles();
        StartNetwork();
        ok = InitInput() != -1;
        MarkStartupStage("input");
    }
    if (!ok) {
        EndEngineSequence();
        c.initialising = 0;
        return -1;
    }
    SetSoundCoreFunctions(ProcessMessageInternal, [] { return Core().window; });
    InitSound();
    MarkStartupStage("sound");
    InitGraphicsStage();
    MarkStartupStage("graphics");
    InitCharInput();
    c.initialised = 1;
    EnableVsyncWait();
    if (!c.windowed) ForceForeground(c.window, 1);
    CreateLogFont();
    SelectDrawTargetInternal(DRAW_SCREEN_BACK);
    SelectDrawTargetInternal(DRAW_SCREEN_FRONT);
    GraphicsWarmUp();
    MarkStartupStage("warm-up");
    c.initialising = 0;
    return 0;
}

void ForceForeground(PlatformWindow* window, int32_t topmost) {
    // No focus-stealing prevention to get around here: raising the window is enough.
    PlatformBringWindowToTop(window);
    PlatformSetActiveWindow(window);
    if (topmost == 1)
        PlatformSetWindowPos(window, true, 0, 0, 0, 0, SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE);
}

void SetSecondInstanceAllowed(int32_t allowed) { secondInstanceAllowed = allowed != 0 ? 1 : 0; }
