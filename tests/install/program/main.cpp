// main.cpp: a small program built against the installed engine. It draws one frame (a white
// band, a graph stretched in two colours), presents it and saves the window to the PNG file
// named on its command line. Exit code 0 when every call succeeded.
#include "vaskel.h"

#include <cstdio>

namespace {

bool Check(int32_t result, const char* what) {
    if (result == -1) std::fprintf(stderr, "outside: %s failed\n", what);
    return result != -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: outside FRAME.png\n");
        return 2;
    }
    if (!Check(ChangeWindowMode(TRUE), "ChangeWindowMode") || !Check(InitEngine(), "InitEngine"))
        return 1;
    bool ok = Check(SelectDrawTarget(DRAW_SCREEN_BACK), "SelectDrawTarget") &&
              Check(ClearScreen(), "ClearScreen") &&
              Check(DrawFilledBox(0, 0, 640, 40, GetScreenColour(255, 255, 255)), "DrawFilledBox");
    // A 2 x 1 graph, blue on the left and red on the right, stretched to 64 x 32 at (320, 240).
    const Handle graph = MakeGraph(2, 1, TRUE);
    const Handle left = DeriveGraph(0, 0, 1, 1, graph);
    ok = ok && Check(graph, "MakeGraph") && Check(left, "DeriveGraph") &&
         Check(FillGraph(graph, 255, 0, 0, 255), "FillGraph") &&
         Check(FillGraph(left, 0, 0, 255, 255), "FillGraph") &&
         Check(DrawImageExtended(320, 240, 384, 272, graph, FALSE), "DrawImageExtended") &&
         Check(FlipScreen(), "FlipScreen") && Check(SaveScreenToPng(argv[1]), "SaveScreenToPng");
    EndEngine();
    return ok ? 0 : 1;
}
