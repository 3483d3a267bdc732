// front_image.h: describing a software screen image to the GDI-style copies.
#pragma once

#include "software/memimg.h"

#include "platform/display/display.h"

#include <cstdint>

// A top-down DIB over image's pixels, width pixels to a row (BI_BITFIELDS with its masks).
DibDescription DescribeMemImgDib(const MEMIMG& image, int32_t width);
