// sprite_layout: loads a few frog pictures into graphic nodes and draws them every frame at the
// places listed in a placement table, until Escape is pressed or the window is closed.
//
// The fixed sequence of registrations and placements below deliberately includes calls that
// fail (a duplicate graph id, an unknown node, a full table); each failure prints one message.
#include "common/graphic_nodes.h"
#include "vaskel.h"

namespace {

GraphicNodeTable graphicNodes;
PlacementTable placements;

void SetUpConsole() {
    for (GraphicNode& node : graphicNodes) node = GraphicNode{};
    for (GraphPlacement& placement : placements) placement = GraphPlacement{};
    SetUpConsoleOutput();
}

int RegisterGraphicNode(int32_t id, const char* path) {
    return RegisterGraphicNode(graphicNodes, id, path);
}

int PlaceGraph(int32_t nodeId, int32_t graphId, int32_t x, int32_t y) {
    return PlaceGraph(graphicNodes, placements, nodeId, graphId, x, y);
}

}  // namespace

int main() {
    ChangeWindowMode(TRUE);
    SetScreenMode(640, 480, 16, 60);
    if (InitEngine() == -1) return -1;
    SelectDrawTarget(DRAW_SCREEN_BACK);
    SetUpConsole();

    RegisterGraphicNode(1, "./pic/kaeru1.png");
    RegisterGraphicNode(2, "./pic/kaeru2.png");
    RegisterGraphicNode(3, "./pic/kaeru2.png");  // same file again, into a graph of its own

    PlaceGraph(1, 1, 10, 10);
    PlaceGraph(2, 2, 50, 10);
    PlaceGraph(3, 3, 50, 50);
    PlaceGraph(1, 3, 10, 10);  // graph id 3 is taken
    PlaceGraph(4, 4, 10, 10);  // node 4 was never registered
    PlaceGraph(1, 4, 100, 50);
    PlaceGraph(1, 5, 200, 50);
    PlaceGraph(1, 6, 300, 50);
    PlaceGraph(1, 7, 100, 200);
    PlaceGraph(1, 8, 200, 200);
    PlaceGraph(1, 9, 300, 200);
    PlaceGraph(2, 10, 350, 300);  // fills the last slot
    PlaceGraph(2, 11, 300, 300);  // no slot left

    for (;;) {
        if (ProcessMessage() != 0) break;
        if (CheckKeyDown(KEY_INPUT_ESCAPE) != 0) break;
        ClearScreen();
        for (const GraphPlacement& placement : placements) {
            if (placement.graphId != 0) {
                DrawImage(placement.x, placement.y, placement.graphHandle, TRUE);
            }
        }
        FlipScreen();
    }

    EndEngine();
    return 0;
}
