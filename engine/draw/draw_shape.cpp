// draw_shape.cpp: shapes as runs of FillImageRect. In software mode the runs fill the draw
// screen's image directly; on the surface path one PrepareSurfaceDraw covers the shape's
// bounding box (clipped to the draw area) and every run fills the prepared image, so a shape
// costs one lock however many runs it has. The software front screen is read back before and
// shown after, as for graphs.
#include "draw/draw_shape.h"

#include "draw/draw_2d.h"
#include "draw/draw_entry.h"
#include "draw/draw_state.h"
#include "draw/front_image.h"
#include "draw/shape_spans.h"
#include "draw/surface_draw.h"
#include "graphics/graph.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/direct3d.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "image/decoded_image.h"
#include "software/memimg.h"
#include "software/software_draw.h"

#include "platform/display/display.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Where the runs go: an image in draw-screen coordinates shifted by (offsetX, offsetY). Runs
// are gathered and filled in batches, so the fill's settings are resolved once per batch.
struct SpanTarget {
    // A copy taken when the target is built, so one clip area, blend mode and bright tint hold for
    // the whole shape, across all its batches.
    SoftwareDrawState state;
    MEMIMG* image;
    int32_t offsetX, offsetY;
    uint32_t colour;
    int32_t count;
    // Room for one batch. A shape with 600 runs is filled in three goes: 256, 256 and, from the
    // caller's last Flush, 88.
    FillSpan spans[256];

    SpanTarget(const SoftwareDrawState& drawState, MEMIMG* target, int32_t x, int32_t y,
               uint32_t fillColour)
        : state(drawState), image(target), offsetX(x), offsetY(y), colour(fillColour), count(0) {}

    // Setting count back to 0 lets the same array take the next batch. GatherSpan calls this only
    // when the array is full, so whoever runs a generator must call it once more afterwards or the
    // last runs are lost; count may then be 0.
    void Flush() {
        FillImageSpansWith(state, image, spans, count, colour);
        count = 0;
    }
};

// The sink handed to the span generators; context must be the SpanTarget. Runs arrive in
// draw-screen coordinates and are stored in the image's own: with offsetX 100, a run from 110 to
// 120 becomes 10 to 20.
void GatherSpan(void* context, int32_t y, int32_t x0, int32_t x1) {
    SpanTarget& t = *static_cast<SpanTarget*>(context);
    t.spans[t.count++] = FillSpan{y - t.offsetY, x0 - t.offsetX, x1 - t.offsetX};
    // Flushing as soon as the array is full keeps a free slot for the next run, so the store above
    // needs no check of its own.
    if (t.count == static_cast<int32_t>(std::size(t.spans))) t.Flush();
}

// Right and bottom are exclusive, so rectangles that only touch do not meet: 0..10 and 10..20 give
// left 10 and right 10, hence false. out is written even then, and is not a usable rectangle
// unless the result is true.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    return out->left < out->right && out->top < out->bottom;
}

// Draws a shape whose pixels lie inside bounds: generate(clip, sink, context) produces its runs
// inside clip (draw-screen coordinates).
template <typename Generate>
int32_t DrawShape(const RECT& bounds, uint32_t colour, Generate generate) {
    DrawScreenState& ds = DrawScreen();
    // An empty draw area is a success with nothing drawn, and it is tested before the display, so
    // it gives 0 even when no display is available.
    if (ds.drawAreaEmpty != 0) return 0;
    if (DisplayAvailable() == 0) return -1;
    RECT clip;
    // A shape wholly outside the draw area ends here with 0, before any image is read back or
    // surface prepared.
    if (!Intersect(bounds, ds.drawArea, &clip)) return 0;

    if (SoftwareModeActive() != 0) {
        MEMIMG view;
        SpanTarget target(DrawStateWithArea(ds.drawArea), DrawScreenImage(&view), 0, 0, colour);
        if (target.image == nullptr) return -1;
        const bool front = ds.drawScreen == DRAW_SCREEN_FRONT;
        // PresentFrontRect below copies all of clip, not just the runs. Pixels between the runs
        // must therefore match what the window shows, or old content would appear around the
        // shape.
        if (front) SyncFrontImage();
        generate(clip, GatherSpan, &target);
        target.Flush();
        if (front) PresentFrontRect(&clip);
        return 0;
    }

    // 3D drawing still pending goes out and the scene is closed before the surface is prepared, so
    // earlier drawing ends up beneath the shape.
    FlushPending3D();
    End3DScene();
    SurfaceDrawPlan plan{};
    // colour is passed by address and the span target is built only afterwards, so the runs use
    // the value as this call leaves it.
    if (PrepareSurfaceDraw(-1, 0, nullptr, &clip, 1, nullptr, &colour, &plan) != 0) return -1;
    // Without a destination there is nothing to fill, but the preparation succeeded, so
    // FinishSurfaceDraw still has to run and the result is 0.
    if (plan.destination != nullptr) {
        SpanTarget target(DrawStateWithArea(plan.area), plan.destination, plan.offsetX,
                          plan.offsetY, colour);
        generate(clip, GatherSpan, &target);
        target.Flush();
    }
    FinishSurfaceDraw();
    return 0;
}

// A pixel value of format as 0xAARRGGBB. One-byte pixels are palette indices whose entries hold
// the colour in the format's own channels.
uint32_t PixelToArgb(const PixelFormatInfo& format, uint32_t value) {
    // The index is replaced by its four-byte palette entry, after which the pixel converts like a
    // direct-colour one. The caller's format must already hold the right palette.
    if (format.pixelBytes == 1) std::memcpy(&value, format.palette[value & 0xFF], 4);
    PixelFormatInfo argb{};
    SetFormatARGB32(&argb);
    return ConvertPixel(&argb, &format, value);
}

// bytes must not exceed 4, the size of v. Starting from 0 clears the upper bytes of narrower
// pixels. Masking off alpha keeps the result from being negative, so it cannot be mistaken for the
// -1 of a failed read: 0xFF102030 comes back as 0x102030.
int32_t ReadPixelAt(const uint8_t* pixel, int32_t bytes, const PixelFormatInfo* format) {
    uint32_t v = 0;
    std::memcpy(&v, pixel, static_cast<size_t>(bytes));
    return static_cast<int32_t>(PixelToArgb(*format, v) & 0xFFFFFF);
}

int32_t ReadMemImgPixel(const MEMIMG& image, int32_t x, int32_t y) {
    if (image.marker != MEMIMG_MARKER || image.format == nullptr) return -1;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return -1;
    // The palette is filled into a local copy, so the format the image points to, which other
    // images may share, stays as it is.
    PixelFormatInfo format = *image.format;
    if (image.hasPalette != 0) MemImgFormatWithPalette(&image, &format);
    const int32_t bytes = MemImgPixelBytes(&image);
    return ReadPixelAt(
        image.pixels + static_cast<ptrdiff_t>(y) * image.pitch + static_cast<ptrdiff_t>(x) * bytes,
        bytes, &format);
}

}  // namespace

// The bounds decide which part of the target is prepared and clipped to, so LineBounds has to
// enclose each pixel LineSpans can produce; anything outside would be cut off.
int32_t DrawLineInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    return DrawShape(LineBounds(x1, y1, x2, y2), colour,
                     [&](const RECT& clip, ShapeSpanSink sink, void* context) {
                         LineSpans(x1, y1, x2, y2, clip, sink, context);
                     });
}

int32_t DrawBoxInternal(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    // The corners may come in either order. The larger coordinates are exclusive edges: from 10 to
    // 20 the box covers columns 10 to 19, and equal x or equal y values give empty bounds, so
    // nothing is drawn.
    const RECT bounds{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return DrawShape(bounds, colour, [&](const RECT& clip, ShapeSpanSink sink, void* context) {
        BoxOutlineSpans(x1, y1, x2, y2, clip, sink, context);
    });
}

int32_t DrawEllipseInternal(int32_t x, int32_t y, int32_t radiusX, int32_t radiusY, uint32_t colour,
                            int32_t filled) {
    // Checked before the bounds are computed, so an out-of-range radius gives -1 even where the
    // ellipse would lie off the draw area. A radius of 0 is accepted.
    if (radiusX < 0 || radiusY < 0 || radiusX > SHAPE_RADIUS_MAX || radiusY > SHAPE_RADIUS_MAX)
        return -1;
    return DrawShape(EllipseBounds(x, y, radiusX, radiusY), colour,
                     [&](const RECT& clip, ShapeSpanSink sink, void* context) {
                         EllipseSpans(x, y, radiusX, radiusY, filled != 0, clip, sink, context);
                     });
}

int32_t DrawCircleInternal(int32_t x, int32_t y, int32_t radius, uint32_t colour, int32_t filled) {
    return DrawEllipseInternal(x, y, radius, radius, colour, filled);
}

int32_t DrawPixelInternal(int32_t x, int32_t y, uint32_t colour) {
    if (x == INT32_MAX || y == INT32_MAX) return 0;  // no pixel of the target lies there
    // The bounds are a single pixel, so a clip that is not empty is exactly that pixel and the
    // generator has one run of length 1 to send.
    return DrawShape(RECT{x, y, x + 1, y + 1}, colour,
                     [&](const RECT& clip, ShapeSpanSink sink, void* context) {
                         if (clip.left == x && clip.top == y) sink(context, y, x, x + 1);
                     });
}

int32_t GetPixelInternal(int32_t x, int32_t y) {
    DrawScreenState& ds = DrawScreen();
    if (x < 0 || y < 0 || x >= ds.drawTargetWidth || y >= ds.drawTargetHeight) return -1;
    // The family's own images: software screens, and graphs kept as MEMIMGs.
    if (SoftwareModeActive() != 0 || ds.targetSurface == nullptr) {
        // After a flip the front image no longer matches the window, so it is read back first;
        // otherwise the pixel returned could be from before the flip.
        if (SoftwareModeActive() != 0 && ds.drawScreen == DRAW_SCREEN_FRONT) SyncFrontImage();
        MEMIMG view;
        const MEMIMG* image = DrawScreenImage(&view);
        return image != nullptr ? ReadMemImgPixel(*image, x, y) : -1;
    }
    FlushPending3D();
    // Target coordinates become surface coordinates: x 5 with a frontOffset.left of 100 and a
    // targetOffsetX of 0 reads column 105. The range check above is made on the unshifted values.
    const int32_t sx = x + ds.frontOffset.left + ds.targetOffsetX;
    const int32_t sy = y + ds.frontOffset.top + ds.targetOffsetY;
    const RECT rect{sx, sy, sx + 1, sy + 1};
    SurfaceDesc desc{};
    // Only the one pixel is locked, so lpSurface points straight at it and no pitch is needed.
    if (PlatformLockSurface(ds.targetSurface, &rect, &desc, DDLOCK_WAIT | DDLOCK_READONLY) != DD_OK)
        return -1;
    const PixelFormatInfo& format = ScreenState().screenFormat;
    const int32_t result =
        desc.lpSurface != nullptr
            ? ReadPixelAt(static_cast<const uint8_t*>(desc.lpSurface), format.pixelBytes, &format)
            : -1;
    // Reached with a null lpSurface too, since the lock itself succeeded and has to be released.
    PlatformUnlockSurface(ds.targetSurface);
    return result;
}

int32_t GetGraphPixelInternal(Handle graph, int32_t x, int32_t y, int32_t* red, int32_t* green,
                              int32_t* blue, int32_t* alpha) {
    const GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr || record->attributes.textureFlag != 0 || record->pieceCount < 1)
        return -1;
    // Only the first piece is read, so coordinates beyond its width or height give -1 even if the
    // graph has more pieces.
    const Surface2D* piece = GetSurface2D(record->pieces[0]);
    const SurfaceDataRecord* data = piece != nullptr ? GetSurfaceData(piece->surfaceData) : nullptr;
    if (data == nullptr) return -1;
    if (x < 0 || y < 0 || x >= piece->width || y >= piece->height) return -1;
    // The piece may sit anywhere within its surface data: with storageX 64, x 3 locks column 67
    // alone, and pixels then points at that pixel.
    const RECT rect{piece->storageX + x, piece->storageY + y, piece->storageX + x + 1,
                    piece->storageY + y + 1};
    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
    const PixelFormatInfo* format = nullptr;
    const int32_t locked = LockSurfaceData(piece->surfaceData, &pitch, &pixels, 0, &rect, &format);
    if (locked == -1) return -1;
    int32_t result = -1;
    // Already locked by someone else (-2): the pointer is for their rectangle, not ours.
    if (locked == 0 && format != nullptr && pixels != nullptr) {
        // A local copy again, since a MEMIMG's palette is kept apart from the format the lock
        // reports and has to be merged in before an index can be converted.
        PixelFormatInfo withPalette = *format;
        if (data->useMemImg != 0 && data->memImg.hasPalette != 0)
            MemImgFormatWithPalette(&data->memImg, &withPalette);
        uint32_t v = 0;
        std::memcpy(&v, pixels, static_cast<size_t>(withPalette.pixelBytes));
        const uint32_t c = PixelToArgb(withPalette, v);
        // Each output may be null, and none is written unless the read succeeds. A value of
        // 0x80FF4020 gives red 255, green 64, blue 32 and alpha 128.
        if (red != nullptr) *red = static_cast<int32_t>((c >> 16) & 0xFF);
        if (green != nullptr) *green = static_cast<int32_t>((c >> 8) & 0xFF);
        if (blue != nullptr) *blue = static_cast<int32_t>(c & 0xFF);
        if (alpha != nullptr) *alpha = static_cast<int32_t>(c >> 24);
        result = 0;
    }
    UnlockSurfaceData(piece->surfaceData);
    return result;
}
