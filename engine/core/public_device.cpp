// public_device.cpp: the locked public functions of the 3D device: whether one is used, whether
// a software rasteriser is acceptable, and which way the engine draws now.
#include "vaskel.h"

#include "app/app_state.h"
#include "core/api_lock.h"
#include "hardware/direct3d.h"
#include "hardware/screen_state.h"

int32_t SetUse3DDevice(int32_t flag) {
    ApiLockScope lock;
    SetUse3DDeviceSetting(flag);
    return 0;
}

int32_t SetAcceptSoftware3DDevice(int32_t flag) {
    ApiLockScope lock;
    SetAcceptSoftware3DDeviceSetting(flag);
    return 0;
}

int32_t GetDrawingWay() {
    ApiLockScope lock;
    if (!Core().initialised) return -1;
    if (ScreenState().softwareRendering) return DRAWING_WAY_SOFTWARE;
    return Direct3DAvailable() != 0 ? DRAWING_WAY_3D_DEVICE : DRAWING_WAY_SURFACES;
}
