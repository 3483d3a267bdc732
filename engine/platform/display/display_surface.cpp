// display_surface.cpp: surfaces: creation and release, descriptions, attached back buffers and
// z-buffers, locks, colour keys, loss and restore, and where each surface's pixels live. A
// windowed primary lives in desktop coordinates and is backed by the window's own presentation
// surface over the client area only; a primary made while a mode is emulated is the mode's
// screen.
#include "platform/display/display_internal.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Rectangles here are half-open: right and bottom lie one past the last pixel, so the surface's
// size is also its right and bottom edge.
RECT Whole(const DisplaySurface* s) { return RECT{0, 0, s->width, s->height}; }

// Row length in bytes, rounded up to a multiple of 4: 5 pixels of 2 bytes give 10, then 13 & ~3 =
// 12. The sum is done in 64 bits so that a wide row cannot overflow.
int64_t PitchFor(int32_t width, const PixelLayout& layout) {
    return (static_cast<int64_t>(width) * layout.bytes + 3) & ~int64_t{3};
}

// Takes 64-bit sides so that a huge unsigned request such as 0xFFFFFFFF arrives as a large
// positive number, not as -1. The sides are checked first, which keeps the narrowing cast below
// within range.
bool SizeAllowed(int64_t width, int64_t height, const PixelLayout& layout) {
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return false;
    return static_cast<uint64_t>(PitchFor(static_cast<int32_t>(width), layout)) *
               static_cast<uint64_t>(height) <=
           kMaxSurfaceBytes;
}

// Gives s fresh black memory of its size and layout (a windowed primary needs none).
int32_t GiveMemory(DisplaySurface* s) {
    s->clearPending = false;  // fresh memory holds what it shows
    s->drawn.clear();
    // RawSurfaceView finds a windowed primary's pixels through its window, so memory left from a
    // time as a screen primary is dropped here. The pitch is still set because FillDesc reports
    // it.
    if (s->kind == SurfaceKind::WindowPrimary) {
        FreePixels(s->memory, s->bytes);
        s->memory = nullptr;
        s->bytes = 0;
        s->pitch = PitchFor(s->width, s->layout);
        return DD_OK;
    }
    const int64_t pitch = PitchFor(s->width, s->layout);
    const uint64_t bytes = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(s->height);
    // The new block is obtained before the old one is freed. On failure s keeps its memory, byte
    // count and pitch, and RestoreOne counts on that when it backs out.
    uint8_t* memory = AllocPixels(bytes);
    if (memory == nullptr) return DDERR_OUTOFMEMORY;
    FreePixels(s->memory, s->bytes);
    s->memory = memory;
    s->bytes = bytes;
    s->pitch = pitch;
    return DD_OK;
}

// Leaves exactly one of the two memory flags set. System memory wins when both are asked for, and
// video memory is the answer when neither is.
uint32_t MemoryCaps(uint32_t caps) {
    return (caps & DDSCAPS_SYSTEMMEMORY) ? caps & ~DDSCAPS_VIDEOMEMORY : caps | DDSCAPS_VIDEOMEMORY;
}

// The result is not yet in the device's list. Until Register has run, a failing caller undoes it
// with a plain delete; afterwards it has to go through Destroy.
DisplaySurface* NewSurface(DisplayDevice* device) {
    auto* s = new (std::nothrow) DisplaySurface;
    if (s == nullptr) return nullptr;
    s->device = device;
    return s;
}

void Destroy(DisplaySurface* s);

void Register(DisplaySurface* s) { s->device->surfaces.push_back(s); }

// A device has one primary at a time. Its size and format come from the current display mode, so a
// description that gives either is refused. Back buffers are made here as well, and the call
// yields the whole chain or nothing.
int32_t CreatePrimary(DisplayDevice* device, const SurfaceDesc& desc, DisplaySurface** out) {
    if (device->primary != nullptr) return DDERR_GENERIC;
    if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
    const bool flipping = (desc.dwCaps & DDSCAPS_FLIP) != 0;
    int32_t backCount = 0;
    if (flipping) {
        // A flipping primary must also be marked complex and state its back buffer count, from 1
        // to kMaxBackBuffers.
        if (!(desc.dwCaps & DDSCAPS_COMPLEX) || !(desc.dwFlags & DDSD_BACKBUFFERCOUNT) ||
            desc.dwBackBufferCount < 1 || desc.dwBackBufferCount > kMaxBackBuffers) {
            return DDERR_INVALIDPARAMS;
        }
        if (!(device->level & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
        backCount = static_cast<int32_t>(desc.dwBackBufferCount);
    }
    DisplayModeInfo mode;
    if (!CurrentDisplayMode(&mode)) return DDERR_GENERIC;

    DisplaySurface* primary = NewSurface(device);
    if (primary == nullptr) return DDERR_OUTOFMEMORY;
    // An emulated mode gives the primary memory of its own, shown through PresentScreenRect.
    // Otherwise its pixels are those of the window.
    primary->kind = mode.emulated ? SurfaceKind::ScreenPrimary : SurfaceKind::WindowPrimary;
    primary->caps = MemoryCaps(desc.dwCaps);
    primary->caps2 = desc.dwCaps2;
    primary->width = mode.width;
    primary->height = mode.height;
    primary->layout = mode.layout;
    int32_t result = GiveMemory(primary);
    if (result != DD_OK) {
        delete primary;
        return result;
    }
    Register(primary);
    for (int32_t i = 0; i < backCount; ++i) {
        DisplaySurface* back = NewSurface(device);
        if (back == nullptr) {
            // The primary is registered and may already have back buffers in its chain, so Destroy
            // is needed to unlist it and release them.
            Destroy(primary);
            return DDERR_OUTOFMEMORY;
        }
        back->kind = SurfaceKind::BackBuffer;
        // Back buffers go to video memory whatever the primary asked for, and take over just the
        // 3D device flag from its request.
        back->caps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_VIDEOMEMORY |
                     (desc.dwCaps & DDSCAPS_3DDEVICE);
        back->width = mode.width;
        back->height = mode.height;
        back->layout = mode.layout;
        // A plain back pointer that adds no reference. Destroy clears it on the back buffers of a
        // dying primary, because a caller holding its own reference can keep one alive longer.
        back->owner = primary;
        result = GiveMemory(back);
        if (result != DD_OK) {
            delete back;
            Destroy(primary);
            return result;
        }
        Register(back);
        primary->chain.push_back(back);
    }
    // Set once the chain is complete, so that a failure above leaves the device without a primary
    // and creation can be tried again.
    device->primary = primary;
    // The window's presentation surface is made now rather than by the first copy.
    PixelView view;
    // The result is ignored on purpose: having no window at this moment does not fail the
    // creation, since RawSurfaceView looks for the window again on each call.
    if (primary->kind == SurfaceKind::WindowPrimary) SurfaceView(primary, &view);
    if (primary->kind == SurfaceKind::ScreenPrimary) {
        ScreenPrimaryChanged(primary, true);
        PresentScreenRect(Whole(primary));
    }
    *out = primary;
    return DD_OK;
}

// Makes z-buffers and plain or texture surfaces. Both sides must be given; the format may be left
// out.
int32_t CreateOther(DisplayDevice* device, const SurfaceDesc& desc, DisplaySurface** out) {
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
        return DDERR_INVALIDPARAMS;
    const bool depth = (desc.dwCaps & DDSCAPS_ZBUFFER) != 0;
    PixelLayout layout;
    bool given = false;
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
        const int32_t result = LayoutFromDDFormat(desc.ddpfPixelFormat, &layout);
        if (result != DD_OK) return result;
        // The caps and the pixel format must agree on whether this is a z-buffer; a colour format
        // with DDSCAPS_ZBUFFER is refused, and so is the reverse.
        if (layout.depth != depth) return DDERR_INVALIDPIXELFORMAT;
        given = true;
    } else if (depth) {
        // A z-buffer without a stated format gets 16 bits. It counts as given, so RestoreOne will
        // not swap it for the display's colour layout.
        DDPIXELFORMAT f{};
        f.dwFlags = DDPF_ZBUFFER;
        f.dwRGBBitCount = 16;
        LayoutFromDDFormat(f, &layout);
        given = true;
    } else {
        // A colour surface without a format follows the display. given stays false, which makes
        // RestoreOne take the layout of whatever mode is current by then.
        DisplayModeInfo mode;
        if (!CurrentDisplayMode(&mode)) return DDERR_GENERIC;
        layout = mode.layout;
    }
    if (!SizeAllowed(desc.dwWidth, desc.dwHeight, layout)) return DDERR_INVALIDPARAMS;

    DisplaySurface* s = NewSurface(device);
    if (s == nullptr) return DDERR_OUTOFMEMORY;
    s->kind = depth ? SurfaceKind::ZBuffer : SurfaceKind::Plain;
    uint32_t caps = desc.dwCaps;
    // A colour surface that names neither use is recorded as off-screen plain, so later
    // descriptions report a definite kind.
    if (!depth && !(caps & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_TEXTURE)))
        caps |= DDSCAPS_OFFSCREENPLAIN;
    s->caps = MemoryCaps(caps);
    s->caps2 = desc.dwCaps2;
    s->width = static_cast<int32_t>(desc.dwWidth);
    s->height = static_cast<int32_t>(desc.dwHeight);
    s->layout = layout;
    s->formatGiven = given;
    if (desc.dwFlags & DDSD_CKSRCBLT) {
        s->hasKey = true;
        s->key = desc.ddckCKSrcBlt;
    }
    const int32_t result = GiveMemory(s);
    if (result != DD_OK) {
        delete s;
        return result;
    }
    Register(s);
    *out = s;
    return DD_OK;
}

// Runs when the last reference goes, or to undo a half-built primary. The device may be null by
// now, as a surface can outlive it.
void Destroy(DisplaySurface* s) {
    if (s->device != nullptr) {
        auto& list = s->device->surfaces;
        list.erase(std::remove(list.begin(), list.end(), s), list.end());
        if (s->device->primary == s) s->device->primary = nullptr;
    }
    if (s->kind == SurfaceKind::ScreenPrimary) ScreenPrimaryChanged(s, false);
    // The chain is moved out first and each owner cleared, because releasing a back buffer can
    // re-enter Destroy, which would otherwise erase from the vector being walked.
    std::vector<DisplaySurface*> chain;
    chain.swap(s->chain);
    for (DisplaySurface* back : chain) {
        back->owner = nullptr;
        PlatformReleaseSurface(back);
    }
    // A back buffer that dies before its primary unlinks itself, or the primary would later
    // release a freed surface.
    if (s->owner != nullptr) {
        auto& siblings = s->owner->chain;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), s), siblings.end());
    }
    // These three references belong to the surface. Each object may live on if someone else still
    // holds it.
    if (s->zbuffer != nullptr) PlatformReleaseSurface(s->zbuffer);
    if (s->clipper != nullptr) PlatformReleaseClipper(s->clipper);
    if (s->palette != nullptr) PlatformReleasePalette(s->palette);
    delete s->dc;  // a DC still out dies with its surface
    FreePixels(s->memory, s->bytes);
    FreePixels(s->shadow, s->shadowBytes);
    delete s;
}

// Describes the surface without its pixels; PlatformLockSurface adds the pointer and replaces the
// pitch. The back buffer count and the source key are flagged just when there are some.
void FillDesc(const DisplaySurface* s, SurfaceDesc* out) {
    *out = SurfaceDesc{};
    out->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    out->dwWidth = static_cast<uint32_t>(s->width);
    out->dwHeight = static_cast<uint32_t>(s->height);
    out->lPitch = static_cast<int32_t>(s->pitch);
    out->ddpfPixelFormat = DDFormatFromLayout(s->layout);
    out->dwCaps = s->caps;
    out->dwCaps2 = s->caps2;
    if (!s->chain.empty()) {
        out->dwFlags |= DDSD_BACKBUFFERCOUNT;
        out->dwBackBufferCount = static_cast<uint32_t>(s->chain.size());
    }
    if (s->hasKey) {
        out->dwFlags |= DDSD_CKSRCBLT;
        out->ddckCKSrcBlt = s->key;
    }
}

// Gives a lost surface fresh memory in the display's current state.
int32_t RestoreOne(DisplaySurface* s) {
    DisplaySurface saved = *s;  // size and layout to go back to when memory is short
    // Primaries and back buffers take the size and layout of the mode that is current now, which
    // may differ from the one they were made in.
    if (s->kind == SurfaceKind::WindowPrimary || s->kind == SurfaceKind::ScreenPrimary ||
        s->kind == SurfaceKind::BackBuffer) {
        DisplayModeInfo mode;
        if (!CurrentDisplayMode(&mode)) return DDERR_GENERIC;
        // A primary may change between window and screen here, if mode emulation started or ended
        // since it was lost. A back buffer keeps its kind.
        if (s->kind != SurfaceKind::BackBuffer)
            s->kind = mode.emulated ? SurfaceKind::ScreenPrimary : SurfaceKind::WindowPrimary;
        s->width = mode.width;
        s->height = mode.height;
        s->layout = mode.layout;
    } else if (!s->formatGiven) {
        DisplayModeInfo mode;
        if (!CurrentDisplayMode(&mode)) return DDERR_GENERIC;
        s->layout = mode.layout;
    }
    // The limit is tested again because a new mode can need more bytes per pixel: going from 2 to
    // 4 doubles the size. A windowed primary has no memory of its own to limit.
    if (s->kind != SurfaceKind::WindowPrimary && !SizeAllowed(s->width, s->height, s->layout)) {
        s->kind = saved.kind;
        s->width = saved.width;
        s->height = saved.height;
        s->layout = saved.layout;
        return DDERR_OUTOFMEMORY;
    }
    const int32_t result = GiveMemory(s);
    // GiveMemory left the old block in place, so putting these four fields back makes the surface
    // match it again. It stays lost and can be restored later.
    if (result != DD_OK) {
        s->kind = saved.kind;
        s->width = saved.width;
        s->height = saved.height;
        s->layout = saved.layout;
        return result;
    }
    // The shadow may be in the old layout. RawSurfaceView remakes it when the window size changes
    // but does not compare layouts, so a stale one would be read in the wrong format.
    FreePixels(s->shadow, s->shadowBytes);
    s->shadow = nullptr;
    s->shadowBytes = 0;
    s->lost = false;
    return DD_OK;
}

}  // namespace

bool IsPrimary(const DisplaySurface* s) {
    return s->kind == SurfaceKind::WindowPrimary || s->kind == SurfaceKind::ScreenPrimary;
}

// A lost surface can be brought back by PlatformRestoreSurface; one whose device is null cannot.
bool SurfaceUsable(DisplaySurface* s) { return s != nullptr && s->device != nullptr && !s->lost; }

// The clipper's window comes before the device's. Null means neither exists and is live, and a
// windowed primary then has no pixels to offer.
PlatformWindow* SurfaceWindow(DisplaySurface* s) {
    if (s->clipper != nullptr && s->clipper->window != nullptr && WindowIsLive(s->clipper->window))
        return s->clipper->window;
    if (s->device != nullptr && s->device->window != nullptr && WindowIsLive(s->device->window))
        return s->device->window;
    return nullptr;
}

// Returns rows of four bytes. The search goes from the surface's own palette to its owner's, then
// to that of the device's primary, then to the default, so a palette set on the primary reaches
// surfaces that have none.
const uint8_t (*SurfacePalette(DisplaySurface* s))[4] {
    if (s->palette != nullptr) return s->palette->entries;
    if (s->owner != nullptr && s->owner->palette != nullptr) return s->owner->palette->entries;
    if (s->device != nullptr && s->device->primary != nullptr &&
        s->device->primary->palette != nullptr) {
        return s->device->primary->palette->entries;
    }
    return DefaultPalette();
}

// Carries out a pending clear over the whole surface before handing out its pixels. RawSurfaceView
// skips this, for callers such as PlatformLockSurface that settle just the part they need.
bool SurfaceView(DisplaySurface* s, PixelView* out) {
    if (s->clearPending) SettleAll(s);
    return RawSurfaceView(s, out);
}

bool RawSurfaceView(DisplaySurface* s, PixelView* out) {
    s->held.valid = false;  // whoever asks may write
    PixelView v;
    v.layout = s->layout;
    v.palette = SurfacePalette(s);
    if (s->kind != SurfaceKind::WindowPrimary) {
        v.base = s->memory;
        v.pitch = s->pitch;
        v.bounds = Whole(s);
        *out = v;
        return v.base != nullptr;
    }
    *out = v;
    // From here on the pixels are the window's. The layout and palette are already in out, even if
    // the call fails below.
    PlatformWindow* window = SurfaceWindow(s);
    if (window == nullptr) return false;
    // Fetched anew on each call, since SDL invalidates a window surface when the window is
    // resized. Views built on it must not be kept across calls.
    SDL_Surface* ws = SDL_GetWindowSurface(window->sdl);
    if (ws == nullptr) return false;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    const PixelLayout windowLayout = LayoutFromSdl(ws->format->format);
    if (SameLayout(windowLayout, s->layout)) {
        v.base = static_cast<uint8_t*>(ws->pixels);
        v.pitch = ws->pitch;
    } else {
        // The window shows another format: keep the client area in the primary's format and
        // convert it when shown.
        if (s->shadow == nullptr || s->shadowW != ws->w || s->shadowH != ws->h) {
            FreePixels(s->shadow, s->shadowBytes);
            s->shadowBytes =
                static_cast<uint64_t>(PitchFor(ws->w, s->layout)) * static_cast<uint64_t>(ws->h);
            s->shadow = AllocPixels(s->shadowBytes);
            if (s->shadow == nullptr) {
                // Keeps the byte count in step with the null pointer; the next call will try the
                // allocation again.
                s->shadowBytes = 0;
                return false;
            }
            s->shadowW = ws->w;
            s->shadowH = ws->h;
        }
        v.base = s->shadow;
        v.pitch = PitchFor(ws->w, s->layout);
    }
    // Origin and bounds are in desktop coordinates. A 640x480 window at (100, 50) covers 100,50 to
    // 740,530. At x = -20 the bounds start at 0 but the origin stays -20, so desktop x 0 is client
    // x 20.
    v.originX = x;
    v.originY = y;
    v.bounds = Intersect(RECT{x, y, x + ws->w, y + ws->h}, Whole(s));
    *out = v;
    return true;
}

void ShowSurfaceRect(DisplaySurface* s, const RECT& rect) { ShowSurfaceRects(s, &rect, 1); }

// Brings changed areas to the display. Surfaces other than primaries are not visible, so for them
// this does nothing.
void ShowSurfaceRects(DisplaySurface* s, const RECT* rects, size_t count) {
    if (s->kind == SurfaceKind::ScreenPrimary) {
        for (size_t i = 0; i < count; ++i) PresentScreenRect(rects[i]);
        return;
    }
    if (s->kind != SurfaceKind::WindowPrimary) return;
    PixelView v;
    if (!SurfaceView(s, &v)) return;
    // A successful view means both lookups here have just worked, so their results are used
    // without a null check.
    PlatformWindow* window = SurfaceWindow(s);
    SDL_Surface* ws = SDL_GetWindowSurface(window->sdl);
    std::vector<SDL_Rect> areas;
    areas.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const RECT r = Intersect(rects[i], v.bounds);
        if (IsEmpty(r)) continue;
        // From desktop to client coordinates: with the window at (100, 50), the area 150,80 to
        // 200,120 becomes 50,30 to 100,70.
        RECT client{r.left - v.originX, r.top - v.originY, r.right - v.originX,
                    r.bottom - v.originY};
        if (v.base == s->shadow) {
            PixelView w;
            w.base = static_cast<uint8_t*>(ws->pixels);
            w.pitch = ws->pitch;
            w.bounds = RECT{0, 0, ws->w, ws->h};
            w.layout = LayoutFromSdl(ws->format->format);
            // The shadow covers the client area from its own (0, 0), so the desktop origin is
            // removed and one client rectangle serves as both source and target.
            PixelView shadow = v;
            shadow.originX = 0;
            shadow.originY = 0;
            shadow.bounds = RECT{0, 0, s->shadowW, s->shadowH};
            TransferPixels(w, client, client, shadow, client, KeyRange{});
        }
        areas.push_back(SDL_Rect{client.left, client.top, client.right - client.left,
                                 client.bottom - client.top});
    }
    // All areas go out in one call, and none is made if every rectangle fell outside the window.
    if (!areas.empty())
        ShowWindowSurfaceRects(window, areas.data(), static_cast<int>(areas.size()));
}

// The area that drawing may touch, possibly empty. A live clipper window narrows it, except on a
// screen primary.
int32_t SurfaceClipRect(DisplaySurface* s, RECT* out) {
    *out = Whole(s);
    if (s->clipper == nullptr || s->clipper->window == nullptr ||
        !WindowIsLive(s->clipper->window) || s->kind == SurfaceKind::ScreenPrimary) {
        return DD_OK;
    }
    SDL_Window* sdl = s->clipper->window->sdl;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    // A windowed primary uses desktop coordinates, so the window's position counts. For other
    // surfaces the window's size is applied from (0, 0).
    if (s->kind == SurfaceKind::WindowPrimary) SDL_GetWindowPosition(sdl, &x, &y);
    *out = Intersect(*out, RECT{x, y, x + w, y + h});
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------

int32_t PlatformCreateSurface(DisplayDevice* device, const SurfaceDesc* desc,
                              DisplaySurface** out) {
    // out is checked first so that it can be nulled before any other failure returns.
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!IsLiveDevice(device) || desc == nullptr || !(desc->dwFlags & DDSD_CAPS))
        return DDERR_INVALIDPARAMS;
    if (desc->dwCaps & DDSCAPS_OVERLAY) return DDERR_UNSUPPORTED;  // no overlay hardware
    if (desc->dwCaps & DDSCAPS_PRIMARYSURFACE) return CreatePrimary(device, *desc, out);
    return CreateOther(device, *desc, out);
}

void PlatformReleaseSurface(DisplaySurface* surface) {
    if (surface == nullptr || --surface->refs > 0) return;
    Destroy(surface);
}

int32_t PlatformGetSurfaceDesc(DisplaySurface* surface, SurfaceDesc* out) {
    if (surface == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
    if (surface->device == nullptr) return DDERR_SURFACELOST;
    FillDesc(surface, out);
    return DD_OK;
}

// Finds the first attachment that has all the requested caps, back buffers before the z-buffer. It
// is returned with an added reference that the caller must release.
int32_t PlatformGetAttachedSurface(DisplaySurface* surface, uint32_t caps, DisplaySurface** out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (surface == nullptr || caps == 0) return DDERR_INVALIDPARAMS;
    if (surface->device == nullptr) return DDERR_SURFACELOST;
    std::vector<DisplaySurface*> candidates = surface->chain;
    if (surface->zbuffer != nullptr) candidates.push_back(surface->zbuffer);
    for (DisplaySurface* c : candidates) {
        if ((c->caps & caps) == caps) {
            ++c->refs;
            *out = c;
            return DD_OK;
        }
    }
    return DDERR_NOTFOUND;
}

// Accepts just a z-buffer of exactly the same size, one per surface. Back buffers are attached by
// CreatePrimary.
int32_t PlatformAddAttachedSurface(DisplaySurface* surface, DisplaySurface* attached) {
    if (surface == nullptr || attached == nullptr || surface == attached)
        return DDERR_INVALIDPARAMS;
    if (surface->device == nullptr || attached->device == nullptr) return DDERR_SURFACELOST;
    if (attached->kind != SurfaceKind::ZBuffer || surface->kind == SurfaceKind::ZBuffer ||
        attached->width != surface->width || attached->height != surface->height ||
        surface->zbuffer != nullptr) {
        return DDERR_INVALIDPARAMS;
    }
    // The surface holds its own reference, given up by PlatformDeleteAttachedSurface or Destroy,
    // so the caller may release theirs.
    ++attached->refs;
    surface->zbuffer = attached;
    return DD_OK;
}

// A null attached means whichever z-buffer is there.
int32_t PlatformDeleteAttachedSurface(DisplaySurface* surface, DisplaySurface* attached) {
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    if (surface->zbuffer == nullptr || (attached != nullptr && attached != surface->zbuffer))
        return DDERR_NOTFOUND;
    DisplaySurface* z = surface->zbuffer;
    surface->zbuffer = nullptr;
    PlatformReleaseSurface(z);
    return DD_OK;
}

int32_t PlatformLockSurface(DisplaySurface* surface, const RECT* rect, SurfaceDesc* out,
                            uint32_t flags) {
    if (surface == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
    if (!SurfaceUsable(surface)) return DDERR_SURFACELOST;
    // One lock at a time, and none while a DC is out.
    if (surface->locked || surface->dc != nullptr) return DDERR_SURFACEBUSY;
    const RECT r = rect != nullptr ? *rect : Whole(surface);
    // A rectangle reaching past the surface is refused, not clipped, as the caller will write to
    // the size it asked for.
    if (IsEmpty(r) || r.left < 0 || r.top < 0 || r.right > surface->width ||
        r.bottom > surface->height) {
        return DDERR_INVALIDRECT;
    }
    // The caller may read any of the locked pixels.
    SettleRect(surface, r);
    // A read-only lock leaves what a window is known to hold as it is.
    const bool readOnly = (flags & DDLOCK_READONLY) != 0;
    // RawSurfaceView marks the held frame invalid, so it is moved aside for a read-only lock and
    // put back afterwards, even when no view was obtained.
    HeldFrame kept = readOnly ? std::move(surface->held) : HeldFrame{};
    PixelView v;
    const bool viewed = RawSurfaceView(surface, &v);
    if (readOnly) surface->held = std::move(kept);
    if (!viewed) return DDERR_GENERIC;
    // Only the backed part of a windowed primary can be handed out.
    const RECT inside = Intersect(r, v.bounds);
    // With a 640x480 window on a 1024x768 desktop, locking the whole primary fails here; the
    // rectangle must lie within the client area.
    if (inside.left != r.left || inside.top != r.top || inside.right != r.right ||
        inside.bottom != r.bottom) {
        return DDERR_INVALIDRECT;
    }
    FillDesc(surface, out);
    out->dwFlags |= DDSD_LPSURFACE;
    // Points at the locked rectangle's top left pixel, not the surface's. The pitch is the view's,
    // because a window surface has its own row length.
    out->lpSurface = v.At(r.left, r.top);
    out->lPitch = static_cast<int32_t>(v.pitch);
    surface->locked = true;
    surface->lockRect = r;
    surface->lockFlags = flags;
    return DD_OK;
}

int32_t PlatformUnlockSurface(DisplaySurface* surface) {
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    // When nothing is locked, null is passed along and the call below answers DDERR_NOTLOCKED.
    return PlatformUnlockSurfaceShowing(surface, surface->locked ? &surface->lockRect : nullptr, 1);
}

// Unlocks and shows just the given areas, cut to the locked rectangle. With null rects, or after a
// read-only lock, nothing is shown.
int32_t PlatformUnlockSurfaceShowing(DisplaySurface* surface, const RECT* rects, size_t count) {
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    if (!surface->locked) return DDERR_NOTLOCKED;
    // Cleared before the loss check, so a surface lost while locked can still be unlocked;
    // PlatformRestoreSurface refuses it until then.
    surface->locked = false;
    if (!SurfaceUsable(surface) || (surface->lockFlags & DDLOCK_READONLY) || rects == nullptr)
        return DD_OK;
    std::vector<RECT> shown;
    shown.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const RECT r = Intersect(rects[i], surface->lockRect);
        if (!IsEmpty(r)) shown.push_back(r);
    }
    if (!shown.empty()) ShowSurfaceRects(surface, shown.data(), shown.size());
    return DD_OK;
}

int32_t PlatformSetColorKey(DisplaySurface* surface, uint32_t flags, const DDCOLORKEY* key) {
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    if (surface->device == nullptr) return DDERR_SURFACELOST;
    if (flags != DDCKEY_SRCBLT) return DDERR_UNSUPPORTED;  // only source keys exist here
    // A null key removes the current one.
    surface->hasKey = key != nullptr;
    if (key != nullptr) surface->key = *key;
    return DD_OK;
}

int32_t PlatformGetColorKey(DisplaySurface* surface, uint32_t flags, DDCOLORKEY* key) {
    if (surface == nullptr || key == nullptr) return DDERR_INVALIDPARAMS;
    if (surface->device == nullptr) return DDERR_SURFACELOST;
    if (flags != DDCKEY_SRCBLT) return DDERR_UNSUPPORTED;
    if (!surface->hasKey) return DDERR_NOTFOUND;
    *key = surface->key;
    return DD_OK;
}

int32_t PlatformIsSurfaceLost(DisplaySurface* surface) {
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    return SurfaceUsable(surface) ? DD_OK : DDERR_SURFACELOST;
}

int32_t PlatformRestoreSurface(DisplaySurface* surface) {
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    if (surface->device == nullptr) return DDERR_SURFACELOST;  // its device is gone for good
    // A back buffer comes back with its primary.
    DisplaySurface* head = surface->owner != nullptr ? surface->owner : surface;
    std::vector<DisplaySurface*> all{head};
    all.insert(all.end(), head->chain.begin(), head->chain.end());
    for (DisplaySurface* s : all) {
        // The whole chain is checked before any member is restored, because GiveMemory frees the
        // pixels that a lock or DC may still be using.
        if (s->locked || s->dc != nullptr) return DDERR_SURFACEBUSY;
    }
    for (DisplaySurface* s : all) {
        // Members that are not lost keep their pixels. After a failure partway, a second call
        // therefore goes on with those still lost.
        if (!s->lost) continue;
        const int32_t result = RestoreOne(s);
        if (result != DD_OK) return result;
    }
    // Tested after the loop since RestoreOne may have just turned the primary into a screen. It is
    // shown once its back buffers are restored too.
    if (head->kind == SurfaceKind::ScreenPrimary && head->device->primary == head) {
        ScreenPrimaryChanged(head, true);
        PresentScreenRect(Whole(head));
    }
    return DD_OK;
}
