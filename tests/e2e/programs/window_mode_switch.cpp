// A program for the end-to-end test of switching between window and full screen: it shows
// kaeru1.png twice, in a window, then full screen, then in a window again. Each stage is
// announced on standard output ("window", "full screen", "window again"); Space moves to the
// next stage, Escape (or closing the window) ends the program. A mode change deletes every
// graph, so each stage loads the picture again.
#include "vaskel.h"

#include <cstdio>

namespace {

bool RunStage(const char* name, Handle graph) {
    std::printf("%s\n", name);
    std::fflush(stdout);
    bool spaceWasDown = false;
    while (ProcessMessage() == 0) {
        if (CheckKeyDown(KEY_INPUT_ESCAPE)) return false;
        bool spaceDown = CheckKeyDown(KEY_INPUT_SPACE) != 0;
        if (spaceWasDown && !spaceDown) return true;
        spaceWasDown = spaceDown;
        ClearScreen();
        DrawImage(100, 80, graph, TRUE);
        DrawImage(300, 200, graph, TRUE);
        FlipScreen();
    }
    return false;
}

}  // namespace

int main() {
    ChangeWindowMode(TRUE);
    SetScreenMode(640, 480, 16, 60);
    if (InitEngine() != 0) return -1;
    const int32_t stageWindowed[3] = {TRUE, FALSE, TRUE};
    const char* const stageNames[3] = {"window", "full screen", "window again"};
    int result = 0;
    for (int stage = 0; stage < 3; ++stage) {
        if (stage > 0 && ChangeWindowMode(stageWindowed[stage]) < 0) {
            std::printf("ChangeWindowMode(%d) failed\n", stageWindowed[stage]);
            result = 1;
            break;
        }
        SelectDrawTarget(DRAW_SCREEN_BACK);
        Handle graph = LoadImageToGraph("./pic/kaeru1.png", 0);
        if (graph == -1) {
            std::printf("kaeru1.png did not load\n");
            result = 1;
            break;
        }
        if (!RunStage(stageNames[stage], graph)) break;
    }
    EndEngine();
    return result;
}
