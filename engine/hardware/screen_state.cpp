// screen_state.cpp: the screen record and the draw screen, with the defaults they are read with.
#include "hardware/screen_state.h"

#include "support/clock.h"

namespace {

// MEMIMGs made for "the software screen's kind" follow the depth chosen here.
const bool memImgKindRegistered = [] {
    SetMemImgScreenKind(SoftwareImageKind);
    return true;
}();

}  // namespace

ScreenRecord& ScreenState() {
    static ScreenRecord screen = [] {
        ScreenRecord s{};
        s.measuredRefreshRate = -1;
        s.frameTimeMs = -1;
        s.vsyncLeadMs = -1;
        return s;
    }();
    return screen;
}

DrawScreenState& DrawScreen() {
    // Until the screens exist the draw screen is a default-sized back buffer, so code that
    // clips to the draw area before start-up sees the whole screen.
    static DrawScreenState draw = [] {
        DrawScreenState d{};
        d.drawScreen = DRAW_SCREEN_BACK;
        d.drawTargetWidth = 640;
        d.drawTargetHeight = 480;
        d.drawArea = RECT{0, 0, 640, 480};
        d.requestedDrawArea = d.drawArea;
        d.drawAreaF[2] = 640.0f;
        d.drawAreaF[3] = 480.0f;
        return d;
    }();
    return draw;
}

int32_t ScreenWidthOrDefault() {
    return ScreenState().screenWidth != 0 ? ScreenState().screenWidth : 640;
}

int32_t ScreenHeightOrDefault() {
    return ScreenState().screenHeight != 0 ? ScreenState().screenHeight : 480;
}

int32_t ModeDepthOrDefault() { return ScreenState().modeDepth != 0 ? ScreenState().modeDepth : 16; }

int32_t SoftwareDepthOrDefault() {
    return ScreenState().softwareDepth != 0 ? ScreenState().softwareDepth : 16;
}

int32_t SoftwareModeActive() {
    const ScreenRecord& s = ScreenState();
    return s.softwareRendering == 1 && s.screenDepth != 8 ? 1 : 0;
}

int32_t SoftwareImageKind() {
    return SoftwareDepthOrDefault() == 16 ? MEMIMG_KIND_RGB565 : MEMIMG_KIND_XRGB8888;
}

PresentState& Presentation() {
    static PresentState state{0, 0, 0, 0, 1.0};
    return state;
}

void ResetFrameTiming() {
    PresentState& p = Presentation();
    p.presentCount = 0;
    p.lastVsyncTime = GetMilliTime();
    p.lastPresentMs = 0;
}
