// direct3d.cpp: the 3D device over the platform's GL: the device choice, start and end, the
// texture format table and size limits, and the bring-back after a device reset.
//
// The "object" of the old interface is the platform's GL service, which this build always has;
// the device enumeration is making a GL 3.3 core context and reading what renders it. A
// software rasteriser is refused unless accepted by setting or environment, as the old choice
// refused software devices; the engine then keeps graphs as 2D surfaces.
#include "hardware/direct3d.h"

#include "app/app_state.h"
#include "hardware/device_draw.h"
#include "hardware/screen_state.h"
#include "hardware/texture_format.h"
#include "support/log.h"

#include "platform/display/display.h"
#include "platform/gl/gl_device.h"

#include <cstdlib>
#include <cstring>

namespace {

// The smallest and largest texture edges used when the device reports none.
constexpr uint32_t DEFAULT_MIN_TEXTURE_EDGE = 32;
constexpr uint32_t DEFAULT_MAX_TEXTURE_EDGE = 256;

struct Direct3DState {
    int32_t objectExists;  // the GL service was taken up
    int32_t initialised;   // InitDirect3D completed
    int32_t disabled;      // software rendering was chosen: never try a 3D device
    int32_t deviceOpen;    // a GL context is current on the engine's window
    PlatformGlInfo gl;
    TextureFormat formats[TEXTURE_FORMAT_COUNT];
    uint32_t maxTextureEdge, minTextureEdge;
    int32_t capsPow2, capsSquareOnly;
};

// Settings a program chooses; they outlive every start and end of the device.
struct DeviceSettings {
    int32_t use = 1;             // take an acceptable device when one exists
    int32_t acceptSoftware = 0;  // a software rasteriser is acceptable
};

Direct3DState& D3D() {
    static Direct3DState state;
    return state;
}

DeviceSettings& Settings() {
    static DeviceSettings settings;
    return settings;
}

bool SoftwareAcceptedByEnvironment() {
    const char* value = std::getenv("VASKEL_ACCEPT_SOFTWARE_GL");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool Acceptable(const PlatformGlInfo& info) {
    const bool versionOk = info.major > 3 || (info.major == 3 && info.minor >= 3);
    const bool software = PlatformGlIsSoftwareRenderer(info.renderer);
    return versionOk && (!software || Settings().acceptSoftware || SoftwareAcceptedByEnvironment());
}

// The device enumeration on GL terms: a 3.3 context that renders at the display depth, made
// by hardware unless software rasterisers are accepted. Leaves the probe open when acceptable.
bool FindAcceptableDevice(PlatformGlInfo* info) {
    if (!Settings().use) return false;
    const int32_t depth = ScreenState().screenDepth;
    if (depth != 16 && depth != 32) return false;
    // The GL behind the display does not change while the program runs: a refusal found once
    // is not worth another context (a hidden window and a context cost a large part of a
    // start-up on a software GL).
    const int earlier = PlatformGlEarlierProbe(info);
    if (earlier < 0 || (earlier == 0 && !Acceptable(*info))) return false;
    if (PlatformGlProbe(info) != 0) return false;
    if (!Acceptable(*info)) {
        PlatformGlClose();
        return false;
    }
    return true;
}

// The formats GL can hold the engine's pixels in, in the order they are offered.
int32_t OfferedFormats(TextureFormatOffer* offers) {
    const TextureFormatOffer all[] = {
        {TextureLayoutRgb565(), PLATFORM_GL_RGB565},    {TextureLayoutXrgb8888(), PLATFORM_GL_RGB8},
        {TextureLayoutArgb1555(), PLATFORM_GL_RGB5_A1}, {TextureLayoutArgb4444(), PLATFORM_GL_RGBA4},
        {TextureLayoutArgb8888(), PLATFORM_GL_RGBA8},
    };
    int32_t count = 0;
    for (const TextureFormatOffer& offer : all) {
        if (PlatformGlTextureFormatSupported(offer.deviceFormat)) offers[count++] = offer;
    }
    return count;
}

void LogTextureReport(const Direct3DState& s) {
    IncreaseLogIndent();
    LogPrintf("テクスチャ最大幅:%u 最小幅:%u ", s.maxTextureEdge, s.minTextureEdge);
    LogPrintf("描画制限: D_D3DPTEXTURECAPS_POW2 = %d  D_D3DPTEXTURECAPS_SQUAREONLY = %d ", s.capsPow2,
              s.capsSquareOnly);
    LogWrite("テクスチャピクセルフォーマット\n");
    LogWrite("\t通常グラフィック用\n");
    for (int32_t i = 0; i <= 1; ++i) {
        const PixelFormatInfo& f = s.formats[i].info;
        LogPrintf("\t\t BIT:%u  RED:%u  GREEN:%u  BLUE:%u ", f.ColorBitDepth, f.redWidth, f.greenWidth,
                  f.blueWidth);
        LogPrintf("\t\t RED:%06x GREEN:%06x BLUE:%06x \n", f.redMask, f.greenMask, f.blueMask);
    }
    LogWrite("\tアルファチャンネル付きグラフィック用\n");
    for (int32_t i = 2; i <= 3; ++i) {
        const PixelFormatInfo& f = s.formats[i].info;
        LogPrintf("\t\t BIT:%u  ALPHA:%u  RED:%u  GREEN:%u  BLUE:%u ", f.ColorBitDepth, f.alphaWidth,
                  f.redWidth, f.greenWidth, f.blueWidth);
        LogPrintf("\t\t ALPHA:%08x RED:%08x GREEN:%08x BLUE:%08x \n", f.alphaMask, f.redMask, f.greenMask,
                  f.blueMask);
    }
    DecreaseLogIndent();
}

// Gives up a half-made start: the context and the object go.
int32_t AbandonStart(Direct3DState& s) {
    CloseDeviceScreen();
    PlatformGlClose();
    s.deviceOpen = 0;
    s.objectExists = 0;
    return -1;
}

// Creates the device on the engine's window and reads its formats and limits (steps shared
// by the start and the bring-back after a reset). 0 or -1, with the failure logged.
int32_t CreateDevice(Direct3DState& s) {
    LogWrite("３Ｄデバイスを作成します... ");
    if (PlatformGlOpen(Core().window) != 0) {
        LogWrite("３Ｄデバイスの作成に失敗しました\n");
        return AbandonStart(s);
    }
    s.deviceOpen = 1;
    LogWrite("３Ｄデバイスの作成に成功しました\n");

    TextureFormatOffer offers[8];
    const int32_t count = OfferedFormats(offers);
    if (ChooseTextureFormats(offers, count, ScreenState().screenDDFormat, s.formats) != 0) {
        LogWrite("使用可能なテクスチャフォーマットが見つかりませんでした\n");
        return AbandonStart(s);
    }
    // GL has no smallest texture edge and no power-of-two or square-only rule in 3.3.
    s.minTextureEdge = DEFAULT_MIN_TEXTURE_EDGE;
    s.maxTextureEdge = s.gl.maxTextureSize > 0 ? static_cast<uint32_t>(s.gl.maxTextureSize)
                                               : DEFAULT_MAX_TEXTURE_EDGE;
    s.capsPow2 = 0;
    s.capsSquareOnly = 0;
    // The screen becomes a render target where the device draws it exactly (32-bit screens);
    // elsewhere the device holds graphs but the screen is not drawn through it yet.
    if (ScreenState().screenDepth == 32) OpenDeviceScreen(ScreenWidthOrDefault(), ScreenHeightOrDefault());
    return 0;
}

}  // namespace

int32_t InitDirect3D() {
    Direct3DState& s = D3D();
    if (s.objectExists) return -1;
    LogWrite("Direct3D 関連の初期化を行います\n");
    const int32_t disabled = s.disabled;
    s = Direct3DState{};
    s.disabled = disabled;

    LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
    s.objectExists = 1;
    LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得しました\n");

    if (!FindAcceptableDevice(&s.gl)) {
        LogWrite("現在の画面モードで使用できる描画デバイスが見つかりませんでした\n");
        s.objectExists = 0;
        return -1;
    }
    // A 16-bit depth buffer is a format every GL has, so the z-buffer search always succeeds.
    if (CreateDevice(s) != 0) return -1;

    LogTextureReport(s);
    LogWrite("Direct3D 関連の初期化は正常に終了しました\n");
    s.initialised = 1;
    return 0;
}

int32_t EndDirect3D() {
    Direct3DState& s = D3D();
    if (!s.objectExists) return -1;
    LogWrite("Direct3D 関連の終了処理を行います\n");
    FlushPending3D();
    CloseDeviceScreen();
    PlatformGlClose();
    s.deviceOpen = 0;
    LogWrite("３Ｄデバイスの削除は正常に終了しました\n");
    s.objectExists = 0;
    LogWrite("Direct3D 関連の終了処理は正常に終了しました\n");
    s.initialised = 0;
    return 0;
}

int32_t ReacquireDirect3D() {
    Direct3DState& s = D3D();
    if (!s.initialised) return 0;
    LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
    if (s.objectExists) {
        LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に取得されていますn");
    } else {
        s.objectExists = 1;
        LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトは正常に取得されました\n");
    }
    // The device itself is made again on the window the reset left.
    if (s.deviceOpen) return 0;
    if (PlatformGlProbe(&s.gl) != 0) {
        LogWrite("Direct3Dオブジェクトの作成に失敗しました\n");
        s.objectExists = 0;
        s.initialised = 0;
        return -1;
    }
    if (CreateDevice(s) != 0) {
        s.initialised = 0;
        return -1;
    }
    return 0;
}

void ReleaseDirect3DDevice() {
    Direct3DState& s = D3D();
    if (!s.objectExists) {
        LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に解放されています\n");
        return;
    }
    CloseDeviceScreen();
    PlatformGlClose();
    s.deviceOpen = 0;
    LogWrite("Ｄｉｒｅｃｔ３Ｄデバイスを削除しました\n");
    LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放します\n");
    s.objectExists = 0;
    LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放しました\n");
}

int32_t Direct3DAvailable() { return D3D().initialised; }
void Disable3DFeatures() { D3D().disabled = 1; }
void Enable3DFeatures() { D3D().disabled = 0; }
int32_t Direct3DDisabled() { return D3D().disabled; }

void SetUse3DDeviceSetting(int32_t flag) { Settings().use = flag != 0 ? 1 : 0; }
int32_t Use3DDeviceSetting() { return Settings().use; }
void SetAcceptSoftware3DDeviceSetting(int32_t flag) { Settings().acceptSoftware = flag != 0 ? 1 : 0; }
int32_t AcceptSoftware3DDeviceSetting() { return Settings().acceptSoftware; }

const TextureFormat* GetTextureFormat(int32_t number) {
    if (number < 0 || number >= TEXTURE_FORMAT_COUNT || !D3D().initialised) return nullptr;
    return &D3D().formats[number];
}

uint32_t MaxTextureEdge() { return D3D().maxTextureEdge; }
uint32_t MinTextureEdge() { return D3D().minTextureEdge; }
int32_t TextureSquareOnly() { return D3D().capsSquareOnly; }
const char* Direct3DRendererName() { return D3D().gl.renderer; }

// Nothing is buffered yet: draws reach the device as they are made.
void FlushPending3D() {}
void End3DScene() {}
