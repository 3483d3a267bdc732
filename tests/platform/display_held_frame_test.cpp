// Frames copied from a fast-cleared back buffer to the window are written and shown by
// difference: only where the last frame drew or this one draws. Whatever the frames do, the
// window must hold exactly the frame drawn; a frame that changes nothing shows nothing; and
// anything else that reaches the window in between makes the next frame go out whole.
#include "display_fixture.h"

#include "platform/display/display_internal.h"

#include <functional>
#include <vector>

namespace {

// The frame fills a 64 by 48 block at the window's top-left corner; ExpectWindow checks that block
// and nothing outside it.
constexpr int32_t W = 64, H = 48;
constexpr int32_t kSpriteW = 4, kSpriteH = 3;
// Differs from each fill used below and from black, so a missing or leftover sprite cannot pass
// for background. The top byte is zero because it takes no part in the comparison.
constexpr uint32_t kSprite = 0x00C08040u;

struct Spot {
    int32_t x, y;
};

// Keeps one back buffer and one primary for a whole test, since what a Present writes depends on
// the frame before it. Replacing either surface between frames would lose the state under test.
class HeldFrame : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        // Fixed 0xRRGGBB masks let fills and sprite pixels be compared with WindowPixel without
        // conversion, whatever format the display has.
        const DDPIXELFORMAT format = Format(32, 0xFF0000, 0xFF00, 0xFF);
        primary_ = MakePrimary();
        back_ = MakeSurface(W, H, DDSCAPS_OFFSCREENPLAIN, &format);
        sprite_ = MakeSurface(kSpriteW, kSpriteH, DDSCAPS_OFFSCREENPLAIN, &format);
        ASSERT_EQ(PlatformBlt(sprite_, nullptr, nullptr, nullptr, DDBLT_COLORFILL, kSprite), DD_OK);
    }

    void TearDown() override {
        for (DisplaySurface* s : {sprite_, back_, primary_}) PlatformReleaseSurface(s);
        DisplayFixture::TearDown();
    }

    // Clears the back buffer, draws the sprite at each spot and copies the frame to the window.
    void Present(uint32_t fill, const std::vector<Spot>& spots) {
        // Filling the whole back buffer removes the last frame's sprites, so fill and spots
        // together describe the complete frame.
        ASSERT_EQ(PlatformBlt(back_, nullptr, nullptr, nullptr, DDBLT_COLORFILL, fill), DD_OK);
        for (const Spot& s : spots) {
            ASSERT_EQ(PlatformBltFast(back_, s.x, s.y, sprite_, nullptr, 0), DD_OK);
        }
        const RECT source{0, 0, W, H};
        // The primary takes desktop coordinates, so the window's position is added here, while
        // WindowPixel counts from the client corner.
        const RECT onScreen{kWindowX, kWindowY, kWindowX + W, kWindowY + H};
        ASSERT_EQ(PlatformBlt(primary_, &onScreen, back_, &source, DDBLT_WAIT, 0), DD_OK);
    }

    // Works out each pixel from fill and spots alone, without looking at earlier frames. It gives
    // up after five wrong pixels to keep a failure readable.
    void ExpectWindow(uint32_t fill, const std::vector<Spot>& spots) {
        int32_t wrong = 0;
        for (int32_t y = 0; y < H && wrong < 5; ++y) {
            for (int32_t x = 0; x < W && wrong < 5; ++x) {
                uint32_t want = fill;
                for (const Spot& s : spots) {
                    // Right and bottom are exclusive: a spot at (3, 2) covers columns 3 to 6 and
                    // rows 2 to 4. Overlap order does not matter, as all sprites have one colour.
                    if (x >= s.x && x < s.x + kSpriteW && y >= s.y && y < s.y + kSpriteH)
                        want = kSprite;
                }
                const uint32_t seen = WindowPixel(x, y);
                if (seen == want) continue;
                ++wrong;
                ADD_FAILURE() << "at (" << x << ", " << y << ") saw " << std::hex << seen
                              << ", wanted " << want;
            }
        }
    }

    DisplaySurface* primary_ = nullptr;
    DisplaySurface* back_ = nullptr;
    DisplaySurface* sprite_ = nullptr;
};

TEST_F(HeldFrame, EveryFrameLeavesTheWindowAsDrawnAndAnUnchangedOneShowsNothing) {
    struct Step {
        const char* name;
        uint32_t fill;
        std::vector<Spot> spots;
        // Whether shownSerial must differ from its value before this step.
        bool shows;
    };
    // Each step is judged against the one before, so their order matters. In "one moves" the
    // sprite goes from columns 2-5 to 3-6: column 2 must return to the fill and column 6 must be
    // drawn. In the clipped step the sprite at (62, 47) leaves just two pixels inside the frame.
    const std::vector<Step> steps = {
        {"first", 0x102030, {{2, 2}, {30, 20}}, true},
        {"the same again", 0x102030, {{2, 2}, {30, 20}}, false},
        {"one moves", 0x102030, {{3, 2}, {30, 20}}, true},
        {"one vanishes", 0x102030, {{3, 2}}, true},
        {"overlapping and clipped", 0x102030, {{3, 2}, {5, 3}, {W - 2, H - 1}}, true},
        {"another fill", 0x405060, {{3, 2}}, true},
        {"no sprites", 0x405060, {}, true},
        {"still none", 0x405060, {}, false},
        {"one comes back", 0x405060, {{10, 10}}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const uint32_t before = window_->shownSerial;
        Present(step.fill, step.spots);
        ExpectWindow(step.fill, step.spots);
        EXPECT_EQ(window_->shownSerial != before, step.shows);
    }
}

TEST_F(HeldFrame, AnythingElseThatReachesTheWindowMakesTheNextFrameWhole) {
    constexpr uint32_t kFill = 0x336699;
    // The sprite lies far from pixel (1, 1), which the first two intruders blacken. Neither frame
    // draws there, so writing by difference alone would leave the damage visible.
    const std::vector<Spot> spots{{20, 20}};
    struct Intruder {
        const char* name;
        std::function<void()> intrude;
    };
    const std::vector<Intruder> intruders = {
        {"a write through a lock of the primary",
         [&] { Set(primary_, kWindowX + 1, kWindowY + 1, 0); }},
        {"a GDI fill of the window",
         [&] {
             const RECT r{1, 1, 2, 2};
             PlatformFillWindowRectBlack(window_, &r);
         }},
        {"an expose, after which the server's copy is gone",
         [&] {
             // Goes through SDL's event queue, so nothing happens until DrainMessages handles it.
             // That handling must itself show the window, which the serial proves.
             SDL_Event e{};
             e.type = SDL_WINDOWEVENT;
             e.window.windowID = window_->sdlId;
             e.window.event = SDL_WINDOWEVENT_EXPOSED;
             ASSERT_EQ(SDL_PushEvent(&e), 1);
             const uint32_t before = window_->shownSerial;
             DrainMessages();
             ASSERT_NE(window_->shownSerial, before);
         }},
    };
    for (const Intruder& in : intruders) {
        SCOPED_TRACE(in.name);
        Present(kFill, spots);
        Present(kFill, spots);  // held from here on
        in.intrude();
        // Read after the intrusion, because the expose moves the serial on its own and would
        // otherwise satisfy the last check.
        const uint32_t before = window_->shownSerial;
        Present(kFill, spots);
        ExpectWindow(kFill, spots);
        EXPECT_NE(window_->shownSerial, before) << "the frame was not shown again";
    }
}

TEST_F(HeldFrame, AReadOnlyLockKeepsTheFrameHeld) {
    Present(0x204060, {{4, 4}});
    // Reads a sprite pixel back through the primary, and the mask drops the unused top byte.
    // Unlike the write through Set in the test above, this must not force the identical next frame
    // out.
    EXPECT_EQ(Get(primary_, kWindowX + 4, kWindowY + 4) & 0xFFFFFF, kSprite);
    const uint32_t before = window_->shownSerial;
    Present(0x204060, {{4, 4}});
    EXPECT_EQ(window_->shownSerial, before);
    ExpectWindow(0x204060, {{4, 4}});
}

}  // namespace
