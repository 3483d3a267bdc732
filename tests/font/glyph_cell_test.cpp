// glyph_cell_test.cpp: the four cell formats written from small hand-made glyph bitmaps, the
// edge masks of sizes 1 to 6, and glyphs larger than their cell.
#include "font/glyph_cell.h"

#include "font/font_record.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A cell with guard bytes around it, so a write outside the cell shows.
struct Cell {
    explicit Cell(int32_t side, int32_t pitch) : side(side), pitch(pitch) {
        bytes.assign(static_cast<size_t>(pitch) * side + 2 * kGuard, 0xAB);
        for (int32_t i = 0; i < pitch * side; ++i) bytes[kGuard + i] = 0;
    }
    uint8_t* data() { return bytes.data() + kGuard; }
    uint8_t at(int32_t x, int32_t y) const { return bytes[kGuard + y * pitch + x]; }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i) {
            if (bytes[i] != 0xAB || bytes[bytes.size() - 1 - i] != 0xAB) return false;
        }
        return true;
    }
    static constexpr size_t kGuard = 64;
    int32_t side, pitch;
    std::vector<uint8_t> bytes;
};

// One-bit rows from strings of '#' and '.', padded to 4 bytes.
std::vector<uint8_t> OneBit(const std::vector<std::string>& rows, int32_t* pitch) {
    const int32_t width = static_cast<int32_t>(rows[0].size());
    *pitch = (width + 31) / 32 * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(*pitch) * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (int32_t x = 0; x < width; ++x)
            if (rows[y][x] == '#')
                bits[y * *pitch + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return bits;
}

TEST(GlyphCell, EdgeMasksOfEachSize) {
    const std::vector<std::vector<std::string>> masks = {
        {".#.", "#.#", ".#."},
        {".###.", "#####", "#####", "#####", ".###."},
        {"...#...", ".#####.", ".#####.", "#######", ".#####.", ".#####.", "...#..."},
        {"..#####..", ".#######.", "#########", "#########", "#########", "#########", "#########",
         ".#######.", "..#####.."},
    };
    for (int32_t size = 1; size <= 6; ++size) {
        const int32_t side = 2 * size + 1 + 2 * size;  // room for the pixel and its edge
        Cell cell(side, side);
        int32_t pitch = 0;
        const std::vector<uint8_t> dot = OneBit({"#"}, &pitch);
        WriteGlyphToCell(cell.data(), cell.pitch, side, FONT_TYPE_EDGE, size,
                         GlyphBitmap{dot.data(), pitch, 1, 1, 1}, nullptr, nullptr);
        const int32_t n = 2 * size + 1;
        for (int32_t y = 0; y < n; ++y) {
            for (int32_t x = 0; x < n; ++x) {
                uint8_t want;
                if (x == size && y == size) {
                    want = 1;
                } else if (size <= 4) {
                    want = masks[size - 1][y][x] == '#' ? 2 : 0;
                } else {
                    want = 2;  // 5 and more: the whole square
                }
                EXPECT_EQ(cell.at(x, y), want) << "size " << size << " at " << x << "," << y;
            }
        }
        EXPECT_TRUE(cell.GuardsIntact());
    }
}

TEST(GlyphCell, PlainCopiesBitsAndCutsWideGlyphs) {
    int32_t pitch = 0;
    const std::vector<uint8_t> bits = OneBit({"#.#.#.#.#.#.", "############"}, &pitch);
    Cell cell(8, 1);  // 8 pixels: the last four columns of the glyph do not fit
    int32_t width = 0, height = 0;
    WriteGlyphToCell(cell.data(), cell.pitch, 8, FONT_TYPE_NORMAL, 0,
                     GlyphBitmap{bits.data(), pitch, 12, 2, 1}, &width, &height);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(cell.at(0, 0), 0xAA);
    EXPECT_EQ(cell.at(0, 1), 0xFF);
    EXPECT_TRUE(cell.GuardsIntact());
}

TEST(GlyphCell, GreyLevelsAreStoredLessOne) {
    const uint8_t grey[8] = {0, 1, 8, 16, 16, 15, 2, 0};  // two rows of four, already padded
    Cell cell(8, 8);
    WriteGlyphToCell(cell.data(), cell.pitch, 8, FONT_TYPE_ANTIALIASING, 1,
                     GlyphBitmap{grey, 4, 4, 2, 0}, nullptr, nullptr);
    const uint8_t want[8] = {0, 0, 7, 15, 15, 14, 1, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(cell.at(i % 4, i / 4), want[i]) << i;
    EXPECT_EQ(cell.at(4, 0), 0);
}

TEST(GlyphCell, GreyEdgesKeepTheStrongestLevel) {
    // Levels 16 and 5 side by side, edge size 1: each neighbour gets the larger of the levels
    // next to it in its high nibble; the pixels themselves keep their own high nibble.
    const uint8_t grey[4] = {16, 5, 0, 0};
    Cell cell(8, 8);
    WriteGlyphToCell(cell.data(), cell.pitch, 8, FONT_TYPE_ANTIALIASING_EDGE, 1,
                     GlyphBitmap{grey, 4, 2, 1, 0}, nullptr, nullptr);
    // Glyph at (1, 1) and (2, 1).
    EXPECT_EQ(cell.at(1, 1), 0x0F | 0x40);  // level 16 itself; the 5 beside it gave edge 4
    EXPECT_EQ(cell.at(2, 1), 0x04 | 0xF0);  // level 5; the 16 beside it gave edge 15
    EXPECT_EQ(cell.at(0, 1), 0xF0);
    EXPECT_EQ(cell.at(3, 1), 0x40);
    EXPECT_EQ(cell.at(1, 0), 0xF0);
    EXPECT_EQ(cell.at(2, 0), 0x40);
    EXPECT_EQ(cell.at(1, 2), 0xF0);
    EXPECT_EQ(cell.at(0, 0), 0x00);  // corners are outside the size-1 mask
    // Size 2 includes the centre: a lone pixel gets its own edge too.
    const uint8_t one[4] = {9, 0, 0, 0};
    Cell wide(8, 8);
    WriteGlyphToCell(wide.data(), wide.pitch, 8, FONT_TYPE_ANTIALIASING_EDGE, 2,
                     GlyphBitmap{one, 4, 1, 1, 0}, nullptr, nullptr);
    EXPECT_EQ(wide.at(2, 2), 0x88);
    EXPECT_EQ(wide.at(0, 0), 0x00);
    EXPECT_EQ(wide.at(1, 0), 0x80);
}

TEST(GlyphCell, GlyphsLargerThanTheCellStayInside) {
    int32_t pitch = 0;
    const std::vector<std::string> rows(40, std::string(40, '#'));
    const std::vector<uint8_t> bits = OneBit(rows, &pitch);
    for (int32_t type = 0; type < 4; ++type) {
        for (int32_t edge : {1, 3, 6}) {
            const int32_t side = 16;
            const int32_t cellPitch = type == 0 ? 2 : side;
            Cell cell(side, cellPitch);
            int32_t width = 0, height = 0;
            WriteGlyphToCell(cell.data(), cellPitch, side, type, edge,
                             GlyphBitmap{bits.data(), pitch, 40, 40, 1}, &width, &height);
            const int32_t room = side - ((type & 1) ? 2 * edge : 0);
            EXPECT_EQ(width, room) << type << "/" << edge;
            EXPECT_EQ(height, room) << type << "/" << edge;
            EXPECT_TRUE(cell.GuardsIntact()) << type << "/" << edge;
        }
    }
}

}  // namespace
