// draw_entry_support.h: the engine started one of the three ways of drawing, pictures made into
// graphs and into reference MEMIMGs, and what the engine drew read back as 0x00RRGGBB values
// (back buffer, a graph's storage, the window) for comparison with the drawing family's result.
#pragma once

#include "common/engine_fixture.h"
#include "core/api_lock.h"
#include "core/core_state.h"
#include "core/window.h"
#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/graph_load.h"
#include "graphics/screen.h"
#include "graphics/screen_setup.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "software/memimg.h"
#include "software/software_draw.h"

#include "platform/display/display.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace drawtest {

inline const char* MethodName(int32_t method) {
    switch (method) {
        case DRAWING_METHOD_HARDWARE:
            return "Hardware";
        case DRAWING_METHOD_SOFTWARE:
            return "Software";
        default:
            return "SoftwareGdi";
    }
}

// A deterministic picture; about one pixel in six is black (the transparent colour).
inline void MakePicture(DecodedImage* image, int32_t width, int32_t height, uint32_t seed) {
    ASSERT_EQ(AllocImageRGB24(width, height, image), 0);
    uint32_t s = seed * 2654435761u + 12345u;
    const int32_t bytes = image->format.pixelBytes;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            int32_t r = static_cast<int32_t>((s >> 24) & 0xFF);
            int32_t g = static_cast<int32_t>((s >> 16) & 0xFF);
            int32_t b = static_cast<int32_t>((s >> 8) & 0xFF);
            if (((s >> 4) % 6) == 0) r = g = b = 0;
            const uint32_t v = PixelFromRgba(&image->format, r, g, b, 255);
            std::memcpy(static_cast<uint8_t*>(image->pixels) +
                            static_cast<ptrdiff_t>(y) * image->pitch + x * bytes,
                        &v, static_cast<size_t>(bytes));
        }
    }
}

inline uint32_t PictureRgb(const DecodedImage& image, int32_t x, int32_t y) {
    uint32_t v = 0;
    std::memcpy(&v,
                static_cast<const uint8_t*>(image.pixels) +
                    static_cast<ptrdiff_t>(y) * image.pitch + x * image.format.pixelBytes,
                static_cast<size_t>(image.format.pixelBytes));
    return ConvertPixel(GetMemImgFormat(MEMIMG_KIND_XRGB8888, 0, 0), &image.format, v) & 0xFFFFFF;
}

// The picture as an XRGB8888 MEMIMG (colour key black), as the drawing family reads it.
inline void PictureToMemImg(const DecodedImage& image, MEMIMG* out) {
    std::memset(out, 0, sizeof(*out));
    ASSERT_EQ(InitMemImg(out, image.width, image.height, -1, 0, MEMIMG_KIND_XRGB8888, 0, 0), 0);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t v = PictureRgb(image, x, y);
            std::memcpy(out->pixels + static_cast<ptrdiff_t>(y) * out->pitch + x * 4, &v, 4);
        }
    }
}

inline std::vector<uint32_t> MemImgRgb(const MEMIMG& image) {
    std::vector<uint32_t> rgb(static_cast<size_t>(image.width) * image.height);
    const int32_t bytes = MemImgPixelBytes(&image);
    const PixelFormatInfo* xrgb = GetMemImgFormat(MEMIMG_KIND_XRGB8888, 0, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, image.pixels + static_cast<ptrdiff_t>(y) * image.pitch + x * bytes,
                        static_cast<size_t>(bytes));
            rgb[static_cast<size_t>(y) * image.width + x] =
                ConvertPixel(xrgb, image.format, v) & 0xFFFFFF;
        }
    }
    return rgb;
}

// Rows of pixels in format at pixels/pitch as 0x00RRGGBB.
inline std::vector<uint32_t> RowsRgb(const uint8_t* pixels, int32_t pitch, int32_t width,
                                     int32_t height, const PixelFormatInfo& format) {
    std::vector<uint32_t> rgb(static_cast<size_t>(width) * height);
    const PixelFormatInfo* xrgb = GetMemImgFormat(MEMIMG_KIND_XRGB8888, 0, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, pixels + static_cast<ptrdiff_t>(y) * pitch + x * format.pixelBytes,
                        format.pixelBytes);
            rgb[static_cast<size_t>(y) * width + x] = ConvertPixel(xrgb, &format, v) & 0xFFFFFF;
        }
    }
    return rgb;
}

// The back buffer: backImage in software rendering, the locked back surface otherwise.
inline std::vector<uint32_t> ReadBackBuffer() {
    ScreenRecord& s = ScreenState();
    if (s.screensInSystemMemory != 0) return MemImgRgb(s.backImage);
    SurfaceDesc desc{};
    EXPECT_EQ(PlatformLockSurface(s.backSurface, nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY),
              DD_OK);
    if (desc.lpSurface == nullptr) return {};
    std::vector<uint32_t> rgb =
        RowsRgb(static_cast<const uint8_t*>(desc.lpSurface), desc.lPitch, ScreenWidthOrDefault(),
                ScreenHeightOrDefault(), s.screenFormat);
    PlatformUnlockSurface(s.backSurface);
    return rgb;
}

inline SurfaceDataRecord* GraphStorage(Handle graph, const Surface2D** surfaceOut = nullptr) {
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return nullptr;
    const Surface2D* surface = GetSurface2D(record->pieces[0]);
    if (surfaceOut != nullptr) *surfaceOut = surface;
    return surface != nullptr ? GetSurfaceData(surface->surfaceData) : nullptr;
}

// A graph's pixels through its storage lock.
inline std::vector<uint32_t> ReadGraph(Handle graph) {
    const Surface2D* surface = nullptr;
    if (GraphStorage(graph, &surface) == nullptr) return {};
    int32_t pitch = 0;
    uint8_t* pointer = nullptr;
    const PixelFormatInfo* format = nullptr;
    const RECT rect{surface->storageX, surface->storageY, surface->storageX + surface->width,
                    surface->storageY + surface->height};
    EXPECT_GE(LockSurfaceData(surface->surfaceData, &pitch, &pointer, 0, &rect, &format), 0);
    if (pointer == nullptr || format == nullptr) return {};
    std::vector<uint32_t> rgb = RowsRgb(pointer, pitch, surface->width, surface->height, *format);
    UnlockSurfaceData(surface->surfaceData);
    return rgb;
}

// What the window shows, through a bitmap copy of its DC.
inline std::vector<uint32_t> ReadWindow(int32_t width, int32_t height) {
    PlatformWindow* window = Core().window;
    DeviceContext* dc = PlatformGetWindowDC(window);
    EXPECT_NE(dc, nullptr);
    if (dc == nullptr) return {};
    DeviceContext* memory = PlatformCreateCompatibleDC(dc);
    GdiBitmap* bitmap = PlatformCreateCompatibleBitmap(dc, width, height);
    GdiBitmap* previous = PlatformSelectBitmap(memory, bitmap);
    EXPECT_TRUE(PlatformBitBlt(memory, 0, 0, width, height, dc, 0, 0));
    PlatformSelectBitmap(memory, previous);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    DibDescription dib{};
    dib.width = width;
    dib.height = -height;
    dib.bitCount = 32;
    dib.compression = BI_BITFIELDS;
    dib.masks[0] = 0xFF0000;
    dib.masks[1] = 0xFF00;
    dib.masks[2] = 0xFF;
    EXPECT_EQ(PlatformGetDIBits(memory, bitmap, 0, height, pixels.data(), &dib), height);
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    PlatformDeleteGdiBitmap(bitmap);
    PlatformDeleteDC(memory);
    PlatformReleaseWindowDC(window, dc);
    return pixels;
}

// Compares two images of 0x00RRGGBB values, reporting the mismatch count and the first one.
inline void ExpectSamePixels(const std::vector<uint32_t>& actual,
                             const std::vector<uint32_t>& expected, int32_t width,
                             const std::string& label) {
    ASSERT_EQ(actual.size(), expected.size()) << label;
    size_t mismatches = 0, first = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            if (mismatches == 0) first = i;
            ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0u) << label << ": first at (" << first % width << ", " << first / width
                              << ") got " << std::hex << actual[first] << " expected "
                              << expected[first];
}

// The engine, started one way of drawing on a 640 x 480 x 32 screen (in a window unless asked
// otherwise). The test
// holds the engine lock while it calls the engine's own functions, as the public ones do, so
// the ProcessMessage thread never runs in between.
class DrawingEngineFixture : public EngineFixture {
protected:
    void StartEngine(int32_t method, int32_t depth = 32, int32_t windowed = TRUE) {
        ASSERT_EQ(ChangeWindowModeInternal(windowed), 0);
        ASSERT_EQ(SetDrawingMethodInternal(method), 0);
        ASSERT_EQ(SetScreenModeInternal(640, 480, depth, -1), 0);
        ASSERT_EQ(InitEngine(), 0);
        started_ = true;
        ApiLockAcquire();
        ASSERT_EQ(SelectDrawTargetInternal(DRAW_SCREEN_BACK), 0);
    }
    void TearDown() override {
        if (started_) {
            ApiLockRelease();
            EndEngine();
        }
        EngineFixture::TearDown();
    }

    Handle GraphOfPicture(int32_t width, int32_t height, uint32_t seed, DecodedImage* keep) {
        MakePicture(keep, width, height, seed);
        return CreateGraphFromImage(keep, nullptr, 1);
    }

    bool started_ = false;
};

}  // namespace drawtest
