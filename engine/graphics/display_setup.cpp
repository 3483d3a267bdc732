// display_setup.cpp: the display device's life with the screens and graphs: start-up of the
// display side (screen, overlay test, blend tables), shutdown, giving the device up while a
// full-screen program is in the background, and the device reset sequence that rebuilds every
// display object while graph handles stay valid.
#include "graphics/display_setup.h"

#include "app/app_state.h"
#include "graphics/graph_load.h"
#include "graphics/movie_hooks.h"
#include "graphics/screen_internal.h"
#include "graphics/screen_setup.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_3d.h"
#include "hardware/direct3d.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "input/keyboard.h"
#include "software/blend_tables.h"
#include "support/log.h"

#include "platform/display/display.h"

namespace {

// Brings the display side up, takes it down, and can drop and rebuild the device while the program
// keeps running. Start-up creates the device object, sets the screen mode, clears the back buffer
// and raises the ready flags; shutdown undoes this and also serves as the cleanup when the mode
// change fails. The reset releases surfaces before the device and recreates them after it. All
// paths share the DirectDraw() and ScreenState() records, and a null directDraw pointer means
// there is no device object.
ScreenPresenters presenters{};  // registered by the drawing layer

// Without a registered function the result is -1; start-up and the reset ignore it, so they also
// work with nothing registered.
int32_t ClearScreenInternal() { return presenters.clear != nullptr ? presenters.clear() : -1; }
int32_t FlipScreenInternal() { return presenters.flip != nullptr ? presenters.flip() : -1; }

}  // namespace

// The struct is copied, so the caller's object may go away, but the functions it points to must
// stay callable.
void SetScreenPresenters(const ScreenPresenters& functions) { presenters = functions; }

// A second call while the object exists returns -1 and changes nothing.
int32_t InitDirectDraw() {
    DirectDrawState& d = DirectDraw();
    ScreenRecord& s = ScreenState();
    if (d.directDraw != nullptr) return -1;
    LogWrite("DirectDraw 関連の初期化を行います\n");
    IncreaseLogIndent();
    if (s.hardwareDisabled) {
        Disable3DFeatures();
        SetSoftwareRendering(0);
    }
    if (CreateDirectDrawObject(&d.directDraw) != 0) {
        d.directDraw = nullptr;
        FatalError("DirectDrawオブジェクトの作成に失敗しました");
    }
    if (!s.hardwareDisabled)
        CreateClipperOrDie("DirectDrawClipperオブジェクトの作成時にエラーが発生しました");
    // Only zero fields get a default, so values set beforehand survive: width 800 with height and
    // depth 0 becomes 800×480 at 16 bits.
    if (s.screenWidth == 0) s.screenWidth = 640;
    if (s.screenHeight == 0) s.screenHeight = 480;
    if (s.modeDepth == 0) s.modeDepth = 16;
    s.softwareDepth = s.modeDepth;
    if (ChangeScreenMode(-1, -1, -1, 1, -1) == -1) {
        // The indent is taken back first because EndDirectDraw raises and lowers its own.
        DecreaseLogIndent();
        EndDirectDraw();
        return -1;
    }
    // The back buffer is selected only to be cleared; the front buffer is the draw screen left
    // selected after start-up.
    SelectDrawTargetInternal(DRAW_SCREEN_BACK);
    ClearScreenInternal();
    SelectDrawTargetInternal(DRAW_SCREEN_FRONT);
    d.drawingReady = 1;
    TestOverlays();
    DecreaseLogIndent();
    LogWrite("DirectDraw 関連の初期化は正常に終了しました\n");
    GetBlendTables();
    d.tablesReady = 1;
    return 0;
}

int32_t EndDirectDraw() {
    DirectDrawState& d = DirectDraw();
    ScreenRecord& s = ScreenState();
    // (The temporary primary's timer would stop here; no system here needs one.)
    if (s.hardwareDisabled) {
        LogWrite("DirectDraw 関連の終了処理をおこないます\n");
        IncreaseLogIndent();
        EndGraphics();
        DeleteAllSurface2D();
        DeleteAllSurface3D();
        ReleaseScreenSurfaces();
        LogWrite("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
        ReleaseClipper();
        ReleaseDirectDrawDevice();
    } else {
        // Without an object this path returns 0 early, so repeated shutdown does nothing; the
        // software path has no such test.
        if (d.directDraw == nullptr) return 0;
        LogWrite("DirectDraw 関連の終了処理をおこないます\n");
        IncreaseLogIndent();
        ReleaseScreenPalette();
        EndGraphics();
        DeleteAllSurface2D();
        DeleteAllSurface3D();
        EndDirect3D();
        ReleaseScreenSurfaces();
        ReleaseClipper();
        LogWrite("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
        // The display mode has to go back while the device that set it still exists.
        if (s.cooperativeLevel & DDSCL_EXCLUSIVE) {
            PlatformRestoreDisplayMode(d.directDraw);
            if (s.displayModeChanged) NoteDisplayModeChange();
            PlatformSetCooperativeLevel(d.directDraw, Core().window, DDSCL_NORMAL);
            s.cooperativeLevel = DDSCL_NORMAL;
            s.displayModeChanged = 0;
        }
        ReleaseDirectDrawDevice();
    }
    LogWrite("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
    RestoreScreenMode();
    DecreaseLogIndent();
    LogWrite("DirectDraw 関連の終了処理は正常に終了しました\n");
    d.drawingReady = 0;
    d.tablesReady = 0;
    return 0;
}

void ReleaseDirectDrawObject() {
    DirectDrawState& d = DirectDraw();
    ScreenRecord& s = ScreenState();
    LogWrite("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
    if (d.directDraw == nullptr && !s.hardwareDisabled) {
        LogWrite("既に解放されています\n");
        return;
    }
    ReleaseAllSurface2DStorage();
    GiveDisplayBack();
    // Exclusive mode is given up while the object still exists. The multithreaded flag is carried
    // over, and the stored level changes only if the call succeeds.
    if (!s.hardwareDisabled && d.directDraw != nullptr && (s.cooperativeLevel & DDSCL_EXCLUSIVE)) {
        const uint32_t level = DDSCL_NORMAL | (s.multiThreaded ? DDSCL_MULTITHREADED : 0u);
        if (PlatformSetCooperativeLevel(d.directDraw, Core().window, level) == DD_OK)
            s.cooperativeLevel = level;
    }
    ReleaseScreenPalette();
    ReleaseClipper();
    ReleaseDirectDrawDevice();
    LogWrite("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
}

void ReacquireDirectDrawObject() {
    DirectDrawState& d = DirectDraw();
    ScreenRecord& s = ScreenState();
    // An existing object is kept, so the rebuild below runs only after a release.
    if (d.directDraw != nullptr) return;
    if (CreateDirectDrawObject(&d.directDraw) != 0) {
        d.directDraw = nullptr;
        FatalError("DirectDraw オブジェクトの作成処理時にエラーが発生しました");
    }
    int32_t desktopWidth = 0, desktopHeight = 0, bits = 0, refresh = 0;
    PlatformGetCurrentDesktopMode(&desktopWidth, &desktopHeight, &bits, &refresh);
    SetUpDisplayMode(desktopWidth, desktopHeight, ScreenWidthOrDefault(), ScreenHeightOrDefault(),
                     ModeDepthOrDefault(), Core().windowed != 0 ? 1 : 0);
    MakeAllSurface2DStorage();
    if (!s.hardwareDisabled) CreateClipperOrDie("クリッパーオブジェクトの作成失敗しました");
}

// ReleaseDirectDrawObject repeats the 2D storage and clipper releases made here, so both must
// tolerate a second call.
int32_t RestoreDisplay() {
    ScreenRecord& s = ScreenState();
    ReleaseAllSurface3DStorage();
    ReleaseDirect3DDevice();
    ReleaseScreenSurfaces();
    EndInput();
    ReleaseAllSurface2DStorage();
    ReleaseClipper();
    ReleaseDirectDrawObject();
    ReacquireDirectDrawObject();
    CreateScreenSurfaces();
    if (s.softwareDepth == 8) ReloadScreenPalette();
    // The old target pointers refer to released surfaces and are looked up again. Passing the same
    // screen twice marks this as no switch, so the temporary primary is not shown; a graph target
    // needs its 2D storage remade first.
    SetDrawTargetSurfaces(DrawScreen().drawScreen, DrawScreen().drawScreen);
    ReacquireDirect3D();
    MakeAllSurface3DStorage();
    ClearScreenInternal();
    FlipScreenInternal();
    RestoreAllGraphs();
    if (GetMovieHooks().reopenAll != nullptr) GetMovieHooks().reopenAll();
    if (GetLogIndent() > 0) DecreaseLogIndent();
    return 0;
}
