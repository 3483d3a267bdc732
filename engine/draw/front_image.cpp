// front_image.cpp: the software front screen. primaryImage is what drawing on the front screen
// changes; the window shows it only where it is presented, and a flip replaces what the window
// shows, so primaryImage is read back from the window before the next front-screen draw.
#include "draw/front_image.h"

#include "app/app_state.h"
#include "draw/draw_entry.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "software/memimg.h"
#include "support/tracked_memory.h"

#include "platform/display/display.h"

#include <algorithm>
#include <cstring>

namespace {

// Nonzero once the window shows something primaryImage does not hold. MarkFrontImageStale sets it
// and SyncFrontImage clears it; it starts at 0, so nothing is read back before the first mark.
int32_t& FrontImageStale() {
    static int32_t stale = 0;
    return stale;
}

// Bytes in a DIB row, rounded up to a multiple of 4: 5 pixels of 16 bits are 80 bits, (80 + 31) /
// 32 = 3 words, so 12 bytes for 10 bytes of pixels.
int32_t DibStride(int32_t width, int32_t bitCount) { return (width * bitCount + 31) / 32 * 4; }

// Copies the window into a compatible bitmap, then has GDI convert that bitmap to the image's own
// pixel layout. Each later step runs only if the earlier one gave a handle, and the clean-up at
// the end releases just what was obtained.
int32_t SyncThroughWindowDC(MEMIMG& image) {
    PlatformWindow* window = Core().window;
    DeviceContext* windowDC = PlatformGetWindowDC(window);
    if (windowDC == nullptr) return -1;
    const int32_t w = image.width;
    const int32_t h = image.height;
    int32_t result = -1;
    DeviceContext* memoryDC = PlatformCreateCompatibleDC(windowDC);
    GdiBitmap* bitmap =
        memoryDC != nullptr ? PlatformCreateCompatibleBitmap(windowDC, w, h) : nullptr;
    if (bitmap != nullptr) {
        GdiBitmap* previous = PlatformSelectBitmap(memoryDC, bitmap);
        PlatformBitBlt(memoryDC, 0, 0, w, h, windowDC, 0, 0);
        // GetDIBits requires that the bitmap not be selected into a device context, so the
        // previous one goes back first. This also leaves the bitmap free to be deleted.
        PlatformSelectBitmap(memoryDC, previous);
        const DibDescription dib = DescribeMemImgDib(image, w);
        const int32_t stride = DibStride(w, dib.bitCount);
        // With equal row lengths GDI can write straight into the image. Otherwise its rows would
        // drift from the image's, so they go through a buffer and are copied one by one.
        if (stride == image.pitch) {
            result = PlatformGetDIBits(memoryDC, bitmap, 0, h, image.pixels, &dib) > 0 ? 0 : -1;
        } else {
            // The DIB's rows are packed to 4 bytes, the image's to its own pitch.
            const int64_t bytes = static_cast<int64_t>(stride) * h;
            // The size is worked out in 64 bits and must fit the allocator's 32-bit argument; a
            // size of zero or one too large leaves rows null and the result at -1.
            auto* rows =
                bytes > 0 && bytes <= INT32_MAX
                    ? static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(bytes), "", __LINE__))
                    : nullptr;
            if (rows != nullptr && PlatformGetDIBits(memoryDC, bitmap, 0, h, rows, &dib) > 0) {
                // Only the pixels are copied, without the padding of either row, so a pitch larger
                // than the DIB's stride keeps its extra bytes untouched.
                const size_t rowBytes = static_cast<size_t>(w) * (dib.bitCount / 8);
                for (int32_t y = 0; y < h; ++y) {
                    std::memcpy(image.pixels + static_cast<ptrdiff_t>(y) * image.pitch,
                                rows + static_cast<ptrdiff_t>(y) * stride, rowBytes);
                }
                result = 0;
            }
            TrackedFree(rows);
        }
        PlatformDeleteGdiBitmap(bitmap);
    }
    if (memoryDC != nullptr) PlatformDeleteDC(memoryDC);
    PlatformReleaseWindowDC(window, windowDC);
    return result;
}

// Reads the image's area of the primary surface and converts it from the screen's format to the
// image's.
int32_t SyncThroughPrimary(MEMIMG& image) {
    ScreenRecord& screen = ScreenState();
    if (screen.primarySurface == nullptr) return -1;
    int32_t x, y;
    FrontScreenOrigin(&x, &y);
    const RECT onPrimary{x, y, x + image.width, y + image.height};
    SurfaceDesc desc{};
    if (PlatformLockSurface(screen.primarySurface, &onPrimary, &desc,
                            DDLOCK_WAIT | DDLOCK_READONLY) != DD_OK) {
        return -1;
    }
    // The lock already starts at the front screen's origin, so the conversion counts from (0, 0)
    // and the origin must not be added a second time.
    const RECT whole{0, 0, image.width, image.height};
    ConvertImageRect(image.pixels, image.pitch, image.format, desc.lpSurface, desc.lPitch,
                     &screen.screenFormat, nullptr, 0, nullptr, 0, 0, &whole, 0, 0, 0, 0, 0, 0, 0);
    PlatformUnlockSurface(screen.primarySurface);
    return 0;
}

}  // namespace

void FrontScreenOrigin(int32_t* x, int32_t* y) {
    // With the client area at (200, 150), image pixel (0, 0) lies at (200, 150) on the primary.
    // Without a window the two coincide.
    const EngineCore& c = Core();
    *x = c.windowed != 0 ? c.clientRect.left : 0;
    *y = c.windowed != 0 ? c.clientRect.top : 0;
}

DibDescription DescribeMemImgDib(const MEMIMG& image, int32_t width) {
    DibDescription dib{};
    dib.width = width;
    // A negative height marks a DIB whose first row in memory is the top one, which is how the
    // image's rows are laid out.
    dib.height = -image.height;
    // Counts the storage of a pixel, not its colour bits, so a format with 15 colour bits in two
    // bytes is described as 16; the masks say where the channels are.
    dib.bitCount = MemImgPixelBytes(&image) * 8;
    dib.compression = BI_BITFIELDS;
    if (image.format != nullptr) {
        dib.masks[0] = image.format->redMask;
        dib.masks[1] = image.format->greenMask;
        dib.masks[2] = image.format->blueMask;
    }
    dib.colors = nullptr;
    return dib;
}

// Called by PresentBackBuffer once a software frame has been shown. It only sets the flag, so
// frames that are never followed by front-screen access cost no read-back.
void MarkFrontImageStale() { FrontImageStale() = 1; }

int32_t SyncFrontImage() {
    // Drawing calls this before each front-screen shape, and only the first call after a mark does
    // the copy.
    if (FrontImageStale() == 0) return 0;
    ScreenRecord& screen = ScreenState();
    MEMIMG& image = screen.primaryImage;
    if (image.marker != MEMIMG_MARKER) return -1;
    const int32_t result =
        screen.hardwareDisabled != 0 ? SyncThroughWindowDC(image) : SyncThroughPrimary(image);
    // Cleared whatever the read returned, so the next attempt comes after the next mark.
    FrontImageStale() = 0;
    return result;
}

int32_t PresentFrontRect(const RECT* rect) {
    if (rect == nullptr) return 0;
    ScreenRecord& screen = ScreenState();
    MEMIMG& image = screen.primaryImage;
    if (image.marker != MEMIMG_MARKER) return -1;
    const int32_t w = ScreenWidthOrDefault();
    const int32_t h = ScreenHeightOrDefault();
    RECT area = *rect;
    // The image may be smaller or larger than the screen; clipping to the smaller of the two keeps
    // the copy inside both. A rectangle with nothing left counts as success.
    const RECT bounds{0, 0, std::min(w, image.width), std::min(h, image.height)};
    ClipRect(&area, &bounds);
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return 0;

    if (screen.hardwareDisabled != 0) {
        PlatformWindow* window = Core().window;
        DeviceContext* dc = PlatformGetWindowDC(window);
        if (dc == nullptr) return -1;
        // Row pitch as the DIB's width: the rows of the image are exactly one DIB row apart.
        const int32_t pixelBytes = MemImgPixelBytes(&image);
        const DibDescription dib = DescribeMemImgDib(image, image.pitch / pixelBytes);
        // The source y is counted up from the image's last row: for an image 480 high and an area
        // whose bottom is 100, it is 380.
        PlatformStretchDIBits(dc, area.left, area.top, width, height, area.left,
                              image.height - area.bottom, width, height, image.pixels, &dib);
        PlatformReleaseWindowDC(window, dc);
        return 0;
    }

    if (screen.primarySurface == nullptr) return -1;
    int32_t x, y;
    FrontScreenOrigin(&x, &y);
    const RECT onPrimary{area.left + x, area.top + y, area.right + x, area.bottom + y};
    SurfaceDesc desc{};
    if (PlatformLockSurface(screen.primarySurface, &onPrimary, &desc,
                            DDLOCK_WAIT | DDLOCK_WRITEONLY) != DD_OK) {
        return -1;
    }
    // Describes just the locked rectangle as an image of its own, so the copy writes at (0, 0)
    // while reading from area.left and area.top.
    DecodedImage target{};
    target.format = screen.screenFormat;
    target.width = width;
    target.height = height;
    target.pitch = desc.lPitch;
    target.pixels = desc.lpSurface;
    ReadMemImgToImage(&target, &image, area.left, area.top, width, height, 0, 0);
    PlatformUnlockSurface(screen.primarySurface);
    return 0;
}
