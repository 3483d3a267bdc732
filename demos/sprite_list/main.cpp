// sprite_list: loads a few frog pictures into graphic nodes and draws them every frame as a
// vertical list, one row per node slot, until Escape is pressed or the window is closed.
//
// The fixed sequence of registrations below deliberately includes calls that fail (a duplicate
// id, a full table); each failure prints one message.
#include "common/graphic_nodes.h"
#include "vaskel.h"

namespace {

constexpr int32_t LIST_X = 30;
constexpr int32_t LIST_STEP = 70;

GraphicNodeTable graphicNodes;

void SetUpConsole() {
    for (GraphicNode& node : graphicNodes) node = GraphicNode{};
    SetUpConsoleOutput();
}

int RegisterGraphicNode(int32_t id, const char* path) {
    return RegisterGraphicNode(graphicNodes, id, path);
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
