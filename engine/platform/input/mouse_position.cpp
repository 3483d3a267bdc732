// mouse_position.cpp: the mouse position over SDL, mapped between window pixels and an emulated
// full-screen mode's pixels.
#include "platform/input/mouse_position.h"

#include "platform/display/display.h"
#include "platform/window/window_internal.h"

#include <SDL.h>
#include <cmath>

int32_t PlatformGetCursorPos(PlatformWindow* window, int32_t* x, int32_t* y) {
    if (window == nullptr || window->sdl == nullptr) return -1;
    // Over the window SDL follows the pointer from the window's motion events; elsewhere the
    // desktop position relative to the window says where it is.
    int32_t px = 0, py = 0;
    if (SDL_GetMouseFocus() == window->sdl) {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        px = mx;
        py = my;
    } else {
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(window->sdl, &wx, &wy);
        px = gx - wx;
        py = gy - wy;
    }
    RECT picture;
    int32_t width = 0, height = 0;
    if (PlatformEmulatedModePicture(window, &picture, &width, &height)) {
        const double sx = static_cast<double>(width) / (picture.right - picture.left);
        const double sy = static_cast<double>(height) / (picture.bottom - picture.top);
        px = static_cast<int32_t>(std::floor((px - picture.left) * sx));
        py = static_cast<int32_t>(std::floor((py - picture.top) * sy));
    }
    *x = px;
    *y = py;
    return 0;
}

int32_t PlatformSetCursorPos(PlatformWindow* window, int32_t x, int32_t y) {
    if (window == nullptr || window->sdl == nullptr) return -1;
    RECT picture;
    int32_t width = 0, height = 0;
    if (PlatformEmulatedModePicture(window, &picture, &width, &height)) {
        // The centre of the window pixels that show the mode's pixel.
        x = picture.left + static_cast<int32_t>((x + 0.5) * (picture.right - picture.left) / width);
        y = picture.top + static_cast<int32_t>((y + 0.5) * (picture.bottom - picture.top) / height);
    }
    SDL_WarpMouseInWindow(window->sdl, x, y);
    return 0;
}
