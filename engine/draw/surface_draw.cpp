// surface_draw.cpp: letting the software drawing family draw into display surfaces. The
// destination rectangle (and the source surface) is locked in place or first copied to a work
// surface, converted to a format the family draws when the display's is not one, and wrapped in
// temporary MEMIMGs; FinishSurfaceDraw undoes all of it. A plain unscaled copy between surfaces
// of the same memory class skips all that and is done with BltFast.
#include "draw/surface_draw.h"

#include "app/app_state.h"
#include "draw/draw_2d.h"
#include "draw/draw_entry.h"
#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/screen_setup.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/direct3d.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "software/memimg.h"
#include "support/tracked_memory.h"

#include "platform/display/display.h"

#include <algorithm>
#include <cstring>

namespace {

// One locked rectangle of a surface and what was done to it.
struct LockedArea {
    DisplaySurface* surface;  // locked surface, null when nothing is locked
    int32_t width, height;
    uint8_t* pixels;
    int32_t pitch;
    int32_t converted;  // converted in place to the drawing format; converted back at the end
};

struct PreparedDraw {
    int32_t active;
    const PixelFormatInfo* drawFormat;
    LockedArea destination;
    int32_t destinationViaWork;  // destination copied to workSurface1, copied back at the end
    RECT destinationRect;        // the destination rectangle on targetSurface
    LockedArea source;
    MEMIMG destinationImage;
    MEMIMG destinationView;
    MEMIMG sourceImage;
    MEMIMG sourceView;
};

PreparedDraw& Prepared() {
    static PreparedDraw prepared;
    return prepared;
}

uint64_t& LockCounter() {
    static uint64_t count = 0;
    return count;
}

int32_t RectWidth(const RECT& r) { return r.right - r.left; }
int32_t RectHeight(const RECT& r) { return r.bottom - r.top; }

bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    return out->left < out->right && out->top < out->bottom;
}

RECT Offset(const RECT& r, int32_t dx, int32_t dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// A width x height copy fits a work surface (screen sized) at (0, 0).
bool FitsWorkSurface(DisplaySurface* work, int32_t width, int32_t height) {
    if (work == nullptr) return false;
    SurfaceDesc desc{};
    if (PlatformGetSurfaceDesc(work, &desc) != DD_OK) return false;
    return static_cast<uint32_t>(width) <= desc.dwWidth &&
           static_cast<uint32_t>(height) <= desc.dwHeight;
}

// Rewrites a locked area from one format to another of the same pixel size. The pixels go
// through a copy so that the conversion never reads what it has already written.
void ConvertArea(const LockedArea& area, const PixelFormatInfo* to, const PixelFormatInfo* from) {
    const int32_t rowBytes = area.width * from->pixelBytes;
    const int64_t total = static_cast<int64_t>(rowBytes) * area.height;
    if (total <= 0 || total > INT32_MAX) return;
    auto* copy = static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(total), "", __LINE__));
    if (copy == nullptr) return;
    for (int32_t y = 0; y < area.height; ++y) {
        std::memcpy(copy + static_cast<ptrdiff_t>(y) * rowBytes,
                    area.pixels + static_cast<ptrdiff_t>(y) * area.pitch,
                    static_cast<size_t>(rowBytes));
    }
    const RECT whole{0, 0, area.width, area.height};
    ConvertImageRect(area.pixels, area.pitch, to, copy, rowBytes, from, nullptr, 0, nullptr, 0, 0,
                     &whole, 0, 0, 0, 0, 0, 0, 0);
    TrackedFree(copy);
}

// Locks rect of surface (DDLOCK_WAIT) and converts it to the drawing format when asked.
bool LockArea(DisplaySurface* surface, const RECT& rect, bool convert, LockedArea* out) {
    SurfaceDesc desc{};
    ++LockCounter();
    if (PlatformLockSurface(surface, &rect, &desc, DDLOCK_WAIT) != DD_OK ||
        desc.lpSurface == nullptr) {
        return false;
    }
    *out = LockedArea{surface,          RectWidth(rect),
                      RectHeight(rect), static_cast<uint8_t*>(desc.lpSurface),
                      desc.lPitch,      0};
    if (convert) {
        ConvertArea(*out, Prepared().drawFormat, &ScreenState().screenFormat);
        out->converted = 1;
    }
    return true;
}

void UnlockArea(LockedArea* area) {
    if (area->surface == nullptr) return;
    if (area->converted != 0)
        ConvertArea(*area, &ScreenState().screenFormat, Prepared().drawFormat);
    PlatformUnlockSurface(area->surface);
    *area = LockedArea{};
}

// A MEMIMG over a locked area, in the drawing kind.
MEMIMG* WrapArea(MEMIMG* image, const LockedArea& area, int32_t kind, uint32_t colourKey) {
    std::memset(image, 0, sizeof(*image));
    image->pixels = area.pixels;
    if (InitMemImg(image, area.width, area.height, area.pitch, colourKey, kind, 0, 0) != 0)
        return nullptr;
    image->pixelsExternal = 1;
    return image;
}

// Locks the area of surface, through the work surface when asked and the area fits it.
bool StageArea(DisplaySurface* surface, const RECT& rect, DisplaySurface* work, bool viaWork,
               bool convert, LockedArea* out, int32_t* usedWork) {
    *usedWork = 0;
    if (viaWork && FitsWorkSurface(work, RectWidth(rect), RectHeight(rect)) &&
        CopySurfaceRect(work, surface, 0, 0, &rect, -1) == 0) {
        const RECT workRect{0, 0, RectWidth(rect), RectHeight(rect)};
        if (!LockArea(work, workRect, convert, out)) return false;
        *usedWork = 1;
        return true;
    }
    return LockArea(surface, rect, convert, out);
}

}  // namespace

uint64_t SurfaceDrawLockCount() { return LockCounter(); }

int32_t PrepareSurfaceDraw(Handle surface2D, int32_t unscaled, const RECT* srcRect,
                           const RECT* dstRect, int32_t fill, uint32_t* colourKeyOut,
                           uint32_t* colourOut, SurfaceDrawPlan* plan) {
    if (plan == nullptr || dstRect == nullptr) return -1;
    *plan = SurfaceDrawPlan{};
    if (SoftwareModeActive() != 0) return 0;
    PreparedDraw& p = Prepared();
    if (p.active != 0) FinishSurfaceDraw();  // never leave an earlier draw's locks behind

    ScreenRecord& screen = ScreenState();
    DrawScreenState& ds = DrawScreen();
    const DrawSettings& settings = GetDrawSettings();

    const Surface2D* surface = nullptr;
    SurfaceDataRecord* data = nullptr;
    if (surface2D != -1) {
        surface = GetSurface2D(surface2D);
        if (surface == nullptr) return -1;
        data = GetSurfaceData(surface->surfaceData);
        if (data == nullptr) return -1;
    }
    const RECT wholeSource =
        surface != nullptr ? RECT{0, 0, surface->width, surface->height} : RECT{0, 0, 0, 0};
    const RECT source = srcRect != nullptr ? *srcRect : wholeSource;

    const bool plainMode = settings.blendMode == BLEND_NONE ||
                           (settings.blendMode == BLEND_ALPHA && settings.blendParam == 255);
    const bool sourceAlpha = data != nullptr && data->attributes.AlphaChFlag != 0;
    const bool blending = !plainMode || sourceAlpha || settings.blendGraph != -1;
    const bool sourceIsSurface =
        data != nullptr && data->useMemImg == 0 && data->surface != nullptr;
    const int32_t sourceInVideo = sourceIsSurface && data->attributes.systemMemory == 0 ? 1 : 0;

    if (unscaled != 0 && sourceIsSurface && !blending &&
        (settings.drawBright & 0xFFFFFF) == 0xFFFFFF && ds.targetSurface != nullptr &&
        sourceInVideo == (ds.targetInVideoMemory != 0 ? 1 : 0)) {
        plan->direct = 1;
        plan->directSource = data->surface;
        plan->directRect = Offset(source, surface->storageX, surface->storageY);
        plan->directX = dstRect->left + ds.targetOffsetX + ds.frontOffset.left;
        plan->directY = dstRect->top + ds.targetOffsetY + ds.frontOffset.top;
        return 0;
    }

    // The family draws 5-6-5 and 8-8-8; other display formats are converted around the draw.
    const bool convert = screen.screenFormatCode == SCREEN_FORMAT_RGB555 ||
                         screen.screenFormatCode == SCREEN_FORMAT_OTHER;
    const int32_t kind = screen.screenDepth == 16 ? MEMIMG_KIND_RGB565 : MEMIMG_KIND_XRGB8888;
    p.drawFormat = GetMemImgFormat(kind, 0, 0);
    // Conversion happens in place, so it needs pixels of the drawing format's size (an 8-bit
    // screen cannot hold them).
    if ((convert || ds.targetSurface != nullptr || sourceIsSurface) &&
        screen.screenFormat.pixelBytes != MemImgKindPixelBytes(kind, 0, 0)) {
        return -1;
    }

    RECT clipped;
    if (!Intersect(*dstRect, ds.drawArea, &clipped)) return -1;
    p.active = 1;

    if (colourOut != nullptr && convert) {
        *colourOut = ConvertPixel(p.drawFormat, &screen.screenFormat, *colourOut);
    }

    // Destination.
    MEMIMG* ownImage = ds.targetSurface == nullptr ? DrawScreenImage(&p.destinationView) : nullptr;
    if (ownImage != nullptr) {
        plan->destination = ownImage;
        plan->area = clipped;
    } else {
        if (ds.targetSurface == nullptr) {
            p.active = 0;
            return -1;
        }
        p.destinationRect = Offset(clipped, ds.frontOffset.left + ds.targetOffsetX,
                                   ds.frontOffset.top + ds.targetOffsetY);
        const bool viaWork =
            (ds.targetInVideoMemory != 0 && blending) || (convert && (blending || fill == 0));
        if (!StageArea(ds.targetSurface, p.destinationRect, screen.workSurface1, viaWork, convert,
                       &p.destination, &p.destinationViaWork)) {
            return 0;  // a failed lock draws nothing
        }
        plan->destination = WrapArea(&p.destinationImage, p.destination, kind, 0);
        plan->area = RECT{0, 0, RectWidth(clipped), RectHeight(clipped)};
        plan->offsetX = clipped.left;
        plan->offsetY = clipped.top;
    }

    // Source.
    if (data != nullptr) {
        if (data->useMemImg != 0) {
            MEMIMG* image = &data->memImg;
            if (surface->storageX == 0 && surface->storageY == 0 &&
                surface->width == image->width && surface->height == image->height) {
                plan->source = image;
            } else {
                plan->source = MakeMemImgView(&p.sourceView, image, surface->storageX,
                                              surface->storageY, surface->width, surface->height);
            }
        } else if (data->surface != nullptr) {
            // The whole of the graph's rectangle: the scaled and triangle loops may read any of it.
            const RECT storage{surface->storageX, surface->storageY,
                               surface->storageX + surface->width,
                               surface->storageY + surface->height};
            int32_t usedWork = 0;
            if (!StageArea(data->surface, storage, screen.workSurface2,
                           sourceInVideo != 0 || convert, convert, &p.source, &usedWork)) {
                plan->destination = nullptr;
                return 0;
            }
            // A work copy need not be converted back: it is thrown away.
            if (usedWork != 0) p.source.converted = 0;
            const uint32_t key = data->colourKey;
            uint32_t keyValue = PixelFromRgba(&screen.screenFormat, (key >> 16) & 0xFF,
                                              (key >> 8) & 0xFF, key & 0xFF, 255);
            if (convert) keyValue = ConvertPixel(p.drawFormat, &screen.screenFormat, keyValue);
            if (colourKeyOut != nullptr) *colourKeyOut = keyValue;
            plan->source = WrapArea(&p.sourceImage, p.source, kind, keyValue);
        }
        if (plan->source == nullptr) plan->destination = nullptr;
    }
    return 0;
}

void FinishSurfaceDraw() {
    PreparedDraw& p = Prepared();
    if (p.active == 0) return;
    // A work copy of the destination is converted back before it goes home; the destination
    // locked in place is converted back by its unlock.
    UnlockArea(&p.destination);
    UnlockArea(&p.source);
    if (p.destinationViaWork != 0) {
        const RECT workRect{0, 0, RectWidth(p.destinationRect), RectHeight(p.destinationRect)};
        CopySurfaceRect(DrawScreen().targetSurface, ScreenState().workSurface1,
                        p.destinationRect.left, p.destinationRect.top, &workRect, -1);
    }
    p.active = 0;
    p.destinationViaWork = 0;
}

int32_t CopySurfaceRect(DisplaySurface* dst, DisplaySurface* src, int32_t x, int32_t y,
                        const RECT* srcRect, int32_t method) {
    if (dst == nullptr || src == nullptr || srcRect == nullptr) return -1;
    if (method == -1) method = ScreenState().useBitBltForCopies;
    if (method == 0) {
        return PlatformBltFast(dst, x, y, src, srcRect, 0) == DD_OK ? 0 : -1;
    }
    DeviceContext* dstDC = nullptr;
    DeviceContext* srcDC = nullptr;
    if (PlatformGetSurfaceDC(dst, &dstDC) != DD_OK) return -1;
    if (PlatformGetSurfaceDC(src, &srcDC) != DD_OK) {
        PlatformReleaseSurfaceDC(dst, dstDC);
        return -1;
    }
    const bool copied = PlatformBitBlt(dstDC, x, y, RectWidth(*srcRect), RectHeight(*srcRect),
                                       srcDC, srcRect->left, srcRect->top);
    PlatformGdiFlush();
    PlatformReleaseSurfaceDC(src, srcDC);
    PlatformReleaseSurfaceDC(dst, dstDC);
    return copied ? 0 : -1;
}

namespace {

// Sets the filler bits of a rectangle of 2- or 4-byte pixels (alpha 255 in formats that
// reuse them).
void SetFillerBits(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                   const PixelFormatInfo& format) {
    if (format.fillerMask == 0) return;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < width; ++x) {
            if (format.pixelBytes == 4) {
                uint32_t v;
                std::memcpy(&v, row + x * 4, 4);
                v |= format.fillerMask;
                std::memcpy(row + x * 4, &v, 4);
            } else if (format.pixelBytes == 2) {
                uint16_t v;
                std::memcpy(&v, row + x * 2, 2);
                v = static_cast<uint16_t>(v | format.fillerMask);
                std::memcpy(row + x * 2, &v, 2);
            }
        }
    }
}

}  // namespace

int32_t CopyDrawScreenToGraphInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                      Handle graph) {
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr || x2 <= x1 || y2 <= y1) return -1;
    const DrawScreenState& ds = DrawScreen();
    const int64_t width = static_cast<int64_t>(x2) - x1;
    const int64_t height = static_cast<int64_t>(y2) - y1;
    if (width != record->width || height != record->height) return -1;
    if (x1 < 0 || y1 < 0 || x2 > ds.drawTargetWidth || y2 > ds.drawTargetHeight) return -1;
    if (record->attributes.textureFlag != 0 || record->pieceCount < 1) return -1;
    const Surface2D* surface = GetSurface2D(record->pieces[0]);
    if (surface == nullptr) return -1;
    SurfaceDataRecord* data = GetSurfaceData(surface->surfaceData);
    if (data == nullptr) return -1;
    End3DScene();

    const RECT rect{x1, y1, x2, y2};
    ScreenRecord& screen = ScreenState();
    if (SoftwareModeActive() != 0) {
        if (ds.drawScreen == DRAW_SCREEN_FRONT) SyncFrontImage();
        MEMIMG view;
        MEMIMG* from = DrawScreenImage(&view);
        if (from == nullptr || data->useMemImg == 0) return -1;
        return CopyMemImg(&data->memImg, from, &rect, surface->storageX, surface->storageY);
    }

    if (ds.targetSurface == nullptr) return -1;
    const RECT onTarget =
        Offset(rect, ds.frontOffset.left + ds.targetOffsetX, ds.frontOffset.top + ds.targetOffsetY);
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    if (data->useMemImg == 0) {
        const RECT into{surface->storageX, surface->storageY, surface->storageX + w,
                        surface->storageY + h};
        PlatformBlt(data->surface, &into, ds.targetSurface, &onTarget, DDBLT_WAIT, 0);
        if (screen.screenFormat.fillerMask != 0) {
            SurfaceDesc desc{};
            if (PlatformLockSurface(data->surface, &into, &desc, DDLOCK_WAIT) == DD_OK) {
                SetFillerBits(static_cast<uint8_t*>(desc.lpSurface), desc.lPitch, w, h,
                              screen.screenFormat);
                PlatformUnlockSurface(data->surface);
            }
        }
        return 0;
    }

    // A MEMIMG graph: through the work surface, converted into the graph's own format.
    if (!FitsWorkSurface(screen.workSurface1, w, h) ||
        CopySurfaceRect(screen.workSurface1, ds.targetSurface, 0, 0, &onTarget, -1) != 0) {
        return -1;
    }
    const RECT workRect{0, 0, w, h};
    SurfaceDesc desc{};
    if (PlatformLockSurface(screen.workSurface1, &workRect, &desc, DDLOCK_WAIT) != DD_OK) return -1;
    MEMIMG& image = data->memImg;
    int32_t result = -1;
    if (image.marker == MEMIMG_MARKER && image.hasPalette == 0 &&
        surface->storageX + w <= image.width && surface->storageY + h <= image.height) {
        result =
            ConvertImageRect(image.pixels, image.pitch, image.format, desc.lpSurface, desc.lPitch,
                             &screen.screenFormat, nullptr, 0, nullptr, surface->storageX,
                             surface->storageY, &workRect, 0, 0, 0, 0, 0, 0, 0) < 0
                ? -1
                : 0;
        if (result == 0 && image.hasAlpha == 0) {
            SetFillerBits(image.pixels + static_cast<ptrdiff_t>(surface->storageY) * image.pitch +
                              static_cast<ptrdiff_t>(surface->storageX) * image.format->pixelBytes,
                          image.pitch, w, h, *image.format);
        }
    }
    PlatformUnlockSurface(screen.workSurface1);
    return result;
}
