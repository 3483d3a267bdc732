// public_draw.cpp: the locked public functions of the draw settings.
#include "vaskel.h"

#include "core/api_lock.h"
#include "graphics/draw_settings.h"

// Passes a draw setting on while holding the engine lock, so it cannot change halfway through
// another thread's locked draw. The lock ends with the call: another thread may change the setting
// before the caller draws.
int32_t SetDrawBlendMode(int32_t mode, int32_t param) {
    ApiLockScope lock;
    return SetDrawBlendModeInternal(mode, param);
}

int32_t SetDrawBright(int32_t red, int32_t green, int32_t blue) {
    ApiLockScope lock;
    return SetDrawBrightInternal(red, green, blue);
}

int32_t SetDrawBrightPacked(uint32_t colour) {
    ApiLockScope lock;
    return SetDrawBrightPackedInternal(colour);
}

int32_t SetDrawMode(int32_t mode) {
    ApiLockScope lock;
    return SetDrawModeInternal(mode);
}
