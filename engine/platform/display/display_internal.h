// display_internal.h: what the display files share: the device, surface, clipper, palette, DC
// and bitmap objects, the pixel layouts and copy kernels, and the emulated display mode.
// Not for use outside engine/platform/.
#pragma once

#include "platform/display/display.h"
#include "platform/window/window_internal.h"

#include <SDL.h>
#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Limits

constexpr int32_t kMaxSurfaceSide = 32768;
constexpr uint64_t kMaxSurfaceBytes = 256ull << 20;    // one surface or bitmap
constexpr uint64_t kMaxDisplayBytes = 1024ull << 20;   // everything the display layer holds
constexpr uint32_t kReportedVideoMemory = 256u << 20;  // what "video memory" totals
constexpr int32_t kMaxBackBuffers = 3;

// Pixel memory of surfaces, bitmaps and shadows: zeroed (black), counted against the cap.
uint8_t* AllocPixels(uint64_t bytes);
void FreePixels(uint8_t* pixels, uint64_t bytes);

// ---------------------------------------------------------------------------------------------
// Pixel layouts and copies

using PaletteEntries = uint8_t[256][4];  // red, green, blue, flags

struct PixelLayout {
    uint32_t bytes = 4;               // 1 to 4
    uint32_t mask[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    uint32_t shift[4] = {0, 0, 0, 0};
    uint32_t width[4] = {0, 0, 0, 0};
    uint32_t filler = 0;   // bits of the pixel outside the four masks
    bool indexed = false;  // 8-bit palette indices
    bool depth = false;    // z-buffer values
};

PixelLayout MakeLayout(uint32_t bytes, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
                       bool indexed);
// DD_OK, or DDERR_INVALIDPIXELFORMAT for a format surfaces cannot hold.
int32_t LayoutFromDDFormat(const DDPIXELFORMAT& format, PixelLayout* out);
DDPIXELFORMAT DDFormatFromLayout(const PixelLayout& layout);
bool SameLayout(const PixelLayout& a, const PixelLayout& b);
// The bits a colour key compares: the channels, or every bit of an index or depth value.
uint32_t KeyMask(const PixelLayout& layout);
PixelLayout LayoutFromSdl(uint32_t sdlFormat);
const PaletteEntries& DefaultPalette();  // 3-3-2 colours, for indices nothing else explains

// Pixel value conversion between two layouts (channel widening as the image converters do it,
// narrowing by truncation, filler bits set, indices through palettes).
class PixelConverter {
public:
    PixelConverter(const PixelLayout& src, const uint8_t (*srcPalette)[4], const PixelLayout& dst,
                   const uint8_t (*dstPalette)[4]);
    bool Identity() const { return identity_; }
    uint32_t Convert(uint32_t value) const;
    // stream: a large copy whose stores may bypass the caches.
    void ConvertRow(const uint8_t* src, uint8_t* dst, int32_t count, bool stream = false) const;

private:
    uint32_t FromRgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a) const;
    uint32_t Nearest(uint32_t r, uint32_t g, uint32_t b) const;
    PixelLayout src_, dst_;
    const uint8_t (*srcPalette_)[4];
    const uint8_t (*dstPalette_)[4];
    bool identity_ = false;
    int fast_ = 0;  // 1: RGB565 to XRGB8888; 2: XRGB8888 to RGB565
    mutable uint32_t lastIn_ = 0, lastOut_ = 0;
    mutable bool lastValid_ = false;
};

// Pixels addressed in some coordinate system: pixel (x, y) is at
// base + (y - originY) * pitch + (x - originX) * bytes, for (x, y) inside bounds only.
struct PixelView {
    uint8_t* base = nullptr;
    int64_t pitch = 0;  // negative for rows stored bottom to top
    int32_t originX = 0, originY = 0;
    RECT bounds{0, 0, 0, 0};
    PixelLayout layout;
    const uint8_t (*palette)[4] = nullptr;
    uint8_t* At(int32_t x, int32_t y) const {
        return base + (static_cast<int64_t>(y) - originY) * pitch +
               (static_cast<int64_t>(x) - originX) * static_cast<int64_t>(layout.bytes);
    }
};

struct KeyRange {
    bool on = false;
    uint32_t low = 0, high = 0, mask = 0;
};

// Copies srcRect of src onto dstRect of dst (nearest-pixel stretch when the sizes differ),
// writing only inside clip and dst.bounds and reading only inside src.bounds; key skips source
// pixels in its range. Rectangles must not be empty. Returns the rectangle written (may be
// empty).
RECT TransferPixels(const PixelView& dst, const RECT& dstRect, const RECT& clip,
                    const PixelView& src, const RECT& srcRect, const KeyRange& key);
// Fills rect (clipped to dst.bounds) with a raw pixel value; returns what was filled.
RECT FillPixels(const PixelView& dst, const RECT& rect, uint32_t value);

RECT Intersect(const RECT& a, const RECT& b);
bool IsEmpty(const RECT& r);
RECT Union(const RECT& a, const RECT& b);
bool SameRect(const RECT& a, const RECT& b);
// Appends the parts of area that lie outside every one of rects[first..] to out.
void PiecesOutside(const RECT& area, const std::vector<RECT>& rects, size_t first,
                   std::vector<RECT>* out);
uint32_t LoadValue(const uint8_t* p, uint32_t bytes);
void StoreValue(uint8_t* p, uint32_t bytes, uint32_t value);

// ---------------------------------------------------------------------------------------------
// Objects

struct DisplayDevice {
    PlatformWindow* window = nullptr;
    uint32_t level = 0;
    bool released = false;
    std::vector<DisplaySurface*> surfaces;
    std::vector<DisplayClipper*> clippers;
    std::vector<DisplayPalette*> palettes;
    DisplaySurface* primary = nullptr;
};

enum class SurfaceKind { Plain, WindowPrimary, ScreenPrimary, BackBuffer, ZBuffer };

// What a windowed primary's pixels hold after a whole copy from a fast-cleared buffer was shown:
// `value` across `area` except inside `rects`, which hold what was drawn. While it holds, the next
// such copy only has to write, and show, the rectangles that differ.
struct HeldFrame {
    bool valid = false;
    const uint8_t* pixels = nullptr;  // the memory the copy went to
    uint32_t shownSerial = 0;         // the window's show count right after it was shown
    RECT area{0, 0, 0, 0};
    uint32_t value = 0;  // in the primary's format
    std::vector<RECT> rects;
};

struct DisplaySurface {
    DisplayDevice* device = nullptr;  // null once the device is gone
    int32_t refs = 1;
    SurfaceKind kind = SurfaceKind::Plain;
    uint32_t caps = 0, caps2 = 0;
    int32_t width = 0, height = 0;
    bool formatGiven = false;  // else it follows the display
    PixelLayout layout;
    uint8_t* memory = nullptr;  // own pixels (everything but a windowed primary)
    int64_t pitch = 0;
    uint64_t bytes = 0;
    bool lost = false;
    bool locked = false;
    RECT lockRect{0, 0, 0, 0};
    uint32_t lockFlags = 0;
    DeviceContext* dc = nullptr;
    bool hasKey = false;
    DDCOLORKEY key{0, 0};
    DisplayClipper* clipper = nullptr;
    DisplayPalette* palette = nullptr;
    std::vector<DisplaySurface*> chain;  // a flipping primary's back buffers, each with a reference
    DisplaySurface* owner = nullptr;     // the primary a back buffer belongs to
    DisplaySurface* zbuffer = nullptr;   // attached z-buffer, with a reference
    // A colour or depth fill of the whole surface that has not been written yet (a fast
    // clear): the surface reads as clearValue everywhere except inside `drawn`, whose pixels in
    // memory are current. Only what is later read or partly drawn over is ever written.
    bool clearPending = false;
    uint32_t clearValue = 0;
    std::vector<RECT> drawn;
    HeldFrame held;  // windowed primaries only; anything that reaches their pixels drops it
    // Windowed primary whose window surface has another format: the client area in the
    // primary's format, converted on show.
    uint8_t* shadow = nullptr;
    uint64_t shadowBytes = 0;
    int32_t shadowW = 0, shadowH = 0;
};

struct DisplayClipper {
    DisplayDevice* device = nullptr;
    int32_t refs = 1;
    PlatformWindow* window = nullptr;
};

struct DisplayPalette {
    DisplayDevice* device = nullptr;
    int32_t refs = 1;
    PaletteEntries entries{};
};

struct GdiBitmap {
    int32_t width = 0, height = 0;
    PixelLayout layout;
    int64_t pitch = 0;
    uint8_t* memory = nullptr;
    uint64_t bytes = 0;
    DeviceContext* selectedInto = nullptr;
};

enum class DcKind { Surface, Window, Desktop, Memory };

struct DeviceContext {
    DcKind kind = DcKind::Memory;
    DisplaySurface* surface = nullptr;
    PlatformWindow* window = nullptr;
    GdiBitmap* bitmap = nullptr;  // memory DCs
    PixelLayout layout;           // memory DCs: the format compatible bitmaps take
    RECT dirty{0, 0, 0, 0};       // surface DCs: what to show on release
    std::vector<RECT> unshown;    // window DCs: drawn, shown in one go on release or GdiFlush
};

// ---------------------------------------------------------------------------------------------
// Shared services

std::vector<DisplayDevice*>& LiveDevices();
bool IsLiveDevice(DisplayDevice* device);
bool WindowIsLive(PlatformWindow* window);
void MarkAllSurfacesLost();

// The display as the engine sees it (the emulated mode while one is in force).
struct DisplayModeInfo {
    int32_t width, height;
    PixelLayout layout;
    int32_t refresh;  // Hz; 60 when the display reports none
    bool emulated;
};
bool CurrentDisplayMode(DisplayModeInfo* out);
bool ModeInForce();
// Sets (mode non-null) or restores the emulated mode; DD_OK or DDERR_UNSUPPORTEDMODE.
int32_t ApplyEmulatedMode(PlatformWindow* window, DisplayDevice* owner, int32_t width,
                          int32_t height, int32_t bitsPerPixel, int32_t refresh);
int32_t RestoreEmulatedMode();
void DeviceGone(DisplayDevice* device);  // drops a device's hold on the emulated mode
// The emulated screen's visible pixels: the full-screen primary's memory or the mode's own.
bool ScreenFrontView(PixelView* out);
void PresentScreenRect(const RECT& rect);  // shows part of the emulated screen on the window
void ScreenPrimaryChanged(DisplaySurface* primary, bool alive);

// Surfaces.
bool SurfaceUsable(DisplaySurface* surface);  // alive, device alive, not lost
PlatformWindow* SurfaceWindow(DisplaySurface* surface);
// The surface's pixels, with any deferred fill written out first.
bool SurfaceView(DisplaySurface* surface, PixelView* out);
// The pixels as they lie in memory, deferred fill or not (for the code that handles it).
bool RawSurfaceView(DisplaySurface* surface, PixelView* out);
void ShowSurfaceRect(DisplaySurface* surface, const RECT& rect);
void ShowSurfaceRects(DisplaySurface* surface, const RECT* rects, size_t count);
const uint8_t (*SurfacePalette(DisplaySurface* surface))[4];
int32_t SurfaceClipRect(DisplaySurface* surface, RECT* out);
bool IsPrimary(const DisplaySurface* surface);

// Deferred whole-surface fills (display_fast_clear.cpp). Off-screen surfaces and z-buffers
// take them; primaries and flipping buffers, whose memory is shown or exchanged, never do.
bool CanDeferFill(const DisplaySurface* surface);
void DeferFill(DisplaySurface* surface, uint32_t value);
// Makes rect's pixels current in memory (written with the pending value where nothing was drawn).
void SettleRect(DisplaySurface* surface, const RECT& rect);
void SettleAll(DisplaySurface* surface);
// rect has just been written in full: its pixels in memory are current.
void MarkWritten(DisplaySurface* surface, const RECT& rect);
// Unscaled, unkeyed copy from a surface with a deferred fill, as TransferPixels would do it:
// the pending value is filled and only what was drawn since is copied. Returns what was written.
RECT CopyFromDeferred(const PixelView& dst, const RECT& dstRect, const RECT& clip,
                      DisplaySurface* src, const PixelView& srcView, const RECT& srcRect);
// The destination area an unscaled copy of srcRect onto dstRect writes, clipped as
// TransferPixels clips it (empty when nothing); *ox and *oy receive source minus destination.
RECT UnscaledCopyArea(const PixelView& dst, const RECT& dstRect, const RECT& clip,
                      const PixelView& srcView, const RECT& srcRect, int32_t* ox, int32_t* oy);

// Copies a fast-cleared src onto a windowed primary and shows it (display_held_frame.cpp):
// what the window already holds from the last such copy is neither written nor shown again.
// DD_OK, or DDERR_GENERIC when the primary has no pixels to take it.
int32_t PresentDeferredToWindow(DisplaySurface* dst, const RECT& target, const RECT& clip,
                                DisplaySurface* src, const RECT& from);

// Device contexts: the format compatible bitmaps take, the pixels drawn on, and showing them.
PixelLayout DcLayout(DeviceContext* dc);
bool DcView(DeviceContext* dc, PixelView* out);
void DcShow(DeviceContext* dc, const RECT& rect);
