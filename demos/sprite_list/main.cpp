// sprite_list: loads a few frog pictures into graphic nodes and draws them every frame as a
// vertical list, one row per node slot, until Escape is pressed or the window is closed.
//
// The fixed sequence of registrations below deliberately includes calls that fail (a duplicate
// id, a full table); each failure prints one message.
#include "vaskel.h"

#include <cstdio>

namespace {

constexpr int GRAPHIC_NODE_COUNT = 3;
constexpr int32_t LIST_X = 30;
constexpr int32_t LIST_STEP = 70;

// A loaded picture under the program's own id. id 0 marks a free slot.
struct GraphicNode {
    int32_t id;
    int32_t graphHandle;
};

GraphicNode graphicNodes[GRAPHIC_NODE_COUNT];

// The console is the process's standard output; line buffering makes each message appear at
// once even when the output is a pipe.
void SetUpConsole() {
    for (GraphicNode& node : graphicNodes) node = GraphicNode{};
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

}  // namespace

int main() {
    ChangeWindowMode(TRUE);
    SetScreenMode(640, 480, 16, 60);
    if (InitEngine() == -1) return -1;
    SelectDrawTarget(DRAW_SCREEN_BACK);
    SetUpConsole();

    RegisterGraphicNode(1, "./pic/kaeru1.png");
    RegisterGraphicNode(1, "./pic/kaeru2.png");  // id 1 is taken
    RegisterGraphicNode(2, "./pic/kaeru2.png");
    RegisterGraphicNode(3, "./pic/kaeru3.png");
    RegisterGraphicNode(3, "./pic/kaeru2.png");  // taken unless kaeru3 failed to load
    RegisterGraphicNode(4, "./pic/kaeru2.png");  // no slot left

    for (;;) {
        if (ProcessMessage() != 0) break;
        if (CheckKeyDown(KEY_INPUT_ESCAPE) != 0) break;
        ClearScreen();
        // A slot's row follows its index, so a free slot leaves a gap.
        for (int k = 0; k < GRAPHIC_NODE_COUNT; ++k) {
            if (graphicNodes[k].id != 0) {
                DrawImage(LIST_X, k * LIST_STEP, graphicNodes[k].graphHandle, TRUE);
            }
        }
        FlipScreen();
    }

    EndEngine();
    return 0;
}
