// A program for the end-to-end test of text: Japanese and ASCII in the four font types, edged
// where the type has an edge, across and down, on a black screen, drawn the way of drawing named
// by its argument (hardware, software or gdi). It writes each string's measured rectangle to
// standard output ("rect <type> <left> <top> <right> <bottom>"), then "ready", and redraws until
// Escape. Its strings are UTF-8.
#include "vaskel.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* method = argc > 1 ? argv[1] : "hardware";
    SetDrawingMethod(std::strcmp(method, "software") == 0 ? DRAWING_METHOD_SOFTWARE
                     : std::strcmp(method, "gdi") == 0    ? DRAWING_METHOD_SOFTWARE_GDI
                                                          : DRAWING_METHOD_HARDWARE);
    ChangeWindowMode(TRUE);
    SetScreenMode(640, 480, 32, 60);
    SetUseUtf8Strings(TRUE);
    if (InitEngine() != 0) return -1;
    SelectDrawTarget(DRAW_SCREEN_BACK);

    const char* const across = "日本語とASCII Text 123";
    const char* const down = "縦書きAB";
    Handle fonts[4];
    for (int32_t type = 0; type < 4; ++type) {
        fonts[type] = CreateFontToHandle(nullptr, 24, -1, type, (type & 1) ? 2 : -1, FALSE);
        if (fonts[type] == -1) {
            std::printf("font %d could not be made\n", type);
            EndEngine();
            return 1;
        }
        const int32_t y = 20 + type * 100;
        const int32_t width = GetDrawStringWidthToHandle(across, -1, fonts[type]);
        // Cells are 24 high plus the edge on both sides, rounded up to even.
        const int32_t height = 24 + ((type & 1) ? 4 : 0);
        std::printf("rect %d %d %d %d %d\n", type, 20, y, 20 + width, y + height);
        const int32_t x = 480 + type * 38;
        std::printf("rect %d %d %d %d %d\n", type, x, 20, x + height,
                    20 + GetDrawStringWidthToHandle(down, -1, fonts[type]));
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const uint32_t yellow = GetColor(255, 255, 0);
    const uint32_t blue = GetColor(0, 0, 255);
    while (ProcessMessage() == 0 && !CheckKeyDown(KEY_INPUT_ESCAPE)) {
        ClearScreen();
        for (int32_t type = 0; type < 4; ++type) {
            DrawStringToHandle(20, 20 + type * 100, across, yellow, fonts[type], blue);
            DrawVStringToHandle(480 + type * 38, 20, down, yellow, fonts[type], blue);
        }
        FlipScreen();
    }
    for (Handle font : fonts) DeleteFontToHandle(font);
    EndEngine();
    return 0;
}
