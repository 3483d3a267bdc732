// Fast clears: a fill of a whole surface is only noted, and written out piece by piece as the
// surface is drawn over, read or copied. Every scenario runs twice: on a surface whose fill is
// deferred, and on a reference one pixel wider and taller whose fill leaves that extra row and
// column out (so it is written at once). Whatever is read back must be the same.
#include "display_fixture.h"

#include "platform/display/display_internal.h"

#include <functional>
#include <vector>

namespace {

constexpr int32_t W = 40, H = 24;
constexpr uint32_t kFill = 0xFF123456u;

class FastClear : public DisplayFixture {
protected:
    DDPIXELFORMAT format_ = Format(32, 0xFF0000, 0xFF00, 0xFF);

    DisplaySurface* Make(int32_t w, int32_t h) {
        return MakeSurface(w, h, DDSCAPS_OFFSCREENPLAIN, &format_);
    }

    // A 12 x 10 sprite whose border and a cross are the colour key (0).
    DisplaySurface* Sprite() {
        DisplaySurface* s = Make(12, 10);
        for (int32_t y = 0; y < 10; ++y) {
            for (int32_t x = 0; x < 12; ++x) {
                const bool key = x == 0 || y == 0 || x == 11 || y == 9 || x == 6 || y == 5;
                Set(s, x, y, key ? 0u : 0x00010101u * static_cast<uint32_t>(x * 16 + y));
            }
        }
        const DDCOLORKEY key{0, 0};
        EXPECT_EQ(PlatformSetColorKey(s, DDCKEY_SRCBLT, &key), DD_OK);
        return s;
    }

    static std::vector<uint32_t> ReadAll(DisplaySurface* s, int32_t w, int32_t h) {
        std::vector<uint32_t> out;
        SurfaceDesc d{};
        const RECT r{0, 0, w, h};
        EXPECT_EQ(PlatformLockSurface(s, &r, &d, DDLOCK_READONLY), DD_OK);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
                out.push_back(v);
            }
        }
        PlatformUnlockSurface(s);
        return out;
    }
};

using Step =
    std::function<void(DisplaySurface* target, DisplaySurface* sprite, DisplaySurface* out)>;

void KeyedAt(DisplaySurface* target, DisplaySurface* sprite, int32_t x, int32_t y) {
    const RECT all{0, 0, 12, 10};
    ASSERT_EQ(PlatformBltFast(target, x, y, sprite, &all, DDBLTFAST_SRCCOLORKEY), DD_OK);
}

// Copies the W x H picture of target into out (a plain, unscaled copy).
void CopyOut(DisplaySurface* target, DisplaySurface* out) {
    const RECT all{0, 0, W, H};
    ASSERT_EQ(PlatformBlt(out, &all, target, &all, DDBLT_WAIT, 0), DD_OK);
}

TEST_F(FastClear, EveryWayOfReachingTheClearedPixelsSeesTheFill) {
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    };
    const Scenario scenarios[] = {
        {"keyed sprites overlapping each other",
         {[](auto t, auto s, auto) { KeyedAt(t, s, 3, 2); },
          [](auto t, auto s, auto) { KeyedAt(t, s, 9, 6); },
          [](auto t, auto s, auto) { KeyedAt(t, s, 33, 20); }}},
        {"plain copy, then a keyed sprite across its edge",
         {[](auto t, auto s, auto) {
              const RECT part{2, 2, 9, 7};
              ASSERT_EQ(PlatformBltFast(t, 20, 4, s, &part, 0), DD_OK);
          },
          [](auto t, auto s, auto) { KeyedAt(t, s, 24, 6); }}},
        {"a partial fill, then a lock that writes a pixel",
         {[](auto t, auto, auto) {
              const RECT r{5, 5, 15, 9};
              ASSERT_EQ(PlatformBlt(t, &r, nullptr, nullptr, DDBLT_COLORFILL, 0xFF00FF00u), DD_OK);
          },
          [](auto t, auto, auto) { Set(t, 30, 3, 0xFFABCDEFu); }}},
        {"more sprites than the drawn list holds", {[](auto t, auto s, auto) {
             for (int32_t i = 0; i < 40; ++i) KeyedAt(t, s, (i * 7) % (W - 4), (i * 5) % (H - 4));
         }}},
        {"a copy within the surface",
         {[](auto t, auto s, auto) { KeyedAt(t, s, 1, 1); },
          [](auto t, auto, auto) {
              const RECT from{0, 0, 16, 12};
              ASSERT_EQ(PlatformBltFast(t, 20, 10, t, &from, 0), DD_OK);
          }}},
        {"a stretched copy from the surface",
         {[](auto t, auto s, auto) { KeyedAt(t, s, 4, 4); },
          [](auto t, auto, auto o) {
              const RECT from{0, 0, W / 2, H / 2};
              const RECT to{0, 0, W, H};
              ASSERT_EQ(PlatformBlt(o, &to, t, &from, DDBLT_WAIT, 0), DD_OK);
          }}},
        {"plain copies out, before and after drawing",
         {[](auto t, auto, auto o) { CopyOut(t, o); },
          [](auto t, auto s, auto) { KeyedAt(t, s, 10, 10); },
          [](auto t, auto, auto o) {
              const RECT from{8, 8, 30, 20};
              ASSERT_EQ(PlatformBltFast(o, 1, 2, t, &from, 0), DD_OK);
          }}},
        {"a device context copy",
         {[](auto t, auto s, auto) { KeyedAt(t, s, 12, 3); },
          [](auto t, auto, auto o) {
              DeviceContext* from = nullptr;
              DeviceContext* to = nullptr;
              ASSERT_EQ(PlatformGetSurfaceDC(t, &from), DD_OK);
              ASSERT_EQ(PlatformGetSurfaceDC(o, &to), DD_OK);
              EXPECT_TRUE(PlatformBitBlt(to, 0, 0, W, H, from, 0, 0));
              PlatformReleaseSurfaceDC(o, to);
              PlatformReleaseSurfaceDC(t, from);
          }}},
        {"a second whole fill after drawing",
         {[](auto t, auto s, auto) { KeyedAt(t, s, 2, 2); },
          [](auto t, auto, auto) {
              // The whole picture of either surface: the reference again keeps its edge.
              const RECT r{0, 0, W, H};
              ASSERT_EQ(PlatformBlt(t, &r, nullptr, nullptr, DDBLT_COLORFILL, 0xFF0000FFu), DD_OK);
          },
          [](auto t, auto s, auto) { KeyedAt(t, s, 20, 12); }}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        DisplaySurface* sprite = Sprite();
        DisplaySurface* fast = Make(W, H);
        DisplaySurface* reference = Make(W + 1, H + 1);
        DisplaySurface* fastOut = Make(W, H);
        DisplaySurface* referenceOut = Make(W, H);
        ASSERT_EQ(PlatformBlt(fast, nullptr, nullptr, nullptr, DDBLT_COLORFILL, kFill), DD_OK);
        ASSERT_TRUE(fast->clearPending) << "the whole-surface fill was written at once";
        const RECT part{0, 0, W, H};
        ASSERT_EQ(PlatformBlt(reference, &part, nullptr, nullptr, DDBLT_COLORFILL, kFill), DD_OK);
        ASSERT_FALSE(reference->clearPending);
        for (const Step& step : scenario.steps) {
            step(fast, sprite, fastOut);
            step(reference, sprite, referenceOut);
        }
        EXPECT_EQ(ReadAll(fastOut, W, H), ReadAll(referenceOut, W, H));
        EXPECT_EQ(ReadAll(fast, W, H), ReadAll(reference, W, H));
        for (DisplaySurface* s : {sprite, fast, reference, fastOut, referenceOut})
            PlatformReleaseSurface(s);
    }
}

// The frame of a game: clear, draw, copy onto the window's part of the primary. The window
// shows the fill and the sprites as a fill written out would have shown them, also when the
// back surface has another format than the window (the primary converts), and the z-buffer's
// deferred depth fill reads back as written.
TEST_F(FastClear, AFrameCopiedToTheWindowShowsTheFillAndTheDrawing) {
    for (const bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "5-6-5 back surface" : "window-format back surface");
        if (sixteen) format_ = Format(16, 0xF800, 0x07E0, 0x001F);
        DisplaySurface* primary = MakePrimary();
        DisplaySurface* back = Make(W, H);
        DisplaySurface* sprite = Make(3, 1);
        Set(sprite, 0, 0, 0xF800);
        Set(sprite, 1, 0, 0);
        Set(sprite, 2, 0, 0x001F);
        const DDCOLORKEY key{0, 0};
        ASSERT_EQ(PlatformSetColorKey(sprite, DDCKEY_SRCBLT, &key), DD_OK);
        const uint32_t fill = sixteen ? 0x07E0u : 0x00345678u;
        ASSERT_EQ(PlatformBlt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL, fill), DD_OK);
        ASSERT_TRUE(back->clearPending);
        ASSERT_EQ(PlatformBltFast(back, 5, 7, sprite, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
        const RECT source{0, 0, W, H};
        const RECT onScreen{kWindowX, kWindowY, kWindowX + W, kWindowY + H};
        ASSERT_EQ(PlatformBlt(primary, &onScreen, back, &source, DDBLT_WAIT, 0), DD_OK);
        const uint32_t green = sixteen ? 0x00FF00u : 0x345678u;
        const uint32_t red = sixteen ? 0xFF0000u : 0x00F800u;
        const uint32_t blue = sixteen ? 0x0000FFu : 0x00001Fu;
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                uint32_t want = green;
                if (y == 7 && x == 5) want = red;
                if (y == 7 && x == 7) want = blue;
                ASSERT_EQ(WindowPixel(x, y), want) << x << "," << y;
            }
        }
        // The back surface keeps its frame for the next copy.
        EXPECT_EQ(Get(back, 6, 7), fill);
        EXPECT_EQ(Get(back, 0, 0), fill);
        for (DisplaySurface* s : {sprite, back, primary}) PlatformReleaseSurface(s);
    }

    SurfaceDesc desc{};
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwCaps = DDSCAPS_ZBUFFER;
    desc.dwWidth = W;
    desc.dwHeight = H;
    DisplaySurface* depth = nullptr;
    ASSERT_EQ(PlatformCreateSurface(device_, &desc, &depth), DD_OK);
    ASSERT_EQ(PlatformBlt(depth, nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, 0xFFFF),
              DD_OK);
    EXPECT_TRUE(depth->clearPending);
    EXPECT_EQ(Get(depth, W - 1, H - 1), 0xFFFFu);
    EXPECT_EQ(Get(depth, 0, 0), 0xFFFFu);
    PlatformReleaseSurface(depth);
}

}  // namespace
