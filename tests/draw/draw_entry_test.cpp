// draw_entry_test.cpp: every blend setting drawn with DrawImage, DrawImageExtendedInternal (scaled,
// shrunk, mirrored) and DrawImageQuadInternal, onto the back buffer and into a graph, gives in each
// of the three ways of drawing exactly the pixels the drawing family computes on MEMIMGs holding
// the same pictures. The screen is 640 x 480 x 32, so every way draws XRGB8888 pixels; what is
// compared is the 24 colour bits of every pixel of the draw target (the fourth byte is filler).
#include "draw/draw_entry.h"

#include "draw/present.h"
#include "draw/draw_entry_support.h"

using namespace drawtest;

namespace {

// Draws a sprite over a background twice, through the engine's entry points and through the
// software blit functions on MEMIMGs, and demands equal pixels. DrawAgreement runs in one way of
// drawing at a time; CompareAll walks kCases by kForms, 12 x 7 = 84 comparisons, on the back
// buffer and then on a 200 x 150 graph. The engine takes its blend settings from shared state that
// ApplyCase sets and ResetCase clears, while the reference gets the same values in a
// SoftwareDrawState. The background has to be drawn between reset and apply, or the case's
// settings would colour it too.
struct BlendCase {
    const char* name;
    int32_t mode;
    int32_t param;
    // Handed to the sprite's draw on both sides; the background is drawn with 0 whatever the case.
    int32_t trans;
    // True selects the mask graph in ApplyCase and also passes the mask's image to ReferenceDraw,
    // so the two sides have to switch together.
    bool blendGraph;
    uint32_t bright;
};

// The last three rows bring in state beyond mode and parameter: the blend graph, a brightness
// alone, and a brightness combined with alpha and trans.
constexpr BlendCase kCases[] = {
    {"none", BLEND_NONE, 0, 0, false, 0xFFFFFF},
    {"none-trans", BLEND_NONE, 0, 1, false, 0xFFFFFF},
    {"alpha128", BLEND_ALPHA, 128, 0, false, 0xFFFFFF},
    {"alpha128-trans", BLEND_ALPHA, 128, 1, false, 0xFFFFFF},
    {"alpha100-trans", BLEND_ALPHA, 100, 1, false, 0xFFFFFF},
    {"add", BLEND_ADD, 200, 0, false, 0xFFFFFF},
    {"add-full-trans", BLEND_ADD, 255, 1, false, 0xFFFFFF},
    {"sub-trans", BLEND_SUB, 160, 1, false, 0xFFFFFF},
    {"mul", BLEND_MUL, 255, 0, false, 0xFFFFFF},
    {"blend-graph", BLEND_ALPHA, 200, 1, true, 0xFFFFFF},
    {"bright", BLEND_NONE, 0, 0, false, 0xC08040},
    {"bright-alpha-trans", BLEND_ALPHA, 90, 1, false, 0x60FF20},
};

// The values index FormName's table, so the order must match there. A new form also needs an entry
// in kForms, or it is not run, and a case in both EngineDraw and ReferenceDraw.
enum class Form { Draw, DrawClipped, Scaled, Shrunk, Mirrored, MirroredBoth, Quad };
constexpr Form kForms[] = {Form::Draw,     Form::DrawClipped,  Form::Scaled, Form::Shrunk,
                           Form::Mirrored, Form::MirroredBoth, Form::Quad};
const char* FormName(Form f) {
    static const char* names[] = {"DrawImage",
                                  "DrawImage clipped",
                                  "Extended scaled",
                                  "Extended shrunk",
                                  "Extended mirrored",
                                  "Extended mirrored both ways",
                                  "Quad"};
    return names[static_cast<int>(f)];
}

constexpr int32_t kSpriteW = 64, kSpriteH = 48;
// 140 x 80 for a 64 x 48 sprite, so neither axis grows by a whole factor: 140 / 64 is 2.1875.
const RECT kScaled{60, 50, 200, 130};
const RECT kShrunk{100, 100, 130, 120};
// Left is greater than right, which asks for a horizontal mirror between x 120 and 250. On the 200
// x 150 graph the result is also cut at the right and bottom edges.
const RECT kMirrored{250, 60, 120, 160};
const RECT kMirroredBoth{300, 200, 200, 120};
// The corners run top left, top right, bottom right, bottom left. Their fractions pin down the
// conversion to whole pixels: ReferenceDraw uses 30, 52 and 140 for 30.7, 52.9 and 140.5, so
// rounding to nearest would move those corners.
const float kQuad[8] = {30.7f, 30.2f, 150.0f, 52.9f, 141.0f, 171.0f, 20.0f, 140.5f};

class DrawAgreement : public DrawingEngineFixture, public ::testing::WithParamInterface<int32_t> {
protected:
    // The engine's draw of one form.
    void EngineDraw(Form form, Handle sprite, int32_t trans) {
        // Blend, brightness and blend graph are not arguments here: the calls pick up what
        // ApplyCase has set, so it must have run first.
        int32_t r = 0;
        switch (form) {
            case Form::Draw:
                r = DrawImageInternal(50, 40, sprite, trans);
                break;
            case Form::DrawClipped:
                // With x = -20 the sprite's first 20 columns are cut and 44 remain. On the 200 x
                // 150 graph y = 150 is just past the last row, so nothing of the sprite shows
                // there, and the call must still return 0.
                r = DrawImageInternal(-20, 150, sprite, trans);
                break;
            case Form::Scaled:
                r = DrawImageExtendedInternal(kScaled.left, kScaled.top, kScaled.right,
                                              kScaled.bottom, sprite, trans);
                break;
            case Form::Shrunk:
                r = DrawImageExtendedInternal(kShrunk.left, kShrunk.top, kShrunk.right,
                                              kShrunk.bottom, sprite, trans);
                break;
            case Form::Mirrored:
                r = DrawImageExtendedInternal(kMirrored.left, kMirrored.top, kMirrored.right,
                                              kMirrored.bottom, sprite, trans);
                break;
            case Form::MirroredBoth:
                r = DrawImageExtendedInternal(kMirroredBoth.left, kMirroredBoth.top,
                                              kMirroredBoth.right, kMirroredBoth.bottom, sprite,
                                              trans);
                break;
            case Form::Quad:
                r = DrawImageQuadInternal(kQuad[0], kQuad[1], kQuad[2], kQuad[3], kQuad[4],
                                          kQuad[5], kQuad[6], kQuad[7], sprite, trans);
                break;
        }
        EXPECT_EQ(r, 0) << FormName(form);
    }

    // The drawing family's draw of the same form.
    static void ReferenceDraw(Form form, const SoftwareDrawState& state, MEMIMG* dst,
                              const MEMIMG* src, int32_t trans, const MEMIMG* blend) {
        // The coordinates repeat those in EngineDraw, so the two switches must be changed
        // together.
        switch (form) {
            case Form::Draw:
                BlitImageWith(state, dst, src, 50, 40, trans, blend);
                break;
            case Form::DrawClipped:
                BlitImageWith(state, dst, src, -20, 150, trans, blend);
                break;
            case Form::Scaled:
                BlitImageScaledWith(state, dst, src, &kScaled, trans, blend);
                break;
            case Form::Shrunk:
                BlitImageScaledWith(state, dst, src, &kShrunk, trans, blend);
                break;
            case Form::Mirrored:
                BlitImageScaledWith(state, dst, src, &kMirrored, trans, blend);
                break;
            case Form::MirroredBoth:
                BlitImageScaledWith(state, dst, src, &kMirroredBoth, trans, blend);
                break;
            case Form::Quad: {
                const int32_t x[4] = {30, 150, 141, 20}, y[4] = {30, 52, 171, 140};
                const TexturedVertex c[4] = {{x[0], y[0], 0, 0},
                                             {x[1], y[1], kSpriteW, 0},
                                             {x[2], y[2], kSpriteW, kSpriteH},
                                             {x[3], y[3], 0, kSpriteH}};
                // The quad is cut along the diagonal from top right to bottom left. A cut along
                // the other diagonal would map the texture differently inside the quad, so the
                // choice of corners is part of what is compared.
                const TexturedVertex first[3] = {c[0], c[1], c[3]};
                const TexturedVertex second[3] = {c[1], c[3], c[2]};
                DrawTexturedTriangleWith(state, dst, src, first, trans, blend);
                DrawTexturedTriangleWith(state, dst, src, second, trans, blend);
                break;
            }
        }
    }

    // A blend graph the drawing family can read: a graph whose storage is a one-byte mask
    // (no loader makes one, so its MEMIMG storage is replaced by a mask of the same size).
    Handle MakeMaskGraph(int32_t width, int32_t height) {
        // Raised around this one call so that the graph gets MEMIMG storage, then lowered so that
        // graphs made later do not.
        GraphSettings().systemMemoryGraphs = 1;
        const Handle graph = MakeGraphInternal(width, height, 1);
        GraphSettings().systemMemoryGraphs = 0;
        SurfaceDataRecord* data = GraphStorage(graph);
        if (data == nullptr || data->useMemImg == 0) return -1;
        // The old pixels are freed before the record is zeroed, since zeroing first would lose the
        // pointer to them.
        ReleaseMemImg(&data->memImg);
        std::memset(&data->memImg, 0, sizeof(data->memImg));
        if (InitMemImg(&data->memImg, width, height, -1, 0, MEMIMG_KIND_MASK8, 0, 0) != 0)
            return -1;
        // The pattern changes along both axes, so a mask read at swapped or shifted coordinates
        // gives other values. It wraps at 256: (63, 47) gives 441 + 611 = 1052, stored as 28.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                data->memImg.pixels[y * data->memImg.pitch + x] =
                    static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
        return graph;
    }

    void ApplyCase(const BlendCase& c, Handle mask) {
        ASSERT_EQ(SetDrawBlendGraphInternal(c.blendGraph ? mask : -1, 100, 64), 0);
        SetDrawBlendModeInternal(c.mode, c.param);
        SetDrawBrightPackedInternal(c.bright);
    }
    void ResetCase() {
        SetDrawBlendGraphInternal(-1, 0, 0);
        SetDrawBlendModeInternal(BLEND_NONE, 0);
        SetDrawBrightPackedInternal(0xFFFFFF);
    }

    // Runs every case and form on the selected draw target, read back by read().
    template <typename Read>
    void CompareAll(int32_t width, int32_t height, Handle background, const MEMIMG& backgroundImg,
                    Handle sprite, const MEMIMG& spriteImg, Handle mask, Read read) {
        // Points into the graph's own storage, so the mask graph must outlive the loop.
        const MEMIMG* maskImg = &GraphStorage(mask)->memImg;
        MEMIMG expected{};
        ASSERT_EQ(InitMemImg(&expected, width, height, -1, 0, MEMIMG_KIND_XRGB8888, 0, 0), 0);
        for (const BlendCase& c : kCases) {
            for (Form form : kForms) {
                // Comes before the clear as well, because a clear can blend under the blend state
                // and settings left from the previous case would spoil the starting picture.
                ResetCase();
                ASSERT_EQ(ClearScreenInternal(), 0);
                // Placed at (10, 10), the background leaves a black strip above and to the left,
                // so on the back buffer the clipped form draws columns 0 to 9 over cleared pixels
                // and the rest over the picture.
                ASSERT_EQ(DrawImageInternal(10, 10, background, 0), 0);
                ApplyCase(c, mask);
                EngineDraw(form, sprite, c.trans);
                const std::vector<uint32_t> actual = read();

                const DrawSettings& s = GetDrawSettings();
                // The background's own state, matching what ResetCase had set when the engine drew
                // it. The threshold table is the engine's, so both sides work from the same one.
                SoftwareDrawState plain{RECT{0, 0, width, height}, BLEND_NONE, 0, 0xFFFFFF,
                                        s.blendThresholdTable};
                SoftwareDrawState state{RECT{0, 0, width, height}, c.mode, c.param, c.bright,
                                        s.blendThresholdTable};
                // The image is reused by the whole loop, so the previous result has to be wiped
                // first.
                FillMemImg(&expected, nullptr, 0);
                BlitImageWith(plain, &expected, &backgroundImg, 10, 10, 0, nullptr);
                ReferenceDraw(form, state, &expected, &spriteImg, c.trans,
                              c.blendGraph ? maskImg : nullptr);
                ExpectSamePixels(actual, MemImgRgb(expected), width,
                                 std::string(c.name) + " / " + FormName(form));
            }
        }
        ResetCase();
        ReleaseMemImg(&expected);
    }
};

TEST_P(DrawAgreement, EveryBlendSettingMatchesTheDrawingFamilyOnBackBufferAndGraph) {
    StartEngine(GetParam());
    DecodedImage backgroundPic{}, spritePic{};
    const Handle background = GraphOfPicture(320, 240, 1, &backgroundPic);
    const Handle sprite = GraphOfPicture(kSpriteW, kSpriteH, 2, &spritePic);
    ASSERT_NE(background, -1);
    ASSERT_NE(sprite, -1);
    const Handle mask = MakeMaskGraph(kSpriteW, kSpriteH);
    ASSERT_NE(mask, -1);
    MEMIMG backgroundImg{}, spriteImg{};
    // The reference images come from the decoded pictures, not from reading the graphs back, so an
    // error in filling the graphs shows up as a difference too.
    PictureToMemImg(backgroundPic, &backgroundImg);
    PictureToMemImg(spritePic, &spriteImg);

    {
        SCOPED_TRACE("back buffer");
        CompareAll(640, 480, background, backgroundImg, sprite, spriteImg, mask,
                   [] { return ReadBackBuffer(); });
    }

    // On for this one graph, which is to be selected as draw target, and off again at once.
    GraphSettings().drawValidGraphs = 1;
    const Handle target = MakeGraphInternal(200, 150, 1);
    GraphSettings().drawValidGraphs = 0;
    ASSERT_NE(target, -1);
    ASSERT_EQ(SelectDrawTargetInternal(target), 0);
    {
        SCOPED_TRACE("graph as draw target");
        CompareAll(200, 150, background, backgroundImg, sprite, spriteImg, mask,
                   [target] { return ReadGraph(target); });
    }
    ASSERT_EQ(SelectDrawTargetInternal(DRAW_SCREEN_BACK), 0);

    ReleaseMemImg(&backgroundImg);
    ReleaseMemImg(&spriteImg);
    ReleaseImage(&backgroundPic);
    ReleaseImage(&spritePic);
}

INSTANTIATE_TEST_SUITE_P(Methods, DrawAgreement,
                         ::testing::Values(DRAWING_METHOD_HARDWARE, DRAWING_METHOD_SOFTWARE,
                                           DRAWING_METHOD_SOFTWARE_GDI),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             // googletest accepts letters, digits and underscores here and wants
                             // names that are unique within the suite, which binds what MethodName
                             // may return.
                             return std::string(MethodName(info.param));
                         });

}  // namespace
