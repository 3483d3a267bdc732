// surface_data_access.cpp: working on a surface data record's storage: colour key, loss and
// restore, nested locks and colour fills.
#include "graphics/surface_data.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "support/log.h"

#include "platform/display/display.h"

namespace {

// Works on the pixels behind a surface data record, whether they lie in a MEMIMG or a display
// surface: sets the colour key, restores lost surfaces, locks and fills. Locks nest: the first
// LockSurfaceData takes the real lock and stores pitch and pointer in the record, inner ones hand
// out the same values, and the UnlockSurfaceData that brings lockCount to 0 lets go. That last
// unlock and the fills raise texelVersion, so that a device copy can notice changed texels.
bool EightBitDisplay() { return ScreenState().screenDepth == 8; }

// The colour in the storage's own encoding.
uint32_t StorageColour(const SurfaceDataRecord* record, int32_t r, int32_t g, int32_t b,
                       int32_t a) {
    if (record->useMemImg == 0 && EightBitDisplay()) {
        return GetScreenColourInternal(r, g, b);
    }
    return PixelFromRgba(SurfaceDataFormat(record), r, g, b, a);
}

// rect (null: the whole storage) kept inside the storage; false when nothing is left.
bool StorageRect(const SurfaceDataRecord* record, const RECT* rect, RECT* out) {
    const RECT bounds{0, 0, record->width, record->height};
    *out = rect != nullptr ? *rect : bounds;
    ClipRect(out, &bounds);
    return out->right > out->left && out->bottom > out->top;
}

}  // namespace

int32_t SetSurfaceColourKey(Handle handle) {
    SurfaceDataRecord* record = GetSurfaceData(handle);
    if (record == nullptr) return -1;
    // A MEMIMG record has no surface and was given its key when the image was made, so this counts
    // as success.
    if (record->surface == nullptr) return 0;
    const uint32_t c = record->colourKey;
    uint32_t key;
    if (record->attributes.textureFlag != 0) {
        // A texture's key is in the texture's format, its colour channels only.
        const PixelFormatInfo* format = SurfaceDataFormat(record);
        if (format == nullptr) return LogWrite("テクスチャサーフェスのカラーキーの設定に失敗しました\n");
        // Alpha 0 and the mask keep alpha bits out of the key. Its low and high ends are equal, so
        // it names exactly one colour.
        key = PixelFromRgba(format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 0) &
              (format->redMask | format->greenMask | format->blueMask);
        const DDCOLORKEY textureKey{key, key};
        if (PlatformSetColorKey(record->surface, DDCKEY_SRCBLT, &textureKey) != DD_OK)
            return LogWrite("テクスチャサーフェスのカラーキーの設定に失敗しました\n");
        return 0;
    }
    // On an 8-bit display the key is 0 whatever colour the record holds.
    key = EightBitDisplay() ? 0 : GetScreenColourInternal((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    const DDCOLORKEY colourKey{key, key};
    if (PlatformSetColorKey(record->surface, DDCKEY_SRCBLT, &colourKey) != DD_OK) {
        return LogWrite("標準サーフェスのカラーキーの設定に失敗しました\n");
    }
    return 0;
}

int32_t RestoreSurfaceIfLost(Handle handle) {
    SurfaceDataRecord* record = GetSurfaceData(handle);
    if (record == nullptr || record->surface == nullptr) return 0;
    if (PlatformIsSurfaceLost(record->surface) != DDERR_SURFACELOST) return 0;
    PlatformRestoreSurface(record->surface);
    // Restored memory may have a new format: the key is put in again in that format.
    SetSurfaceColourKey(handle);
    // Tells the caller that the surface had been lost: restoring brings back the memory, not the
    // picture, so the pixels have to be written again.
    return -1;
}

int32_t LockSurfaceData(Handle handle, int32_t* pitchOut, uint8_t** pointerOut, int32_t writeOnly,
                        const RECT* rect, const PixelFormatInfo** formatOut) {
    SurfaceDataRecord* record = GetSurfaceData(handle);
    if (record == nullptr) return -1;
    // An inner lock ignores rect and writeOnly and gets the outer lock's pointer, which stands at
    // the corner of the outer rectangle. The -2 tells this case from a first lock; it too adds a
    // level that needs its own unlock.
    if (record->lockCount > 0) {
        record->lockCount += 1;
        if (pitchOut != nullptr) *pitchOut = record->lockPitch;
        if (pointerOut != nullptr) *pointerOut = record->lockPointer;
        if (formatOut != nullptr) *formatOut = SurfaceDataFormat(record);
        return -2;
    }
    if (record->useMemImg != 0) {
        MEMIMG& img = record->memImg;
        if (img.marker != MEMIMG_MARKER) return -1;
        RECT r{0, 0, 0, 0};
        if (rect != nullptr) {
            // A rectangle reaching outside the image would hand out foreign memory.
            if (rect->left < 0 || rect->top < 0 || rect->right > img.width ||
                rect->bottom > img.height || rect->left >= rect->right ||
                rect->top >= rect->bottom) {
                return -1;
            }
            r = *rect;
        }
        record->lockPitch = img.pitch;
        // Steps from the first pixel to the rectangle's corner: with top 2, left 3, a pitch of 256
        // and 4 bytes per pixel that is 2 × 256 + 3 × 4 = 524 bytes. Without a rectangle r is all
        // zero and the pointer stays at the first pixel.
        record->lockPointer = img.pixels + static_cast<ptrdiff_t>(r.top) * img.pitch +
                              static_cast<ptrdiff_t>(r.left) * MemImgPixelBytes(&img);
    } else {
        if (record->surface == nullptr) return -1;
        SurfaceDesc desc{};
        const uint32_t flags = DDLOCK_WAIT | (writeOnly != 0 ? DDLOCK_WRITEONLY : 0);
        if (PlatformLockSurface(record->surface, rect, &desc, flags) != DD_OK) {
            return LogWrite("グラフィックのロックに失敗しました");
        }
        record->lockPitch = desc.lPitch;
        record->lockPointer = static_cast<uint8_t*>(desc.lpSurface);
    }
    // Set only once the storage is locked, so a failed call leaves the record unlocked.
    record->lockCount = 1;
    if (pitchOut != nullptr) *pitchOut = record->lockPitch;
    if (pointerOut != nullptr) *pointerOut = record->lockPointer;
    if (formatOut != nullptr) *formatOut = SurfaceDataFormat(record);
    return 0;
}

int32_t UnlockSurfaceData(Handle handle) {
    SurfaceDataRecord* record = GetSurfaceData(handle);
    if (record == nullptr || record->lockCount <= 0) return -1;
    record->lockCount -= 1;
    if (record->lockCount > 0) return 0;
    // Raised after read locks too, as the record does not note which kind was taken.
    record->texelVersion += 1;
    if (record->surface != nullptr) PlatformUnlockSurface(record->surface);
    record->lockPitch = 0;
    record->lockPointer = nullptr;
    return 0;
}

int32_t FillSurfaceData(Handle handle, int32_t r, int32_t g, int32_t b, int32_t a,
                        const RECT* rect) {
    SurfaceDataRecord* record = GetSurfaceData(handle);
    if (record == nullptr) return -1;
    RECT area;
    if (!StorageRect(record, rect, &area)) return 0;
    // Raised before the fill is tried, so a failed fill also counts as a change, while an empty
    // area has already returned 0 without one.
    record->texelVersion += 1;
    if (record->useMemImg != 0) {
        if (record->memImg.marker != MEMIMG_MARKER) return -1;
        // A palette image has no colour of its own to fill with: its entries are the picture's.
        if (record->memImg.hasPalette != 0) return -1;
        FillMemImg(&record->memImg, &area, StorageColour(record, r, g, b, a));
        return 0;
    }
    if (DirectDraw().directDraw == nullptr || record->surface == nullptr) return -1;
    // A texture has no format while there is no 3D device, and StorageColour may need the format
    // to encode the colour.
    if (SurfaceDataFormat(record) == nullptr) return -1;
    const uint32_t colour = StorageColour(record, r, g, b, a);
    return PlatformBlt(record->surface, &area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT,
                       colour) == DD_OK
               ? 0
               : -1;
}
