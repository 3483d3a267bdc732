// Draw settings: defaults, what each setter stores and clamps, the 3D vertex colour, the blend
// graph's threshold table, and the reset at graphics start-up.
#include "graphics/draw_settings.h"

#include "vaskel.h"

#include "common/engine_fixture.h"
#include "software/software_draw.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Sets drawing state through the internal setters or the public functions and reads it back
// through GetDrawSettings, which gives a live view of one shared record. Because that record
// outlives a test, the fixture resets it before and after. ExpectDefaults is the common check for
// an explicit reset and for engine start-up. The threshold table is also built into plain arrays,
// apart from the shared record, so its arithmetic can be checked against values worked out by
// hand.
class DrawSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDrawSettings(); }
    void TearDown() override { ResetDrawSettings(); }
};

// A failed ASSERT in the loop leaves only this helper, not the test that called it. The white
// vertex colour has alpha 0xFF although the blend parameter is 0, because BLEND_NONE ignores the
// parameter.
void ExpectDefaults() {
    const DrawSettings& s = GetDrawSettings();
    EXPECT_EQ(s.transparentColour, 0u);
    EXPECT_EQ(s.blendMode, BLEND_NONE);
    EXPECT_EQ(s.blendParam, 0);
    EXPECT_EQ(s.blendGraph, -1);
    EXPECT_EQ(s.blendBorderParam, 0);
    EXPECT_EQ(s.blendBorderRange, 0);
    EXPECT_EQ(s.drawBright, 0xFFFFFFu);
    EXPECT_EQ(s.drawMode, 0);
    EXPECT_EQ(s.diffuseColour, 0xFFFFFFFFu);
    // Border 0, range 0: every entry is 256 + 256 i, clamped to 255.
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(s.blendThresholdTable[i], 255) << i;
}

TEST_F(DrawSettingsTest, DefaultsAndResetRestoresThem) {
    ExpectDefaults();
    // Each value set here differs from its default, so a field that the reset forgot would show up
    // in the second ExpectDefaults.
    SetDrawBlendModeInternal(BLEND_ADD, 99);
    SetDrawBrightInternal(1, 2, 3);
    SetDrawModeInternal(1);
    SetTransparentColourInternal(0xFF00FF);
    ASSERT_EQ(SetBlendGraphSettings(0x08000000, 128, 63), 0);
    ResetDrawSettings();
    ExpectDefaults();
}

TEST_F(DrawSettingsTest, BlendModeClampsTheParameterAndSetsTheVertexAlpha) {
    struct Case {
        int32_t mode, param;
        int32_t wantParam;
        uint32_t wantDiffuse;
    };
    // The clamped parameter becomes the top byte of the vertex colour: 128 gives 0x80, 300 is cut
    // to 255 and gives 0xFF, -7 is raised to 0. BLEND_NONE is the exception: 77 is stored, yet the
    // alpha stays 0xFF.
    const Case cases[] = {
        {BLEND_ALPHA, 128, 128, 0x80FFFFFF}, {BLEND_ADD, 300, 255, 0xFFFFFFFF},
        {BLEND_SUB, -7, 0, 0x00FFFFFF},      {BLEND_NONE, 77, 77, 0xFFFFFFFF},
        {BLEND_MUL, 1, 1, 0x01FFFFFF},       {9, 5, 5, 0x05FFFFFF},  // stored as given
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetDrawBlendModeInternal(c.mode, c.param), 0);
        const DrawSettings& s = GetDrawSettings();
        EXPECT_EQ(s.blendMode, c.mode) << c.mode << " " << c.param;
        EXPECT_EQ(s.blendParam, c.wantParam) << c.mode << " " << c.param;
        EXPECT_EQ(s.diffuseColour, c.wantDiffuse) << c.mode << " " << c.param;
    }
}

TEST_F(DrawSettingsTest, BrightIsClampedPackedAndFollowedByTheVertexColour) {
    ASSERT_EQ(SetDrawBlendModeInternal(BLEND_ALPHA, 0x40), 0);
    // Each channel is clamped, then packed with red highest: 10 is 0x0A, 300 becomes 0xFF and -5
    // becomes 0, so 0x0AFF00. The vertex colour takes these 24 bits and keeps the alpha 0x40 from
    // the blend mode set before.
    EXPECT_EQ(SetDrawBrightInternal(10, 300, -5), 0);
    EXPECT_EQ(GetDrawSettings().drawBright, 0x0AFF00u);
    EXPECT_EQ(GetDrawSettings().diffuseColour, 0x400AFF00u);

    // Values that clamp to the stored colour change nothing.
    EXPECT_EQ(SetDrawBrightInternal(10, 256, -1), 0);
    EXPECT_EQ(GetDrawSettings().drawBright, 0x0AFF00u);

    EXPECT_EQ(SetDrawBrightPackedInternal(0xAB123456u), 0);  // the top byte is ignored
    EXPECT_EQ(GetDrawSettings().drawBright, 0x123456u);
    EXPECT_EQ(GetDrawSettings().diffuseColour, 0x40123456u);

    // A mode change rebuilds the alpha and leaves the colour bits alone, so the two setters can be
    // called in either order.
    ASSERT_EQ(SetDrawBlendModeInternal(BLEND_NONE, 0x40), 0);
    EXPECT_EQ(GetDrawSettings().diffuseColour, 0xFF123456u);
}

TEST_F(DrawSettingsTest, DrawModeAndTransparentColourAreStored) {
    EXPECT_EQ(SetDrawModeInternal(1), 0);
    EXPECT_EQ(GetDrawSettings().drawMode, 1);
    SetTransparentColourInternal(0x00FF00FF);
    EXPECT_EQ(GetDrawSettings().transparentColour, 0x00FF00FFu);
}

TEST_F(DrawSettingsTest, BlendGraphSettingsAreClampedAndRebuildTheTable) {
    const Handle graph = 0x08000000;
    // The setter returns 0 when it changed something and -1 when the clamped values equal the
    // stored ones, so -1 is not always a failure. The reference s below follows later calls, since
    // it refers to the stored record itself.
    ASSERT_EQ(SetBlendGraphSettings(graph, 128, 63), 0);
    const DrawSettings& s = GetDrawSettings();
    EXPECT_EQ(s.blendGraph, graph);
    EXPECT_EQ(s.blendBorderParam, 128);
    EXPECT_EQ(s.blendBorderRange, 63);
    // Range 64 steps: k = 128 x (1024 + 256) / 256 = 640, so T[i] = 4 i - 384.
    for (int32_t i = 0; i < 256; ++i) {
        // The ramp leaves zero after i = 96 and reaches the upper clamp at i = 160, where 4 x 160
        // - 384 = 256.
        const int32_t t = 4 * i - 384;
        ASSERT_EQ(s.blendThresholdTable[i], t < 0 ? 0 : (t > 255 ? 255 : t)) << i;
    }
    EXPECT_EQ(SetBlendGraphSettings(graph, 128, 63), -1);  // unchanged

    ASSERT_EQ(SetBlendGraphSettings(graph, 300, -2), 0);
    EXPECT_EQ(s.blendBorderParam, 255);
    EXPECT_EQ(s.blendBorderRange, 0);
    EXPECT_EQ(SetBlendGraphSettings(graph, 255, 0), -1);  // the same after clamping

    // Taking the graph away with border and range 0 also rebuilds the table, back to the default
    // of 255 throughout.
    ASSERT_EQ(SetBlendGraphSettings(-1, 0, 0), 0);
    EXPECT_EQ(s.blendGraph, -1);
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(s.blendThresholdTable[i], 255) << i;
}

// ---------------------------------------------------------------------------------------------
// The threshold table on its own

TEST(BlendThresholdTable, EntriesComputedByHand) {
    struct Case {
        int32_t a, b;
        std::vector<std::pair<int32_t, int32_t>> entries;  // (i, T[i])
    };
    // The rows share one pattern with r = b + 1: k = a x (65536 / r + 256) / 256 and T[i] = 256 i
    // / r + 256 - k, each division cut to an integer and the result clamped to 0..255.
    const Case cases[] = {
        // r = 1, k = 0: 256 i + 256, always above 255.
        {0, 0, {{0, 255}, {1, 255}, {255, 255}}},
        // r = 256, k = 255 x 512 / 256 = 510: T[i] = i - 254.
        {255, 255, {{0, 0}, {200, 0}, {254, 0}, {255, 1}}},
        // r = 1, k = 255 x 65792 / 256 = 65535: T[i] = 256 i - 65279.
        {255, 0, {{0, 0}, {254, 0}, {255, 1}}},
        // r = 64, k = 640: T[i] = 4 i - 384.
        {128, 63, {{0, 0}, {96, 0}, {97, 4}, {100, 16}, {159, 252}, {160, 255}, {255, 255}}},
        // r = 101, 65536 / 101 = 648, k = 10 x 904 / 256 = 35: T[i] = floor(256 i / 101) + 221.
        {10, 100, {{0, 221}, {1, 223}, {10, 246}, {13, 253}, {14, 255}, {200, 255}}},
    };
    for (const Case& c : cases) {
        uint8_t table[256];
        BuildBlendThresholdTable(c.a, c.b, table);
        for (const auto& [i, t] : c.entries) {
            EXPECT_EQ(table[i], t) << "a " << c.a << " b " << c.b << " i " << i;
        }
    }
}

TEST(BlendThresholdTable, ArgumentsOutsideTheByteRangeAreClamped) {
    uint8_t low[256], lowClamped[256], high[256], highClamped[256];
    BuildBlendThresholdTable(-5, -1, low);  // a range of -1 would divide by zero
    BuildBlendThresholdTable(0, 0, lowClamped);
    BuildBlendThresholdTable(300, 1000, high);
    BuildBlendThresholdTable(255, 255, highClamped);
    // The arrays are compared as vectors, because comparing the plain arrays would compare their
    // addresses.
    EXPECT_EQ(std::vector<uint8_t>(low, low + 256),
              std::vector<uint8_t>(lowClamped, lowClamped + 256));
    EXPECT_EQ(std::vector<uint8_t>(high, high + 256),
              std::vector<uint8_t>(highClamped, highClamped + 256));
    // Two equal tables could both be wrong, so one entry is pinned: for 255 and 255, T[255] = 255
    // - 254 = 1.
    EXPECT_EQ(high[255], 1);
}

// ---------------------------------------------------------------------------------------------
// Public functions and start-up

TEST_F(DrawSettingsTest, PublicFunctionsReachTheSettings) {
    EXPECT_EQ(SetDrawBlendMode(BLEND_SUB, 1000), 0);
    EXPECT_EQ(SetDrawBright(1, 2, 3), 0);
    EXPECT_EQ(SetDrawMode(1), 0);
    const DrawSettings& s = GetDrawSettings();
    EXPECT_EQ(s.blendMode, BLEND_SUB);
    EXPECT_EQ(s.blendParam, 255);
    EXPECT_EQ(s.drawBright, 0x010203u);
    EXPECT_EQ(s.drawMode, 1);
    // The vertex alpha 0xFF expected below comes from the blend parameter, which 1000 was clamped
    // to, and not from the top byte of this argument.
    EXPECT_EQ(SetDrawBrightPacked(0xFF405060u), 0);
    EXPECT_EQ(s.drawBright, 0x405060u);
    EXPECT_EQ(s.diffuseColour, 0xFF405060u);
}

using DrawSettingsStartUp = EngineFixture;

TEST_F(DrawSettingsStartUp, GraphicsStartUpResetsTheSettings) {
    ChangeWindowMode(TRUE);
    // The setters already succeed before the engine runs, but InitEngine then discards what they
    // stored. A program has to set its drawing state after start-up.
    ASSERT_EQ(SetDrawBlendMode(BLEND_ADD, 10), 0);
    ASSERT_EQ(SetDrawBright(0, 0, 0), 0);
    ASSERT_EQ(InitEngine(), 0);
    ExpectDefaults();
    ASSERT_EQ(EndEngine(), 0);
}

}  // namespace
