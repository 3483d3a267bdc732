// direct3d.cpp: the 3D device as far as this platform offers one. No device is acceptable yet,
// so initialisation reports that and fails; the engine then keeps graphs as 2D surfaces and
// every other entry point has nothing to act on. The state is kept so that a real device can
// take its place behind the same calls.
#include "hardware/direct3d.h"

#include "support/log.h"

namespace {

struct Direct3DState {
    int32_t objectExists;  // a 3D object was obtained (never, for now)
    int32_t initialised;   // InitDirect3D completed
    int32_t disabled;      // software rendering was chosen: never try a 3D device
};

Direct3DState& D3D() {
    static Direct3DState state;
    return state;
}

}  // namespace

int32_t InitDirect3D() {
    Direct3DState& s = D3D();
    if (s.objectExists) return -1;
    LogWrite("Direct3D 関連の初期化を行います\n");
    s = Direct3DState{0, 0, s.disabled};
    LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
    // The device enumeration finds no hardware device that renders at the display depth.
    LogWrite("現在の画面モードで使用できる描画デバイスが見つかりませんでした\n");
    return -1;
}

int32_t EndDirect3D() {
    Direct3DState& s = D3D();
    if (!s.objectExists) return -1;
    LogWrite("Direct3D 関連の終了処理を行います\n");
    LogWrite("３Ｄデバイスの削除は正常に終了しました\n");
    LogWrite("Direct3D 関連の終了処理は正常に終了しました\n");
    s.objectExists = 0;
    s.initialised = 0;
    return 0;
}

int32_t ReacquireDirect3D() {
    // Only a 3D side that was initialised comes back after a device reset, and none is yet.
    return 0;
}

void ReleaseDirect3DDevice() {
    Direct3DState& s = D3D();
    if (!s.objectExists) {
        LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に解放されています\n");
        return;
    }
    LogWrite("Ｄｉｒｅｃｔ３Ｄデバイスを削除しました\n");
    LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放します\n");
    s.objectExists = 0;
    LogWrite("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放しました\n");
}

int32_t Direct3DAvailable() { return D3D().initialised; }
void Disable3DFeatures() { D3D().disabled = 1; }
void Enable3DFeatures() { D3D().disabled = 0; }
int32_t Direct3DDisabled() { return D3D().disabled; }

// Nothing is ever buffered or begun without a device.
void FlushPending3D() {}
void End3DScene() {}
