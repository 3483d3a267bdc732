// display_clipper.cpp: clippers. A clipper bound to a window keeps blits onto the surface it
// is attached to inside that window's client area.
#include "platform/display/display_internal.h"

#include <algorithm>
#include <new>

int32_t PlatformCreateClipper(DisplayDevice* device, DisplayClipper** out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!IsLiveDevice(device)) return DDERR_INVALIDPARAMS;
    auto* clipper = new (std::nothrow) DisplayClipper;
    if (clipper == nullptr) return DDERR_OUTOFMEMORY;
    // PlatformSetClipperWindow and PlatformSetSurfaceClipper treat a null device as a sign that
    // the clipper has outlived its device, and refuse it.
    clipper->device = device;
    device->clippers.push_back(clipper);
    *out = clipper;
    return DD_OK;
}

int32_t PlatformSetClipperWindow(DisplayClipper* clipper, PlatformWindow* window) {
    if (clipper == nullptr) return DDERR_INVALIDPARAMS;
    if (clipper->device == nullptr) return DDERR_GENERIC;
    // A null window is accepted and unbinds the clipper.
    if (window != nullptr && !WindowIsLive(window)) return DDERR_INVALIDPARAMS;
    clipper->window = window;
    return DD_OK;
}

int32_t PlatformSetSurfaceClipper(DisplaySurface* surface, DisplayClipper* clipper) {
    if (surface == nullptr) return DDERR_INVALIDPARAMS;
    if (surface->device == nullptr) return DDERR_SURFACELOST;
    if (clipper != nullptr && clipper->device == nullptr) return DDERR_GENERIC;
    if (clipper == surface->clipper) return DD_OK;
    if (clipper != nullptr) ++clipper->refs;  // the surface holds one reference
    DisplayClipper* old = surface->clipper;
    surface->clipper = clipper;
    // Released only after surface->clipper has been replaced, because this may delete the old
    // clipper and the surface must not be left pointing at it.
    if (old != nullptr) PlatformReleaseClipper(old);
    return DD_OK;
}

void PlatformReleaseClipper(DisplayClipper* clipper) {
    // Each release drops one reference. With the count at 2, say the creator's and one surface's,
    // the first call leaves 1 and the clipper stays; the second deletes it and takes it off its
    // device's list.
    if (clipper == nullptr || --clipper->refs > 0) return;
    if (clipper->device != nullptr) {
        auto& list = clipper->device->clippers;
        list.erase(std::remove(list.begin(), list.end(), clipper), list.end());
    }
    delete clipper;
}
