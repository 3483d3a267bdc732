// display_fast_clear.cpp: fast clears. A frame usually starts by filling its whole back buffer
// (and z-buffer), then draws a few things and copies the buffer to the window: written out, the
// fill is a full pass over memory that the copy then reads again. A whole-surface fill is
// therefore only noted; the rectangles drawn afterwards are filled just before they are drawn
// over, and a copy to the window fills its destination and copies just the drawn rectangles.
// Anything else that reaches the pixels (locks of unknown extent, DCs, stretched or keyed
// reads) gets them written out first, so what can be observed never changes.
#include "platform/display/display_internal.h"

namespace {

// Beyond this many drawn rectangles, subtracting them costs more than writing the fill out.
constexpr size_t kMaxDrawnRects = 24;

RECT Whole(const DisplaySurface* s) { return RECT{0, 0, s->width, s->height}; }

bool Overlaps(const RECT& a, const RECT& b) { return !IsEmpty(Intersect(a, b)); }

// Fills the parts of area that lie outside rects[first..] with value.
void FillOutside(const PixelView& view, const RECT& area, const std::vector<RECT>& rects,
                 size_t first, uint32_t value) {
    if (IsEmpty(area)) return;
    size_t i = first;
    while (i < rects.size() && !Overlaps(area, rects[i])) ++i;
    if (i == rects.size()) {
        FillPixels(view, area, value);
        return;
    }
    const RECT cut = Intersect(area, rects[i]);
    // Above, below, then left and right of the cut within its rows.
    FillOutside(view, RECT{area.left, area.top, area.right, cut.top}, rects, i + 1, value);
    FillOutside(view, RECT{area.left, cut.bottom, area.right, area.bottom}, rects, i + 1, value);
    FillOutside(view, RECT{area.left, cut.top, cut.left, cut.bottom}, rects, i + 1, value);
    FillOutside(view, RECT{cut.right, cut.top, area.right, cut.bottom}, rects, i + 1, value);
}

void AddDrawn(DisplaySurface* s, const RECT& r) {
    for (const RECT& d : s->drawn) {
        const RECT both = Intersect(d, r);
        if (both.left == r.left && both.top == r.top && both.right == r.right &&
            both.bottom == r.bottom) {
            return;  // already current
        }
    }
    s->drawn.push_back(r);
}

}  // namespace

bool CanDeferFill(const DisplaySurface* s) {
    return (s->kind == SurfaceKind::Plain || s->kind == SurfaceKind::ZBuffer) &&
           s->memory != nullptr;
}

void DeferFill(DisplaySurface* s, uint32_t value) {
    const uint32_t bytes = s->layout.bytes;
    s->clearPending = true;
    s->clearValue = bytes >= 4 ? value : value & ((1u << (bytes * 8)) - 1u);
    s->drawn.clear();
}

void SettleAll(DisplaySurface* s) {
    if (!s->clearPending) return;
    PixelView view;
    if (RawSurfaceView(s, &view)) FillOutside(view, Whole(s), s->drawn, 0, s->clearValue);
    s->clearPending = false;
    s->drawn.clear();
    s->drawn.shrink_to_fit();
}

void SettleRect(DisplaySurface* s, const RECT& rect) {
    if (!s->clearPending) return;
    const RECT r = Intersect(rect, Whole(s));
    if (IsEmpty(r)) return;
    if (s->drawn.size() >= kMaxDrawnRects) {
        SettleAll(s);
        return;
    }
    PixelView view;
    if (RawSurfaceView(s, &view)) FillOutside(view, r, s->drawn, 0, s->clearValue);
    AddDrawn(s, r);
}

void MarkWritten(DisplaySurface* s, const RECT& rect) {
    if (!s->clearPending) return;
    const RECT r = Intersect(rect, Whole(s));
    if (IsEmpty(r)) return;
    if (s->drawn.size() >= kMaxDrawnRects) {
        SettleAll(s);
        return;
    }
    AddDrawn(s, r);
}

RECT UnscaledCopyArea(const PixelView& dst, const RECT& dstRect, const RECT& clip,
                      const PixelView& srcView, const RECT& srcRect, int32_t* ox, int32_t* oy) {
    const RECT none{0, 0, 0, 0};
    *ox = srcRect.left - dstRect.left;
    *oy = srcRect.top - dstRect.top;
    if (IsEmpty(dstRect) || IsEmpty(srcRect) || dst.base == nullptr || srcView.base == nullptr)
        return none;
    // The same clipping as an unscaled TransferPixels: destination first, then the source.
    const RECT area = Intersect(Intersect(dstRect, clip), dst.bounds);
    if (IsEmpty(area)) return none;
    RECT srcArea{area.left + *ox, area.top + *oy, area.right + *ox, area.bottom + *oy};
    srcArea = Intersect(Intersect(srcArea, srcRect), srcView.bounds);
    if (IsEmpty(srcArea)) return none;
    return RECT{srcArea.left - *ox, srcArea.top - *oy, srcArea.right - *ox, srcArea.bottom - *oy};
}

RECT CopyFromDeferred(const PixelView& dst, const RECT& dstRect, const RECT& clip,
                      DisplaySurface* src, const PixelView& srcView, const RECT& srcRect) {
    int32_t ox = 0, oy = 0;
    const RECT area = UnscaledCopyArea(dst, dstRect, clip, srcView, srcRect, &ox, &oy);
    if (IsEmpty(area)) return area;
    const RECT srcArea{area.left + ox, area.top + oy, area.right + ox, area.bottom + oy};

    const PixelConverter converter(srcView.layout, srcView.palette, dst.layout, dst.palette);
    FillPixels(dst, area, converter.Convert(src->clearValue));
    for (const RECT& d : src->drawn) {
        const RECT piece = Intersect(d, srcArea);
        if (IsEmpty(piece)) continue;
        const RECT to{piece.left - ox, piece.top - oy, piece.right - ox, piece.bottom - oy};
        TransferPixels(dst, to, area, srcView, piece, KeyRange{});
    }
    return area;
}
