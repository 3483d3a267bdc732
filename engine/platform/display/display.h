// display.h: the display services the graphics code is written against: a display device with
// its cooperative level, display modes and vertical blank; surfaces in memory with locks, blits,
// colour keys, flips and loss; clippers and 8-bit palettes; device contexts with the GDI-style
// copies. The primary surface is what the window shows.
//
// Surfaces keep their pixels in ordinary memory. "Video memory" is a caps flag that plain
// off-screen surfaces get unless system memory is asked for. A windowed primary covers the
// desktop in desktop coordinates but only the window's client area is backed: that area is the
// window's own presentation surface, and writes elsewhere are dropped (the clipper's job on a
// real desktop). A full-screen mode is emulated: the primary has the mode's size and format,
// and whatever reaches it is converted and scaled onto the desktop-sized window.
//
// Results use the values the graphics code tests: DD_OK (0) or a DDERR_* code.
#pragma once

#include "vaskel.h"

#include <cstddef>
#include <cstdint>

struct PlatformWindow;
struct DisplayDevice;
struct DisplaySurface;
struct DisplayClipper;
struct DisplayPalette;
struct DeviceContext;
struct GdiBitmap;

// ---------------------------------------------------------------------------------------------
// Results

constexpr int32_t DD_OK = 0;
constexpr int32_t DDERR_GENERIC = static_cast<int32_t>(0x80004005u);
constexpr int32_t DDERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u);
constexpr int32_t DDERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t DDERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u);
constexpr int32_t DDERR_INVALIDRECT = static_cast<int32_t>(0x88760096u);
constexpr int32_t DDERR_INVALIDPIXELFORMAT = static_cast<int32_t>(0x88760091u);
constexpr int32_t DDERR_NOEXCLUSIVEMODE = static_cast<int32_t>(0x887600E1u);
constexpr int32_t DDERR_SURFACEBUSY = static_cast<int32_t>(0x887601AEu);
constexpr int32_t DDERR_NOTLOCKED = static_cast<int32_t>(0x887601E8u);
constexpr int32_t DDERR_SURFACELOST = static_cast<int32_t>(0x887601C2u);
constexpr int32_t DDERR_UNSUPPORTEDMODE = static_cast<int32_t>(0x8876024Eu);
constexpr int32_t DDERR_HWNDSUBCLASSED = static_cast<int32_t>(0x8876023Au);
constexpr int32_t DDERR_HWNDALREADYSET = static_cast<int32_t>(0x8876023Bu);
constexpr int32_t DDERR_EXCLUSIVEMODEALREADYSET = static_cast<int32_t>(0x88760245u);
constexpr int32_t DDERR_NOTFOUND = static_cast<int32_t>(0x887600FFu);

// ---------------------------------------------------------------------------------------------
// Flag values

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;
constexpr uint32_t DDSCL_MULTITHREADED = 0x400;

// Which SurfaceDesc fields are valid.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
constexpr uint32_t DDSD_LPSURFACE = 0x800;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_CKSRCBLT = 0x10000;
constexpr uint32_t DDSD_REFRESHRATE = 0x40000;

// Surface caps (dwCaps).
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_FLIP = 0x10;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_OVERLAY = 0x80;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr uint32_t DDSCAPS_ZBUFFER = 0x20000;
// dwCaps2.
constexpr uint32_t DDSCAPS2_TEXTUREMANAGE = 0x10;

// Pixel format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_ZBUFFER = 0x400;

// Blt flags.
constexpr uint32_t DDBLT_COLORFILL = 0x400;
constexpr uint32_t DDBLT_KEYSRC = 0x8000;
constexpr uint32_t DDBLT_WAIT = 0x1000000;
constexpr uint32_t DDBLT_DEPTHFILL = 0x2000000;
// BltFast flags.
constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0x0;
constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 0x1;
constexpr uint32_t DDBLTFAST_WAIT = 0x10;
// Lock flags.
constexpr uint32_t DDLOCK_WAIT = 0x1;
constexpr uint32_t DDLOCK_READONLY = 0x10;
constexpr uint32_t DDLOCK_WRITEONLY = 0x20;
// Flip flags.
constexpr uint32_t DDFLIP_WAIT = 0x1;
constexpr uint32_t DDFLIP_NOVSYNC = 0x8;
// Colour key flags.
constexpr uint32_t DDCKEY_SRCBLT = 0x8;
// Vertical blank waits.
constexpr uint32_t DDWAITVB_BLOCKBEGIN = 0x1;
// Palette caps.
constexpr uint32_t DDPCAPS_8BIT = 0x4;
constexpr uint32_t DDPCAPS_ALLOW256 = 0x40;

// ---------------------------------------------------------------------------------------------
// Records

struct DDCOLORKEY {
    uint32_t dwColorSpaceLowValue;
    uint32_t dwColorSpaceHighValue;
};

// Describes a surface to create, or what a surface is (GetSurfaceDesc, Lock).
struct SurfaceDesc {
    uint32_t dwFlags;  // DDSD_* of the fields that are set
    uint32_t dwHeight;
    uint32_t dwWidth;
    int32_t lPitch;  // bytes per row (set by Lock and GetSurfaceDesc)
    uint32_t dwBackBufferCount;
    uint32_t dwRefreshRate;  // display modes only
    void* lpSurface;         // first byte of the locked rectangle (Lock only)
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;  // the display's format when not given at creation
    uint32_t dwCaps;                // DDSCAPS_*
    uint32_t dwCaps2;               // DDSCAPS2_*
};

// The device capabilities the graphics code reads.
struct DisplayCaps {
    uint32_t dwMinOverlayStretch;  // 1000 = 1.0; 0 when overlays are not supported
    uint32_t dwMaxOverlayStretch;
    uint32_t dwVidMemTotal;
    uint32_t dwVidMemFree;
};

struct DisplayDeviceIdentifier {
    char szDriver[512];
    char szDescription[512];
    uint64_t driverVersion;  // four 16-bit parts, most significant first
};

// A device-independent bitmap as the GDI-style copies take it: rows of bitCount bits padded to
// 4 bytes. height < 0: rows top to bottom. compression BI_BITFIELDS takes the three masks; 8 bits
// per pixel takes colours (blue, green, red, unused).
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
struct DibDescription {
    int32_t width;
    int32_t height;
    int32_t bitCount;  // 8, 16, 24 or 32
    uint32_t compression;
    uint32_t masks[3];           // red, green, blue for BI_BITFIELDS
    const uint8_t (*colors)[4];  // 256 entries for 8 bits per pixel, else null
};

// GetDeviceCaps indices.
constexpr int32_t BITSPIXEL = 12;
constexpr int32_t PLANES = 14;
constexpr int32_t VREFRESH = 116;

// ChangeDisplaySettings.
constexpr uint32_t DM_BITSPERPEL = 0x40000;
constexpr uint32_t DM_PELSWIDTH = 0x80000;
constexpr uint32_t DM_PELSHEIGHT = 0x100000;
constexpr uint32_t DM_DISPLAYFREQUENCY = 0x400000;
constexpr uint32_t CDS_FULLSCREEN = 0x4;
constexpr int32_t DISP_CHANGE_SUCCESSFUL = 0;
constexpr int32_t DISP_CHANGE_FAILED = -1;
struct DisplayModeRequest {
    uint32_t dmFields;  // DM_*
    uint32_t dmBitsPerPel;
    uint32_t dmPelsWidth;
    uint32_t dmPelsHeight;
    uint32_t dmDisplayFrequency;
};

// ---------------------------------------------------------------------------------------------
// Display device

// DD_OK with *out set, or an error. The device belongs to the thread's window code; one device
// at a time is usual but several may exist.
int32_t PlatformCreateDisplayDevice(DisplayDevice** out);
// Releases the device. Surfaces, clippers and palettes still alive become lost and unusable
// (every call on them fails), and may still be released.
void PlatformReleaseDisplayDevice(DisplayDevice* device);

// DDSCL_NORMAL: windowed use of the desktop. DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN: the window
// owns the display and may set modes.
int32_t PlatformSetCooperativeLevel(DisplayDevice* device, PlatformWindow* window, uint32_t flags);
// Emulated full-screen mode (exclusive level only): 8, 16 or 32 bits, any size from 1 to the
// bounds a surface may have; refresh 0 or the display's rate (60 when it reports none). Every
// surface of the device becomes lost; the window covers the desktop and the engine sees a
// desktop of the mode's size and depth. DDERR_UNSUPPORTEDMODE for what it cannot show.
int32_t PlatformSetDisplayMode(DisplayDevice* device, int32_t width, int32_t height,
                               int32_t bitsPerPixel, int32_t refreshRate);
int32_t PlatformRestoreDisplayMode(DisplayDevice* device);
// The current mode: dwWidth, dwHeight, dwRefreshRate (60 when the display reports none) and the
// pixel format.
int32_t PlatformGetDisplayMode(DisplayDevice* device, SurfaceDesc* out);
int32_t PlatformGetDisplayCaps(DisplayDevice* device, DisplayCaps* out);
int32_t PlatformGetDeviceIdentifier(DisplayDevice* device, DisplayDeviceIdentifier* out);
int32_t PlatformGetAvailableVidMem(DisplayDevice* device, uint32_t caps, uint32_t* total,
                                   uint32_t* free);

// The emulated vertical blank: the refresh period (60 Hz when unknown) paced by the clock, with
// the blank as the last rows of each frame. WaitForVerticalBlank (DDWAITVB_BLOCKBEGIN only)
// returns at the next blank start. The scan line runs from 0 to the display's height plus a few
// blank rows; it is at or past the height exactly while the blank is in progress.
int32_t PlatformWaitForVerticalBlank(DisplayDevice* device, uint32_t flags);
int32_t PlatformGetVerticalBlankStatus(DisplayDevice* device, int32_t* inBlank);
int32_t PlatformGetScanLine(DisplayDevice* device, uint32_t* line);
// Waits for the first blank that starts at or after the millisecond `notBefore` (the next one
// when that time has passed). The blank is chosen before sleeping, so a thread that wakes late
// still returns for it rather than for a later one.
int32_t PlatformWaitForVerticalBlankFrom(DisplayDevice* device, uint32_t notBefore);
// When the latest blank (the one in progress, or else the last one) began, on the millisecond
// clock: a thread that wakes late from the wait still learns which blank it waited for.
int32_t PlatformGetLastVerticalBlankStart(DisplayDevice* device, uint32_t* milliseconds);

// ---------------------------------------------------------------------------------------------
// Surfaces

// Creates a surface from desc: a primary (DDSCAPS_PRIMARYSURFACE, with DDSCAPS_FLIP |
// DDSCAPS_COMPLEX and a back-buffer count in full screen), an off-screen plain surface, a
// texture, an overlay or a z-buffer. Without DDSD_PIXELFORMAT a surface takes the display's
// format. DDSCAPS_SYSTEMMEMORY is honoured; other plain surfaces report DDSCAPS_VIDEOMEMORY.
int32_t PlatformCreateSurface(DisplayDevice* device, const SurfaceDesc* desc, DisplaySurface** out);
// Releases a reference; the surface goes with its last one (attached surfaces hold one each).
void PlatformReleaseSurface(DisplaySurface* surface);
int32_t PlatformGetSurfaceDesc(DisplaySurface* surface, SurfaceDesc* out);
// The attached surface whose caps contain caps (the back buffer of a flipping primary), with a
// reference added.
int32_t PlatformGetAttachedSurface(DisplaySurface* surface, uint32_t caps, DisplaySurface** out);
int32_t PlatformAddAttachedSurface(DisplaySurface* surface, DisplaySurface* attached);
int32_t PlatformDeleteAttachedSurface(DisplaySurface* surface, DisplaySurface* attached);

// Locks rect (null: all) and fills lpSurface and lPitch. A surface is locked once at a time
// (DDERR_SURFACEBUSY). A locked primary rectangle must lie in the window's client area.
int32_t PlatformLockSurface(DisplaySurface* surface, const RECT* rect, SurfaceDesc* out,
                            uint32_t flags);
// Unlocking a primary shows what was written.
int32_t PlatformUnlockSurface(DisplaySurface* surface);
// The same for a writer that knows what it changed: a primary shows only rects (surface
// coordinates, clipped to the locked rectangle; none shows nothing).
int32_t PlatformUnlockSurfaceShowing(DisplaySurface* surface, const RECT* rects, size_t count);

// Copies srcRect of src (null: all) onto dstRect of dst (null: all), stretching when the sizes
// differ; both surfaces must have the same pixel format, except that a primary takes any
// format the device has. DDBLT_KEYSRC skips src pixels equal to src's colour key;
// DDBLT_COLORFILL fills dstRect with fill (no src); DDBLT_DEPTHFILL likewise on a z-buffer.
// The destination's clipper limits what is written. Rectangles are clipped to the surfaces.
int32_t PlatformBlt(DisplaySurface* dst, const RECT* dstRect, DisplaySurface* src,
                    const RECT* srcRect, uint32_t flags, uint32_t fill);
// Unscaled copy of srcRect to (x, y); DDBLTFAST_SRCCOLORKEY as above. No clipper.
int32_t PlatformBltFast(DisplaySurface* dst, int32_t x, int32_t y, DisplaySurface* src,
                        const RECT* srcRect, uint32_t flags);
// Exchanges a full-screen primary with its back buffer and shows it; DDFLIP_NOVSYNC does not
// wait for the vertical blank.
int32_t PlatformFlip(DisplaySurface* primary, uint32_t flags);
int32_t PlatformSetColorKey(DisplaySurface* surface, uint32_t flags, const DDCOLORKEY* key);
int32_t PlatformGetColorKey(DisplaySurface* surface, uint32_t flags, DDCOLORKEY* key);
// DD_OK, or DDERR_SURFACELOST after a display-mode change or the device's release; Restore
// gives a lost surface fresh (black) memory of the current format.
int32_t PlatformIsSurfaceLost(DisplaySurface* surface);
int32_t PlatformRestoreSurface(DisplaySurface* surface);

// ---------------------------------------------------------------------------------------------
// Clippers and palettes

int32_t PlatformCreateClipper(DisplayDevice* device, DisplayClipper** out);
int32_t PlatformSetClipperWindow(DisplayClipper* clipper, PlatformWindow* window);
// Attaches a clipper to a surface (null detaches); blits onto it are kept inside the window.
int32_t PlatformSetSurfaceClipper(DisplaySurface* surface, DisplayClipper* clipper);
void PlatformReleaseClipper(DisplayClipper* clipper);

// entries: 256 × (red, green, blue, flags).
int32_t PlatformCreatePalette(DisplayDevice* device, uint32_t caps, const uint8_t (*entries)[4],
                              DisplayPalette** out);
int32_t PlatformSetPaletteEntries(DisplayPalette* palette, int32_t first, int32_t count,
                                  const uint8_t (*entries)[4]);
int32_t PlatformGetPaletteEntries(DisplayPalette* palette, int32_t first, int32_t count,
                                  uint8_t (*entries)[4]);
// An 8-bit surface shows its indices through the attached palette.
int32_t PlatformSetSurfacePalette(DisplaySurface* surface, DisplayPalette* palette);
void PlatformReleasePalette(DisplayPalette* palette);

// ---------------------------------------------------------------------------------------------
// Device contexts and GDI-style copies (colour conversion included)

// A DC over a surface (DDERR_SURFACEBUSY while locked); releasing it shows a primary's changes.
int32_t PlatformGetSurfaceDC(DisplaySurface* surface, DeviceContext** out);
int32_t PlatformReleaseSurfaceDC(DisplaySurface* surface, DeviceContext* dc);
// The window's client area (what the window shows), or the whole desktop for a null window.
// What is drawn on a window's DC is shown when the DC is released or at PlatformGdiFlush.
DeviceContext* PlatformGetWindowDC(PlatformWindow* window);
void PlatformReleaseWindowDC(PlatformWindow* window, DeviceContext* dc);
DeviceContext* PlatformCreateCompatibleDC(DeviceContext* dc);
void PlatformDeleteDC(DeviceContext* dc);
GdiBitmap* PlatformCreateCompatibleBitmap(DeviceContext* dc, int32_t width, int32_t height);
// Selects bitmap into a memory DC; returns the previous one.
GdiBitmap* PlatformSelectBitmap(DeviceContext* dc, GdiBitmap* bitmap);
void PlatformDeleteGdiBitmap(GdiBitmap* bitmap);
int32_t PlatformGetDeviceCaps(DeviceContext* dc, int32_t index);

// SRCCOPY copies; true on success.
bool PlatformBitBlt(DeviceContext* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                    DeviceContext* src, int32_t srcX, int32_t srcY);
// Number of scan lines copied, 0 on failure.
int32_t PlatformStretchDIBits(DeviceContext* dc, int32_t dstX, int32_t dstY, int32_t dstWidth,
                              int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                              int32_t srcHeight, const void* bits, const DibDescription* dib);
int32_t PlatformSetDIBitsToDevice(DeviceContext* dc, int32_t dstX, int32_t dstY, int32_t width,
                                  int32_t height, int32_t srcX, int32_t srcY, int32_t startScan,
                                  int32_t scanLines, const void* bits, const DibDescription* dib);
// Reads lines of bitmap (selected into no DC, or into dc) as the DIB describes them.
int32_t PlatformGetDIBits(DeviceContext* dc, GdiBitmap* bitmap, int32_t startScan,
                          int32_t scanLines, void* bits, const DibDescription* dib);
void PlatformGdiFlush();

// Changes the display mode without a display device (the same emulation as
// PlatformSetDisplayMode); null restores the desktop. DISP_CHANGE_SUCCESSFUL or
// DISP_CHANGE_FAILED.
int32_t PlatformChangeDisplaySettings(PlatformWindow* window, const DisplayModeRequest* mode,
                                      uint32_t flags);
// The desktop as programs see it: the emulated mode while one is in force (refresh 60 when
// neither the mode nor the display names one), else PlatformGetDesktopMode's answer.
int PlatformGetCurrentDesktopMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel,
                                  int32_t* refreshRate);
// True while an emulated mode is shown on window, with *rect (when given) the mode's screen,
// (0, 0, width, height). The window then really covers the desktop; the engine's geometry is
// the mode's, so the window code reports this rectangle for the window and its client area
// and leaves the window where it is when asked to move or size it.
bool PlatformEmulatedModeRect(PlatformWindow* window, RECT* rect);
// While an emulated mode is shown on window: where its picture lies in the window's pixels
// (scaled to fit and centred), and the mode's width and height.
bool PlatformEmulatedModePicture(PlatformWindow* window, RECT* picture, int32_t* width,
                                 int32_t* height);
