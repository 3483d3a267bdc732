// The 3D device over a real GL: Mesa's llvmpipe under the X server named by DISPLAY (skipped
// without one). By default the software rasteriser is refused and the engine draws as it does
// without a device; accepted by the setting or the environment, the device starts with its
// whole transcript.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "hardware/direct3d.h"
#include "hardware/texture_format.h"
#include "graphics/display_setup.h"
#include "graphics/graph.h"
#include "graphics/surface_3d.h"
#include "graphics/surface_data.h"
#include "image/decoded_image.h"

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_texture.h"

#include <cstring>
#include <vector>

namespace {

// Matching ignores case but must not trip over "LLVM" alone: the Radeon driver names LLVM as its
// shader compiler and is still hardware. An empty or null name counts as not software.
TEST(GlRenderer, MesaSoftwareRasterisersAreNamedSo) {
    const struct {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer (swrast)", true},
        {"LLVMPIPE", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PlatformGlIsSoftwareRenderer(c.name), c.software) << c.name;
    EXPECT_FALSE(PlatformGlIsSoftwareRenderer(nullptr));
}

class GlDevice : public EngineFixture {
protected:
    // The display is checked before anything else is set up. The video driver and the cleared
    // override must be in the environment before a test starts the engine, so that a value
    // inherited from the shell cannot decide whether software is accepted.
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("VASKEL_ACCEPT_SOFTWARE_GL");
        EngineFixture::SetUp();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // These settings belong to the process, not to the fixture object, so they are put back
        // for the tests that follow.
        SetUse3DDevice(TRUE);
        SetAcceptSoftware3DDevice(FALSE);
        unsetenv("VASKEL_ACCEPT_SOFTWARE_GL");
        EngineFixture::TearDown();
    }
    // The window mode and screen mode are chosen before the engine starts. A failed ASSERT here
    // only leaves this helper, not the calling test, which is why callers that need the device
    // check for it again themselves.
    void Start(int32_t depth) {
        ChangeWindowMode(TRUE);
        ASSERT_EQ(SetScreenMode(640, 480, depth, -1), 0);
        ASSERT_EQ(InitEngine(), 0);
    }
    // Opens GL just long enough to learn the renderer's name, and closes it so that the engine can
    // open its own. A failed probe answers false, which makes the refusal tests skip. Each call
    // also adds to the probe count.
    bool RendererIsSoftware() {
        PlatformGlInfo info{};
        if (PlatformGlProbe(&info) != 0) return false;
        PlatformGlClose();
        return PlatformGlIsSoftwareRenderer(info.renderer);
    }
};

TEST_F(GlDevice, SoftwareRasteriserIsRefusedByDefault) {
    if (!RendererIsSoftware()) GTEST_SKIP() << "the GL here is not a software rasteriser";
    // Before the engine starts no way of drawing has been chosen yet, and the answer is -1.
    EXPECT_EQ(GetDrawingWay(), -1);
    Start(32);
    EXPECT_EQ(Direct3DAvailable(), 0);
    EXPECT_EQ(GetDrawingWay(), DRAWING_WAY_SURFACES);
    EndEngine();
    ExpectInOrder({"\t\tDirect3D 関連の初期化を行います", "\t\tＤｉｒｅｃｔ３Ｄオブジェクトを取得します",
                   "\t\tＤｉｒｅｃｔ３Ｄオブジェクトを取得しました",
                   "\t\t現在の画面モードで使用できる描画デバイスが見つかりませんでした",
                   "\t３Ｄグラフィック描画機能は使用しません"});
    // The refusal comes before device creation, so the line announcing the creation must be
    // missing altogether.
    EXPECT_EQ(CountLines("３Ｄデバイスを作成します"), 0);
}

// The renderer does not change while a program runs, so a later start does not make another
// context just to refuse it again; accepting software afterwards still takes the device.
TEST_F(GlDevice, LaterStartsRememberTheRefusal) {
    if (!RendererIsSoftware()) GTEST_SKIP() << "the GL here is not a software rasteriser";
    Start(32);
    EXPECT_EQ(Direct3DAvailable(), 0);
    EndEngine();
    // Read after the first start, so that the probe made by RendererIsSoftware and the one made by
    // that start are already in the number.
    const int64_t probes = PlatformGlProbeCount();
    // A different colour depth must not cause another probe either, since the remembered answer
    // concerns the renderer and not the screen mode.
    Start(16);
    EXPECT_EQ(Direct3DAvailable(), 0);
    EXPECT_EQ(GetDrawingWay(), DRAWING_WAY_SURFACES);
    EndEngine();
    EXPECT_EQ(PlatformGlProbeCount(), probes);
    EXPECT_EQ(CountLines("現在の画面モードで使用できる描画デバイスが見つかりませんでした"), 1);
    SetAcceptSoftware3DDevice(TRUE);
    Start(32);
    EXPECT_EQ(Direct3DAvailable(), 1);
    // Acceptance costs exactly one more probe: the remembered refusal no longer applies, and the
    // device has to be opened for real.
    EXPECT_EQ(PlatformGlProbeCount(), probes + 1);
    EndEngine();
}

TEST_F(GlDevice, NotUsingTheDeviceNeverProbesIt) {
    SetUse3DDevice(FALSE);
    // Software is accepted here so that a refusal cannot be the reason for drawing with surfaces;
    // only the switched-off device can.
    SetAcceptSoftware3DDevice(TRUE);
    Start(32);
    EXPECT_EQ(GetDrawingWay(), DRAWING_WAY_SURFACES);
    EXPECT_STREQ(Direct3DRendererName(), "");
    EndEngine();
    // The log carries the same "no usable device" line as a refusal does, so that line alone does
    // not tell the two cases apart.
    EXPECT_EQ(CountLines("現在の画面モードで使用できる描画デバイスが見つかりませんでした"), 1);
}

TEST_F(GlDevice, AcceptedSoftwareRasteriserStartsWithTheWholeTranscript) {
    const struct {
        int32_t depth;
        bool byEnvironment;
    } cases[] = {{32, false}, {16, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        if (c.byEnvironment) {
            setenv("VASKEL_ACCEPT_SOFTWARE_GL", "1", 1);
        } else {
            SetAcceptSoftware3DDevice(TRUE);
        }
        Start(c.depth);
        ASSERT_EQ(Direct3DAvailable(), 1) << ReadLogBytes();
        EXPECT_EQ(GetDrawingWay(), DRAWING_WAY_3D_DEVICE);
        EXPECT_TRUE(PlatformGlIsOpen());
        EXPECT_NE(std::string(Direct3DRendererName()), "");
        // The largest edge depends on the GL in use, so only a lower bound is checked; the
        // smallest is fixed at 32.
        EXPECT_GE(MaxTextureEdge(), 1024u);
        EXPECT_EQ(MinTextureEdge(), 32u);
        const TextureFormat* plain16 = GetTextureFormat(0);
        ASSERT_NE(plain16, nullptr);
        EXPECT_EQ(plain16->info.ColorBitDepth, 16);
        EXPECT_EQ(GetTextureFormat(3)->info.alphaMask, 0xFF000000u);
        // An index past the formats in the table gives null rather than some other entry.
        EXPECT_EQ(GetTextureFormat(9), nullptr);
        // Built from the live value because the log line contains the GL's own limit, and built
        // before EndEngine, while the device can still be asked.
        const std::string sizes = "\t\t\tテクスチャ最大幅:" + std::to_string(MaxTextureEdge()) + " 最小幅:32 ";
        EndEngine();
        EXPECT_FALSE(PlatformGlIsOpen());
        EXPECT_EQ(Direct3DAvailable(), 0);
        // The expected lines run from the start of the device to its removal, so the log can only
        // be checked once EndEngine has returned.
        ExpectInOrder({"\t\tDirect3D 関連の初期化を行います", "\t\tＤｉｒｅｃｔ３Ｄオブジェクトを取得します",
                       "\t\tＤｉｒｅｃｔ３Ｄオブジェクトを取得しました",
                       "\t\t３Ｄデバイスを作成します... ３Ｄデバイスの作成に成功しました", sizes,
                       "\t\t\t描画制限: D_D3DPTEXTURECAPS_POW2 = 0  D_D3DPTEXTURECAPS_SQUAREONLY = 0 ",
                       "\t\t\tテクスチャピクセルフォーマット", "\t\t\t\t通常グラフィック用",
                       "\t\t\t\t\t BIT:16  RED:5  GREEN:6  BLUE:5 ",
                       "\t\t\t\t\t RED:00f800 GREEN:0007e0 BLUE:00001f ",
                       "\t\t\t\t\t BIT:32  RED:8  GREEN:8  BLUE:8 ",
                       "\t\t\t\tアルファチャンネル付きグラフィック用",
                       "\t\t\t\t\t BIT:16  ALPHA:4  RED:4  GREEN:4  BLUE:4 ",
                       "\t\t\t\t\t ALPHA:0000f000 RED:00000f00 GREEN:000000f0 BLUE:0000000f ",
                       "\t\t\t\t\t BIT:32  ALPHA:8  RED:8  GREEN:8  BLUE:8 ",
                       "\t\tDirect3D 関連の初期化は正常に終了しました",
                       "\t３Ｄグラフィック描画機能を使用します",
                       "Direct3D 関連の終了処理を行います", "３Ｄデバイスの削除は正常に終了しました",
                       "Direct3D 関連の終了処理は正常に終了しました"});
        EXPECT_EQ(CountLines("現在の画面モードで使用できる描画デバイスが見つかりませんでした"), 0);
    }
}

// Checks how a graph wider than one texture is split, then how a derived graph refers to the same
// textures by reference count instead of copying them, and last that deleting both leaves nothing
// behind.
TEST_F(GlDevice, TextureGraphsAreCutIntoTexturedPiecesAndShareThem) {
    SetAcceptSoftware3DDevice(TRUE);
    Start(32);
    ASSERT_EQ(Direct3DAvailable(), 1) << ReadLogBytes();
    const Handle graph = MakeGraph(640, 480, FALSE);
    ASSERT_GE(graph, 0) << ReadLogBytes();
    const GraphRecord* record = GetGraphRecord(graph);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->attributes.textureFlag, 1);
    // 640 columns become a piece of 512 and one of 128. The 480 rows fit one texture 512 high, so
    // there is no second row of pieces.
    ASSERT_EQ(record->pieceCount, 2);
    const struct {
        int32_t x, textureWidth, width;
    } expected[] = {{0, 512, 512}, {512, 128, 128}};
    for (int32_t i = 0; i < 2; ++i) {
        const Surface3D* piece = GetSurface3D(record->pieces[i]);
        ASSERT_NE(piece, nullptr);
        const SurfaceDataRecord* texture = GetSurfaceData(piece->surfaceData);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, expected[i].textureWidth);
        EXPECT_EQ(texture->height, 512);
        EXPECT_EQ(texture->formatNumber, 5);  // 32-bit alpha test, the default for new graphs
        EXPECT_EQ(SurfaceDataFormat(texture)->ColorBitDepth, 32);
        EXPECT_EQ(SurfaceDataFormat(texture)->alphaMask, 0xFF000000u);
        EXPECT_EQ(piece->x, expected[i].x);
        EXPECT_EQ(piece->width, expected[i].width);
        EXPECT_EQ(piece->height, 480);
        EXPECT_EQ(piece->graph, graph);
        // Corners at the piece's place in the graph, texture coordinates over what it fills.
        EXPECT_FLOAT_EQ(piece->quad[0].x, static_cast<float>(expected[i].x));
        // The corners run top left, top right, bottom left, bottom right, so corner 3 holds the
        // far edge in both directions.
        EXPECT_FLOAT_EQ(piece->quad[3].x, static_cast<float>(expected[i].x + expected[i].width));
        EXPECT_FLOAT_EQ(piece->quad[3].y, 480.0f);
        EXPECT_FLOAT_EQ(piece->quad[0].u, 0.0f);
        EXPECT_FLOAT_EQ(piece->quad[1].u, 1.0f);
        // Only 480 of the 512 texture rows are filled, so v stops at 0.9375, whereas u reaches 1
        // because both widths are filled completely.
        EXPECT_FLOAT_EQ(piece->quad[2].v, 480.0f / 512.0f);
        EXPECT_FLOAT_EQ(piece->quad[0].rhw, 1.0f);
        EXPECT_EQ(piece->quad[0].diffuse, 0xFFFFFFFFu);
    }
    EXPECT_EQ(Surface3DCount(), 2);

    // A derived graph over the seam shares both textures.
    const Handle derived = DeriveGraph(500, 10, 40, 20, graph);
    ASSERT_GE(derived, 0) << ReadLogBytes();
    const GraphRecord* d = GetGraphRecord(derived);
    ASSERT_EQ(d->pieceCount, 2);
    // The derived graph covers columns 500 to 539 of its parent. The first 12 come from texels 500
    // to 511 of piece 0, and the other 28 start at texel 0 of piece 1. The x values are places in
    // the derived graph, while u0 and v0 are places in the texture.
    const struct {
        int32_t x, width, u0, v0, parentPiece;
    } shared[] = {{0, 12, 500, 10, 0}, {12, 28, 0, 10, 1}};
    for (int32_t i = 0; i < 2; ++i) {
        const Surface3D* piece = GetSurface3D(d->pieces[i]);
        const Surface3D* parentPiece = GetSurface3D(record->pieces[shared[i].parentPiece]);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->surfaceData, parentPiece->surfaceData);
        // One reference is held by the parent's piece and one by the derived piece.
        EXPECT_EQ(GetSurfaceData(piece->surfaceData)->refCount, 2);
        EXPECT_EQ(piece->x, shared[i].x);
        EXPECT_EQ(piece->y, 0);
        EXPECT_EQ(piece->width, shared[i].width);
        EXPECT_EQ(piece->height, 20);
        EXPECT_EQ(piece->u0, shared[i].u0);
        EXPECT_EQ(piece->v0, shared[i].v0);
        // Held as a float so that the divisions below keep their fractions: piece 1 ends at 28 /
        // 128 = 0.21875, while piece 0 ends at 512 / 512 = 1.
        const float tw = static_cast<float>(GetSurfaceData(piece->surfaceData)->width);
        EXPECT_FLOAT_EQ(piece->quad[0].u, shared[i].u0 / tw);
        EXPECT_FLOAT_EQ(piece->quad[3].u, (shared[i].u0 + shared[i].width) / tw);
        // The derived graph starts 10 rows down and is 20 high, so its lower edge is at row 30 of
        // the texture.
        EXPECT_FLOAT_EQ(piece->quad[3].v, 30.0f / 512.0f);
    }
    EXPECT_EQ(Surface3DCount(), 4);
    // The parent goes first on purpose. Its two pieces disappear, but the textures must live on
    // with one reference each, held by the derived graph.
    EXPECT_EQ(DeleteGraph(graph), 0);
    EXPECT_EQ(Surface3DCount(), 2);
    EXPECT_EQ(GetSurfaceData(GetSurface3D(d->pieces[0])->surfaceData)->refCount, 1);
    EXPECT_EQ(DeleteGraph(derived), 0);
    EXPECT_EQ(Surface3DCount(), 0);
    EndEngine();
    EXPECT_EQ(CountLines("グラフィックの作成に失敗しました"), 0) << ReadLogBytes();
    // The dump is searched for after EndEngine, when every allocation should have been returned; a
    // texture or piece with a reference left over would show up as a total other than zero.
    EXPECT_GE(FindLine(LogTexts(), "Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0"), 0)
        << ReadLogBytes();
}

TEST_F(GlDevice, PicturesWithoutAlphaGetAlphaZeroAtKeyTexels) {
    SetAcceptSoftware3DDevice(TRUE);
    Start(32);
    ASSERT_EQ(Direct3DAvailable(), 1) << ReadLogBytes();
    // 3 x 2 picture: the transparent colour (black by default) at (0, 0) and (2, 1).
    DecodedImage image{};
    ASSERT_EQ(AllocImageRGB24(3, 2, &image), 0);
    // The texel (0, 0, 1) is one step away from the key and must stay opaque, which shows that the
    // comparison with the transparent colour is exact.
    const uint8_t rgb[2][3][3] = {{{0, 0, 0}, {255, 0, 0}, {0, 0, 1}},
                                  {{10, 200, 30}, {255, 255, 255}, {0, 0, 0}}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 3;
            // The word is packed by the image's own format and then stored low byte first, so the
            // test does not have to assume in which order the three channels lie.
            const uint32_t v = PixelFromRgba(&image.format, rgb[y][x][0], rgb[y][x][1], rgb[y][x][2], 255);
            p[0] = v & 0xFF;
            p[1] = (v >> 8) & 0xFF;
            p[2] = (v >> 16) & 0xFF;
        }
    }
    const Handle graph = MakeGraph(3, 2, FALSE);
    ASSERT_GE(graph, 0) << ReadLogBytes();
    ASSERT_EQ(TransferImageToGraph("", &image, nullptr, 0, 0, graph, 0), 0) << ReadLogBytes();
    const Surface3D* piece = GetSurface3D(GetGraphRecord(graph)->pieces[0]);
    ASSERT_NE(piece, nullptr);
    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
    const PixelFormatInfo* format = nullptr;
    // The lock supplies the row pitch and the format along with the pixels. Rows have to be
    // stepped by that pitch, because the texture may be wider than the 3-texel picture.
    ASSERT_EQ(LockSurfaceData(piece->surfaceData, &pitch, &pixels, 0, nullptr, &format), 0);
    // The loop takes alpha from the top byte, so a format with its alpha elsewhere has to stop the
    // test here.
    ASSERT_EQ(format->alphaMask, 0xFF000000u);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            uint32_t texel = 0;
            std::memcpy(&texel, pixels + y * pitch + x * 4, 4);
            const bool key = rgb[y][x][0] == 0 && rgb[y][x][1] == 0 && rgb[y][x][2] == 0;
            EXPECT_EQ(texel >> 24, key ? 0u : 255u) << x << "," << y;
            // The colour bits are compared for key texels too: only their alpha tells them from
            // the rest, and their colour stays black.
            EXPECT_EQ(texel & 0xFFFFFFu,
                      static_cast<uint32_t>(rgb[y][x][0] << 16 | rgb[y][x][1] << 8 | rgb[y][x][2]))
                << x << "," << y;
        }
    }
    UnlockSurfaceData(piece->surfaceData);
    ReleaseImage(&image);
    EndEngine();
}

// Each layout is checked in two ways. Arbitrary bytes written and read in the same layout must
// come back unchanged, and known texels read as RGBA must show the right channels; the first check
// alone would miss two channels swapped on both the way in and the way out.
TEST_F(GlDevice, TexturesKeepEveryTexelOfEachLayout) {
    SetAcceptSoftware3DDevice(TRUE);
    Start(32);
    ASSERT_TRUE(PlatformGlIsOpen()) << ReadLogBytes();
    const struct {
        uint32_t format;
        int32_t bytes;
        uint32_t compared;  // bits the texture keeps (no alpha in RGB8: it reads back as 0xFF)
        uint32_t reds, greens, blues;  // full red with full alpha, full green with alpha 0, ...
        uint8_t greenAlpha;            // the alpha the green texel reads back with
    } layouts[] = {
        {PLATFORM_GL_RGB565, 2, 0xFFFF, 0xF800, 0x07E0, 0x001F, 255},
        {PLATFORM_GL_RGB5_A1, 2, 0xFFFF, 0xFC00, 0x03E0, 0x801F, 0},
        {PLATFORM_GL_RGBA4, 2, 0xFFFF, 0xFF00, 0x00F0, 0xF00F, 0},
        {PLATFORM_GL_RGB8, 4, 0x00FFFFFF, 0xFFFF0000u, 0x0000FF00, 0x000000FF, 255},
        {PLATFORM_GL_RGBA8, 4, 0xFFFFFFFF, 0xFFFF0000u, 0x0000FF00, 0xFF0000FFu, 0},
    };
    // The source rows are 7 texels apart but only 5 are used, so ignoring the pitch would shift
    // every row after the first. For the two-byte layouts a row takes 14 bytes, which is not a
    // multiple of GL's default row alignment of four.
    constexpr int32_t W = 8, H = 4, RW = 5, RH = 3, PITCH_TEXELS = 7;
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.format);
        const uint32_t texture = PlatformGlCreateTexture(l.format, W, H);
        ASSERT_NE(texture, 0u);
        // Blank first, then a 5 x 3 rectangle at (2, 1) from rows with padding.
        std::vector<uint8_t> zero(W * H * l.bytes, 0);
        // GL leaves the contents of a new texture undefined, so the texels outside the rectangle
        // are given a known zero before they are compared.
        ASSERT_EQ(PlatformGlWriteTexture(texture, l.format, 0, 0, W, H, zero.data(), W * l.bytes), 0);
        std::vector<uint8_t> source(PITCH_TEXELS * RH * l.bytes);
        // Mixing in the format gives each layout its own bytes, yet the same ones on every run, so
        // a failure can be repeated.
        uint32_t seed = 0x9E3779B9u ^ l.format;
        for (uint8_t& b : source) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        ASSERT_EQ(PlatformGlWriteTexture(texture, l.format, 2, 1, RW, RH, source.data(),
                                         PITCH_TEXELS * l.bytes),
                  0);
        // The filler is not zero, so a read that writes nothing cannot pass for the blank texels.
        std::vector<uint8_t> back(W * H * l.bytes, 0xCD);
        ASSERT_EQ(PlatformGlReadTexture(texture, l.format, W, H, back.data()), 0);
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                // Both start at zero because the two-byte layouts fill only half of each word.
                uint32_t got = 0, want = 0;
                std::memcpy(&got, back.data() + (y * W + x) * l.bytes, l.bytes);
                const bool inside = x >= 2 && x < 2 + RW && y >= 1 && y < 1 + RH;
                if (inside)
                    std::memcpy(&want, source.data() + ((y - 1) * PITCH_TEXELS + x - 2) * l.bytes, l.bytes);
                EXPECT_EQ(got & l.compared, want & l.compared) << x << "," << y;
            }
        }
        // What the channels mean: red, green and blue at full strength, alpha as given.
        const uint32_t known[3] = {l.reds, l.greens, l.blues};
        for (int32_t i = 0; i < 3; ++i) {
            // The three texels go side by side into row 0, above the rectangle, each as an upload
            // of a single texel whose pitch is its own size.
            ASSERT_EQ(PlatformGlWriteTexture(texture, l.format, i, 0, 1, 1, &known[i], l.bytes), 0);
        }
        std::vector<uint8_t> rgba(W * H * 4);
        ASSERT_EQ(PlatformGlReadTextureRgba(texture, W, H, rgba.data()), 0);
        const uint8_t expected[3][4] = {{255, 0, 0, 255}, {0, 255, 0, l.greenAlpha}, {0, 0, 255, 255}};
        for (int32_t i = 0; i < 3; ++i) {
            for (int32_t c = 0; c < 4; ++c)
                EXPECT_EQ(rgba[i * 4 + c], expected[i][c]) << "texel " << i << " channel " << c;
        }
        // A buffer for another size is refused.
        EXPECT_EQ(PlatformGlReadTexture(texture, l.format, W, H + 1, back.data()), -1);
        PlatformGlDeleteTexture(texture);
    }
    // An empty size and an edge of 1048576 texels both give texture name 0, which is the failure
    // value tested for above.
    EXPECT_EQ(PlatformGlCreateTexture(PLATFORM_GL_RGBA8, 0, 4), 0u);
    EXPECT_EQ(PlatformGlCreateTexture(PLATFORM_GL_RGBA8, 1 << 20, 4), 0u);
    EndEngine();
}

TEST_F(GlDevice, DeviceResetBringsTheDeviceBackWithItsTextures) {
    SetAcceptSoftware3DDevice(TRUE);
    Start(32);
    ASSERT_EQ(Direct3DAvailable(), 1) << ReadLogBytes();
    const Handle graph = MakeGraph(40, 30, FALSE);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(FillGraphInternal(graph, 10, 20, 30, 255), 0);
    // The handle is taken before the reset and used again after it, so the texture must come back
    // under the same handle and not merely with the same contents.
    const Handle texture = GetSurface3D(GetGraphRecord(graph)->pieces[0])->surfaceData;

    ASSERT_EQ(RestoreDisplay(), 0);
    EXPECT_EQ(Direct3DAvailable(), 1);
    EXPECT_TRUE(PlatformGlIsOpen());
    // The graph and its kept texels are still there.
    ASSERT_NE(GetGraphRecord(graph), nullptr);
    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
    const PixelFormatInfo* format = nullptr;
    ASSERT_EQ(LockSurfaceData(texture, &pitch, &pixels, 0, nullptr, &format), 0);
    uint32_t texel = 0;
    // This is texel (39, 29), the last one of the 40 x 30 graph, so the fill has to have survived
    // right to the far corner. 10, 20, 30 packs to 0x0A141E.
    std::memcpy(&texel, pixels + 29 * pitch + 39 * 4, 4);
    UnlockSurfaceData(texture);
    EXPECT_EQ(texel & 0xFFFFFFu, 0x0A141Eu);
    EndEngine();
    // The order matters: the device is deleted before the object it came from is released, and the
    // object is fetched again before a new device is made.
    ExpectInOrder({"Direct3D 関連の初期化は正常に終了しました", "Ｄｉｒｅｃｔ３Ｄデバイスを削除しました",
                   "Ｄｉｒｅｃｔ３Ｄオブジェクトを解放します", "Ｄｉｒｅｃｔ３Ｄオブジェクトを解放しました",
                   "Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します",
                   "Ｄｉｒｅｃｔ３Ｄオブジェクトは正常に取得されました",
                   "３Ｄデバイスを作成します... ３Ｄデバイスの作成に成功しました",
                   "Direct3D 関連の終了処理は正常に終了しました"});
}

}  // namespace
