// public_screen.cpp: the locked public functions that choose how the screen is drawn and
// presented, and the blend graph.
#include "vaskel.h"

#include "core/api_lock.h"
#include "graphics/graph.h"
#include "graphics/screen.h"
#include "hardware/screen_state.h"

int32_t SetDrawingMethod(int32_t method) {
    ApiLockScope lock;
    return SetDrawingMethodInternal(method);
}

int32_t SetWaitVsync(int32_t flag) {
    ApiLockScope lock;
    Presentation().waitVsync = flag != 0 ? 1 : 0;
    return 0;
}

int32_t SetDrawBlendGraph(Handle graph, int32_t borderParam, int32_t borderRange) {
    ApiLockScope lock;
    return SetDrawBlendGraphInternal(graph, borderParam, borderRange);
}
