// display_palette.cpp: 8-bit palettes. An 8-bit surface's indices mean the colours of its
// palette; a primary shows them through it, so changing the entries repaints it.
#include "platform/display/display_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Comparing count with 256 - first avoids the overflow that first + count could suffer. An empty
// range at first = 256 is accepted; 250 with a count of 7 is not.
bool RangeValid(int32_t first, int32_t count) {
    return first >= 0 && count >= 0 && first <= 256 && count <= 256 - first;
}

// Only usable primaries are redrawn, since other surfaces are not themselves on the screen.
// Without a device there is no surface list to walk.
void RepaintUsers(DisplayPalette* palette) {
    if (palette->device == nullptr) return;
    for (DisplaySurface* s : palette->device->surfaces) {
        if (IsPrimary(s) && s->palette == palette && SurfaceUsable(s))
            ShowSurfaceRect(s, RECT{0, 0, s->width, s->height});
    }
}

}  // namespace

// out is cleared before the other checks, so a failed call leaves it null. entries must hold a
// complete palette, because all of it is copied.
int32_t PlatformCreatePalette(DisplayDevice* device, uint32_t caps, const uint8_t (*entries)[4],
                              DisplayPalette** out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!IsLiveDevice(device) || entries == nullptr) return DDERR_INVALIDPARAMS;
    if (!(caps & DDPCAPS_8BIT)) return DDERR_UNSUPPORTED;  // 8-bit palettes only
    auto* palette = new (std::nothrow) DisplayPalette;
    if (palette == nullptr) return DDERR_OUTOFMEMORY;
    palette->device = device;
    std::memcpy(palette->entries, entries, sizeof(PaletteEntries));
    device->palettes.push_back(palette);
    *out = palette;
    return DD_OK;
}

// entries[0] goes to slot first, so the caller passes just the part that changes. A palette
// without a device is refused before anything is written.
int32_t PlatformSetPaletteEntries(DisplayPalette* palette, int32_t first, int32_t count,
                                  const uint8_t (*entries)[4]) {
    if (palette == nullptr || entries == nullptr || !RangeValid(first, count))
        return DDERR_INVALIDPARAMS;
    if (palette->device == nullptr) return DDERR_GENERIC;
    std::memcpy(palette->entries[first], entries, static_cast<size_t>(count) * 4);
    RepaintUsers(palette);
    return DD_OK;
}

int32_t PlatformGetPaletteEntries(DisplayPalette* palette, int32_t first, int32_t count,
                                  uint8_t (*entries)[4]) {
    if (palette == nullptr || entries == nullptr || !RangeValid(first, count))
        return DDERR_INVALIDPARAMS;
    if (palette->device == nullptr) return DDERR_GENERIC;
    std::memcpy(entries, palette->entries[first], static_cast<size_t>(count) * 4);
    return DD_OK;
}

int32_t PlatformSetSurfacePalette(DisplaySurface* surface, DisplayPalette* palette) {
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    if (surface->device == nullptr) return DDERR_SURFACELOST;
    // Null is allowed for any format, since it only detaches the current palette.
    if (palette != nullptr && !surface->layout.indexed) return DDERR_INVALIDPIXELFORMAT;
    if (palette != nullptr && palette->device == nullptr) return DDERR_GENERIC;
    // Leaves the reference counts alone when nothing changes.
    if (palette == surface->palette) return DD_OK;
    if (palette != nullptr) ++palette->refs;  // the surface holds one reference
    DisplayPalette* old = surface->palette;
    // The surface is switched before the old palette is released, because that release may delete
    // it.
    surface->palette = palette;
    if (old != nullptr) PlatformReleasePalette(old);
    if (IsPrimary(surface) && SurfaceUsable(surface))
        ShowSurfaceRect(surface, RECT{0, 0, surface->width, surface->height});
    return DD_OK;
}

// Drops one reference. The last one takes the palette off its device's list before deleting it, so
// the list does not keep a dangling pointer.
void PlatformReleasePalette(DisplayPalette* palette) {
    if (palette == nullptr || --palette->refs > 0) return;
    if (palette->device != nullptr) {
        auto& list = palette->device->palettes;
        list.erase(std::remove(list.begin(), list.end(), palette), list.end());
    }
    delete palette;
}
