// graphics_warm_up.cpp: the last start-up stage runs every drawing path once (a draw-target
// graph, a picture graph drawn blended, unblended and stretched), so a program's first frame
// does not pay for first use; and the repaint of the window from the back buffer.
#include "draw/draw_entry.h"
#include "draw/present.h"
#include "graphics/draw_settings.h"
#include "graphics/graph.h"
#include "graphics/graph_load.h"
#include "graphics/screen.h"
#include "image/decoded_image.h"

namespace {

constexpr int32_t kWarmUpSize = 256;

// A black picture graph; the image is released by the caller.
Handle MakeBlackGraph(DecodedImage* image) {
    if (AllocImageRGB24(kWarmUpSize, kWarmUpSize, image) != 0) return -1;
    FillImage(image, 0, 0, 0, 255);
    return CreateGraphFromImage(image, nullptr, 1);
}

}  // namespace

void GraphicsWarmUp() {
    // A graph that can be drawn into, selected and left again.
    GraphCreationSettings& settings = GraphSettings();
    const int32_t drawValid = settings.drawValidGraphs;
    settings.drawValidGraphs = 1;
    Handle target = MakeGraphInternal(kWarmUpSize, kWarmUpSize, 0);
    settings.drawValidGraphs = drawValid;
    SelectDrawTargetInternal(target);
    SelectDrawTargetInternal(DRAW_SCREEN_FRONT);
    DeleteGraphInternal(target);
    SelectDrawTargetInternal(DRAW_SCREEN_BACK);

    DecodedImage image{};
    Handle graph = MakeBlackGraph(&image);
    ReleaseImage(&image);
    SetDrawBlendModeInternal(BLEND_SUB, 128);
    DrawImageInternal(0, 0, graph, TRUE);
    SetDrawBlendModeInternal(BLEND_NONE, 0);
    SelectDrawTargetInternal(DRAW_SCREEN_FRONT);
    DrawImageInternal(0, 0, graph, TRUE);
    DeleteGraphInternal(graph);

    graph = MakeBlackGraph(&image);
    DrawImageExtendedInternal(0, 0, 640, 480, graph, TRUE);
    DeleteGraphInternal(graph);
    ReleaseImage(&image);
}

void PresentForPaint() {
    PresentState& p = Presentation();
    const int32_t waitVsync = p.waitVsync;
    p.waitVsync = 0;
    PresentBackBuffer();
    p.waitVsync = waitVsync;
}
