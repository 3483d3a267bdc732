// screen_mode.cpp: choosing the screen mode and the rendering mode, and the mode change that
// tears the screen down and builds it again.
#include "app/app_state.h"
#include "graphics/draw_settings.h"
#include "graphics/font_hooks.h"
#include "graphics/graph.h"
#include "graphics/graph_load.h"
#include "graphics/screen_internal.h"
#include "graphics/screen_setup.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_3d.h"
#include "hardware/direct3d.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "support/clock.h"
#include "support/log.h"

#include "platform/display/display.h"
#include "platform/thread/clock.h"
#include "platform/window/window.h"

namespace {

struct ScreenMode {
    int32_t width, height, depth, refreshRate;
    bool operator==(const ScreenMode&) const = default;
};

ScreenMode CurrentMode() {
    const ScreenRecord& s = ScreenState();
    return ScreenMode{s.screenWidth, s.screenHeight, s.modeDepth, s.refreshRate};
}

void StoreMode(const ScreenMode& m) {
    ScreenRecord& s = ScreenState();
    s.screenWidth = m.width;
    s.screenHeight = m.height;
    s.modeDepth = m.depth;
    s.refreshRate = m.refreshRate;
}

ScreenMode WithDefaults(ScreenMode m) {
    if (m.width == 0) m.width = 640;
    if (m.height == 0) m.height = 480;
    if (m.depth == 0) m.depth = 16;
    return m;
}

constexpr ScreenMode FALLBACK_MODE{640, 480, 16, 0};

// One try of the full-screen mode of a later mode change, with or without a display device.
bool TryDisplayMode(const ScreenMode& m, bool firstTry) {
    ScreenRecord& s = ScreenState();
    if (s.hardwareDisabled) {
        return ChangeDisplayWithoutDevice(m.width, m.height, m.depth, m.refreshRate,
                                          firstTry ? CDS_FULLSCREEN : 0) == 0;
    }
    if (PlatformSetDisplayMode(DirectDraw().directDraw, m.width, m.height, m.depth,
                               m.refreshRate) != DD_OK)
        return false;
    NoteDisplayModeChange();
    return true;
}

// The new mode, the new mode at the display's own refresh rate, the old mode, and finally
// 640 × 480 × 16. 0, or -2 when only the last one worked.
int32_t SetDisplayModeWithFallback(const ScreenMode& old) {
    ScreenRecord& s = ScreenState();
    int32_t result = 0;
    LogWrite("画面解像度を変更します... ");
    if (!TryDisplayMode(CurrentMode(), true)) {
        s.refreshRate = 0;
        if (!TryDisplayMode(CurrentMode(), false)) {
            StoreMode(old);
            if (!TryDisplayMode(ScreenMode{old.width, old.height, old.depth, 0}, false)) {
                StoreMode(FALLBACK_MODE);
                result = -2;
                if (!TryDisplayMode(FALLBACK_MODE, false))
                    FatalError("予期せぬ画面モード変更不能現象が起きました2\n");
            }
        }
    }
    LogWrite("成功しました\n");
    s.screenDepth = s.modeDepth;
    s.displayModeChanged = 1;
    return result;
}

void MakeClipper() {
    DirectDrawState& d = DirectDraw();
    if (PlatformCreateClipper(d.directDraw, &d.clipper) != DD_OK ||
        PlatformSetClipperWindow(d.clipper, Core().window) != DD_OK) {
        if (d.clipper != nullptr) PlatformReleaseClipper(d.clipper);
        d.clipper = nullptr;
        LogWrite("ＤｉｒｅｃｔＤｒａｗＣｌｉｐｐｅｒオブジェクトの作成に失敗しました\n");
        FatalError("DirectDrawClipperオブジェクトの作成時にエラーが発生しました");
    }
}

// A later mode change: the display device is made again for the new cooperative level and,
// in full screen, the display mode is set.
int32_t ReapplyDisplay(const ScreenMode& old) {
    ScreenRecord& s = ScreenState();
    DirectDrawState& d = DirectDraw();
    const bool windowed = Core().windowed != 0;
    DeleteAllSurface2D();
    DeleteAllSurface3D();
    if (s.hardwareDisabled) {
        if (!windowed) return SetDisplayModeWithFallback(old);
        GiveDisplayBack();
        return 0;
    }
    LogWrite("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
    // Back in a window the desktop gets its own mode again before the display is let go.
    if (windowed) GiveDisplayBack();
    PlatformSetCooperativeLevel(d.directDraw, Core().window,
                                DDSCL_NORMAL | (s.multiThreaded ? DDSCL_MULTITHREADED : 0u));
    // The clipper belongs to the device it was made on.
    if (d.clipper != nullptr) PlatformReleaseClipper(d.clipper);
    d.clipper = nullptr;
    PlatformReleaseDisplayDevice(d.directDraw);
    d.directDraw = nullptr;
    LogWrite("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
    if (CreateDirectDrawObject(&d.directDraw) != 0)
        FatalError("DirectDrawオブジェクトの作成に失敗しました");
    MakeClipper();
    SetScreenCooperativeLevel(windowed ? 0 : 1);
    if (windowed) return 0;
    return SetDisplayModeWithFallback(old);
}

// The first mode change sets the display up from the desktop; a mode it cannot show falls
// back to the old mode and then to 640 × 480 × 16.
int32_t SetUpFirstDisplay(const ScreenMode& old) {
    const int32_t windowed = Core().windowed != 0 ? 1 : 0;
    if (!windowed) ApplyWindowStyle();
    int32_t desktopWidth = 0, desktopHeight = 0, desktopBits = 0, desktopRefresh = 0;
    PlatformGetCurrentDesktopMode(&desktopWidth, &desktopHeight, &desktopBits, &desktopRefresh);
    StoreMode(WithDefaults(CurrentMode()));
    const ScreenMode wanted = CurrentMode();
    if (SetUpDisplayMode(desktopWidth, desktopHeight, wanted.width, wanted.height, wanted.depth,
                         windowed) == 0)
        return 0;
    const ScreenMode previous = WithDefaults(old);
    StoreMode(previous);
    if (!windowed) ApplyWindowStyle();
    const bool sameAsOld = ScreenMode{wanted.width, wanted.height, wanted.depth, 0} ==
                           ScreenMode{previous.width, previous.height, previous.depth, 0};
    if (!sameAsOld && SetUpDisplayMode(desktopWidth, desktopHeight, previous.width, previous.height,
                                       previous.depth, windowed) == 0)
        return 0;
    StoreMode(FALLBACK_MODE);
    if (windowed) ApplyWindowStyle();
    if (SetUpDisplayMode(desktopWidth, desktopHeight, 640, 480, 16, windowed) != 0)
        FatalError("予期せぬ画面モード変更不能現象が起きました\n");
    return -2;
}

}  // namespace

uint32_t ModeChangeWaitMs(uint32_t now, uint32_t lastModeChange) {
    const uint32_t elapsed = now - lastModeChange;
    return elapsed < 2000 ? 2060 - elapsed : 60;
}

int32_t SetScreenModeInternal(int32_t width, int32_t height, int32_t depth, int32_t refreshRate) {
    ScreenRecord& s = ScreenState();
    if (width == -1) width = ScreenWidthOrDefault();
    if (height == -1) height = ScreenHeightOrDefault();
    if (depth == -1) depth = ModeDepthOrDefault();
    if (refreshRate == -1) refreshRate = s.refreshRate;
    // A refused mode changes nothing, graphs included.
    if (width <= 0 || height <= 0 || width > SCREEN_SIZE_LIMIT || height > SCREEN_SIZE_LIMIT)
        return -1;
    if (depth != 8 && depth != 16 && depth != 32) return -1;
    if (refreshRate < 0) return -1;

    const ScreenMode before = WithDefaults(CurrentMode());
    if (GraphicsInitialised()) DeleteAllGraphsInternal();
    s.softwareDepth = depth;
    if (ChangeScreenMode(width, height, depth, 0, refreshRate) == -1) return -1;
    const ScreenMode now = CurrentMode();
    if (now == ScreenMode{width, height, depth, refreshRate}) return 0;
    if (!(now == before) && now == FALLBACK_MODE) return -2;
    return -1;
}

int32_t RebuildScreenForRendering() {
    const int32_t remembered = DrawScreen().drawScreen;
    if (GraphicsInitialised()) DeleteAllGraphsInternal();
    const int32_t result = ChangeScreenMode(-1, -1, -1, 1, -1);
    if (remembered == DRAW_SCREEN_BACK || remembered == DRAW_SCREEN_FRONT)
        SelectDrawTargetInternal(remembered);
    return result;
}

void SetSoftwareRendering(int32_t useHardware) {
    ScreenRecord& s = ScreenState();
    if (s.hardwareDisabled || useHardware == 0) {
        Disable3DFeatures();
        s.hardwareDisabled = 1;
        useHardware = 0;
    }
    s.softwareRendering = useHardware != 0 ? 0 : 1;
    if (DirectDraw().directDraw != nullptr) RebuildScreenForRendering();
}

int32_t ChangeScreenMode(int32_t width, int32_t height, int32_t depth, int32_t force,
                         int32_t refreshRate) {
    ScreenRecord& s = ScreenState();
    DirectDrawState& d = DirectDraw();
    const bool firstChange = d.tablesReady == 0;
    const uint32_t transparent = GetDrawSettings().transparentColour;

    const ScreenMode old = CurrentMode();
    const ScreenMode wanted{width == -1 ? old.width : width, height == -1 ? old.height : height,
                            depth == -1 ? old.depth : depth,
                            refreshRate == -1 ? old.refreshRate : refreshRate};
    if (wanted == old && force == 0) return 0;
    StoreMode(wanted);
    // Before start-up (or without a display) the values wait for the first real change.
    const EngineCore& c = Core();
    if (!(c.initialising || c.initialised) || !(d.directDraw != nullptr || s.hardwareDisabled))
        return 0;

    LogWrite("画面モード変更処理を開始します\n");
    IncreaseLogIndent();
    if (GetFontHooks().saveDefault != nullptr) GetFontHooks().saveDefault();

    PlatformSleep(ModeChangeWaitMs(GetMilliTime(), s.lastModeChangeTime));
    s.lastModeChangeTime = GetMilliTime();
    s.displayChangePending = 0;

    ReleaseAllGraphStorage();
    EndGraphics();
    EndDirect3D();
    ReleaseScreenPalette();
    ReleaseScreenSurfaces();

    const int32_t result = firstChange ? SetUpFirstDisplay(old) : ReapplyDisplay(old);

    ReadScreenFormat();
    if (c.windowed || s.hardwareDisabled) ApplyWindowStyle();
    if (CreateScreenSurfaces() != 0) {
        DecreaseLogIndent();
        LogWrite("DirectDrawSurface の初期化に失敗しました\n");
        return -1;
    }
    if (!s.hardwareDisabled && !Direct3DDisabled() && !s.softwareRendering) {
        // Without a usable 3D device the engine draws without 3D: graphs are kept as 2D
        // surfaces and the mode change goes on.
        InitDirect3D();
    }
    InitGraphics();
    if (GetFontHooks().restoreDefault != nullptr) GetFontHooks().restoreDefault();
    if (s.screenDepth == 8) CreateScreenPalette();
    if (!SoftwareModeActive()) MeasureCopyMethods();
    MeasureRefreshRate();

    if (!firstChange) SetTransparentColourInternal(transparent);
    DecreaseLogIndent();
    LogWrite("画面モード変更処理は正常に終了しました\n");
    ++s.modeChangeCount;
    ProcessMessageInternal();
    ResetFrameTiming();
    return result;
}
