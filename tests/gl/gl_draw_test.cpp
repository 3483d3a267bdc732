// The GL rule shader against the software drawing family: the same pictures drawn over the same
// background with the same settings give the same pixels, bit for bit, on a real GL (Mesa's
// llvmpipe under the X server named by DISPLAY; skipped without one).
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "software/memimg.h"
#include "software/software_draw.h"

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_draw.h"
#include "platform/gl/gl_texture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The two draws start at (3, 4) and (14, 12), so the picture stays inside the target both times
// and overlaps itself in a block of 10 x 9 pixels.
constexpr int32_t TARGET_W = 48, TARGET_H = 40;
constexpr int32_t PICTURE_W = 21, PICTURE_H = 17;

// A fixed sequence, so that a failing pixel can be found again. The low bits of such a generator
// repeat after a few steps, which is why callers shift them away.
uint32_t Next(uint32_t* s) {
    *s = *s * 1664525u + 1013904223u;
    return *s;
}

// A picture as A8R8G8B8 words. Without alpha about one texel in six is black (the key) and the
// top byte is 0; with alpha the top byte runs through the alpha values that take each rule's
// branches (0, 1, 127, 128, 254, 255) and arbitrary ones.
std::vector<uint32_t> MakePicture(bool alpha, uint32_t seed) {
    static const uint32_t edgeAlphas[] = {0, 1, 127, 128, 254, 255};
    std::vector<uint32_t> p(static_cast<size_t>(PICTURE_W) * PICTURE_H);
    uint32_t s = seed;
    for (size_t i = 0; i < p.size(); ++i) {
        uint32_t rgb = Next(&s) >> 8;
        if (!alpha) {
            if ((Next(&s) >> 4) % 6 == 0) rgb = 0;
            p[i] = rgb;
        } else {
            const uint32_t r = Next(&s) >> 24;
            // About half the texels take one of the six edge values, and the rest draw a fresh
            // byte.
            const uint32_t a = r < 128 ? edgeAlphas[r % 6] : (Next(&s) >> 24);
            p[i] = a << 24 | rgb;
        }
    }
    return p;
}

std::vector<uint32_t> MakeBackground(uint32_t seed) {
    std::vector<uint32_t> p(static_cast<size_t>(TARGET_W) * TARGET_H);
    uint32_t s = seed;
    // The top byte stays 0, which lets the background be compared directly with masked pixels
    // later on.
    for (uint32_t& v : p) v = Next(&s) >> 8;
    return p;
}

// The words are packed without gaps while the image has its own pitch, so the copy goes row by
// row. The words must have the image's width and at least its height.
void CopyInto(MEMIMG* image, const std::vector<uint32_t>& words) {
    for (int32_t y = 0; y < image->height; ++y)
        std::memcpy(image->pixels + static_cast<ptrdiff_t>(y) * image->pitch,
                    words.data() + static_cast<size_t>(y) * image->width,
                    static_cast<size_t>(image->width) * 4);
}

struct RuleCase {
    int32_t blendMode;
    int32_t blendParam;
    uint32_t bright;
    int32_t trans;
    bool alpha;
};

std::string Describe(const RuleCase& c) {
    char text[96];
    std::snprintf(text, sizeof(text), "mode %d param %d bright %06X trans %d alpha %d",
                  c.blendMode, c.blendParam, c.bright, c.trans, c.alpha ? 1 : 0);
    return text;
}

// Each of the 12 combinations of brightness, transparency and alpha gets one unblended case and
// six alpha blends, 84 cases in all. The brightness values include a channel at 0 and channels at
// full, and the parameters sit at both ends and around the middle, where rounding or a special
// case would show.
std::vector<RuleCase> Cases() {
    std::vector<RuleCase> cases;
    for (const uint32_t bright : {0xFFFFFFu, 0x80C040u, 0x00FF7Fu}) {
        for (const int32_t trans : {0, 1}) {
            for (const bool alpha : {false, true}) {
                cases.push_back({BLEND_NONE, 255, bright, trans, alpha});
                for (const int32_t param : {0, 1, 127, 128, 254, 255})
                    cases.push_back({BLEND_ALPHA, param, bright, trans, alpha});
            }
        }
    }
    return cases;
}

class GlDraw : public EngineFixture {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        EngineFixture::SetUp();
        // TearDown also runs after a skip or a failed ASSERT in SetUp, so the two flags record how
        // far the setup got and what has to be undone.
        fixtureUp_ = true;
        SetAcceptSoftware3DDevice(TRUE);
        ChangeWindowMode(TRUE);
        ASSERT_EQ(SetScreenMode(640, 480, 32, -1), 0);
        ASSERT_EQ(InitEngine(), 0);
        started_ = true;
        if (!PlatformGlIsOpen()) GTEST_SKIP() << "no GL device here";
        if (!PlatformGlCanDrawRules()) GTEST_SKIP() << "this GL has no texture barrier";
        ASSERT_EQ(PlatformGlCreateTarget(TARGET_W, TARGET_H, &target_), 0);
    }
    void TearDown() override {
        if (started_) {
            // The target goes before EndEngine, because that call closes the GL it lives in.
            PlatformGlDeleteTarget(&target_);
            EndEngine();
        }
        SetAcceptSoftware3DDevice(FALSE);
        if (fixtureUp_) EngineFixture::TearDown();
    }

    // Starts zeroed because TearDown hands it over for deletion even when SetUp skipped before
    // creating it.
    PlatformGlTarget target_{};
    bool started_ = false;
    bool fixtureUp_ = false;
};

// Two overlapping draws of one picture per case: the second reads what the first wrote.
TEST_F(GlDraw, RulesGiveTheSoftwarePixels) {
    const std::vector<uint32_t> background = MakeBackground(7);
    const std::vector<uint32_t> plain = MakePicture(false, 11);
    const std::vector<uint32_t> withAlpha = MakePicture(true, 13);

    // The textures carry what the device's transfer gives: key texels alpha 0 without alpha.
    std::vector<uint32_t> plainTexels = plain;
    // For example 0x000001 becomes 0xFF000001, while the black key stays 0 and so carries its
    // transparency in the alpha.
    for (uint32_t& v : plainTexels) v = v == 0 ? 0 : (v | 0xFF000000u);
    const uint32_t plainTexture = PlatformGlCreateTexture(PLATFORM_GL_RGBA8, PICTURE_W, PICTURE_H);
    const uint32_t alphaTexture = PlatformGlCreateTexture(PLATFORM_GL_RGBA8, PICTURE_W, PICTURE_H);
    ASSERT_NE(plainTexture, 0u);
    ASSERT_NE(alphaTexture, 0u);
    ASSERT_EQ(PlatformGlWriteTexture(plainTexture, PLATFORM_GL_RGBA8, 0, 0, PICTURE_W, PICTURE_H,
                                     plainTexels.data(), PICTURE_W * 4),
              0);
    ASSERT_EQ(PlatformGlWriteTexture(alphaTexture, PLATFORM_GL_RGBA8, 0, 0, PICTURE_W, PICTURE_H,
                                     withAlpha.data(), PICTURE_W * 4),
              0);

    MEMIMG plainImage{}, alphaImage{}, screen{};
    ASSERT_EQ(InitMemImg(&plainImage, PICTURE_W, PICTURE_H, -1, 0, MEMIMG_KIND_XRGB8888, 0, 0), 0);
    // Only the last argument differs from the plain image; it marks the top byte of the pixels as
    // alpha.
    ASSERT_EQ(InitMemImg(&alphaImage, PICTURE_W, PICTURE_H, -1, 0, MEMIMG_KIND_XRGB8888, 0, 1), 0);
    ASSERT_EQ(InitMemImg(&screen, TARGET_W, TARGET_H, -1, 0, MEMIMG_KIND_XRGB8888, 0, 0), 0);
    CopyInto(&plainImage, plain);
    CopyInto(&alphaImage, withAlpha);

    const int32_t at[2][2] = {{3, 4}, {14, 12}};
    std::vector<uint32_t> drawn(background.size());
    int32_t mismatchedCases = 0;
    for (const RuleCase& c : Cases()) {
        SCOPED_TRACE(Describe(c));
        // Both sides begin every case from the same background, so an error in one case cannot
        // spread into the next.
        CopyInto(&screen, background);
        const SoftwareDrawState state{{0, 0, TARGET_W, TARGET_H}, c.blendMode, c.blendParam,
                                      c.bright, nullptr};
        for (const auto& p : at)
            BlitImageWith(state, &screen, c.alpha ? &alphaImage : &plainImage, p[0], p[1], c.trans,
                          nullptr);

        ASSERT_EQ(PlatformGlWriteTarget(&target_, background.data()), 0);
        // Each quad gives its target rectangle and then its source rectangle. Both have the
        // picture's size, so no scaling enters the comparison.
        PlatformGlQuad quads[2];
        for (int32_t i = 0; i < 2; ++i)
            quads[i] = {at[i][0], at[i][1], at[i][0] + PICTURE_W, at[i][1] + PICTURE_H,
                        0,        0,        PICTURE_W,           PICTURE_H};
        const PlatformGlRule rule{c.blendMode, c.blendParam, c.bright, c.trans, c.alpha ? 1 : 0};
        // Both quads go in one call although they overlap, so the GL side itself has to make the
        // first one's pixels visible to the second.
        ASSERT_EQ(PlatformGlDrawQuads(&target_, c.alpha ? alphaTexture : plainTexture, rule, quads,
                                      2),
                  0);
        ASSERT_EQ(PlatformGlReadTarget(&target_, drawn.data()), 0);

        // Counting the changed pixels keeps the comparison honest: two sides that both drew
        // nothing would otherwise agree in every case.
        int32_t mismatches = 0, changed = 0;
        for (int32_t y = 0; y < TARGET_H; ++y) {
            for (int32_t x = 0; x < TARGET_W; ++x) {
                uint32_t want;
                std::memcpy(&want, screen.pixels + static_cast<ptrdiff_t>(y) * screen.pitch + x * 4,
                            4);
                const uint32_t got = drawn[static_cast<size_t>(y) * TARGET_W + x];
                if ((want & 0xFFFFFF) != background[static_cast<size_t>(y) * TARGET_W + x])
                    ++changed;
                // Every mismatch is counted, but only the first three of a case are printed. The
                // top byte is left out because the screen has no alpha to compare.
                if ((want & 0xFFFFFF) != (got & 0xFFFFFF) && mismatches++ < 3)
                    ADD_FAILURE() << "at (" << x << ", " << y << ") software " << std::hex
                                  << (want & 0xFFFFFF) << ", GL " << (got & 0xFFFFFF);
            }
        }
        if (mismatches != 0) ++mismatchedCases;
        // Only a transparent alpha blend leaves the background as it was.
        EXPECT_EQ(changed == 0, c.blendMode == BLEND_ALPHA && c.blendParam == 0);
    }
    EXPECT_EQ(mismatchedCases, 0);
    ReleaseMemImg(&plainImage);
    ReleaseMemImg(&alphaImage);
    ReleaseMemImg(&screen);
    PlatformGlDeleteTexture(plainTexture);
    PlatformGlDeleteTexture(alphaTexture);
}

// A batch is sent when a quad overlaps one already in it, or when the buffer is full; quads
// apart share one batch.
TEST_F(GlDraw, OverlapAndOverflowSplitBatches) {
    // The texture is never filled, since this test looks at the number of batches and not at the
    // pixels.
    const uint32_t texture = PlatformGlCreateTexture(PLATFORM_GL_RGBA8, 4, 4);
    ASSERT_NE(texture, 0u);
    const PlatformGlRule rule{BLEND_ALPHA, 100, 0xFFFFFF, 0, 0};
    // The counter keeps running across calls, so the result is the difference around a single draw
    // call.
    auto batchesFor = [&](const std::vector<PlatformGlQuad>& quads) {
        const int64_t before = PlatformGlDrawBatchCount();
        EXPECT_EQ(PlatformGlDrawQuads(&target_, texture, rule, quads.data(),
                                      static_cast<int32_t>(quads.size())),
                  0);
        return PlatformGlDrawBatchCount() - before;
    };
    // The first quad ends at x = 4, where the second begins. Right and lower edges are exclusive,
    // so touching quads do not overlap.
    EXPECT_EQ(batchesFor({{0, 0, 4, 4, 0, 0, 4, 4}, {4, 0, 8, 4, 0, 0, 4, 4}}), 1);
    // The third quad shares pixel (3, 3) with the first and part of row 3 with the second, so the
    // first two are sent before it and it forms a batch of its own.
    EXPECT_EQ(batchesFor({{0, 0, 4, 4, 0, 0, 4, 4}, {4, 0, 8, 4, 0, 0, 4, 4},
                          {3, 3, 7, 7, 0, 0, 4, 4}}),
              2);
    // 300 one-pixel quads apart from each other: a full buffer and the rest.
    std::vector<PlatformGlQuad> many;
    for (int32_t i = 0; i < 300; ++i) {
        const int32_t x = i % TARGET_W, y = i / TARGET_W;
        many.push_back({x, y, x + 1, y + 1, 0, 0, 1, 1});
    }
    // Nothing overlaps here, so only the buffer's size can cause the split. Two batches for 300
    // quads means that it holds at least 150 and fewer than 300.
    EXPECT_EQ(batchesFor(many), 2);
    PlatformGlDeleteTexture(texture);
}

}  // namespace
