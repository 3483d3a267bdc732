// Graph records: handle values, the attribute choice, names, lost flags, derived graphs sharing
// their parent's storage, fills and the blend graph setting.
#include "graphics/graph.h"

#include "graphics/graph_fixture.h"
#include "support/handle.h"

#include <string>

namespace {

using GraphTest = GraphFixture;

// The second handle is the first plus 0x10001: one more in the slot bits and one more in the
// counter bits above them. The second round expects the same values again, so a shutdown and
// start-up must reset both the slots and the counter.
TEST_F(GraphTest, HandlesStartAtSlotZeroCounterZeroAfterGraphicsStartUp) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(InitGraphics(), 0);
        EXPECT_EQ(MakeGraphInternal(8, 8, 1), 0x08000000) << round;
        EXPECT_EQ(MakeGraphInternal(8, 8, 1), 0x08010001) << round;
        ASSERT_EQ(EndGraphics(), 0);
        EXPECT_EQ(GetGraphRecord(0x08000000), nullptr);
    }
    const std::string log = Log();
    EXPECT_NE(log.find("３Ｄグラフィック描画機能は使用しません"), std::string::npos);
    EXPECT_NE(log.find("グラフィック管理系の終了処理は正常に終了しました"), std::string::npos);
}

// The rows show how the inputs override each other: drawValid drops alpha, alpha test and system
// memory, a texture request drops the palette, and a disabled 3D path ignores graphColorDepth.
// With depth 16 and hardware on the result is 16, with alpha or without.
TEST_F(GraphTest, AttributeChoice) {
    struct Case {
        int32_t texture, hasAlpha, isPalette, drawValidGraphs, graphColorDepth, hardwareDisabled;
        GraphAttributes want;  // texture, alpha, drawValid, sysMem, alphaTest, depth, 0, palette
    };
    // Software images are 32-bit in this fixture.
    const Case cases[] = {
        {1, 1, 0, 0, 0, 0, {1, 1, 0, 0, 1, 32, 0, 0}},
        {1, 0, 0, 0, 0, 0, {1, 0, 0, 0, 1, 32, 0, 0}},
        {1, 0, 0, 0, 16, 0, {1, 0, 0, 0, 1, 16, 0, 0}},
        {1, 1, 1, 0, 16, 0, {1, 1, 0, 0, 1, 16, 0, 0}},  // textures are never palettes
        {1, 1, 0, 1, 0, 0, {1, 0, 1, 0, 0, 32, 0, 0}},
        {0, 1, 0, 0, 0, 0, {0, 1, 0, 1, 1, 32, 0, 0}},
        {0, 0, 1, 0, 16, 0, {0, 0, 0, 1, 1, 16, 0, 1}},
        {0, 0, 0, 0, 16, 1, {0, 0, 0, 1, 1, 32, 0, 0}},  // hardware off: software depth
        {0, 1, 1, 1, 16, 0, {0, 0, 1, 0, 0, 16, 0, 1}},
    };
    for (const Case& c : cases) {
        // The reset keeps one row's settings out of the next. hardwareDisabled lives in the screen
        // state instead, so each row writes it itself.
        ResetGraphSettings();
        // With this on, the system memory column depends on the row alone: it is 1 where neither a
        // texture nor drawValid is asked for.
        GraphSettings().systemMemoryGraphs = 1;
        GraphSettings().drawValidGraphs = c.drawValidGraphs;
        GraphSettings().graphColorDepth = c.graphColorDepth;
        ScreenState().hardwareDisabled = c.hardwareDisabled;
        const GraphAttributes a = ChooseGraphAttributes(c.texture, c.hasAlpha, c.isPalette);
        // One memcmp covers the whole structure, so the seventh field, which the message does not
        // print, must be 0 as well.
        EXPECT_EQ(std::memcmp(&a, &c.want, sizeof(a)), 0)
            << "texture " << c.texture << " alpha " << c.hasAlpha << " palette " << c.isPalette
            << " drawValid " << c.drawValidGraphs << " depth " << c.graphColorDepth << " got "
            << int(a.textureFlag) << int(a.AlphaChFlag) << int(a.DrawValid) << int(a.systemMemory)
            << int(a.AlphaTestFlag) << " " << int(a.ColorBitDepth) << " " << int(a.paletteFlag);
    }
}

class GraphDepth16Test : public GraphFixture {
    int32_t SoftwareDepth() const override { return 16; }
};

// With alpha the depth stays 32 although the software depth is 16, because the 16-bit software
// format, RGB565, has no bits for alpha.
TEST_F(GraphDepth16Test, TextureWithoutAlphaTakesTheSoftwareDepth) {
    EXPECT_EQ(ChooseGraphAttributes(1, 0, 0).ColorBitDepth, 16);
    EXPECT_EQ(ChooseGraphAttributes(1, 1, 0).ColorBitDepth, 32);
    // Without a 3D device no graph is made a texture, and its storage follows the depth.
    const Handle graph = MakeGraphInternal(4, 4, 0);
    ASSERT_GE(graph, 0);
    EXPECT_EQ(GetGraphRecord(graph)->attributes.textureFlag, 0);
    EXPECT_EQ(Storage(graph)->formatNumber, 10);
    EXPECT_EQ(Storage(graph)->memImg.kind, MEMIMG_KIND_RGB565);
}

TEST_F(GraphTest, SizesOfGraphsAndScreens) {
    const Handle graph = MakeGraphInternal(33, 17, 1);
    int32_t w = 0, h = 0;
    ASSERT_EQ(GetGraphSizeInternal(graph, &w, &h), 0);
    EXPECT_EQ(w, 33);
    EXPECT_EQ(h, 17);
    ASSERT_EQ(GetGraphSizeInternal(DRAW_SCREEN_BACK, &w, &h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(GetGraphSizeInternal(DRAW_SCREEN_FRONT, nullptr, nullptr), 0);
    // The first graph took slot 0, so adding 1 names slot 1, which holds no graph.
    EXPECT_EQ(GetGraphSizeInternal(graph + 1, &w, &h), -1);
    for (const auto& size : {std::pair{0, 4}, std::pair{4, -1}, std::pair{70000, 4}}) {
        EXPECT_EQ(MakeGraphInternal(size.first, size.second, 1), -1)
            << size.first << "x" << size.second;
    }
}

TEST_F(GraphTest, DeletingSetsTheLostFlagAndInvalidatesTheHandle) {
    const Handle graph = MakeGraphInternal(4, 4, 1);
    // Starts at 7 so that the 0 below can be seen as written by SetGraphLostFlag. The graph keeps
    // the address and writes 1 through it on deletion, so the variable must live at least as long
    // as the graph.
    int32_t lost = 7;
    ASSERT_EQ(SetGraphLostFlag(graph, &lost), 0);
    EXPECT_EQ(lost, 0);
    ASSERT_EQ(DeleteGraphInternal(graph), 0);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(DeleteGraphInternal(graph), -1);
    EXPECT_EQ(SetGraphLostFlag(graph, &lost), -1);
    // The slot is reused with the next counter, so the old handle stays invalid.
    const Handle next = MakeGraphInternal(4, 4, 1);
    EXPECT_EQ(HandleSlot(next), HandleSlot(graph));
    EXPECT_NE(next, graph);
    EXPECT_EQ(GetGraphRecord(graph), nullptr);
}

// The name field holds 64 characters and a name of that length fills it without a terminator, so
// the test reads it with an explicit length. One character more is where cutting starts, and
// nameCut records that the stored name is not the full one.
TEST_F(GraphTest, NamesAreKeptWithinTheirFields) {
    const Handle graph = MakeGraphInternal(4, 4, 1);
    GraphRecord* record = GetGraphRecord(graph);
    const std::string sixtyFour(64, 'n');
    const std::string long_(300, 'x');
    ASSERT_EQ(SetGraphName(graph, sixtyFour.c_str()), 0);
    EXPECT_EQ(std::string(record->name, 64), sixtyFour);
    EXPECT_EQ(record->nameCut, 0);
    EXPECT_EQ(std::string(record->directory), folder_.string());

    ASSERT_EQ(SetGraphName(graph, long_.c_str()), 0);
    EXPECT_EQ(record->nameCut, 1);
    EXPECT_EQ(std::string(record->name, 64), std::string(64, 'x'));
    EXPECT_EQ(std::string(record->directory), folder_.string());  // the next field is intact

    // A null name clears both the text and the cut mark left by the long name before it.
    ASSERT_EQ(SetGraphName(graph, nullptr), 0);
    EXPECT_EQ(record->name[0], '\0');
    EXPECT_EQ(record->nameCut, 0);
    EXPECT_EQ(SetGraphName(-1, "a"), -1);
}

// The start must lie inside the parent, while a size that reaches past the edge is cut: 100 x 100
// from (60, 60) gives 40 x 40, and 5 x 5 from (99, 0) gives 1 x 5. A start at 100 or at -1 is
// refused, not moved, and so is a zero width.
TEST_F(GraphTest, DerivedGraphSizesAndRejectedRectangles) {
    const Handle parent = MakeGraphInternal(100, 100, 1);
    struct Case {
        int32_t x, y, w, h;
        int32_t wantW, wantH;  // 0: refused
    };
    const Case cases[] = {
        {60, 60, 100, 100, 40, 40}, {0, 0, 100, 100, 100, 100}, {99, 0, 5, 5, 1, 5},
        {10, 20, 30, 40, 30, 40},   {100, 0, 1, 1, 0, 0},       {0, 100, 1, 1, 0, 0},
        {-1, 0, 10, 10, 0, 0},      {0, 0, 0, 10, 0, 0},        {150, 0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const Handle derived = DeriveGraphInternal(c.x, c.y, c.w, c.h, parent);
        if (c.wantW == 0) {
            EXPECT_EQ(derived, -1) << c.x << "," << c.y;
            continue;
        }
        int32_t w = 0, h = 0;
        ASSERT_EQ(GetGraphSizeInternal(derived, &w, &h), 0) << c.x << "," << c.y;
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        DeleteGraphInternal(derived);
    }
    EXPECT_EQ(DeriveGraphInternal(0, 0, 1, 1, parent + 1), -1);
}

TEST_F(GraphTest, DerivedGraphSharesTheParentsPixels) {
    const Handle parent = MakeGraphInternal(100, 100, 1);
    ASSERT_EQ(FillGraphInternal(parent, 0, 0, 255, 255), 0);
    const Handle derived = DeriveGraphInternal(60, 50, 100, 100, parent);
    const Handle inner = DeriveGraphInternal(5, 6, 10, 10, derived);
    ASSERT_GE(inner, 0);
    // Offsets are kept relative to the shared storage, not to the direct parent: 60 + 5 = 65 and
    // 50 + 6 = 56.
    EXPECT_EQ(GetGraphRecord(inner)->offsetX, 65);
    EXPECT_EQ(GetGraphRecord(inner)->offsetY, 56);
    EXPECT_EQ(Storage(derived), Storage(parent));
    // One reference each for the parent, the derived graph and the inner one.
    EXPECT_EQ(Storage(parent)->refCount, 3);

    // A fill of the derived graph reaches the parent only inside the derived rectangle.
    ASSERT_EQ(FillGraphInternal(derived, 255, 0, 0, 255), 0);
    // The derived graph covers x 60 to 99 and y 50 to 99. Its two opposite corners turn red, while
    // the pixels just left of it and just above it stay blue.
    EXPECT_EQ(Pixel(parent, 60, 50) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(parent, 99, 99) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(parent, 59, 50) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Pixel(parent, 60, 49) & 0xFFFFFF, 0x0000FFu);

    // A picture written into the innermost graph lands at its place in the parent, cut to it.
    DecodedImage image = MakeRgbImage(20, 20, [](int32_t x, int32_t y) {
        return static_cast<uint32_t>(0x10000 * x + 0x100 * y + 7);
    });
    ASSERT_EQ(WriteImageToGraphSurfaces(&image, nullptr, nullptr, 0, 0, inner), 0);
    // Of the 20 x 20 picture 10 x 10 pixels fit, covering x 65 to 74 and y 56 to 65. The last one
    // is picture pixel (9, 9), 0x090907; the pixels one to the right and one below keep the red
    // fill.
    EXPECT_EQ(Pixel(parent, 65, 56) & 0xFFFFFF, 0x000007u);
    EXPECT_EQ(Pixel(parent, 74, 65) & 0xFFFFFF, 0x090907u);
    EXPECT_EQ(Pixel(parent, 75, 65) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(parent, 65, 66) & 0xFFFFFF, 0xFF0000u);
    ReleaseImage(&image);

    // The derived graphs outlive their parent's handle; the storage goes with its last user.
    Handle storage = GetSurface2D(GetGraphRecord(parent)->pieces[0])->surfaceData;
    // The storage handle is taken before this deletion because the parent's record cannot be
    // reached after it. From here the count falls from 3 to 2, and the storage handle dies with
    // the third deletion.
    ASSERT_EQ(DeleteGraphInternal(parent), 0);
    EXPECT_EQ(Storage(derived)->refCount, 2);
    EXPECT_EQ(Pixel(derived, 0, 0) & 0xFFFFFF, 0xFF0000u);
    ASSERT_EQ(DeleteGraphInternal(derived), 0);
    EXPECT_EQ(Pixel(inner, 0, 0) & 0xFFFFFF, 0x000007u);
    ASSERT_EQ(DeleteGraphInternal(inner), 0);
    EXPECT_EQ(GetSurfaceData(storage), nullptr);
}

// Without alpha the storage is format 12 and the given alpha 0x78 is replaced by 0xFF; with alpha
// it is format 13 and 0x78 is kept. Reading pixel (2, 1), the last of a 3 x 2 graph, shows that
// the fill reaches the far corner.
TEST_F(GraphTest, FillUsesTheStorageFormat) {
    struct Case {
        int32_t hasAlpha;
        int32_t r, g, b, a;
        uint32_t want;
    };
    const Case cases[] = {
        {0, 0x12, 0x34, 0x56, 0x78, 0xFF123456u},  // no alpha: the filler bits are set
        {1, 0x12, 0x34, 0x56, 0x78, 0x78123456u},
    };
    for (const Case& c : cases) {
        const Handle graph = CreateGraph(3, 2, 0, c.hasAlpha, 0);
        ASSERT_EQ(FillGraphInternal(graph, c.r, c.g, c.b, c.a), 0);
        EXPECT_EQ(Pixel(graph, 2, 1), c.want) << c.hasAlpha;
        EXPECT_EQ(Storage(graph)->formatNumber, c.hasAlpha != 0 ? 13 : 12);
    }
    EXPECT_EQ(FillGraphInternal(-1, 0, 0, 0, 0), -1);
}

TEST_F(GraphTest, BlendGraphSettingAndFit) {
    const Handle small = MakeGraphInternal(10, 10, 1);
    const Handle large = MakeGraphInternal(20, 10, 1);
    const Handle gone = MakeGraphInternal(20, 20, 1);
    DeleteGraphInternal(gone);

    EXPECT_EQ(CheckBlendGraphFits(GetGraphRecord(large)), 0);  // none set
    EXPECT_EQ(SetDrawBlendGraphInternal(gone, 0, 0), -1);
    EXPECT_EQ(GetDrawSettings().blendGraph, -1);
    // Both border values are clamped to 0 to 255, so 300 is stored as 255 and -4 as 0.
    ASSERT_EQ(SetDrawBlendGraphInternal(small, 300, -4), 0);
    EXPECT_EQ(GetDrawSettings().blendGraph, small);
    EXPECT_EQ(GetDrawSettings().blendBorderParam, 255);
    EXPECT_EQ(GetDrawSettings().blendBorderRange, 0);
    EXPECT_EQ(CheckBlendGraphFits(GetGraphRecord(small)), 0);
    // The blend graph is 10 x 10 and the graph to draw 20 x 10, so it does not cover the width.
    EXPECT_EQ(CheckBlendGraphFits(GetGraphRecord(large)), -1);
    ASSERT_EQ(SetDrawBlendGraphInternal(small, 255, 0), 0);  // unchanged
    ASSERT_EQ(DeleteGraphInternal(small), 0);
    // Deleting the blend graph does not lift the check: the setting still refuses the draw until
    // it is cleared with -1.
    EXPECT_EQ(CheckBlendGraphFits(GetGraphRecord(large)), -1);
    ASSERT_EQ(SetDrawBlendGraphInternal(-1, 0, 0), 0);
    EXPECT_EQ(GetDrawSettings().blendGraph, -1);
}

// Releasing storage keeps the records and their handles but leaves them without pieces. A fill
// then succeeds and does nothing, while deriving from such a graph fails and is logged, because
// there is no storage to share.
TEST_F(GraphTest, StorageOfEveryGraphCanBeReleasedBeforeAModeChange) {
    const Handle a = MakeGraphInternal(8, 8, 1);
    const Handle b = DeriveGraphInternal(1, 1, 2, 2, a);
    ReleaseAllGraphStorage();
    EXPECT_EQ(GetGraphRecord(a)->pieceCount, 0);
    EXPECT_EQ(GetGraphRecord(b)->pieceCount, 0);
    EXPECT_EQ(FillGraphInternal(a, 1, 2, 3, 4), 0);  // nothing left to fill
    EXPECT_EQ(DeriveGraphInternal(0, 0, 1, 1, a), -1);
    EXPECT_NE(Log().find("グラフィックの派生に失敗しました終了します"), std::string::npos);
}

}  // namespace
