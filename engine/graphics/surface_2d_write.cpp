// surface_2d_write.cpp: pictures into a 2D surface's storage: a MEMIMG takes them through the
// software copy, a display surface through a lock and a conversion into the display format, and
// a surface of an 8-bit display through a bitmap copied onto its device context.
#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "software/memimg.h"
#include "support/log.h"
#include "support/tracked_memory.h"

#include "platform/display/display.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Writes a decoded picture into surface storage: the image is checked, the rectangle is clipped to
// picture and surface, and the remaining area goes to one of three writers chosen by storage kind
// and screen depth. Clipping works in coordinates of the surface's own rectangle; its offset
// within the storage is added afterwards, since the storage may be shared. The graph-wide function
// splits a rectangle over the graph's pieces and calls the single-surface function for each
// overlap. A rectangle that misses the surface counts as success, and the colour key is set again
// after a successful write.
bool UsableImage(const DecodedImage* image) {
    return image != nullptr && image->pixels != nullptr && image->width > 0 && image->height > 0 &&
           image->format.pixelBytes >= 1 && image->format.pixelBytes <= 4 &&
           static_cast<int64_t>(image->pitch) >=
               static_cast<int64_t>(image->width) * image->format.pixelBytes;
}

// A write cut to the picture and to the surface: the picture's rectangle and where it lands in
// the surface.
struct WriteArea {
    RECT src;
    int32_t x, y;
};

// Each axis is cut on its own, with source start, destination start and length adjusted together.
// With a picture 100 wide, a surface 64 wide and x = -10, the source starts at 10, the destination
// at 0, and 64 columns remain, so src runs from 10 to 74. False means nothing is left to write.
bool ClipWrite(const DecodedImage* image, const RECT* rect, int32_t x, int32_t y,
               const Surface2D* surface, WriteArea* out) {
    const RECT whole{0, 0, image->width, image->height};
    const RECT& r = rect != nullptr ? *rect : whole;
    // 64-bit values keep the subtractions below from overflowing for extreme rectangles, as the
    // caller's rectangle has not been checked at this point.
    int64_t sx = r.left, sy = r.top, dx = x, dy = y;
    int64_t w = static_cast<int64_t>(r.right) - r.left;
    int64_t h = static_cast<int64_t>(r.bottom) - r.top;
    if (!ClipCopyAxis(sx, dx, w, image->width, surface->width) ||
        !ClipCopyAxis(sy, dy, h, image->height, surface->height)) {
        return false;
    }
    // After clipping, the values lie inside the picture and the surface, so they fit in 32 bits
    // again.
    out->src = RECT{static_cast<int32_t>(sx), static_cast<int32_t>(sy),
                    static_cast<int32_t>(sx + w), static_cast<int32_t>(sy + h)};
    out->x = static_cast<int32_t>(dx);
    out->y = static_cast<int32_t>(dy);
    return true;
}

// A palette image's key is the index of the first entry showing the transparent colour.
void SetPaletteKey(MEMIMG* img) {
    const uint32_t c = GetDrawSettings().transparentColour;
    // The colour is converted into the palette's own pixel format, since it is compared with raw
    // entries. The mask leaves the top byte of a four-byte entry out of the comparison.
    const uint32_t key = PixelFromRgba(GetMemImgFormat(img->kind, 0, 0), (c >> 16) & 0xFF,
                                       (c >> 8) & 0xFF, c & 0xFF, 255) &
                         0xFFFFFFu;
    const int32_t entryBytes = img->kind == MEMIMG_KIND_RGB565 ? 2 : 4;
    // Index 0 also remains the key when no entry matches.
    img->colourKey = 0;
    // The search stops at the first match: if entries 3 and 9 both show the colour, the key is 3.
    for (int32_t i = 0; i < 256; ++i) {
        uint32_t entry = 0;
        // Copying into a zeroed value leaves the unused bytes of a two-byte entry at 0 and puts no
        // alignment demand on the palette.
        std::memcpy(&entry, img->palette + i * entryBytes, static_cast<size_t>(entryBytes));
        if ((entry & 0xFFFFFFu) == key) {
            img->colourKey = static_cast<uint32_t>(i);
            return;
        }
    }
}

int32_t WriteToMemImg(const DecodedImage* image, const DecodedImage* alphaImage,
                      const WriteArea& area, int32_t dstX, int32_t dstY, MEMIMG* img) {
    const int32_t result = WriteImageToMemImg(
        image, alphaImage, img, area.src.left, area.src.top, area.src.right - area.src.left,
        area.src.bottom - area.src.top, dstX, dstY, GraphSettings().keyLoadedImages != 0 ? 1 : 0);
    if (result < 0) return -1;
    // The key is searched for after the write, so that it refers to the palette as the write
    // leaves it.
    if (img->hasPalette != 0) SetPaletteKey(img);
    return 0;
}

int32_t WriteToSurface(const DecodedImage* image, const DecodedImage* alphaImage,
                       const WriteArea& area, int32_t dstX, int32_t dstY, DisplaySurface* surface) {
    // Only the destination rectangle is locked, and the pointer returned by the lock is its top
    // left corner. That is why the conversion gets no destination offset. With dstX 16 and a
    // source from 10 to 74, columns 16 to 80 are locked.
    const RECT lockRect{dstX, dstY, dstX + area.src.right - area.src.left,
                        dstY + area.src.bottom - area.src.top};
    SurfaceDesc desc{};
    if (PlatformLockSurface(surface, &lockRect, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY) != DD_OK) {
        return LogWrite("２Ｄサーフェスのロックに失敗しました");
    }
    const bool alpha = alphaImage != nullptr;
    const int32_t result = ConvertImageRect(
        desc.lpSurface, desc.lPitch, &ScreenState().screenFormat, image->pixels, image->pitch,
        &image->format, alpha ? alphaImage->pixels : nullptr, alpha ? alphaImage->pitch : 0,
        alpha ? &alphaImage->format : nullptr, 0, 0, &area.src, 0, 0, 0, 0, 0, 0, 0);
    // Unlocked before the result is looked at, so a failed conversion does not leave the surface
    // locked.
    PlatformUnlockSurface(surface);
    return result < 0 ? -1 : 0;
}

// 8-bit displays: the picture goes through a bitmap so the device maps its colours onto the
// palette. The bitmap holds exactly the rectangle, drawn at the surface position.
int32_t WriteThroughDC(const DecodedImage* image, const WriteArea& area, int32_t dstX, int32_t dstY,
                       DisplaySurface* surface) {
    // A shallow copy that describes just the rectangle and still points into the image's own
    // pixels. The pitch stays that of the whole picture, so each step down lands in the right row.
    // With top 2, left 10, a pitch of 300 and 3 bytes per pixel, the start moves by 2 * 300 + 10 *
    // 3 = 630 bytes.
    DecodedImage part = *image;
    part.width = area.src.right - area.src.left;
    part.height = area.src.bottom - area.src.top;
    part.pixels = static_cast<uint8_t*>(image->pixels) +
                  static_cast<ptrdiff_t>(area.src.top) * image->pitch +
                  static_cast<ptrdiff_t>(area.src.left) * image->format.pixelBytes;
    BitmapInfo info;
    void* bits = nullptr;
    const int32_t made = ImageToDib(&part, &info, &bits, 0, 0);
    if (made < 0) return LogWrite("GraphImage を BMP に変換する処理が失敗しました");
    DeviceContext* dc = nullptr;
    // Starts as failure, so not getting a device context is reported too, after the buffer at the
    // end has been dealt with.
    int32_t result = -1;
    if (PlatformGetSurfaceDC(surface, &dc) == DD_OK && dc != nullptr) {
        DibDescription dib{};
        dib.width = info.header.width;
        dib.height = info.header.height;
        dib.bitCount = info.header.bitCount;
        dib.compression = BI_RGB;
        // A colour table goes along only with an 8-bit bitmap; for other depths the pixels hold
        // the colours themselves.
        dib.colors = info.header.bitCount == 8 ? info.colors : nullptr;
        if (PlatformSetDIBitsToDevice(dc, dstX, dstY, part.width, part.height, 0, 0, 0, part.height,
                                      bits, &dib) == 0) {
            LogWrite("ＢＭＰデータからＢＭＰハンドルを作成する処理が失敗しました");
        } else {
            result = 0;
        }
        // Released on both outcomes of the copy, because the context was obtained whichever way
        // the copy went.
        PlatformReleaseSurfaceDC(surface, dc);
    }
    // Only a result of 1 leaves a buffer to be freed here; with any other non-negative result bits
    // must be left alone.
    if (made == 1) TrackedFree(bits);
    return result;
}

}  // namespace

int32_t WriteImageToSurface2D(const DecodedImage* image, const DecodedImage* alphaImage,
                              const RECT* rect, int32_t x, int32_t y, Handle handle) {
    const Surface2D* surface = GetSurface2D(handle);
    if (surface == nullptr || !UsableImage(image)) return -1;
    SurfaceDataRecord* data = GetSurfaceData(surface->surfaceData);
    if (data == nullptr) return -1;
    WriteArea area;
    // A write lying entirely outside is not an error. The graph-wide caller depends on this, as it
    // stops at the first nonzero result.
    if (!ClipWrite(image, rect, x, y, surface, &area)) return 0;
    // The alpha image is read at the same coordinates as the picture, so it must reach the right
    // and bottom edges of the clipped area, not of the whole picture. For an area ending at column
    // 74, an alpha image 74 wide is enough and one 73 wide is refused.
    if (alphaImage != nullptr && (!UsableImage(alphaImage) || alphaImage->width < area.src.right ||
                                  alphaImage->height < area.src.bottom)) {
        return -1;
    }
    // Moves from the surface's rectangle to its storage: with storageX 32 and area.x 5, writing
    // starts at column 37.
    const int32_t dstX = surface->storageX + area.x;
    const int32_t dstY = surface->storageY + area.y;
    int32_t result;
    if (data->useMemImg != 0) {
        // A MEMIMG that does not carry the marker is refused before its fields are used.
        if (data->memImg.marker != MEMIMG_MARKER) return -1;
        result = WriteToMemImg(image, alphaImage, area, dstX, dstY, &data->memImg);
    } else if (data->surface == nullptr) {
        return -1;
    } else if (ScreenState().screenDepth == 8) {
        result = WriteThroughDC(image, area, dstX, dstY, data->surface);
    } else {
        result = WriteToSurface(image, alphaImage, area, dstX, dstY, data->surface);
    }
    if (result != 0) return -1;
    SetSurfaceColourKey(surface->surfaceData);
    return 0;
}

// Pieces are written in order, and the first failure ends the call; what earlier pieces received
// stays written.
int32_t WriteImageToGraphSurfaces(const DecodedImage* image, const DecodedImage* alphaImage,
                                  const RECT* rect, int32_t x, int32_t y, Handle graph) {
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr || !UsableImage(image)) return -1;
    const RECT whole{0, 0, image->width, image->height};
    const RECT& r = rect != nullptr ? *rect : whole;
    // The second bound keeps the index inside the pieces array whatever count the record holds.
    for (int32_t i = 0; i < record->pieceCount && i < GRAPH_PIECE_MAX; ++i) {
        const Surface2D* surface = GetSurface2D(record->pieces[i]);
        if (surface == nullptr) return -1;
        // The part of the rectangle (placed at (x, y) of the graph) that this surface covers.
        const int64_t left = std::max<int64_t>(x, surface->graphX);
        const int64_t top = std::max<int64_t>(y, surface->graphY);
        const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + r.right - r.left,
                                                surface->graphX + surface->width);
        const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + r.bottom - r.top,
                                                 surface->graphY + surface->height);
        // A piece the rectangle does not touch is skipped, so a rectangle that misses every piece
        // still returns 0.
        if (right <= left || bottom <= top) continue;
        // Takes the overlap from graph coordinates back to picture coordinates. For a picture 300
        // wide placed at x = 0 and a piece at graphX 256 with width 256, the overlap is 256 to
        // 300; those picture columns go to column 0 of the piece.
        const RECT part{
            static_cast<int32_t>(r.left + (left - x)), static_cast<int32_t>(r.top + (top - y)),
            static_cast<int32_t>(r.left + (right - x)), static_cast<int32_t>(r.top + (bottom - y))};
        if (WriteImageToSurface2D(
                image, alphaImage, &part, static_cast<int32_t>(left - surface->graphX),
                static_cast<int32_t>(top - surface->graphY), record->pieces[i]) != 0) {
            return -1;
        }
    }
    return 0;
}
