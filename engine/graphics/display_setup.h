// display_setup.h: the display device's life with the screens and graphs.
#pragma once

#include <cstdint>

int32_t InitDirectDraw();
int32_t EndDirectDraw();
void ReleaseDirectDrawObject();
void ReacquireDirectDrawObject();
int32_t RestoreDisplay();

// Clearing the draw screen and presenting it belong to the drawing layer above, which
// registers them; start-up and the device reset clear and show the new screens through them.
struct ScreenPresenters {
    int32_t (*clear)();
    int32_t (*flip)();
};
void SetScreenPresenters(const ScreenPresenters& functions);
