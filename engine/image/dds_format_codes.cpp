// dds_format_codes.cpp: the format numbers DDS files use in their four-character code field.
#include "image/dds_format_codes.h"

namespace {

// Turns a numeric format code into a bit depth and four channel masks by a linear scan that stops
// at the row whose code is -1, so that row must stay last and real codes must differ from it.
constexpr DdsFormatCode kFormatCodes[] = {
    {20, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {21, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {22, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {23, 16, 0xF800, 0x07E0, 0x001F, 0},
    {24, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {27, 8, 0xE0, 0x1C, 0x03, 0},
    {29, 16, 0xE0, 0x1C, 0x03, 0xFF00},
    {30, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {31, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},
    {32, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {33, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {35, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
    {-1, 0, 0, 0, 0, 0},
};

}  // namespace

const DdsFormatCode* GetDdsFormatCodes() { return kFormatCodes; }

int32_t FindDdsFormatCode(uint32_t code, PixelFormatInfo* format) {
    for (const DdsFormatCode* row = kFormatCodes; row->code != -1; ++row) {
        // Code 23 stops here at 16 bits with red mask 0xF800. 0xFFFFFFFF finds nothing, because
        // the loop ends before the closing row is compared.
        if (static_cast<uint32_t>(row->code) != code) continue;
        // The casts keep the bits: 0xFF000000 turns negative but is still the same mask.
        SetPixelFormatInfo(format, row->bits, static_cast<int32_t>(row->redMask),
                           static_cast<int32_t>(row->greenMask),
                           static_cast<int32_t>(row->blueMask),
                           static_cast<int32_t>(row->alphaMask));
        return 0;
    }
    return -1;
}
