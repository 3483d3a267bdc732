// draw_string.cpp: drawing a string onto the draw screen. Plain text is written straight into
// the draw screen's pixels (a software image, or the locked surface); anti-aliased text and
// text under a blend mode go through the font's own draw screen and are then drawn like a
// picture, so that every blend setting applies to them.
#include "app/app_state.h"
#include "draw/draw_2d.h"
#include "draw/draw_entry.h"
#include "draw/surface_draw.h"
#include "font/font_state.h"
#include "font/render_string.h"
#include "font/text_writer.h"
#include "graphics/draw_settings.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_data.h"
#include "hardware/direct_draw.h"
#include "hardware/screen_state.h"
#include "support/log.h"

#include "platform/display/display.h"

#include <algorithm>

namespace {

RenderStringArgs DrawArgs(const char* string, uint32_t colour, Handle font, uint32_t edgeColour,
                          int32_t vertical) {
    RenderStringArgs a{};
    a.mode = 1;
    a.string = string;
    a.colour = colour;
    a.edgeColour = edgeColour;
    a.bright = GetDrawSettings().drawBright & 0xFFFFFF;
    a.keep = 1;
    a.font = font;
    a.length = -1;
    a.vertical = vertical;
    return a;
}

// The far edges are added in 64 bits and clamped, so a string placed near the limit cannot wrap to
// a negative edge: x 2147483600 with width 100 gives right 2147483647.
RECT StringRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    auto add = [](int32_t v, int32_t d) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(static_cast<int64_t>(v) + d, INT32_MIN, INT32_MAX));
    };
    return RECT{x, y, add(x, width), add(y, height)};
}

// Rectangles that merely touch count as not intersecting. out is written even then and may be
// inverted, so callers use it only after a true result.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    *out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    return out->left < out->right && out->top < out->bottom;
}

// A palette screen outside software mode is ruled out first, whatever the font or blend mode.
// Otherwise the detour is taken for an anti-aliased font, a blend graph, or any blend mode except
// none and alpha at 255.
bool ThroughFontDrawScreen(const FontRecord* r) {
    if (ScreenState().screenDepth == 8 && SoftwareModeActive() == 0) return false;
    const DrawSettings& s = GetDrawSettings();
    const bool plain =
        s.blendMode == BLEND_NONE || (s.blendMode == BLEND_ALPHA && s.blendParam == 255);
    return (r->fontType & FONT_TYPE_ANTIALIASING) != 0 || !plain || s.blendGraph != -1;
}

// The font's draw screen: the string is written at (0, 0) in untinted colours, then drawn at
// (x, y) with the current blend settings and bright colour.
int32_t DrawThroughFontScreen(FontRecord* r, int32_t x, int32_t y, RenderStringArgs a,
                              int32_t width, int32_t height) {
    // Runs before r->drawScreen is looked up, and a failure ends the draw before any screen state
    // is touched.
    if (PrepareFontCacheRecord(r) != 0) return -1;
    const Surface2D* surface = GetSurface2D(r->drawScreen);
    SurfaceDataRecord* data = surface != nullptr ? GetSurfaceData(surface->surfaceData) : nullptr;
    if (data == nullptr || data->useMemImg == 0) return -1;
    MEMIMG* image = &data->memImg;
    TextTarget target{};
    if (!TextTargetOfImage(image, &target)) return -1;
    RECT area;
    // Only the part of the string that fits the font's image is written. Both rectangles start at
    // (0, 0), so area.right and area.bottom are also the width and height of that part.
    if (!Intersect(RECT{0, 0, width, height}, RECT{0, 0, image->width, image->height}, &area))
        return 0;
    // The bright colour is applied when the image is drawn; leaving it in the text colours too
    // would tint the string twice.
    a.bright = 0xFFFFFF;
    a.target = &target;
    a.clip = area;
    a.x = 0;
    a.y = 0;
    if (image->hasAlpha != 0) {
        FillMemImg(image, &area, 0);
    } else {
        // A key that neither colour becomes.
        TextPixelTable table;
        // The colours are converted to the image's own pixel format before comparing, because
        // different RGB values can become the same 16-bit pixel.
        TextColours colours{};
        GetScreenColourRgb(a.colour, &colours.r, &colours.g, &colours.b);
        GetScreenColourRgb(a.edgeColour, &colours.er, &colours.eg, &colours.eb);
        BuildTextPixelTable(target.encoding, FONT_TYPE_EDGE, colours, &table);
        const uint32_t mask = target.encoding == TEXT_TARGET_16 ? 0xFFFFu : 0xFFFFFFu;
        // Starts from the image's present key and steps past the two text pixels, wrapping at the
        // mask. With key 0 and table pixels 0 and 1, it moves to 1, then settles on 2.
        uint32_t key = image->colourKey & mask;
        while (key == table.pixel[1] || key == table.pixel[2]) key = (key + 1) & mask;
        // The stored key and the fill value must be the same, so that pixels the text leaves alone
        // count as background.
        image->colourKey = key;
        FillMemImg(image, &area, key);
    }
    RenderString(a, nullptr, nullptr);

    // Draw the written area only: the draw area is narrowed to it for this one draw.
    DrawScreenState& ds = DrawScreen();
    // The draw area is held as integers, as floats and as an empty flag. All three are saved,
    // narrowed and put back together so that they keep agreeing.
    const RECT savedArea = ds.drawArea;
    const int32_t savedEmpty = ds.drawAreaEmpty;
    float savedF[4];
    std::copy(ds.drawAreaF, ds.drawAreaF + 4, savedF);
    RECT narrowed;
    // Sized by the cleared area, not by the full string. Pixels of the image beyond it were not
    // cleared for this string and must not reach the screen.
    const RECT placed = StringRect(x, y, area.right, area.bottom);
    int32_t result = 0;
    if (Intersect(placed, savedArea, &narrowed)) {
        ds.drawArea = narrowed;
        ds.drawAreaF[0] = static_cast<float>(narrowed.left);
        ds.drawAreaF[1] = static_cast<float>(narrowed.top);
        ds.drawAreaF[2] = static_cast<float>(narrowed.right);
        ds.drawAreaF[3] = static_cast<float>(narrowed.bottom);
        ds.drawAreaEmpty = 0;
        result = Draw2DSurface(x, y, r->drawScreen, 1);
        // Restored whatever Draw2DSurface returned, since later draws use the same state.
        ds.drawArea = savedArea;
        std::copy(savedF, savedF + 4, ds.drawAreaF);
        ds.drawAreaEmpty = savedEmpty;
    }
    return result;
}

}  // namespace

// Measures the string first, then writes it by one of four routes: the font's draw screen, the
// software image, a locked palette surface, or a surface draw plan. The routes differ mainly in
// where their target's origin lies, so each sets its own clip and its own x and y.
int32_t DrawStringSoftware(int32_t x, int32_t y, const char* string, uint32_t colour, Handle font,
                           uint32_t edgeColour, int32_t vertical) {
    if (DisplayAvailable() == 0) return -1;
    FontRecord* r = GetFontRecord(font);
    if (r == nullptr) return LogWrite("フォントハンドル値が異常です\n");
    RenderStringArgs a = DrawArgs(string, colour, font, edgeColour, vertical);
    RenderStringArgs measure = a;
    // Measuring works on a copy, so that a keeps mode 1 for the drawing call.
    measure.mode = 0;
    int32_t width = 0, height = 0;
    if (RenderString(measure, &width, &height) < 0) return -1;
    // A string without extent is no error and leaves before the front image is synchronised.
    if (width <= 0 || height <= 0) return 0;
    DrawScreenState& ds = DrawScreen();
    if (ds.drawAreaEmpty != 0) return 0;
    WaitWhileInactive();

    const RECT affected = StringRect(x, y, width, height);
    // Decided once, so that the SyncFrontImage before drawing and the PresentFrontRect after it
    // are either both done or both left out.
    const bool front = SoftwareModeActive() != 0 && ds.drawScreen == DRAW_SCREEN_FRONT;
    if (front) SyncFrontImage();
    int32_t result = 0;
    if (ThroughFontDrawScreen(r)) {
        result = DrawThroughFontScreen(r, x, y, a, width, height);
    } else if (SoftwareModeActive() != 0) {
        MEMIMG view;
        TextTarget target{};
        if (!TextTargetOfImage(DrawScreenImage(&view), &target)) {
            result = -1;
        } else {
            a.target = &target;
            // The target is the whole draw screen image, so the draw area and the position serve
            // as they are, without offsets.
            a.clip = ds.drawArea;
            a.x = x;
            a.y = y;
            RenderString(a, nullptr, nullptr);
        }
    } else if (ScreenState().screenDepth == 8) {
        // A palette screen: the surface is locked as it stands and indices are written.
        RECT area;
        if (ds.targetSurface != nullptr && Intersect(affected, ds.drawArea, &area)) {
            // The area is in draw screen coordinates; the target and front offsets move it to
            // where those pixels lie on the surface.
            const RECT locked{area.left + ds.targetOffsetX + ds.frontOffset.left,
                              area.top + ds.targetOffsetY + ds.frontOffset.top,
                              area.right + ds.targetOffsetX + ds.frontOffset.left,
                              area.bottom + ds.targetOffsetY + ds.frontOffset.top};
            SurfaceDesc desc{};
            if (PlatformLockSurface(ds.targetSurface, &locked, &desc, DDLOCK_WAIT) == DD_OK &&
                desc.lpSurface != nullptr) {
                // lpSurface points at the top left pixel of the locked rectangle, so the target
                // covers just that rectangle and its coordinates start at (0, 0).
                TextTarget target{static_cast<uint8_t*>(desc.lpSurface), desc.lPitch,
                                  area.right - area.left, area.bottom - area.top, TEXT_TARGET_8};
                a.target = &target;
                a.clip = RECT{0, 0, target.width, target.height};
                // Moves the string to the locked rectangle's origin. With x -5 and area.left 0,
                // the text starts at -5 and the clip cuts its first five columns.
                a.x = x - area.left;
                a.y = y - area.top;
                RenderString(a, nullptr, nullptr);
                PlatformUnlockSurface(ds.targetSurface);
            }
        }
    } else {
        SurfaceDrawPlan plan{};
        if (PrepareSurfaceDraw(-1, 0, nullptr, &affected, 1, nullptr, nullptr, &plan) == 0 &&
            plan.destination != nullptr) {
            TextTarget target{};
            if (TextTargetOfImage(plan.destination, &target)) {
                a.target = &target;
                // The clip comes from the plan as it stands, while the string position is still in
                // screen coordinates and needs the plan's offsets taken off.
                a.clip = plan.area;
                a.x = x - plan.offsetX;
                a.y = y - plan.offsetY;
                RenderString(a, nullptr, nullptr);
            }
        }
        // Called after every PrepareSurfaceDraw, also when no plan came back or its destination
        // could not take text.
        FinishSurfaceDraw();
    }
    // Comes after the writing on every route, and covers the whole measured rectangle rather than
    // the clipped part.
    if (front) PresentFrontRect(&affected);
    return result;
}

int32_t DrawStringTexture(int32_t x, int32_t y, const char* string, uint32_t colour, Handle font,
                          uint32_t edgeColour, int32_t vertical) {
    // No font has a texture cache until a 3D device exists.
    return DrawStringSoftware(x, y, string, colour, font, edgeColour, vertical);
}

// An empty or null string returns 0 before the font is looked up, so a bad handle is logged only
// when there is text to draw. DrawStringSoftware does not test string itself, so this check has to
// come first.
int32_t DrawStringToHandleInternal(int32_t x, int32_t y, const char* string, uint32_t colour,
                                   Handle font, uint32_t edgeColour, int32_t vertical) {
    if (string == nullptr || string[0] == '\0') return 0;
    const FontRecord* r = GetFontRecord(font);
    if (r == nullptr) return LogWrite("フォントハンドル値が異常です\n");
    if (r->useTextureCache != 0)
        return DrawStringTexture(x, y, string, colour, font, edgeColour, vertical);
    return DrawStringSoftware(x, y, string, colour, font, edgeColour, vertical);
}

// Here the font is checked before the string, so a bad handle is logged even for a null string,
// which otherwise has width 0. The width is the return value of RenderString in measuring mode,
// which is given no target.
int32_t GetDrawStringWidthInternal(const char* string, int32_t length, Handle font,
                                   int32_t vertical) {
    if (GetFontRecord(font) == nullptr) return LogWrite("フォントハンドル値が異常です\n");
    if (string == nullptr) return 0;
    RenderStringArgs a{};
    a.mode = 0;
    a.string = string;
    a.font = font;
    a.length = length;
    a.vertical = vertical;
    a.bright = 0xFFFFFF;
    return RenderString(a, nullptr, nullptr);
}
