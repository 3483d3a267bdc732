// display_blit.cpp: Blt (copies with stretch, colour key and clipper; colour and depth fills),
// BltFast and Flip.
#include "platform/display/display_internal.h"

namespace {

RECT Whole(const DisplaySurface* s) { return RECT{0, 0, s->width, s->height}; }

bool Busy(const DisplaySurface* s) { return s->locked || s->dc != nullptr; }

// Copies from of src onto target of dst within clip, as TransferPixels does, with the deferred
// fills of both surfaces honoured: a destination that is only overwritten needs no fill first,
// and an unscaled, unkeyed copy from a surface with a deferred fill writes the fill and copies
// just what was drawn. Pixels copy as they are between equal formats (indices included, as the
// hardware does); only a primary converts what it is given.
int32_t CopyPixels(DisplaySurface* dst, const RECT& target, const RECT& clip, DisplaySurface* src,
                   const RECT& from, const KeyRange& key, RECT* written) {
    *written = RECT{0, 0, 0, 0};
    if (!SameLayout(dst->layout, src->layout)) {
        if (!IsPrimary(dst) || dst->layout.depth || src->layout.depth)
            return DDERR_INVALIDPIXELFORMAT;
    }
    const bool unscaled = target.right - target.left == from.right - from.left &&
                          target.bottom - target.top == from.bottom - from.top;
    const bool overwrites = unscaled && !key.on && src != dst;
    if (!overwrites) {
        SettleRect(dst, Intersect(Intersect(target, clip), Whole(dst)));
        SettleAll(src);
    }
    PixelView dv, sv;
    if (!RawSurfaceView(dst, &dv) || !RawSurfaceView(src, &sv)) return DDERR_GENERIC;
    if (SameLayout(dst->layout, src->layout)) {
        dv.palette = nullptr;
        sv.palette = nullptr;
    }
    *written = src->clearPending ? CopyFromDeferred(dv, target, clip, src, sv, from)
                                 : TransferPixels(dv, target, clip, sv, from, key);
    MarkWritten(dst, *written);
    return DD_OK;
}

int32_t CheckSource(DisplaySurface* src, const RECT* srcRect, RECT* out) {
    if (src == nullptr) return DDERR_INVALIDPARAMS;
    if (!SurfaceUsable(src)) return DDERR_SURFACELOST;
    if (Busy(src)) return DDERR_SURFACEBUSY;
    *out = srcRect != nullptr ? *srcRect : Whole(src);
    if (IsEmpty(*out) || out->left < 0 || out->top < 0 || out->right > src->width ||
        out->bottom > src->height) {
        return DDERR_INVALIDRECT;
    }
    return DD_OK;
}

KeyRange SourceKey(const DisplaySurface* src) {
    KeyRange key;
    key.on = true;
    key.low = src->key.dwColorSpaceLowValue;
    key.high = src->key.dwColorSpaceHighValue;
    key.mask = KeyMask(src->layout);
    return key;
}

}  // namespace

int32_t PlatformBlt(DisplaySurface* dst, const RECT* dstRect, DisplaySurface* src,
                    const RECT* srcRect, uint32_t flags, uint32_t fill) {
    if (dst == nullptr) return DDERR_INVALIDPARAMS;
    if (!SurfaceUsable(dst)) return DDERR_SURFACELOST;
    if (Busy(dst)) return DDERR_SURFACEBUSY;
    const RECT target = dstRect != nullptr ? *dstRect : Whole(dst);
    if (IsEmpty(target)) return DDERR_INVALIDRECT;
    RECT clip;
    SurfaceClipRect(dst, &clip);

    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if ((flags & DDBLT_DEPTHFILL) &&
            (dst->kind != SurfaceKind::ZBuffer || (flags & DDBLT_COLORFILL)))
            return DDERR_INVALIDPARAMS;
        const RECT area = Intersect(target, clip);
        if (CanDeferFill(dst) && SameRect(Intersect(area, Whole(dst)), Whole(dst))) {
            DeferFill(dst, fill);
            return DD_OK;
        }
        PixelView v;
        if (!RawSurfaceView(dst, &v)) return DD_OK;  // nothing of it is backed
        const RECT written = FillPixels(v, area, fill);
        MarkWritten(dst, written);
        if (IsPrimary(dst)) ShowSurfaceRect(dst, written);
        return DD_OK;
    }

    RECT from;
    int32_t result = CheckSource(src, srcRect, &from);
    if (result != DD_OK) return result;
    KeyRange key;
    if (flags & DDBLT_KEYSRC) {
        if (!src->hasKey) return DDERR_INVALIDPARAMS;
        key = SourceKey(src);
    }
    const bool unscaled = target.right - target.left == from.right - from.left &&
                          target.bottom - target.top == from.bottom - from.top;
    if (dst->kind == SurfaceKind::WindowPrimary && src->clearPending && src != dst && unscaled &&
        !key.on && !dst->layout.depth && !src->layout.depth) {
        result = PresentDeferredToWindow(dst, target, clip, src, from);
        return result == DDERR_GENERIC ? DD_OK : result;  // an unbacked primary takes nothing
    }
    RECT written;
    result = CopyPixels(dst, target, clip, src, from, key, &written);
    if (result == DDERR_GENERIC) return DD_OK;  // an unbacked primary takes nothing
    if (result != DD_OK) return result;
    if (IsPrimary(dst)) ShowSurfaceRect(dst, written);
    return DD_OK;
}

int32_t PlatformBltFast(DisplaySurface* dst, int32_t x, int32_t y, DisplaySurface* src,
                        const RECT* srcRect, uint32_t flags) {
    if (dst == nullptr) return DDERR_INVALIDPARAMS;
    if ((flags & ~(DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT)) != 0) return DDERR_INVALIDPARAMS;
    if (!SurfaceUsable(dst)) return DDERR_SURFACELOST;
    if (Busy(dst)) return DDERR_SURFACEBUSY;
    RECT from;
    int32_t result = CheckSource(src, srcRect, &from);
    if (result != DD_OK) return result;
    KeyRange key;
    if (flags & DDBLTFAST_SRCCOLORKEY) {
        if (!src->hasKey) return DDERR_INVALIDPARAMS;
        key = SourceKey(src);
    }
    const int64_t right = static_cast<int64_t>(x) + (from.right - from.left);
    const int64_t bottom = static_cast<int64_t>(y) + (from.bottom - from.top);
    if (right > INT32_MAX || bottom > INT32_MAX) return DDERR_INVALIDRECT;
    const RECT target{x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    RECT written;
    result = CopyPixels(dst, target, Whole(dst), src, from, key, &written);
    if (result == DDERR_GENERIC) return DD_OK;
    if (result != DD_OK) return result;
    if (IsPrimary(dst)) ShowSurfaceRect(dst, written);
    return DD_OK;
}

int32_t PlatformFlip(DisplaySurface* primary, uint32_t flags) {
    if (primary == nullptr) return DDERR_INVALIDPARAMS;
    if (!SurfaceUsable(primary)) return DDERR_SURFACELOST;
    if (!IsPrimary(primary) || primary->chain.empty()) return DDERR_UNSUPPORTED;
    if (Busy(primary)) return DDERR_SURFACEBUSY;
    for (DisplaySurface* back : primary->chain) {
        if (back->lost) return DDERR_SURFACELOST;
        if (Busy(back)) return DDERR_SURFACEBUSY;
    }
    if (!(flags & DDFLIP_NOVSYNC))
        PlatformWaitForVerticalBlank(primary->device, DDWAITVB_BLOCKBEGIN);
    const RECT whole = Whole(primary);
    if (primary->kind == SurfaceKind::ScreenPrimary) {
        // The chain's memory rotates: the first back buffer is shown, the shown one goes last.
        auto& chain = primary->chain;
        uint8_t* shown = chain.front()->memory;
        for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->memory = chain[i + 1]->memory;
        chain.back()->memory = primary->memory;
        primary->memory = shown;
        ShowSurfaceRect(primary, whole);
        return DD_OK;
    }
    // A windowed primary's memory is the window's own, so the back buffer is copied to it.
    PixelView dv, sv;
    if (SurfaceView(primary, &dv) && SurfaceView(primary->chain.front(), &sv)) {
        const RECT written = TransferPixels(dv, whole, whole, sv, whole, KeyRange{});
        ShowSurfaceRect(primary, written);
    }
    return DD_OK;
}
