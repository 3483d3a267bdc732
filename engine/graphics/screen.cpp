// screen.cpp: the screen mode settings. Until the graphics system exists the mode chosen
// before start-up is only stored (it sizes the window), and every drawing entry point reports
// failure so that callers see that nothing was drawn.
#include "graphics/screen.h"

#include "core/core_state.h"
#include "graphics/draw_settings.h"

namespace {

struct ScreenSettings {
    int32_t screenWidth;   // 0 = not set (640)
    int32_t screenHeight;  // 0 = not set (480)
    int32_t screenDepth;
    int32_t refreshRate;
    int32_t softwareDepth;  // 0 until requested (16)
};

ScreenSettings& Screen() {
    static ScreenSettings screen;
    return screen;
}

}  // namespace

int32_t GetScreenWidth() { return Screen().screenWidth != 0 ? Screen().screenWidth : 640; }
int32_t GetScreenHeight() { return Screen().screenHeight != 0 ? Screen().screenHeight : 480; }
int32_t GetRequestedDepth() { return Screen().softwareDepth != 0 ? Screen().softwareDepth : 16; }
int32_t GetScreenDepth() {
    return Screen().screenDepth != 0 ? Screen().screenDepth : GetRequestedDepth();
}

// The whole screen until draw targets and their areas exist.
RECT GetDrawArea() { return RECT{0, 0, GetScreenWidth(), GetScreenHeight()}; }

int32_t SetScreenModeInternal(int32_t width, int32_t height, int32_t depth, int32_t refreshRate) {
    ScreenSettings& s = Screen();
    if (width == -1) width = s.screenWidth;
    if (height == -1) height = s.screenHeight;
    if (depth == -1) depth = s.softwareDepth != 0 ? s.softwareDepth : s.screenDepth;
    if (refreshRate == -1) refreshRate = s.refreshRate;
    if (width == 0 || height == 0) return -1;
    if (depth != 8 && depth != 16 && depth != 32) return -1;
    // A running engine has to rebuild its screens for a new mode: not possible yet.
    if (Core().initialising || Core().initialised) return -1;
    s.softwareDepth = depth;
    s.screenWidth = width;
    s.screenHeight = height;
    s.screenDepth = depth;
    s.refreshRate = refreshRate;
    return 0;
}

int32_t ReapplyScreenMode() { return 0; }
int32_t DisplayChangePending() { return 0; }

const DDPIXELFORMAT* GetScreenPixelFormatInternal() { return nullptr; }
int32_t SelectDrawTargetInternal(int32_t) { return -1; }
int32_t ClearScreenInternal() { return -1; }
int32_t FlipScreenInternal() { return -1; }
Handle LoadImageToGraphInternal(const char*, int32_t) { return -1; }
int32_t DrawImageInternal(int32_t, int32_t, Handle, int32_t) { return -1; }

int32_t SoftwareRenderingActive() { return 0; }
void SwitchToSoftwareRendering() {}
void ApplySoftwareRenderingSetting() {}
void ResetGraphRestoreFunction() {}
int32_t InitGraphicsWithWindow() {
    ResetDrawSettings();
    return 0;
}
void EndGraphics() {}
int32_t GraphicsInitialised() { return 0; }
int32_t DisplayObjectExists() { return 0; }
void EnableVsyncWait() {}
void CreateLogFont() {}
void DeleteLogFont() {}
void GraphicsWarmUp() {}
void RestoreAfterActivation(int32_t) {}
void ReleaseDisplayExclusively(PlatformWindow*) {}
void PresentForPaint() {}
void FrontBufferMoved() {}
void RestoreDisplayAfterChange() {}
int32_t DrawScreenIsFront() { return 0; }
int32_t DrawScreenIsBack() { return 0; }
