// screen_display_mode.cpp: the display mode under the screen: setting it up for a window or
// for full screen, giving it back, and reading the display's pixel format.
#include "app/app_state.h"
#include "graphics/screen_internal.h"
#include "graphics/screen_setup.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "support/clock.h"
#include "support/log.h"

#include "platform/display/display.h"

#include <cstring>

namespace {

constexpr const char* COOPERATIVE_LEVEL_FAILED =
    "DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します";

// Planes × bits per pixel of the whole desktop.
int32_t DesktopDepth() {
    // A null window stands for the whole screen, and the context taken here has to be released
    // again below.
    DeviceContext* dc = PlatformGetWindowDC(nullptr);
    // A depth of 0 is not refused by SetUpDisplayMode. ReadScreenFormat, which follows in the mode
    // change, sets 16 when hardware drawing is disabled and otherwise takes the bit count the
    // display reports.
    if (dc == nullptr) return 0;
    const int32_t depth = PlatformGetDeviceCaps(dc, PLANES) * PlatformGetDeviceCaps(dc, BITSPIXEL);
    PlatformReleaseWindowDC(nullptr, dc);
    return depth;
}

// The display mode of a full-screen set-up, with the refresh rate given up when the display
// refuses it. 0 or -1.
int32_t SetFullScreenMode(int32_t width, int32_t height, int32_t depth) {
    ScreenRecord& s = ScreenState();
    if (s.hardwareDisabled) {
        // ChangeDisplayWithoutDevice notes the display change itself, so this branch does not; the
        // device branch below has to do it after each successful call.
        if (ChangeDisplayWithoutDevice(width, height, depth, s.refreshRate, CDS_FULLSCREEN) == 0)
            return 0;
        // The rate is cleared in the shared record, not just for the retry, so later mode changes
        // that keep the current rate also use the display's own choice.
        s.refreshRate = 0;
        return ChangeDisplayWithoutDevice(width, height, depth, 0, 0);
    }
    DisplayDevice* device = DirectDraw().directDraw;
    if (PlatformSetDisplayMode(device, width, height, depth, s.refreshRate) == DD_OK) {
        NoteDisplayModeChange();
        return 0;
    }
    s.refreshRate = 0;
    if (PlatformSetDisplayMode(device, width, height, depth, 0) != DD_OK) return -1;
    NoteDisplayModeChange();
    return 0;
}

void SetFormatFromMasks(PixelFormatInfo* info, int32_t depth) {
    // Depths other than 16 get the 32-bit masks, which relies on ReadScreenFormat having narrowed
    // the depth to 16 or 32 first.
    if (depth == 16) {
        SetPixelFormatInfo(info, 16, 0xF800, 0x07E0, 0x001F, 0);
    } else {
        SetPixelFormatInfo(info, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    }
}

int32_t FormatCode(const PixelFormatInfo& f) {
    // Only the colour masks are compared, so a 32-bit format with an alpha mask is also reported
    // as XRGB8888.
    if (f.redMask == 0xF800 && f.greenMask == 0x07E0 && f.blueMask == 0x1F)
        return SCREEN_FORMAT_RGB565;
    if (f.redMask == 0x7C00 && f.greenMask == 0x3E0 && f.blueMask == 0x1F)
        return SCREEN_FORMAT_RGB555;
    if (f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF)
        return SCREEN_FORMAT_XRGB8888;
    return SCREEN_FORMAT_OTHER;
}

}  // namespace

uint32_t SetScreenCooperativeLevel(int32_t fullScreen) {
    ScreenRecord& s = ScreenState();
    uint32_t level = fullScreen ? (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) : DDSCL_NORMAL;
    // The multithreaded flag has to be repeated whenever a level is set, since each call replaces
    // the previous level.
    if (s.multiThreaded) level |= DDSCL_MULTITHREADED;
    const int32_t result =
        PlatformSetCooperativeLevel(DirectDraw().directDraw, Core().window, level);
    // A window that already holds the display exclusively is as good as a fresh grant.
    const bool alreadySet =
        fullScreen && (result == DDERR_HWNDSUBCLASSED || result == DDERR_HWNDALREADYSET ||
                       result == DDERR_EXCLUSIVEMODEALREADYSET);
    if (result != DD_OK && !alreadySet) FatalError(COOPERATIVE_LEVEL_FAILED);
    // RestoreScreenMode looks for the exclusive bit in this value to decide whether the display
    // has to be handed back.
    s.cooperativeLevel = level;
    return level;
}

int32_t ChangeDisplayWithoutDevice(int32_t width, int32_t height, int32_t depth,
                                   int32_t refreshRate, uint32_t flags) {
    DisplayModeRequest mode{};
    // dmFields names the members that count. With a rate of 0 the frequency stays out of it and
    // the display picks its own.
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmBitsPerPel = static_cast<uint32_t>(depth);
    mode.dmPelsWidth = static_cast<uint32_t>(width);
    mode.dmPelsHeight = static_cast<uint32_t>(height);
    if (refreshRate != 0) {
        mode.dmFields |= DM_DISPLAYFREQUENCY;
        mode.dmDisplayFrequency = static_cast<uint32_t>(refreshRate);
    }
    if (PlatformChangeDisplaySettings(Core().window, &mode, flags) != DISP_CHANGE_SUCCESSFUL)
        return -1;
    NoteDisplayModeChange();
    return 0;
}

void GiveDisplayBack() {
    ScreenRecord& s = ScreenState();
    // displayModeChanged is set only by a successful full-screen change, so calling this in a
    // window, or twice in a row, does nothing.
    if (!s.displayModeChanged) return;
    if (s.hardwareDisabled) {
        // A null mode with no flags returns the display to the desktop settings kept in the
        // registry.
        PlatformChangeDisplaySettings(Core().window, nullptr, 0);
        NoteDisplayModeChange();
    } else if (DirectDraw().directDraw != nullptr) {
        PlatformRestoreDisplayMode(DirectDraw().directDraw);
        NoteDisplayModeChange();
    }
    s.displayModeChanged = 0;
}

void NoteDisplayModeChange() {
    ScreenState().displayChangePending = 1;
    ScreenState().displayChangeTime = GetMilliTime();
}

// The -1 results let SetUpFirstDisplay try the old mode and then the fallback mode, while a
// desktop too small for the window ends the program. Each way out undoes the log indent made at
// the start.
int32_t SetUpDisplayMode(int32_t desktopWidth, int32_t desktopHeight, int32_t width, int32_t height,
                         int32_t depth, int32_t windowed) {
    ScreenRecord& s = ScreenState();
    LogPrintf("画面モードの変更処理を開始します %u x %u  %u bit ", static_cast<uint32_t>(width),
              static_cast<uint32_t>(height), static_cast<uint32_t>(depth));
    IncreaseLogIndent();
    if (s.multiThreaded) LogWrite("協調レベルはマルチスレッド対応にします\n");

    if (windowed) {
        LogWrite("ウインドウモードにします\n");
        // A size equal to the desktop passes. On a 1920 × 1080 desktop, 1280 × 1200 fails because
        // 1080 is less than 1200.
        if (desktopWidth < width || desktopHeight < height) {
            DecreaseLogIndent();
            FatalError("デスクトップ画面のサイズが足りません、ソフトを終了します");
        }
        if (s.displayModeChanged) {
            LogWrite("フルスクリーンモードから抜けます\n");
            GiveDisplayBack();
        }
        // The depth is read after the display was given back, so it is the desktop's own and not
        // that of the full-screen mode just left.
        const int32_t desktopDepth = DesktopDepth();
        if (desktopDepth == 24) {
            DecreaseLogIndent();
            return -1;
        }
        // A window takes the desktop's depth and ignores the requested one: asking for 16 on a
        // 32-bit desktop stores 32.
        s.screenDepth = desktopDepth;
        if (!s.hardwareDisabled) SetScreenCooperativeLevel(0);
    } else {
        if (depth == 24) {
            DecreaseLogIndent();
            return -1;
        }
        LogWrite("画面解像度を変更します... ");
        // DirectDraw changes the display mode only for a window holding the exclusive level, so
        // the level comes first.
        if (!s.hardwareDisabled) SetScreenCooperativeLevel(1);
        if (SetFullScreenMode(width, height, depth) != 0) {
            LogWrite("画面モードの変更に失敗しました\n");
            DecreaseLogIndent();
            return -1;
        }
        s.screenDepth = depth;
        // From here on GiveDisplayBack and RestoreScreenMode know there is a mode to undo.
        s.displayModeChanged = 1;
        LogWrite("成功しました\n");
    }
    DecreaseLogIndent();
    LogWrite("画面モードの変更は正常に終了しました \n");
    return 0;
}

int32_t RestoreScreenMode() {
    ScreenRecord& s = ScreenState();
    DisplayDevice* device = DirectDraw().directDraw;
    // With hardware drawing disabled no device is needed, so a missing one is an error only in the
    // other case.
    if (!s.hardwareDisabled && device == nullptr) return -1;
    if (s.hardwareDisabled) {
        PlatformChangeDisplaySettings(Core().window, nullptr, 0);
        // The reset above is made in either case, but a change is noted only if the engine had
        // altered the mode; otherwise DisplayChangePending would report a change that was not
        // made.
        if (s.displayModeChanged) NoteDisplayModeChange();
    } else if (s.cooperativeLevel & DDSCL_EXCLUSIVE) {
        // The mode goes back while the window still owns the display. Shutdown does not stop
        // for a refused level: there is nothing left to protect.
        PlatformRestoreDisplayMode(device);
        uint32_t level = DDSCL_NORMAL | (s.multiThreaded ? DDSCL_MULTITHREADED : 0u);
        // The stored level follows only an accepted call, so it keeps describing what the window
        // really holds.
        if (PlatformSetCooperativeLevel(device, Core().window, level) == DD_OK)
            s.cooperativeLevel = level;
        if (s.displayModeChanged) NoteDisplayModeChange();
    }
    s.displayModeChanged = 0;
    LogWrite("画面モードを元に戻す処理は正常に終了しました\n");
    return 0;
}

void ReadScreenFormat() {
    ScreenRecord& s = ScreenState();
    if (s.hardwareDisabled) {
        // Without a device only 16 and 32 bits are drawn. Another depth, such as 8 or a failed
        // desktop query's 0, becomes 16, and CreateScreenSurfaces relies on this.
        if (s.screenDepth != 16 && s.screenDepth != 32) s.screenDepth = 16;
        SetFormatFromMasks(&s.screenFormat, s.screenDepth);
        s.screenFormatCode = FormatCode(s.screenFormat);
        return;
    }
    SurfaceDesc mode{};
    // When the mode cannot be read, the previous format and depth stay as they were.
    if (DirectDraw().directDraw == nullptr ||
        PlatformGetDisplayMode(DirectDraw().directDraw, &mode) != DD_OK)
        return;
    // Both forms are kept: the DirectDraw one is handed out by GetScreenPixelFormatInternal, the
    // converted one gives the masks used for drawing decisions.
    s.screenDDFormat = mode.ddpfPixelFormat;
    ConvertDDPixelFormat(&s.screenDDFormat, &s.screenFormat);
    LogWrite("カラー情報\n");
    IncreaseLogIndent();
    LogPrintf("A:%08x  B:%08x  G:%08x  B:%08x", s.screenFormat.alphaMask, s.screenFormat.redMask,
              s.screenFormat.greenMask, s.screenFormat.blueMask);
    DecreaseLogIndent();
    // The display's real bit count replaces the depth noted by the mode set-up.
    s.screenDepth = s.screenDDFormat.dwRGBBitCount;
    s.screenFormatCode = FormatCode(s.screenFormat);
}
