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

// Fills the parts of area that lie outside every one of rects with value.
void FillOutside(const PixelView& view, const RECT& area, const std::vector<RECT>& rects,
                 uint32_t value) {
    thread_local std::vector<RECT> pieces;  // kept: this runs before every draw
    pieces.clear();
    PiecesOutside(area, rects, 0, &pieces);
    for (const RECT& piece : pieces) FillPixels(view, piece, value);
}

void AddDrawn(DisplaySurface* s, const RECT& r) {
    for (const RECT& d : s->drawn) {
        if (SameRect(Intersect(d, r), r)) return;  // already current
    }
    s->drawn.push_back(r);
}

}  // namespace

void PiecesOutside(const RECT& area, const std::vector<RECT>& rects, size_t first,
                   std::vector<RECT>* out) {
    if (IsEmpty(area)) return;
    size_t i = first;
    while (i < rects.size() && IsEmpty(Intersect(area, rects[i]))) ++i;
    if (i == rects.size()) {
        out->push_back(area);
        return;
    }
    const RECT cut = Intersect(area, rects[i]);
    PiecesOutside(RECT{area.left, area.top, area.right, cut.top}, rects, i + 1, out);
    PiecesOutside(RECT{area.left, cut.bottom, area.right, area.bottom}, rects, i + 1, out);
    PiecesOutside(RECT{area.left, cut.top, cut.left, cut.bottom}, rects, i + 1, out);
    PiecesOutside(RECT{cut.right, cut.top, area.right, cut.bottom}, rects, i + 1, out);
}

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
    if (RawSurfaceView(s, &view)) FillOutside(view, Whole(s), s->drawn, s->clearValue);
    s->clearPending = false;
    s->drawn.clear();
    s->drawn.shrink_to_fit();
}

void SettleRect(DisplaySurface* s, const RECT& rect) {
    if (!s->clearPending) return;
    const RECT r = Intersect(rect, Whole(s));
    PixelView view;
    // With too many drawn rectangles MarkWritten writes the whole fill out instead.
    if (!IsEmpty(r) && s->drawn.size() < kMaxDrawnRects && RawSurfaceView(s, &view))
        FillOutside(view, r, s->drawn, s->clearValue);
    MarkWritten(s, r);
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
