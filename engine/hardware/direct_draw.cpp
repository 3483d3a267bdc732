// direct_draw.cpp: the display device object and its life: start-up of the display side
// (screen, overlay test, blend tables), shutdown, giving the device up while a full-screen
// program is in the background, and the device reset sequence that rebuilds every display
// object while graph handles stay valid.
#include "hardware/direct_draw.h"

#include "core/core_state.h"
#include "graphics/graph_load.h"
#include "graphics/screen_internal.h"
#include "graphics/screen_setup.h"
#include "graphics/screen_state.h"
#include "graphics/surface_2d.h"
#include "hardware/direct3d.h"
#include "input/keyboard.h"
#include "software/blend_tables.h"
#include "software/present.h"
#include "support/log.h"

#include "platform/display/display.h"
#include "platform/input/input_device.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t VK_SHIFT = 0x10;
constexpr uint32_t VIDEO_MEMORY_UNREPORTED = 0x1000000;

struct OverlayCandidate {
    const char* name;
    DDPIXELFORMAT format;
};

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

const OverlayCandidate OVERLAY_CANDIDATES[] = {
    {" UYVY", {sizeof(DDPIXELFORMAT), DDPF_FOURCC, FourCC('U', 'Y', 'V', 'Y'), 0, 0, 0, 0, 0}},
    {" YUY2", {sizeof(DDPIXELFORMAT), DDPF_FOURCC, FourCC('Y', 'U', 'Y', '2'), 0, 0, 0, 0, 0}},
    {" 16-bit RGB 5:5:5", {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0}},
    {" 16-bit RGB 5:6:5", {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0}},
};

bool ShiftHeld() {
    uint8_t keys[256];
    PlatformGetKeyboardState(keys);
    return (keys[VK_SHIFT] & 0x80) != 0;
}

void ReportVideoCard(DisplayDevice* device) {
    DirectDrawState& d = DirectDraw();
    LogWrite("ビデオカードの情報\n");
    IncreaseLogIndent();
    d.videoDriver[0] = '\0';
    d.videoDescription[0] = '\0';
    d.videoMemoryFree = 0;
    d.videoMemoryTotal = VIDEO_MEMORY_UNREPORTED;
    DisplayDeviceIdentifier id{};
    if (ShiftHeld() && PlatformGetDeviceIdentifier(device, &id) == DD_OK) {
        id.szDriver[sizeof(id.szDriver) - 1] = '\0';
        id.szDescription[sizeof(id.szDescription) - 1] = '\0';
        const uint64_t v = id.driverVersion;
        LogPrintf("ビデオカードドライバ:%s バージョン:%u.%u.%u.%u ", id.szDriver,
                  static_cast<uint32_t>((v >> 48) & 0xFFFF),
                  static_cast<uint32_t>((v >> 32) & 0xFFFF),
                  static_cast<uint32_t>((v >> 16) & 0xFFFF), static_cast<uint32_t>(v & 0xFFFF));
        char line[600];
        std::snprintf(line, sizeof(line), "ドライバ記述:%s \n", id.szDescription);
        LogWrite(line);
        std::snprintf(d.videoDriver, sizeof(d.videoDriver), "%s", id.szDriver);
        std::snprintf(d.videoDescription, sizeof(d.videoDescription), "%s", id.szDescription);
        uint32_t total = 0, free = 0;
        PlatformGetAvailableVidMem(device, DDSCAPS_VIDEOMEMORY, &total, &free);
        LogPrintf("ビデオメモリ総量:%.2fMB ビデオメモリ空き容量:%.2fMB", total / 1048576.0,
                  free / 1048576.0);
        d.videoMemoryTotal = total;
        d.videoMemoryFree = free;
    }
    DecreaseLogIndent();
}

void CreateClipperOrDie(const char* fatalText) {
    DirectDrawState& d = DirectDraw();
    if (PlatformCreateClipper(d.directDraw, &d.clipper) != DD_OK ||
        PlatformSetClipperWindow(d.clipper, Core().window) != DD_OK) {
        if (d.clipper != nullptr) PlatformReleaseClipper(d.clipper);
        d.clipper = nullptr;
        LogWrite("ＤｉｒｅｃｔＤｒａｗＣｌｉｐｐｅｒオブジェクトの作成に失敗しました\n");
        FatalError(fatalText);
    }
}

void ReleaseClipper() {
    DirectDrawState& d = DirectDraw();
    if (d.clipper == nullptr) return;
    PlatformReleaseClipper(d.clipper);
    d.clipper = nullptr;
}

void ReleaseObject() {
    DirectDrawState& d = DirectDraw();
    if (d.directDraw == nullptr) return;
    PlatformReleaseDisplayDevice(d.directDraw);
    d.directDraw = nullptr;
}

// Overlays are used when the device stretches them well and one of the candidate formats can
// be made in video memory.
void TestOverlays() {
    DirectDrawState& d = DirectDraw();
    d.overlayFormatIndex = -1;
    if (Core().systemInfo.osCode == OS_WINVISTA || d.directDraw == nullptr) return;
    DisplayCaps caps{};
    PlatformGetDisplayCaps(d.directDraw, &caps);
    d.caps[0] = caps.dwMinOverlayStretch;
    d.caps[1] = caps.dwMaxOverlayStretch;
    d.caps[2] = caps.dwVidMemTotal;
    d.caps[3] = caps.dwVidMemFree;
    if (caps.dwMinOverlayStretch < 1000 || caps.dwMaxOverlayStretch < 2000) {
        for (int32_t i = 0; i < 4 && d.overlayFormatIndex == -1; ++i) {
            SurfaceDesc desc{};
            desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
            desc.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
            desc.dwWidth = 16;
            desc.dwHeight = 16;
            desc.dwBackBufferCount = 2;
            desc.ddpfPixelFormat = OVERLAY_CANDIDATES[i].format;
            DisplaySurface* surface = nullptr;
            if (PlatformCreateSurface(d.directDraw, &desc, &surface) != DD_OK) continue;
            SurfaceDesc made{};
            if (PlatformGetSurfaceDesc(surface, &made) == DD_OK &&
                (made.dwCaps & DDSCAPS_SYSTEMMEMORY) == 0)
                d.overlayFormatIndex = i;
            PlatformReleaseSurface(surface);
        }
    }
    if (d.overlayFormatIndex != -1) {
        LogPrintf("オーバーレイサーフェスを使用します　　　%s",
                  OVERLAY_CANDIDATES[d.overlayFormatIndex].name);
    } else {
        LogWrite("オーバーレイサーフェスは使用しません\n");
    }
}

}  // namespace

DirectDrawState& DirectDraw() {
    static DirectDrawState state = [] {
        DirectDrawState d{};
        d.overlayFormatIndex = -1;
        return d;
    }();
    return state;
}

int32_t DisplayAvailable() {
    return DirectDraw().directDraw != nullptr || ScreenState().hardwareDisabled ? 1 : 0;
}

int32_t CreateDirectDrawObject(DisplayDevice** out) {
    LogWrite("DirectDraw オブジェクトの取得を行います....  ");
    DisplayDevice* device = nullptr;
    if (PlatformCreateDisplayDevice(&device) != DD_OK || device == nullptr) {
        LogWrite("オブジェクトの取得に失敗しました\n");
        return -1;
    }
    LogWrite("成功\n");
    LogWrite("引き続き初期化処理... ");
    // The platform's device is complete once created: it always uses the default display.
    LogWrite("初期化に成功しました\n");
    ReportVideoCard(device);
    if (out != nullptr) {
        *out = device;
    } else {
        PlatformReleaseDisplayDevice(device);
    }
    return 0;
}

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
    if (s.screenWidth == 0) s.screenWidth = 640;
    if (s.screenHeight == 0) s.screenHeight = 480;
    if (s.modeDepth == 0) s.modeDepth = 16;
    s.softwareDepth = s.modeDepth;
    if (ChangeScreenMode(-1, -1, -1, 1, -1) == -1) {
        DecreaseLogIndent();
        EndDirectDraw();
        return -1;
    }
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
        ReleaseScreenSurfaces();
        LogWrite("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
        ReleaseClipper();
        ReleaseObject();
    } else {
        if (d.directDraw == nullptr) return 0;
        LogWrite("DirectDraw 関連の終了処理をおこないます\n");
        IncreaseLogIndent();
        ReleaseScreenPalette();
        EndGraphics();
        DeleteAllSurface2D();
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
        ReleaseObject();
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
    if (!s.hardwareDisabled && d.directDraw != nullptr && (s.cooperativeLevel & DDSCL_EXCLUSIVE)) {
        const uint32_t level = DDSCL_NORMAL | (s.multiThreaded ? DDSCL_MULTITHREADED : 0u);
        if (PlatformSetCooperativeLevel(d.directDraw, Core().window, level) == DD_OK)
            s.cooperativeLevel = level;
    }
    ReleaseScreenPalette();
    ReleaseClipper();
    ReleaseObject();
    LogWrite("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
}

void ReacquireDirectDrawObject() {
    DirectDrawState& d = DirectDraw();
    ScreenRecord& s = ScreenState();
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

int32_t RestoreDisplay() {
    ScreenRecord& s = ScreenState();
    ReleaseDirect3DDevice();
    ReleaseScreenSurfaces();
    EndInput();
    ReleaseAllSurface2DStorage();
    ReleaseClipper();
    ReleaseDirectDrawObject();
    ReacquireDirectDrawObject();
    CreateScreenSurfaces();
    if (s.softwareDepth == 8) ReloadScreenPalette();
    SetDrawTargetSurfaces(DrawScreen().drawScreen, DrawScreen().drawScreen);
    ReacquireDirect3D();
    ClearScreenInternal();
    FlipScreenInternal();
    RestoreAllGraphs();
    // (Every movie reopens its streams here once movies exist.)
    if (GetLogIndent() > 0) DecreaseLogIndent();
    return 0;
}
