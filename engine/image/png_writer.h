// png_writer.h: pictures in memory written as PNG files through libpng, so that frames and
// graphs can be captured and compared outside the engine.
#pragma once

#include "image/decoded_image.h"

#include <cstdint>

// Writes image (any format ConvertImageRect reads; its pixels are not owned here) to path as
// an 8-bit RGB PNG, or RGBA when the format carries alpha. 0, or -1 with no file left behind.
int32_t SaveImageToPng(const DecodedImage* image, const char* path);
