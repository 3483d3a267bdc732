// graphics_init.cpp: graphics-management start-up and shutdown: the graph and storage tables,
// the creation and draw settings, and the first draw screen.
#include "vaskel.h"

#include "graphics/draw_settings.h"
#include "graphics/font_hooks.h"
#include "graphics/graph.h"
#include "graphics/graph_load.h"
#include "graphics/screen_setup.h"
#include "graphics/surface_2d.h"
#include "graphics/surface_3d.h"
#include "graphics/surface_data.h"
#include "hardware/direct3d.h"
#include "hardware/screen_state.h"
#include "support/log.h"

namespace {

int32_t& Initialised() {
    static int32_t initialised = 0;
    return initialised;
}

}  // namespace

int32_t InitGraphics() {
    if (Initialised() != 0) return 0;
    LogWrite("グラフィック管理系の初期化を行います\n");
    IncreaseLogIndent();

    // Whatever an earlier run left behind is freed before the tables start again from empty, so
    // handle values start over and nothing leaks.
    DeleteAllGraphsInternal();
    DeleteAllSurface2D();
    DeleteAllSurface3D();
    DeleteAllSurfaceData();
    ResetGraphTable();
    ResetSurfaceDataTable();
    ResetGraphSettings();
    ResetDrawSettings();
    // Font and buffer tables belong here as well once the engine has them.
    Initialised() = 1;

    if (Direct3DAvailable() != 0) {
        LogWrite("３Ｄグラフィック描画機能を使用します\n");
    } else {
        LogWrite("３Ｄグラフィック描画機能は使用しません\n");
    }

    GraphSettings().graphColorDepth = 0;
    DrawScreen().drawScreen = DRAW_SCREEN_BACK;
    SelectDrawTargetInternal(DRAW_SCREEN_FRONT);
    int32_t width = 0, height = 0;
    GetGraphSizeInternal(DrawScreen().drawScreen, &width, &height);
    SetDrawAreaInternal(0, 0, width, height);
    if (GetFontHooks().startUp != nullptr) GetFontHooks().startUp();

    DecreaseLogIndent();
    LogWrite("グラフィック管理系の初期化は正常に終了しました\n");
    return 0;
}

int32_t EndGraphics() {
    if (Initialised() == 0) return 0;
    DeleteAllGraphsInternal();
    // (The buffer records would be released here once they exist.)
    if (GetFontHooks().shutDown != nullptr) GetFontHooks().shutDown();
    Initialised() = 0;
    LogWrite("グラフィック管理系の終了処理は正常に終了しました\n");
    return 0;
}

int32_t GraphicsInitialised() { return Initialised(); }
