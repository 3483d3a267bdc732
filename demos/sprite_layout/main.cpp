// sprite_layout: loads a few frog pictures into graphic nodes and draws them every frame at the
// places listed in a placement table, until Escape is pressed or the window is closed.
//
// The fixed sequence of registrations and placements below deliberately includes calls that
// fail (a duplicate graph id, an unknown node, a full table); each failure prints one message.
#include "vaskel.h"

#include <cstdio>

namespace {

constexpr int GRAPHIC_NODE_COUNT = 3;
constexpr int PLACEMENT_COUNT = 10;

// A loaded picture under the program's own id. id 0 marks a free slot.
struct GraphicNode {
    int32_t id;
    int32_t graphHandle;
};

// Where one picture is drawn. graphId 0 marks a free slot; later slots draw over earlier ones.
struct GraphPlacement {
    int32_t graphId;
    int32_t graphHandle;  // copied from the node when placed
    int32_t x;
    int32_t y;
};

GraphicNode graphicNodes[GRAPHIC_NODE_COUNT];
GraphPlacement placements[PLACEMENT_COUNT];

// The console is the process's standard output; line buffering makes each message appear at
// once even when the output is a pipe.
void SetUpConsole() {
    for (GraphicNode& node : graphicNodes) node = GraphicNode{};
    for (GraphPlacement& placement : placements) placement = GraphPlacement{};
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

int RegisterGraphicNode(int32_t id, const char* path) {
    // Free slots take part in the duplicate test too, so id 0 counts as taken while one is free.
    for (const GraphicNode& node : graphicNodes) {
        if (node.id == id) {
            std::printf("idが重複しています(id %d)\n", id);
            return -1;
        }
    }
    GraphicNode* slot = nullptr;
    for (GraphicNode& node : graphicNodes) {
        if (node.id == 0) {
            slot = &node;
            break;
        }
    }
    if (slot == nullptr) {
        std::printf("グラフィックノードの空きがありません(id %d)\n", id);
        return -1;
    }
    slot->id = id;
    slot->graphHandle = LoadImageToGraph(path, 0);
    if (slot->graphHandle == -1) {
        std::printf("画像読み込みに失敗しました(id %d)\n", id);
        *slot = GraphicNode{};
        return -1;
    }
    return 0;
}

int PlaceGraph(int32_t nodeId, int32_t graphId, int32_t x, int32_t y) {
    const GraphicNode* source = nullptr;
    for (const GraphicNode& node : graphicNodes) {
        if (node.id == nodeId) {
            source = &node;
            break;
        }
    }
    if (source == nullptr || source->graphHandle == -1) {
        std::printf("ID: %d の画像は登録されていません\n", nodeId);
        return -1;
    }
    for (const GraphPlacement& placement : placements) {
        if (placement.graphId == graphId) {
            std::printf("graph idが重複しています(id %d)\n", graphId);
            return -1;
        }
    }
    for (GraphPlacement& placement : placements) {
        if (placement.graphId == 0) {
            placement.graphHandle = source->graphHandle;
            placement.graphId = graphId;
            placement.x = x;
            placement.y = y;
            return 0;
        }
    }
    std::printf("画面にこれ以上画像を表示できません(id %d)\n", graphId);
    return -1;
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
