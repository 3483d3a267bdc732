// direct_draw.cpp: the display device object: creation with the video card report, the
// clipper, the overlay test. Its life with the screens and graphs is graphics/display_setup.cpp.
#include "hardware/direct_draw.h"

#include "app/app_state.h"
#include "hardware/direct3d.h"
#include "hardware/screen_state.h"
#include "support/log.h"

#include "platform/display/display.h"
#include "platform/input/input_device.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstring>

namespace {

// Creates the platform's display device, logs what the video card reports, and manages the clipper
// and overlay choice that hang on that device. Results live in the one DirectDrawState returned by
// DirectDraw(), except the new device itself: CreateDirectDrawObject hands it to its caller and
// does not store it. The clipper and overlay functions read the stored pointer, so it has to be
// set before they are called. Releasing clears the stored pointers, which makes repeated releases
// harmless.
constexpr uint8_t VK_SHIFT = 0x10;
constexpr uint32_t VIDEO_MEMORY_UNREPORTED = 0x1000000;

struct OverlayCandidate {
    const char* name;
    DDPIXELFORMAT format;
};

// Puts the first character in the lowest byte: 'Y','U','Y','2' gives 0x32595559. Going through
// uint8_t first stops a negative char from sign-extending over the other bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// The order is the order of preference, and the position is what overlayFormatIndex stores.
// TestOverlays loops over exactly four entries, so its bound has to change together with this
// table.
const OverlayCandidate OVERLAY_CANDIDATES[] = {
    {" UYVY", {sizeof(DDPIXELFORMAT), DDPF_FOURCC, FourCC('U', 'Y', 'V', 'Y'), 0, 0, 0, 0, 0}},
    {" YUY2", {sizeof(DDPIXELFORMAT), DDPF_FOURCC, FourCC('Y', 'U', 'Y', '2'), 0, 0, 0, 0, 0}},
    {" 16-bit RGB 5:5:5", {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0}},
    {" 16-bit RGB 5:6:5", {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0}},
};

bool ShiftHeld() {
    uint8_t keys[256];
    PlatformGetKeyboardState(keys);
    // Only the top bit of the key's byte counts as held; the other bits are ignored.
    return (keys[VK_SHIFT] & 0x80) != 0;
}

// Writes the defaults first, so without Shift, or when the identifier query fails, the state holds
// empty strings, 0 bytes free and the placeholder total instead of values from an earlier call.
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
        // Forces an end on both strings before they are printed with %s, whatever the platform
        // filled in.
        id.szDriver[sizeof(id.szDriver) - 1] = '\0';
        id.szDescription[sizeof(id.szDescription) - 1] = '\0';
        // Four 16-bit parts are packed highest first: 0x0004000500060007 is logged as 4.5.6.7.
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

}  // namespace

void CreateClipperOrDie(const char* fatalText) {
    DirectDrawState& d = DirectDraw();
    // The second call runs only if the first succeeded. A clipper that was made but could not be
    // tied to the window is released below, and the pointer is cleared before the fatal error is
    // raised.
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

void ReleaseDirectDrawDevice() {
    DirectDrawState& d = DirectDraw();
    if (d.directDraw == nullptr) return;
    PlatformReleaseDisplayDevice(d.directDraw);
    d.directDraw = nullptr;
}

// Overlays are used when the device stretches them well and one of the candidate formats can
// be made in video memory.
void TestOverlays() {
    DirectDrawState& d = DirectDraw();
    // Reset before the early return, so a skipped test means no overlay rather than a stale
    // choice; caps keeps its former contents in that case.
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
            // Support is found by trial: a 16 by 16 surface is made in each format until one is
            // accepted, and a refusal just moves on to the next candidate.
            if (PlatformCreateSurface(d.directDraw, &desc, &surface) != DD_OK) continue;
            SurfaceDesc made{};
            // A surface can be created and still land in system memory, so the description of the
            // finished surface is checked, not the request.
            if (PlatformGetSurfaceDesc(surface, &made) == DD_OK &&
                (made.dwCaps & DDSCAPS_SYSTEMMEMORY) == 0)
                d.overlayFormatIndex = i;
            // The trial surface is released whether or not its format was chosen; only the index
            // is kept.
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

DirectDrawState& DirectDraw() {
    static DirectDrawState state = [] {
        DirectDrawState d{};
        // Zero would name the first overlay candidate, so -1 has to be in place even before
        // TestOverlays has run.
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
    // Ownership passes to the caller through out. With a null out the device is released again,
    // and the call only produces the log and the card report. On failure out is not written.
    if (out != nullptr) {
        *out = device;
    } else {
        PlatformReleaseDisplayDevice(device);
    }
    return 0;
}
