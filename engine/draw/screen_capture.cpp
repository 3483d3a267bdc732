// screen_capture.cpp: the pixels of a screen or a graph described as a picture in memory and
// handed to the PNG writer. Software screens are read from their MEMIMGs (the front one first
// brought up to date with the window); display surfaces and graph storage are locked for
// reading while the file is written.
#include "draw/screen_capture.h"

#include "draw/draw_entry.h"
#include "draw/front_image.h"
#include "graphics/graph.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/device_draw.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "image/png_writer.h"
#include "software/memimg.h"

#include "platform/display/display.h"

#include <algorithm>
#include <vector>

namespace {

// A view of width x height pixels at pixels, in format (palette images get their entries).
DecodedImage ViewOf(const PixelFormatInfo& format, int32_t width, int32_t height, int32_t pitch,
                    void* pixels) {
    DecodedImage view{};
    view.format = format;
    view.width = width;
    view.height = height;
    view.pitch = pitch;
    view.pixels = pixels;
    return view;
}

int32_t SaveMemImg(const char* path, const MEMIMG& image, int32_t width, int32_t height) {
    if (image.marker != MEMIMG_MARKER || image.format == nullptr) return -1;
    PixelFormatInfo format = *image.format;
    if (image.hasPalette != 0) MemImgFormatWithPalette(&image, &format);
    const DecodedImage view = ViewOf(format, std::min(width, image.width),
                                     std::min(height, image.height), image.pitch, image.pixels);
    return SaveImageToPng(&view, path);
}

int32_t SaveSurfaceRect(const char* path, DisplaySurface* surface, int32_t x, int32_t y,
                        int32_t width, int32_t height) {
    if (surface == nullptr) return -1;
    const RECT rect{x, y, x + width, y + height};
    SurfaceDesc desc{};
    if (PlatformLockSurface(surface, &rect, &desc, DDLOCK_WAIT | DDLOCK_READONLY) != DD_OK)
        return -1;
    const DecodedImage view =
        ViewOf(ScreenState().screenFormat, width, height, desc.lPitch, desc.lpSurface);
    const int32_t result = SaveImageToPng(&view, path);
    PlatformUnlockSurface(surface);
    return result;
}

// The device's render target, read back.
int32_t SaveDeviceScreen(const char* path) {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (ReadDeviceScreen(&pixels, &width, &height) != 0) return -1;
    DecodedImage view{};
    SetPixelFormatInfo(&view.format, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);  // no alpha
    view.width = width;
    view.height = height;
    view.pitch = width * 4;
    view.pixels = pixels.data();
    return SaveImageToPng(&view, path);
}

int32_t SaveScreen(const char* path, int32_t target) {
    ScreenRecord& screen = ScreenState();
    const int32_t width = ScreenWidthOrDefault();
    const int32_t height = ScreenHeightOrDefault();
    if (DeviceDrawsScreen()) return SaveDeviceScreen(path);
    if (screen.screensInSystemMemory != 0) {
        if (target == DRAW_SCREEN_BACK) return SaveMemImg(path, screen.backImage, width, height);
        // After a flip the window shows the back image's frame, not primaryImage's pixels.
        SyncFrontImage();
        return SaveMemImg(path, screen.primaryImage, width, height);
    }
    if (target == DRAW_SCREEN_BACK)
        return SaveSurfaceRect(path, screen.backSurface, 0, 0, width, height);
    if (screen.tempPrimaryMode != 0)
        return SaveSurfaceRect(path, screen.tempPrimarySurface, 0, 0, width, height);
    int32_t x, y;
    FrontScreenOrigin(&x, &y);
    return SaveSurfaceRect(path, screen.primarySurface, x, y, width, height);
}

int32_t SaveGraph(const char* path, Handle graph) {
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr || record->attributes.textureFlag != 0 || record->pieceCount < 1)
        return -1;
    const Surface2D* piece = GetSurface2D(record->pieces[0]);
    const SurfaceDataRecord* data = piece != nullptr ? GetSurfaceData(piece->surfaceData) : nullptr;
    if (data == nullptr) return -1;
    const RECT rect{piece->storageX, piece->storageY, piece->storageX + piece->width,
                    piece->storageY + piece->height};
    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
    const PixelFormatInfo* format = nullptr;
    const int32_t locked = LockSurfaceData(piece->surfaceData, &pitch, &pixels, 0, &rect, &format);
    if (locked == -1) return -1;
    int32_t result = -1;
    // Already locked by someone else (-2): the pointer is theirs, for their rectangle.
    if (locked == 0 && format != nullptr) {
        PixelFormatInfo withPalette = *format;
        if (data->useMemImg != 0 && data->memImg.hasPalette != 0)
            MemImgFormatWithPalette(&data->memImg, &withPalette);
        const DecodedImage view = ViewOf(withPalette, piece->width, piece->height, pitch, pixels);
        result = SaveImageToPng(&view, path);
    }
    UnlockSurfaceData(piece->surfaceData);
    return result;
}

}  // namespace

int32_t SaveGraphToPngInternal(const char* path, int32_t target) {
    if (path == nullptr || path[0] == '\0') return -1;
    if (target == DRAW_SCREEN_FRONT || target == DRAW_SCREEN_BACK) return SaveScreen(path, target);
    return SaveGraph(path, target);
}
