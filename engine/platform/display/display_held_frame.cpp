// display_held_frame.cpp: presenting a fast-cleared frame to a window by difference. A frame that
// clears its back buffer and draws a few things leaves the window holding the clear colour and
// those few rectangles, so the next such frame only has to put the colour back where the last one
// drew, copy what it drew itself and show just those rectangles, instead of writing and showing
// the whole window. The window's show count tells whether anything else has reached the window
// since (a lock, a DC, an expose, a resize); then the whole frame goes out as before.
#include "platform/display/display_internal.h"

#include <cstring>
#include <utility>

namespace {

// Copies r from the source (offset by ox, oy) and returns the band of rows that changed (empty
// when none did). Rows that already hold the same bytes are left alone: writing them would take
// their cache lines back from the display server, which read them last.
RECT CopyChanged(const PixelView& dst, const RECT& r, const PixelView& src, int32_t ox,
                 int32_t oy) {
    if (!SameLayout(dst.layout, src.layout)) {
        return TransferPixels(
            dst, r, r, src, RECT{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy}, KeyRange{});
    }
    const size_t bytes = static_cast<size_t>(r.right - r.left) * dst.layout.bytes;
    int32_t top = r.bottom, bottom = r.top;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* d = dst.At(r.left, y);
        const uint8_t* s = src.At(r.left + ox, y + oy);
        if (std::memcmp(d, s, bytes) == 0) continue;
        std::memcpy(d, s, bytes);
        if (y < top) top = y;
        bottom = y + 1;
    }
    if (top >= bottom) return RECT{0, 0, 0, 0};
    return RECT{r.left, top, r.right, bottom};
}

}  // namespace

int32_t PresentDeferredToWindow(DisplaySurface* dst, const RECT& target, const RECT& clip,
                                DisplaySurface* src, const RECT& from) {
    HeldFrame previous = std::move(dst->held);
    dst->held = HeldFrame{};
    PixelView dv, sv;
    if (!RawSurfaceView(dst, &dv) || !RawSurfaceView(src, &sv)) return DDERR_GENERIC;
    if (SameLayout(dst->layout, src->layout)) {
        dv.palette = nullptr;
        sv.palette = nullptr;
    }
    int32_t ox = 0, oy = 0;
    const RECT area = UnscaledCopyArea(dv, target, clip, sv, from, &ox, &oy);
    if (IsEmpty(area)) return DD_OK;
    const PixelConverter converter(sv.layout, sv.palette, dv.layout, dv.palette);
    const uint32_t value = converter.Convert(src->clearValue);

    // What this frame drew, in the window's coordinates.
    std::vector<RECT> drawn;
    drawn.reserve(src->drawn.size());
    for (const RECT& d : src->drawn) {
        const RECT piece =
            Intersect(RECT{d.left - ox, d.top - oy, d.right - ox, d.bottom - oy}, area);
        if (!IsEmpty(piece)) drawn.push_back(piece);
    }

    PlatformWindow* window = SurfaceWindow(dst);
    const bool held = previous.valid && window != nullptr && previous.pixels == dv.base &&
                      previous.shownSerial == window->shownSerial &&
                      SameRect(previous.area, area) && previous.value == value;
    std::vector<RECT> changed;
    if (held) {
        // Where the last frame drew and this one does not, the clear colour comes back.
        for (const RECT& r : previous.rects) PiecesOutside(r, drawn, 0, &changed);
        for (const RECT& r : changed) FillPixels(dv, r, value);
        for (const RECT& r : drawn) {
            const RECT band = CopyChanged(dv, r, sv, ox, oy);
            if (!IsEmpty(band)) changed.push_back(band);
        }
    } else {
        FillPixels(dv, area, value);
        for (const RECT& r : drawn) {
            TransferPixels(dv, r, area, sv,
                           RECT{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy}, KeyRange{});
        }
        changed.push_back(area);
    }
    ShowSurfaceRects(dst, changed.data(), changed.size());
    // A palette change recolours the whole window, so indexed pixels are never held.
    if (window != nullptr && !dv.layout.indexed) {
        dst->held = HeldFrame{true, dv.base, window->shownSerial, area, value, std::move(drawn)};
    }
    return DD_OK;
}
