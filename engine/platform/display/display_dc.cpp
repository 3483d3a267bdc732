// display_dc.cpp: device contexts over surfaces, the window and the desktop, memory DCs with
// their bitmaps, BitBlt and the device queries. A window DC is the window's client area (its
// presentation surface, or the emulated screen while a mode is in force); what is drawn on the
// window's surface is shown when the DC is released or GdiFlush is called, in one request.
#include "platform/display/display_internal.h"

#include <algorithm>
#include <new>

namespace {

// Falls back to 32 bits per pixel with 8-bit red, green and blue masks when the current mode
// cannot be read, so callers always get a layout.
PixelLayout DisplayLayout() {
    DisplayModeInfo mode;
    if (CurrentDisplayMode(&mode)) return mode.layout;
    return MakeLayout(4, 0xFF0000, 0xFF00, 0xFF, 0, false);
}

DeviceContext* NewDc(DcKind kind) {
    auto* dc = new (std::nothrow) DeviceContext;
    if (dc != nullptr) dc->kind = kind;
    return dc;
}

}  // namespace

// A memory DC answers with its selected bitmap's layout, or with the layout stored at its creation
// while it has no bitmap. Window and desktop DCs share the display's layout.
PixelLayout DcLayout(DeviceContext* dc) {
    switch (dc->kind) {
        case DcKind::Surface:
            return dc->surface != nullptr ? dc->surface->layout : DisplayLayout();
        case DcKind::Memory:
            return dc->bitmap != nullptr ? dc->bitmap->layout : dc->layout;
        default:
            return DisplayLayout();
    }
}

// Describes where the DC's pixels are right now; the view borrows the memory and owns nothing.
// False means there is nothing to draw on or read from, and PlatformBitBlt then fails.
bool DcView(DeviceContext* dc, PixelView* out) {
    switch (dc->kind) {
        case DcKind::Surface:
            return SurfaceUsable(dc->surface) && SurfaceView(dc->surface, out);
        case DcKind::Memory: {
            GdiBitmap* b = dc->bitmap;
            if (b == nullptr) return false;
            PixelView v;
            v.base = b->memory;
            v.pitch = b->pitch;
            v.bounds = RECT{0, 0, b->width, b->height};
            v.layout = b->layout;
            v.palette = DefaultPalette();
            *out = v;
            return true;
        }
        case DcKind::Desktop:
            return ScreenFrontView(out);
        case DcKind::Window: {
            if (ModeInForce()) return ScreenFrontView(out);
            if (!WindowIsLive(dc->window)) return false;
            // Asked for again on every call, since SDL invalidates the window surface when the
            // window is resized; a kept pointer could dangle.
            SDL_Surface* ws = SDL_GetWindowSurface(dc->window->sdl);
            if (ws == nullptr) return false;
            PixelView v;
            v.base = static_cast<uint8_t*>(ws->pixels);
            v.pitch = ws->pitch;
            v.bounds = RECT{0, 0, ws->w, ws->h};
            v.layout = LayoutFromSdl(ws->format->format);
            *out = v;
            return true;
        }
    }
    return false;
}

namespace {

// Window DCs that have drawn something not yet shown.
std::vector<DeviceContext*>& WindowDcsWithUnshown() {
    static std::vector<DeviceContext*> dcs;
    return dcs;
}

// Shows what a window DC drew, all in one request to the display server.
void ShowUnshown(DeviceContext* dc) {
    auto& waiting = WindowDcsWithUnshown();
    // Done before the empty test and whatever the window's state. PlatformReleaseWindowDC deletes
    // the DC right after this call, so no pointer to it may stay listed, and the loop in
    // PlatformGdiFlush ends only because each pass removes an entry.
    waiting.erase(std::remove(waiting.begin(), waiting.end(), dc), waiting.end());
    if (dc->unshown.empty()) return;
    // If the window has gone, the gathered rectangles are simply dropped.
    if (WindowIsLive(dc->window)) {
        std::vector<SDL_Rect> areas;
        areas.reserve(dc->unshown.size());
        for (const RECT& r : dc->unshown)
            areas.push_back(SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
        ShowWindowSurfaceRects(dc->window, areas.data(), static_cast<int>(areas.size()));
    }
    dc->unshown.clear();
}

}  // namespace

// Called after pixels have been written, with the rectangle that changed. An emulated screen is
// presented at once, while surface and plain window DCs only note the area for later.
void DcShow(DeviceContext* dc, const RECT& rect) {
    if (IsEmpty(rect)) return;
    switch (dc->kind) {
        case DcKind::Surface:
            dc->dirty = Union(dc->dirty, rect);  // shown when the DC is released
            break;
        case DcKind::Desktop:
            if (ModeInForce()) PresentScreenRect(rect);
            break;
        case DcKind::Window:
            if (ModeInForce()) {
                PresentScreenRect(rect);
            } else if (WindowIsLive(dc->window)) {
                // Batched, as GDI batches: every show is a round trip to the display server.
                if (dc->unshown.empty()) WindowDcsWithUnshown().push_back(dc);
                // A DC is listed exactly when its first rectangle arrives, so it appears once
                // however often it draws. ShowUnshown empties both lists together, which keeps
                // this true.
                dc->unshown.push_back(rect);
            }
            break;
        case DcKind::Memory:
            break;
    }
}

int32_t PlatformGetSurfaceDC(DisplaySurface* surface, DeviceContext** out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    if (!SurfaceUsable(surface)) return DDERR_SURFACELOST;
    if (surface->locked || surface->dc != nullptr) return DDERR_SURFACEBUSY;
    DeviceContext* dc = NewDc(DcKind::Surface);
    if (dc == nullptr) return DDERR_OUTOFMEMORY;
    dc->surface = surface;
    // While this is set the surface counts as busy: Blt, BltFast, Flip and a second request for a
    // DC all return DDERR_SURFACEBUSY until the DC is released.
    surface->dc = dc;
    *out = dc;
    return DD_OK;
}

int32_t PlatformReleaseSurfaceDC(DisplaySurface* surface, DeviceContext* dc) {
    if (surface == nullptr || dc == nullptr || surface->dc != dc) return DDERR_INVALIDPARAMS;
    surface->dc = nullptr;
    // A surface lost in the meantime skips the showing, but its DC is still detached and freed.
    if (SurfaceUsable(surface) && IsPrimary(surface)) ShowSurfaceRect(surface, dc->dirty);
    delete dc;
    return DD_OK;
}

DeviceContext* PlatformGetWindowDC(PlatformWindow* window) {
    if (window == nullptr) return NewDc(DcKind::Desktop);
    if (!WindowIsLive(window)) return nullptr;
    DeviceContext* dc = NewDc(DcKind::Window);
    if (dc != nullptr) dc->window = window;
    return dc;
}

void PlatformReleaseWindowDC(PlatformWindow*, DeviceContext* dc) {
    // Surface and memory DCs are ignored here because they have their own release calls, which
    // also undo the links to their surface or bitmap.
    if (dc == nullptr || (dc->kind != DcKind::Window && dc->kind != DcKind::Desktop)) return;
    ShowUnshown(dc);
    delete dc;
}

DeviceContext* PlatformCreateCompatibleDC(DeviceContext* dc) {
    DeviceContext* memory = NewDc(DcKind::Memory);
    // The layout is copied now, so a later mode change does not alter it.
    if (memory != nullptr) memory->layout = dc != nullptr ? DcLayout(dc) : DisplayLayout();
    return memory;
}

void PlatformDeleteDC(DeviceContext* dc) {
    if (dc == nullptr || dc->kind != DcKind::Memory) return;
    // The bitmap outlives the DC and still has to be deleted by its owner. Clearing the link keeps
    // PlatformDeleteGdiBitmap from writing through the deleted DC.
    if (dc->bitmap != nullptr) dc->bitmap->selectedInto = nullptr;
    delete dc;
}

GdiBitmap* PlatformCreateCompatibleBitmap(DeviceContext* dc, int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return nullptr;
    auto* bitmap = new (std::nothrow) GdiBitmap;
    if (bitmap == nullptr) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->layout = dc != nullptr ? DcLayout(dc) : DisplayLayout();
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 2 bytes give 10, plus 3 is 13, rounded
    // down to 12.
    bitmap->pitch = (static_cast<int64_t>(width) * bitmap->layout.bytes + 3) & ~int64_t{3};
    // Kept in the bitmap because FreePixels needs the size again.
    bitmap->bytes = static_cast<uint64_t>(bitmap->pitch) * static_cast<uint64_t>(height);
    bitmap->memory = AllocPixels(bitmap->bytes);
    if (bitmap->memory == nullptr) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

// Null can mean either that the call was refused or that no bitmap was selected before. A null
// bitmap just deselects the current one.
GdiBitmap* PlatformSelectBitmap(DeviceContext* dc, GdiBitmap* bitmap) {
    if (dc == nullptr || dc->kind != DcKind::Memory) return nullptr;
    if (bitmap != nullptr && bitmap->selectedInto != nullptr && bitmap->selectedInto != dc)
        return nullptr;  // a bitmap is selected into one DC at a time
    GdiBitmap* previous = dc->bitmap;
    // Cleared before the new link is set, so selecting the bitmap that is already selected ends
    // with its link pointing at dc again.
    if (previous != nullptr) previous->selectedInto = nullptr;
    dc->bitmap = bitmap;
    if (bitmap != nullptr) bitmap->selectedInto = dc;
    return previous;
}

void PlatformDeleteGdiBitmap(GdiBitmap* bitmap) {
    if (bitmap == nullptr) return;
    // A bitmap may be deleted while selected; its DC is then left without one, and DcView fails on
    // it.
    if (bitmap->selectedInto != nullptr) bitmap->selectedInto->bitmap = nullptr;
    FreePixels(bitmap->memory, bitmap->bytes);
    delete bitmap;
}

int32_t PlatformGetDeviceCaps(DeviceContext* dc, int32_t index) {
    if (dc == nullptr) return 0;
    switch (index) {
        case BITSPIXEL:
            // Counts storage bits, so any layout of 2 bytes per pixel reports 16.
            return static_cast<int32_t>(DcLayout(dc).bytes * 8);
        case PLANES:
            return 1;
        case VREFRESH: {
            DisplayModeInfo mode;
            return CurrentDisplayMode(&mode) ? mode.refresh : 0;
        }
        default:
            return 0;
    }
}

bool PlatformBitBlt(DeviceContext* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                    DeviceContext* src, int32_t srcX, int32_t srcY) {
    if (dst == nullptr || src == nullptr || width < 0 || height < 0) return false;
    if (width == 0 || height == 0) return true;
    // Summed in 64 bits so that the edges computed below cannot overflow: x = 2147483600 with
    // width 100 would end at 2147483700, past INT32_MAX, and is refused. Negative positions pass,
    // as adding a positive size cannot underflow.
    if (static_cast<int64_t>(x) + width > INT32_MAX ||
        static_cast<int64_t>(y) + height > INT32_MAX ||
        static_cast<int64_t>(srcX) + width > INT32_MAX ||
        static_cast<int64_t>(srcY) + height > INT32_MAX) {
        return false;
    }
    PixelView dv, sv;
    if (!DcView(dst, &dv) || !DcView(src, &sv)) return false;
    // With equal layouts the palettes are left out so that pixels, 8-bit indices included, are
    // copied unchanged instead of being matched by colour.
    if (SameLayout(dv.layout, sv.layout)) {
        dv.palette = nullptr;
        sv.palette = nullptr;
    }
    const RECT to{x, y, x + width, y + height};
    const RECT from{srcX, srcY, srcX + width, srcY + height};
    // Only the rectangle TransferPixels reports as written is passed on; if it is empty, DcShow
    // does nothing and the call still succeeds.
    DcShow(dst, TransferPixels(dv, to, dv.bounds, sv, from, KeyRange{}));
    return true;
}

// Every copy is finished when its call returns; there is no batch to flush.
void PlatformGdiFlush() {
    while (!WindowDcsWithUnshown().empty()) ShowUnshown(WindowDcsWithUnshown().back());
}
