// display_device.cpp: the display device: creation and release, the cooperative level, display
// modes as the device sees them, and what the device reports about itself.
#include "platform/display/display_internal.h"

#include <algorithm>
#include <cstdio>
#include <new>

// Process-wide list of the devices that exist, which also decides whether a device pointer may be
// used: the calls below look the pointer up here before reading through it. Creation adds to the
// list; release takes the device out, cuts its surfaces, clippers and palettes loose and then
// deletes it. PlatformSetCooperativeLevel has to grant the exclusive level before
// PlatformSetDisplayMode passes a request on to the emulated mode. The queries report that mode,
// or a fixed memory budget less what the device's own surfaces take.
std::vector<DisplayDevice*>& LiveDevices() {
    static std::vector<DisplayDevice*> devices;
    return devices;
}

void MarkAllSurfacesLost() {
    for (DisplayDevice* device : LiveDevices()) {
        for (DisplaySurface* surface : device->surfaces) surface->lost = true;
    }
}

int32_t PlatformCreateDisplayDevice(DisplayDevice** out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Runs before the allocation, so a failure here leaves nothing to undo and the caller keeps
    // the null stored above.
    if (!EnsureDisplay()) return DDERR_GENERIC;
    auto* device = new (std::nothrow) DisplayDevice;
    if (device == nullptr) return DDERR_OUTOFMEMORY;
    LiveDevices().push_back(device);
    *out = device;
    return DD_OK;
}

void PlatformReleaseDisplayDevice(DisplayDevice* device) {
    auto& devices = LiveDevices();
    auto it = std::find(devices.begin(), devices.end(), device);
    // The search compares pointer values only, so null or a device already removed is ignored
    // without being dereferenced.
    if (it == devices.end()) return;
    // From here IsLiveDevice refuses the device, though the object stays readable until the delete
    // at the end.
    devices.erase(it);
    // What is still alive stays a valid object for its owner to release, but is cut off.
    for (DisplaySurface* surface : device->surfaces) {
        // Called while the surface still points to its device; the next lines cut that link.
        if (surface->kind == SurfaceKind::ScreenPrimary) ScreenPrimaryChanged(surface, false);
        surface->device = nullptr;
        surface->lost = true;
    }
    // These objects can outlive the device, so their back pointers must not be left dangling.
    for (DisplayClipper* clipper : device->clippers) clipper->device = nullptr;
    for (DisplayPalette* palette : device->palettes) palette->device = nullptr;
    DeviceGone(device);
    delete device;
}

bool IsLiveDevice(DisplayDevice* device) {
    auto& devices = LiveDevices();
    return device != nullptr && std::find(devices.begin(), devices.end(), device) != devices.end();
}

int32_t PlatformSetCooperativeLevel(DisplayDevice* device, PlatformWindow* window, uint32_t flags) {
    if (!IsLiveDevice(device)) return DDERR_INVALIDPARAMS;
    // Only these three bits choose the mode; other bits do not affect the checks but are stored
    // with the level.
    const uint32_t mode = flags & (DDSCL_NORMAL | DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    // Normal must stand alone and exclusive must come with full screen; a mix such as normal with
    // exclusive, or none of the three, is refused.
    if (mode == DDSCL_NORMAL) {
        if (window != nullptr && !WindowIsLive(window)) return DDERR_INVALIDPARAMS;
    } else if (mode == (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) {
        if (window == nullptr || !WindowIsLive(window)) return DDERR_INVALIDPARAMS;
        // Only another device blocks the request, so the current holder may set the exclusive
        // level again, for instance with a different window.
        for (DisplayDevice* other : LiveDevices()) {
            if (other != device && (other->level & DDSCL_EXCLUSIVE))
                return DDERR_EXCLUSIVEMODEALREADYSET;
        }
    } else {
        return DDERR_INVALIDPARAMS;
    }
    // Stored only after every check has passed, so a refused call leaves the previous level and
    // window in force.
    device->level = flags;
    device->window = window;
    return DD_OK;
}

int32_t PlatformSetDisplayMode(DisplayDevice* device, int32_t width, int32_t height,
                               int32_t bitsPerPixel, int32_t refreshRate) {
    if (!IsLiveDevice(device)) return DDERR_INVALIDPARAMS;
    if (!(device->level & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
    return ApplyEmulatedMode(device->window, device, width, height, bitsPerPixel, refreshRate);
}

int32_t PlatformRestoreDisplayMode(DisplayDevice* device) {
    if (!IsLiveDevice(device)) return DDERR_INVALIDPARAMS;
    return RestoreEmulatedMode();
}

int32_t PlatformGetDisplayMode(DisplayDevice* device, SurfaceDesc* out) {
    if (!IsLiveDevice(device) || out == nullptr) return DDERR_INVALIDPARAMS;
    DisplayModeInfo mode;
    if (!CurrentDisplayMode(&mode)) return DDERR_GENERIC;
    *out = SurfaceDesc{};
    out->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    out->dwWidth = static_cast<uint32_t>(mode.width);
    out->dwHeight = static_cast<uint32_t>(mode.height);
    // Rounds the row up to a multiple of 4 bytes: 1366 pixels of 3 bytes make 4098, which becomes
    // 4100.
    out->lPitch = static_cast<int32_t>((static_cast<int64_t>(mode.width) * mode.layout.bytes + 3) &
                                       ~int64_t{3});
    out->dwRefreshRate = static_cast<uint32_t>(mode.refresh);
    out->ddpfPixelFormat = DDFormatFromLayout(mode.layout);
    return DD_OK;
}

static uint32_t VideoMemoryUsed(DisplayDevice* device) {
    uint64_t used = 0;
    for (DisplaySurface* s : device->surfaces) {
        if (s->caps & DDSCAPS_VIDEOMEMORY) used += s->bytes;
    }
    // Capped at the reported total so that the callers' unsigned subtraction cannot wrap: 300 MiB
    // of surfaces count as 256 MiB and leave 0 free.
    return static_cast<uint32_t>(std::min<uint64_t>(used, kReportedVideoMemory));
}

int32_t PlatformGetDisplayCaps(DisplayDevice* device, DisplayCaps* out) {
    if (!IsLiveDevice(device) || out == nullptr) return DDERR_INVALIDPARAMS;
    // No overlay hardware: both stretch factors are 0.
    *out = DisplayCaps{0, 0, kReportedVideoMemory, kReportedVideoMemory - VideoMemoryUsed(device)};
    return DD_OK;
}

int32_t PlatformGetDeviceIdentifier(DisplayDevice* device, DisplayDeviceIdentifier* out) {
    if (!IsLiveDevice(device) || out == nullptr) return DDERR_INVALIDPARAMS;
    *out = DisplayDeviceIdentifier{};
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL returns null when no video driver is initialised, and null must not reach the %s below.
    if (driver == nullptr) driver = "none";
    SDL_version version;
    SDL_GetVersion(&version);
    std::snprintf(out->szDriver, sizeof(out->szDriver), "SDL2 %s", driver);
    std::snprintf(out->szDescription, sizeof(out->szDescription),
                  "Vaskel display on SDL %u.%u.%u (%s video)", version.major, version.minor,
                  version.patch, driver);
    // Packs 16-bit fields from the top down, leaving the lowest one zero: major 2, minor 3, patch
    // 4 give 0x0002000300040000.
    out->driverVersion = static_cast<uint64_t>(version.major) << 48 |
                         static_cast<uint64_t>(version.minor) << 32 |
                         static_cast<uint64_t>(version.patch) << 16;
    return DD_OK;
}

int32_t PlatformGetAvailableVidMem(DisplayDevice* device, uint32_t, uint32_t* total,
                                   uint32_t* free) {
    if (!IsLiveDevice(device)) return DDERR_INVALIDPARAMS;
    // Either result pointer may be null when the caller wants only the other figure; the unnamed
    // flags argument has no influence.
    if (total != nullptr) *total = kReportedVideoMemory;
    if (free != nullptr) *free = kReportedVideoMemory - VideoMemoryUsed(device);
    return DD_OK;
}
