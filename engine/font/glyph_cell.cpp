// glyph_cell.cpp: the four cell formats and the edge masks.
#include "font/glyph_cell.h"

#include "font/font_record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The masks of edge sizes 2 to 4, rows from the top; '#' receives edge.
const char* const kMask2[] = {".###.", "#####", "#####", "#####", ".###."};
const char* const kMask3[] = {"...#...", ".#####.", ".#####.", "#######",
                              ".#####.", ".#####.", "...#..."};
const char* const kMask4[] = {"..#####..", ".#######.", "#########", "#########", "#########",
                              "#########", "#########", ".#######.", "..#####.."};

// Lists the offset of each '#' from the centre of the picture, so side must be odd. In the 5 × 5
// mask, row 0 column 1 becomes dx -1, dy -2.
EdgeMask FromRows(const char* const* rows, int32_t side) {
    EdgeMask mask{};
    const int32_t half = side / 2;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            if (rows[y][x] != '#') continue;
            mask.dx[mask.count] = static_cast<int8_t>(x - half);
            mask.dy[mask.count] = static_cast<int8_t>(y - half);
            ++mask.count;
        }
    }
    return mask;
}

// Size 5 gives 11 × 11 = 121 offsets, exactly what EdgeMask can hold; a larger size would run past
// its arrays.
EdgeMask Square(int32_t size) {
    EdgeMask mask{};
    for (int32_t y = -size; y <= size; ++y) {
        for (int32_t x = -size; x <= size; ++x) {
            mask.dx[mask.count] = static_cast<int8_t>(x);
            mask.dy[mask.count] = static_cast<int8_t>(y);
            ++mask.count;
        }
    }
    return mask;
}

// Size 1 lists just the four direct neighbours. The other masks also contain the centre, which the
// edge rules in WriteGlyphToCell allow for.
struct Masks {
    EdgeMask size1, size2, size3, size4, size5;
    Masks() {
        size1 = EdgeMask{};
        const int8_t dx[] = {-1, 1, 0, 0};
        const int8_t dy[] = {0, 0, -1, 1};
        for (int i = 0; i < 4; ++i) {
            size1.dx[i] = dx[i];
            size1.dy[i] = dy[i];
        }
        size1.count = 4;
        size2 = FromRows(kMask2, 5);
        size3 = FromRows(kMask3, 7);
        size4 = FromRows(kMask4, 9);
        size5 = Square(5);
    }
};

// Built on the first call and kept until the program ends, so the pointers EdgeMaskFor returns
// stay valid and must not be freed.
const Masks& AllMasks() {
    static const Masks masks;
    return masks;
}

// Level 0-16 of a bitmap pixel (1-bit ink counts as 16).
inline int32_t Level(const GlyphBitmap& b, int32_t x, int32_t y) {
    const uint8_t* row = b.bits + static_cast<ptrdiff_t>(y) * b.pitch;
    // The leftmost pixel is the top bit: x = 10 tests 0x20 in byte 1.
    if (b.oneBit != 0) return (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 16 : 0;
    // The cap keeps level - 1 within 0 to 15, so that it fits one nibble of a cell.
    return std::min<int32_t>(row[x], 16);
}

}  // namespace

const EdgeMask* EdgeMaskFor(int32_t edgeSize) {
    const Masks& m = AllMasks();
    switch (edgeSize) {
        case 1:
            return &m.size1;
        case 2:
            return &m.size2;
        case 3:
            return &m.size3;
        case 4:
            return &m.size4;
        case 5:
            return &m.size5;
        default:
            break;
    }
    return nullptr;  // sizes above 5: the whole square, walked by the caller
}

void WriteGlyphToCell(uint8_t* cell, int32_t cellPitch, int32_t cellSide, int32_t fontType,
                      int32_t edgeSize, const GlyphBitmap& bitmap, int32_t* widthOut,
                      int32_t* heightOut) {
    const bool edged = (fontType & FONT_TYPE_EDGE) != 0;
    const int32_t edge = edged ? edgeSize : 0;
    // Leaves room for edge on both sides: side 20 with edge 2 takes at most 16 pixels. This bound
    // alone keeps the edge writes below inside the cell, as they do no check of their own. A cell
    // too small for its edge gives 0.
    const int32_t width = std::clamp(bitmap.width, 0, std::max(0, cellSide - 2 * edge));
    const int32_t height = std::clamp(bitmap.height, 0, std::max(0, cellSide - 2 * edge));
    if (widthOut != nullptr) *widthOut = width;
    if (heightOut != nullptr) *heightOut = height;
    // The sizes are already stored, so the caller gets zeros rather than stale values for an empty
    // glyph.
    if (width == 0 || height == 0) return;

    if (fontType == FONT_TYPE_NORMAL) {
        // Whole bytes are copied; the bits past the width stay as the renderer left them (0).
        const int32_t bytes = std::min(cellPitch, bitmap.oneBit != 0 ? bitmap.pitch : 0);
        if (bitmap.oneBit != 0) {
            for (int32_t y = 0; y < height; ++y) {
                uint8_t* dst = cell + static_cast<ptrdiff_t>(y) * cellPitch;
                std::memcpy(dst, bitmap.bits + static_cast<ptrdiff_t>(y) * bitmap.pitch,
                            static_cast<size_t>(bytes));
                // Bits beyond the cut width must not show.
                for (int32_t x = width; x < bytes * 8; ++x) dst[x >> 3] &= ~(0x80 >> (x & 7));
            }
        } else {
            // A bitmap with levels is reduced to one bit: any level above 0 becomes ink.
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    if (Level(bitmap, x, y) != 0)
                        cell[y * cellPitch + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
                }
            }
        }
        return;
    }

    const EdgeMask* mask = edged ? EdgeMaskFor(edgeSize) : nullptr;
    // Calls visit with the cell position of every pixel that gets edge from the ink at (cx, cy).
    // Without a mask it walks the full square, centre included.
    auto forEachNeighbour = [&](int32_t cx, int32_t cy, auto&& visit) {
        if (mask != nullptr) {
            for (int32_t i = 0; i < mask->count; ++i) visit(cx + mask->dx[i], cy + mask->dy[i]);
            return;
        }
        for (int32_t dy = -edgeSize; dy <= edgeSize; ++dy)
            for (int32_t dx = -edgeSize; dx <= edgeSize; ++dx) visit(cx + dx, cy + dy);
    };

    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t level = Level(bitmap, x, y);
            if (level == 0) continue;
            // The shift by edge puts the outermost neighbour of column 0 at cell column 0, not
            // before the cell.
            const int32_t cx = x + edge;
            const int32_t cy = y + edge;
            uint8_t* p = cell + cy * cellPitch + cx;
            switch (fontType) {
                case FONT_TYPE_EDGE:
                    *p = 1;
                    // Ink overwrites edge, but edge never overwrites ink, so the result does not
                    // depend on the order in which pixels are visited.
                    forEachNeighbour(cx, cy, [&](int32_t nx, int32_t ny) {
                        uint8_t* q = cell + ny * cellPitch + nx;
                        if (*q != 1) *q = 2;
                    });
                    break;
                // Level 16 becomes 15, while level 1 becomes 0 and can't be told from an empty
                // pixel.
                case FONT_TYPE_ANTIALIASING:
                    *p = static_cast<uint8_t>(level - 1);
                    break;
                case FONT_TYPE_ANTIALIASING_EDGE: {
                    *p |= static_cast<uint8_t>(level - 1);
                    // Both nibbles come from one level: level 9 puts 8 in the low nibble and
                    // offers 0x80 as edge to the neighbours. The low nibble is set with OR because
                    // earlier pixels may have left edge in the high one.
                    const uint8_t high = static_cast<uint8_t>((level - 1) << 4);
                    forEachNeighbour(cx, cy, [&](int32_t nx, int32_t ny) {
                        uint8_t* q = cell + ny * cellPitch + nx;
                        // The strongest edge wins and the ink nibble is kept: 0x35 offered 0x80
                        // becomes 0x85, and a later 0x40 changes nothing.
                        if ((*q & 0xF0) < high) *q = static_cast<uint8_t>((*q & 0x0F) | high);
                    });
                    break;
                }
                default:
                    break;
            }
        }
    }
}
