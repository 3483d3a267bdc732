// screen.cpp: the graphics entry points the core calls: the screen mode as the window code
// sees it, the rendering choice, and the graphics life cycle around start-up, shutdown,
// activation and desktop changes.
#include "graphics/screen.h"

#include "app/app_state.h"
#include "graphics/display_setup.h"
#include "graphics/graph.h"
#include "graphics/graph_load.h"
#include "graphics/screen_internal.h"
#include "hardware/direct3d.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "support/clock.h"

#include "platform/window/window.h"

namespace {

// A display-change message that has not come within this time will not come.
constexpr uint32_t DISPLAY_CHANGE_WAIT_MS = 2000;

}  // namespace

int32_t GetScreenWidth() { return ScreenWidthOrDefault(); }
int32_t GetScreenHeight() { return ScreenHeightOrDefault(); }
int32_t GetRequestedDepth() { return SoftwareDepthOrDefault(); }

// In a window the two depths can differ: a 16-bit mode on a 32-bit desktop gives 32 here, because
// SetUpDisplayMode stores the desktop's depth in screenDepth.
int32_t GetScreenDepth() {
    return ScreenState().screenDepth != 0 ? ScreenState().screenDepth : ModeDepthOrDefault();
}

int32_t ReapplyScreenMode() {
    DrawScreenState& d = DrawScreen();
    // The selection, area and size are copied first because the forced mode change below rebuilds
    // the graphics and with them the draw screen state.
    const int32_t remembered = d.drawScreen;
    const RECT area = d.requestedDrawArea;
    const int32_t width = d.drawTargetWidth, height = d.drawTargetHeight;
    const int32_t result = ChangeScreenMode(-1, -1, -1, 1, -1);
    SelectDrawTargetInternal(DRAW_SCREEN_BACK);
    SelectDrawTargetInternal(DRAW_SCREEN_FRONT);
    // The remembered screen is selected last, so it is the one left in force when the selection
    // succeeds; the check below tells whether it did.
    SelectDrawTargetInternal(remembered);
    // The rebuilt graphics start with the whole screen as draw area; a draw screen that kept
    // its size gets the program's area back.
    if (d.drawScreen == remembered && d.drawTargetWidth == width && d.drawTargetHeight == height)
        SetDrawAreaInternal(area.left, area.top, area.right, area.bottom);
    else
        ReapplyDrawArea();
    return result;
}

// The flag is set by NoteDisplayModeChange and cleared when the next ChangeScreenMode starts. Here
// it also expires on being asked: 2000 ms after the change it still counts, at 2001 ms it is
// dropped.
int32_t DisplayChangePending() {
    ScreenRecord& s = ScreenState();
    if (s.displayChangePending && GetMilliTime() - s.displayChangeTime > DISPLAY_CHANGE_WAIT_MS)
        s.displayChangePending = 0;
    return s.displayChangePending;
}

const DDPIXELFORMAT* GetScreenPixelFormatInternal() { return &ScreenState().screenDDFormat; }

int32_t SoftwareRenderingActive() { return ScreenState().softwareRendering; }

void SwitchToSoftwareRendering() { SetSoftwareRendering(0); }

void ApplySoftwareRenderingSetting() {
    const ScreenRecord& s = ScreenState();
    // hardwareDisabled is tested first because it is the stronger choice: it implies software
    // rendering, and SetSoftwareRendering sets both flags together.
    if (s.hardwareDisabled) {
        SetSoftwareRendering(0);
    } else if (s.softwareRendering) {
        Disable3DFeatures();
    }
}

int32_t SetDrawingMethodInternal(int32_t method) {
    ScreenRecord& s = ScreenState();
    if (method != DRAWING_METHOD_HARDWARE && method != DRAWING_METHOD_SOFTWARE &&
        method != DRAWING_METHOD_SOFTWARE_GDI)
        return -1;
    // Once the display device is given up for drawing it is not taken back.
    if (s.hardwareDisabled && method != DRAWING_METHOD_SOFTWARE_GDI) return -1;
    // Without a display object the choice is only stored in the flags, which ChangeScreenMode and
    // CreateScreenSurfaces read later.
    const bool running = DirectDraw().directDraw != nullptr;
    if (method == DRAWING_METHOD_SOFTWARE_GDI) {
        if (!running) {
            SetSoftwareRendering(0);
            return 0;
        }
        // The flags must be set before the rebuild, which reads them to decide what to create.
        // SetSoftwareRendering would rebuild too, but it drops the result needed for the return
        // value.
        Disable3DFeatures();
        s.hardwareDisabled = 1;
        s.softwareRendering = 1;
        // A rebuild that ended in the fallback mode (-2) still counts as success; only -1 is
        // passed on.
        return RebuildScreenForRendering() == -1 ? -1 : 0;
    }
    if (method == DRAWING_METHOD_HARDWARE) {
        Enable3DFeatures();
        s.softwareRendering = 0;
    } else {
        // hardwareDisabled stays 0, so the display device is kept and hardware drawing can be
        // chosen again later.
        Disable3DFeatures();
        s.softwareRendering = 1;
    }
    if (!running) return 0;
    return RebuildScreenForRendering() == -1 ? -1 : 0;
}

int32_t InitGraphicsWithWindow() { return InitDirectDraw(); }
void EndGraphicsWithWindow() { EndDirectDraw(); }
int32_t DisplayObjectExists() { return DirectDraw().directDraw != nullptr ? 1 : 0; }
void EnableVsyncWait() { Presentation().waitVsync = 1; }

void RestoreAfterActivation(int32_t fullScreenRestore) {
    RestoreLostScreenSurfaces();
    // The full restore returns early, so the check of the graphs below runs only for the lighter
    // case.
    if (fullScreenRestore && Core().initialised) {
        RestoreDisplay();
        return;
    }
    if (GraphicsInitialised() && !GraphicsRestoring()) CheckAllGraphsRestore();
}

void ReleaseDisplayExclusively(PlatformWindow* window) {
    const ScreenRecord& s = ScreenState();
    if (!(s.displayModeChanged && s.hardwareDisabled)) return;
    ReleaseDirectDrawObject();
    PlatformShowWindow(window, SW_MINIMIZE);
}

void FrontBufferMoved() {
    DrawScreenState& d = DrawScreen();
    // In a window the primary surface covers the whole desktop, so front drawing is shifted by the
    // client area's position. The temporary primary surface and the software images have the
    // screen's own size and need no shift.
    if (d.drawScreen == DRAW_SCREEN_FRONT && !ScreenState().tempPrimaryMode && Core().windowed &&
        !SoftwareModeActive())
        d.frontOffset = Core().clientRect;
    ReapplyDrawArea();
}

void RestoreDisplayAfterChange() {
    // The desktop's pixel format may have changed, so it is read before the display is restored.
    ReadScreenFormat();
    RestoreDisplay();
}

int32_t DrawScreenIsFront() { return DrawScreen().drawScreen == DRAW_SCREEN_FRONT ? 1 : 0; }
int32_t DrawScreenIsBack() { return DrawScreen().drawScreen == DRAW_SCREEN_BACK ? 1 : 0; }
