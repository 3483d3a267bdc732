// front_image.h: describing a software screen image to the GDI-style copies.
#pragma once

#include "software/memimg.h"

#include "platform/display/display.h"

#include <cstdint>

// A top-down DIB over image's pixels, width pixels to a row (BI_BITFIELDS with its masks).
DibDescription DescribeMemImgDib(const MEMIMG& image, int32_t width);
// Where the front screen lies on the primary surface: the client area in a window.
void FrontScreenOrigin(int32_t* x, int32_t* y);
