// display_mode.cpp: the emulated display mode. The real desktop keeps its mode; while the
// engine has set one, the window covers the desktop and the mode's screen (its own size, depth
// and format) is converted and scaled onto it, centred with black bars. Setting and restoring
// a mode loses every surface and tells the windows, as a real mode change does.
#include "platform/display/display_internal.h"

#include <algorithm>

namespace {

// There is one record for the whole process, reached through Screen(). While active is false the
// other fields hold their defaults, because RestoreEmulatedMode assigns a fresh record instead of
// clearing fields one by one.
struct EmulatedScreen {
    bool active = false;
    PlatformWindow* window = nullptr;
    DisplayDevice* owner = nullptr;  // the device that set it, or null (set without a device)
    int32_t width = 0, height = 0, bitsPerPixel = 0, refresh = 0;
    PixelLayout layout;
    uint8_t* front = nullptr;  // what the screen shows when no full-screen primary exists
    // Bytes from one row of front to the next, rounded up to a multiple of four by
    // ApplyEmulatedMode.
    int64_t pitch = 0;
    // Kept so that FreePixels can be given the same size that AllocPixels counted.
    uint64_t bytes = 0;
    // Not owned. ScreenPrimaryChanged sets and clears it, and setting or restoring a mode drops
    // it.
    DisplaySurface* primary = nullptr;
    int32_t shownW = -1, shownH = -1;  // window surface size of the last full presentation
};

EmulatedScreen& Screen() {
    static EmulatedScreen screen;
    return screen;
}

// The width goes in the low 16 bits and the height in the high 16, as WM_DISPLAYCHANGE expects:
// 800 by 600 packs to 0x02580320. Masking each side first keeps an oversized width from spilling
// into the height.
intptr_t PackSize(int32_t width, int32_t height) {
    return static_cast<intptr_t>(static_cast<uint32_t>(width & 0xFFFF) |
                                 static_cast<uint32_t>(height & 0xFFFF) << 16);
}

// Holds the window lock while posting. WindowIsLive takes the same non-recursive mutex, so it must
// not be called from inside this scope.
void PostDisplayChange(int32_t bitsPerPixel, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> guard(WindowLock());
    PostToAllWindows(WM_DISPLAYCHANGE, static_cast<uintptr_t>(bitsPerPixel),
                     PackSize(width, height));
}

// EnsureDisplay has to succeed before SDL is asked, which the short circuit guarantees. On false,
// mode must not be read.
bool DesktopMode(SDL_DisplayMode* mode) {
    return EnsureDisplay() && SDL_GetDesktopDisplayMode(0, mode) == 0;
}

// SDL reports a rate of 0 when it does not know it, so 60 is used then, as it is when the desktop
// mode cannot be read. The result is therefore at least 1.
int32_t DisplayRate() {
    SDL_DisplayMode mode;
    if (!DesktopMode(&mode) || mode.refresh_rate <= 0) return 60;
    return mode.refresh_rate;
}

// Any depth other than 8 or 16 gets the 32-bit layout, so the caller must have refused other
// depths first, as ApplyEmulatedMode does.
PixelLayout ModeLayout(int32_t bitsPerPixel) {
    if (bitsPerPixel == 8) return MakeLayout(1, 0, 0, 0, 0, true);
    if (bitsPerPixel == 16) return MakeLayout(2, 0xF800, 0x07E0, 0x001F, 0, false);
    return MakeLayout(4, 0xFF0000, 0xFF00, 0xFF, 0, false);
}

// Makes the window cover the desktop. The window is first moved and sized to the desktop
// itself, since without a window manager the full-screen state alone moves nothing; the
// full-screen state then keeps the engine's own size and position requests (made for a
// desktop of the mode's size) from shrinking it again.
void CoverDesktop(PlatformWindow* window) {
    // The desktop full-screen flag contains this bit too, so a window that already covers the
    // desktop from an earlier mode is left as it is.
    if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) return;
    SDL_DisplayMode desktop;
    if (DesktopMode(&desktop)) {
        SDL_SetWindowPosition(window->sdl, 0, 0);
        SDL_SetWindowSize(window->sdl, desktop.w, desktop.h);
    }
    SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The window may have been destroyed since the mode was set, so it is looked up among the live
// ones before its SDL handle is used.
void LeaveFullScreen(PlatformWindow* window) {
    if (window != nullptr && WindowIsLive(window)) SDL_SetWindowFullscreen(window->sdl, 0);
}

}  // namespace

// Takes the window lock itself, so a caller already holding it would deadlock.
bool WindowIsLive(PlatformWindow* window) {
    std::lock_guard<std::mutex> guard(WindowLock());
    return IsLiveWindow(window);
}

bool ModeInForce() { return Screen().active; }

// Fills out from the emulated mode if one is set, otherwise from the desktop. It fails only when
// no mode is set and the desktop cannot be read, and then leaves out untouched. A stored refresh
// of 0 means no rate was asked for, so the real one is reported.
bool CurrentDisplayMode(DisplayModeInfo* out) {
    const EmulatedScreen& s = Screen();
    if (s.active) {
        *out = DisplayModeInfo{s.width, s.height, s.layout, s.refresh > 0 ? s.refresh : DisplayRate(),
                               true};
        return true;
    }
    SDL_DisplayMode mode;
    if (!DesktopMode(&mode)) return false;
    *out = DisplayModeInfo{mode.w, mode.h, LayoutFromSdl(mode.format),
                           mode.refresh_rate > 0 ? mode.refresh_rate : 60, false};
    return true;
}

// Checks every argument before touching the current mode, so a refused request leaves it as it
// was. Then it swaps the screen memory, replaces the record, covers the desktop, marks surfaces
// lost, posts the change and presents, in that order.
int32_t ApplyEmulatedMode(PlatformWindow* window, DisplayDevice* owner, int32_t width,
                          int32_t height, int32_t bitsPerPixel, int32_t refresh) {
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 32) return DDERR_UNSUPPORTEDMODE;
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return DDERR_UNSUPPORTEDMODE;
    // The real desktop keeps its mode, so its own rate is the one rate that can be honoured; 0
    // leaves the choice open.
    if (refresh != 0 && refresh != DisplayRate()) return DDERR_UNSUPPORTEDMODE;
    if (!WindowIsLive(window)) return DDERR_INVALIDPARAMS;
    const PixelLayout layout = ModeLayout(bitsPerPixel);
    // Rounds the row up to four bytes: 1366 pixels at 8 bits give (1366 + 3) & ~3 = 1368. The
    // 64-bit product cannot overflow for sides within kMaxSurfaceSide.
    const int64_t pitch = (static_cast<int64_t>(width) * layout.bytes + 3) & ~int64_t{3};
    const uint64_t bytes = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
    if (bytes > kMaxSurfaceBytes) return DDERR_UNSUPPORTEDMODE;

    EmulatedScreen& s = Screen();
    // The old screen is freed before the new one is allocated, so that both do not count against
    // the display memory limit at once. The pointer is cleared so that a failed allocation leaves
    // nothing dangling.
    FreePixels(s.front, s.bytes);
    s.front = nullptr;
    uint8_t* front = AllocPixels(bytes);
    if (front == nullptr) {
        s.bytes = 0;
        return DDERR_OUTOFMEMORY;
    }
    // Must come before the record is overwritten, since the previous window is known only from
    // there.
    if (s.active && s.window != window) LeaveFullScreen(s.window);
    // Replaces every field. The null primary makes the new front buffer the shown picture, and the
    // -1 sizes match no window, which forces the next presentation to draw everything, bars
    // included.
    s = EmulatedScreen{true,   window, owner, width, height,  bitsPerPixel, refresh,
                       layout, front,  pitch, bytes, nullptr, -1,           -1};
    CoverDesktop(window);
    MarkAllSurfacesLost();
    PostDisplayChange(bitsPerPixel, width, height);
    // The front buffer is zero-filled, so this paints the window black until something is drawn.
    PresentScreenRect(RECT{0, 0, width, height});
    return DD_OK;
}

// Does nothing and succeeds when no mode is set, so it may be called repeatedly.
int32_t RestoreEmulatedMode() {
    EmulatedScreen& s = Screen();
    if (!s.active) return DD_OK;
    // Needs s.window, so it runs before the record is reset below.
    LeaveFullScreen(s.window);
    FreePixels(s.front, s.bytes);
    s = EmulatedScreen{};
    MarkAllSurfacesLost();
    SDL_DisplayMode desktop;
    // Counts storage bits, not colour bits: an SDL format with 24 colour bits in 4 bytes is posted
    // as 32. No message goes out if the desktop mode cannot be read.
    if (DesktopMode(&desktop))
        PostDisplayChange(SDL_BYTESPERPIXEL(desktop.format) * 8, desktop.w, desktop.h);
    return DD_OK;
}

// Restores the desktop only for the device that set the mode. Modes set through
// PlatformChangeDisplaySettings have a null owner and so survive the end of a device.
void DeviceGone(DisplayDevice* device) {
    if (Screen().active && Screen().owner == device) RestoreEmulatedMode();
}

// The comparison on the way out matters when a new primary was registered before the old one went:
// the late notice must not clear its successor.
void ScreenPrimaryChanged(DisplaySurface* primary, bool alive) {
    EmulatedScreen& s = Screen();
    if (alive) {
        s.primary = primary;
    } else if (s.primary == primary) {
        s.primary = nullptr;
    }
}

// The largest picture of the mode's aspect that fits a window of w x h pixels, centred.
static RECT FitPicture(const EmulatedScreen& s, int32_t w, int32_t h) {
    // Tries the full width first and falls back to the full height. A 640x480 mode in a 1920x1080
    // window gives a height of 1440, which is too tall, so it becomes 1440x1080 at x = 240, y = 0.
    int64_t fitW = w, fitH = static_cast<int64_t>(s.height) * w / s.width;
    if (fitH > h) {
        fitH = h;
        fitW = static_cast<int64_t>(s.width) * h / s.height;
    }
    // A very flat or narrow mode can round to nothing: 4000x1 in a window 800 wide gives a height
    // of 0. One pixel is kept so the picture is not empty.
    fitW = std::max<int64_t>(fitW, 1);
    fitH = std::max<int64_t>(fitH, 1);
    const auto ox = static_cast<int32_t>((w - fitW) / 2);
    const auto oy = static_cast<int32_t>((h - fitH) / 2);
    return RECT{ox, oy, static_cast<int32_t>(ox + fitW), static_cast<int32_t>(oy + fitH)};
}

// Chooses what is on screen: the registered primary while it is usable, otherwise the mode's own
// front buffer. out is left alone when no mode is set.
bool ScreenFrontView(PixelView* out) {
    const EmulatedScreen& s = Screen();
    if (!s.active) return false;
    if (s.primary != nullptr && SurfaceUsable(s.primary)) return SurfaceView(s.primary, out);
    PixelView v;
    v.base = s.front;
    v.pitch = s.pitch;
    v.bounds = RECT{0, 0, s.width, s.height};
    v.layout = s.layout;
    // The front buffer has no palette of its own, so an 8-bit mode is read through the default
    // one.
    v.palette = DefaultPalette();
    *out = v;
    return true;
}

// rect is in the mode's coordinates. The call quietly does nothing without a mode, a live window
// or a usable window surface.
void PresentScreenRect(const RECT& rect) {
    EmulatedScreen& s = Screen();
    if (!s.active || !WindowIsLive(s.window)) return;
    PixelView src;
    if (!ScreenFrontView(&src)) return;
    // SDL replaces the window surface when the window changes size, so it is fetched anew each
    // time instead of being kept.
    SDL_Surface* ws = SDL_GetWindowSurface(s.window->sdl);
    if (ws == nullptr || ws->w <= 0 || ws->h <= 0) return;
    PixelView dst;
    dst.base = static_cast<uint8_t*>(ws->pixels);
    dst.pitch = ws->pitch;
    dst.bounds = RECT{0, 0, ws->w, ws->h};
    dst.layout = LayoutFromSdl(ws->format->format);

    const RECT picture = FitPicture(s, ws->w, ws->h);
    const int64_t fitW = picture.right - picture.left, fitH = picture.bottom - picture.top;
    const int32_t ox = picture.left, oy = picture.top;

    // After a size change the old picture and bars are worthless, so rect is ignored and
    // everything is redrawn. Otherwise the bars are still there and are skipped.
    const bool whole = ws->w != s.shownW || ws->h != s.shownH;
    RECT touched;
    if (whole) {
        // The top and bottom bars span the full width and the side bars only the picture's height,
        // so they do not overlap. Bars of no size are dropped by FillPixels.
        FillPixels(dst, RECT{0, 0, ws->w, picture.top}, 0);
        FillPixels(dst, RECT{0, picture.bottom, ws->w, ws->h}, 0);
        FillPixels(dst, RECT{0, picture.top, picture.left, picture.bottom}, 0);
        FillPixels(dst, RECT{picture.right, picture.top, ws->w, picture.bottom}, 0);
        touched = picture;
        s.shownW = ws->w;
        s.shownH = ws->h;
    } else {
        // The part is scaled with left and top rounded down, right and bottom rounded up. With 640
        // columns shown as 1440 from x = 240, columns 10 to 20 become 240 + 22 - 1 = 261 to 240 +
        // 45 + 1 = 286.
        const RECT r = Intersect(rect, RECT{0, 0, s.width, s.height});
        if (IsEmpty(r)) return;
        // One pixel of margin covers the rounding of the mapping.
        touched = RECT{static_cast<int32_t>(ox + r.left * fitW / s.width - 1),
                       static_cast<int32_t>(oy + r.top * fitH / s.height - 1),
                       static_cast<int32_t>(ox + (r.right * fitW + s.width - 1) / s.width + 1),
                       static_cast<int32_t>(oy + (r.bottom * fitH + s.height - 1) / s.height + 1)};
        // Keeps the margin from reaching into the bars.
        touched = Intersect(touched, picture);
    }
    // The whole picture stays the mapping and touched is just the clip, so a partial update picks
    // the same source pixels as a full one and leaves no seams.
    TransferPixels(dst, picture, touched, src, RECT{0, 0, s.width, s.height}, KeyRange{});
    if (whole) {
        ShowWholeWindowSurface(s.window);
    } else if (!IsEmpty(touched)) {
        SDL_Rect area{touched.left, touched.top, touched.right - touched.left,
                      touched.bottom - touched.top};
        ShowWindowSurfaceRects(s.window, &area, 1);
    }
}

// A null mode restores the desktop and reports success even if no mode was set. Otherwise fields
// not flagged in dmFields keep their current values.
int32_t PlatformChangeDisplaySettings(PlatformWindow* window, const DisplayModeRequest* mode,
                                      uint32_t) {
    if (mode == nullptr) {
        RestoreEmulatedMode();
        return DISP_CHANGE_SUCCESSFUL;
    }
    DisplayModeInfo current;
    if (window == nullptr || !CurrentDisplayMode(&current)) return DISP_CHANGE_FAILED;
    // Values too large for int32_t become -1, which ApplyEmulatedMode refuses as a width, height,
    // depth or rate.
    auto pick = [](uint32_t fields, uint32_t field, uint32_t value, int32_t fallback) {
        if (!(fields & field)) return fallback;
        return value > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(value);
    };
    const int32_t width = pick(mode->dmFields, DM_PELSWIDTH, mode->dmPelsWidth, current.width);
    const int32_t height = pick(mode->dmFields, DM_PELSHEIGHT, mode->dmPelsHeight, current.height);
    const int32_t bits = pick(mode->dmFields, DM_BITSPERPEL, mode->dmBitsPerPel,
                              static_cast<int32_t>(current.layout.bytes * 8));
    // Falls back to 0, not to the current rate, so an unspecified rate is accepted whatever the
    // desktop runs at.
    const int32_t refresh = pick(mode->dmFields, DM_DISPLAYFREQUENCY, mode->dmDisplayFrequency, 0);
    return ApplyEmulatedMode(window, nullptr, width, height, bits, refresh) == DD_OK
               ? DISP_CHANGE_SUCCESSFUL
               : DISP_CHANGE_FAILED;
}

// Returns 0 on success. Without an emulated mode the desktop query's own result is passed on.
int PlatformGetCurrentDesktopMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel,
                                  int32_t* refreshRate) {
    const EmulatedScreen& s = Screen();
    if (!s.active) return PlatformGetDesktopMode(width, height, bitsPerPixel, refreshRate);
    *width = s.width;
    *height = s.height;
    *bitsPerPixel = s.bitsPerPixel;
    *refreshRate = s.refresh > 0 ? s.refresh : DisplayRate();
    return 0;
}

// Uses the same fit as PresentScreenRect, so the rectangle matches where the mode's pixels appear.
// The outputs are written only when it returns true, which needs the very window that holds the
// mode.
bool PlatformEmulatedModePicture(PlatformWindow* window, RECT* picture, int32_t* width,
                                 int32_t* height) {
    const EmulatedScreen& s = Screen();
    if (!s.active || window == nullptr || window != s.window) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    if (w <= 0 || h <= 0) return false;
    *picture = FitPicture(s, w, h);
    *width = s.width;
    *height = s.height;
    return true;
}

// rect may be null for a caller that only asks whether this window holds the mode.
bool PlatformEmulatedModeRect(PlatformWindow* window, RECT* rect) {
    const EmulatedScreen& s = Screen();
    if (!s.active || window == nullptr || window != s.window) return false;
    if (rect != nullptr) *rect = RECT{0, 0, s.width, s.height};
    return true;
}
