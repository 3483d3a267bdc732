// bmp_rle.cpp: BMP run-length decoding (RLE8 and RLE4) into one byte per pixel. Writing starts
// at the first stored row (the bottom one unless the file is top-down) and moves towards the
// other end with each end of line. Nothing is written outside the picture.
#include "image/bmp_decode.h"

#include <algorithm>

namespace {

struct RleCursor {
    const BmpLayout* layout;
    uint8_t* out;
    int32_t pitch;
    int64_t x;
    int64_t y;  // picture row, top = 0
    int32_t step;

    // Row to write into, or null when the cursor has left the picture.
    uint8_t* Row() const {
        if (y < 0 || y >= layout->height) return nullptr;
        return out + y * pitch;
    }
    void Put(uint8_t value) {
        uint8_t* row = Row();
        if (row != nullptr && x < layout->width) row[x] = value;
        ++x;
    }
    // Keeps positions that are already outside bounded, so hostile moves cannot overflow.
    void Clamp() {
        x = std::min<int64_t>(x, layout->width);
        y = std::clamp<int64_t>(y, -1, layout->height);
    }
};

}  // namespace

void DecodeBmpRle(const uint8_t* data, int64_t size, const BmpLayout* layout, uint8_t* out,
                  int32_t pitch) {
    const bool rle4 = layout->compression == BMP_RLE4;
    RleCursor c{
        layout, out, pitch, 0, layout->topDown ? 0 : layout->height - 1, layout->topDown ? 1 : -1};
    int64_t pos = 0;
    while (pos + 2 <= size) {
        const uint8_t count = data[pos];
        const uint8_t value = data[pos + 1];
        pos += 2;
        if (count != 0) {
            // A run; RLE4 alternates the value's high and low nibbles.
            for (int32_t i = 0; i < count && c.x < layout->width; ++i)
                c.Put(rle4 ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            c.Clamp();
            continue;
        }
        if (value == 0) {  // end of line
            c.x = 0;
            c.y += c.step;
            c.Clamp();
        } else if (value == 1) {  // end of picture
            return;
        } else if (value == 2) {  // move right and on
            if (pos + 2 > size) return;
            c.x += data[pos];
            c.y += static_cast<int64_t>(data[pos + 1]) * c.step;
            pos += 2;
            c.Clamp();
        } else {  // value literal pixels, then the data continues at an even offset
            const int64_t bytes = rle4 ? (value + 1) / 2 : value;
            const int64_t present = std::min(bytes, size - pos);
            const int32_t pixels =
                static_cast<int32_t>(rle4 ? std::min<int64_t>(value, present * 2) : present);
            for (int32_t i = 0; i < pixels && c.x < layout->width; ++i) {
                const uint8_t b = data[pos + (rle4 ? i / 2 : i)];
                c.Put(rle4 ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            c.Clamp();
            pos += bytes;
            pos = (pos + 1) & ~int64_t{1};
        }
    }
}
