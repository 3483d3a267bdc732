// FrameDifference: the bands a software frame changed since the frame the window still shows.
#include "draw/frame_difference.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Changes single pixels of a small image and checks the rectangles FrameDifference reports for it.
// The calls go in pairs: Changes compares the image with the frame before, and Shown, given the
// same tag, confirms that the frame reached the window. Without a confirmed frame, or with another
// tag or place, the answer is one band over the whole image. The tests run for a 16-bit and a
// 32-bit image kind.
constexpr int32_t W = 40, H = 30;
// Bands are counted from the image's corner, not the window's: the whole frame is {0, 0, 40, 30}
// although it is placed at (100, 50).
const RECT kPlace{100, 50, 100 + W, 50 + H};
const int kFormat = 0;  // any address stands for the format the frames are shown in

class FrameDifferenceTest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateMemImg(&image_, W, H, GetParam()), 0);
        FillMemImg(&image_, nullptr, 0x1234);
    }
    void TearDown() override { ReleaseMemImg(&image_); }

    void Poke(int32_t x, int32_t y, uint32_t v) {
        uint8_t* p = image_.pixels + y * image_.pitch + x * MemImgPixelBytes(&image_);
        std::memcpy(p, &v, static_cast<size_t>(MemImgPixelBytes(&image_)));
    }

    std::vector<RECT> Changes(uint64_t tag = 7, const RECT& place = kPlace) {
        return frames_.Changes(image_, W, H, place, &kFormat, tag);
    }

    // A first frame shown, so that the next one can be compared with it.
    void ShowFirst() {
        ASSERT_EQ(Changes().size(), 1u);
        frames_.Shown(7);
    }

    MEMIMG image_{};
    FrameDifference frames_;
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_P(FrameDifferenceTest, BandsCoverExactlyTheChangedColumnsOfRunsOfRows) {
    ShowFirst();
    EXPECT_TRUE(Changes().empty()) << "an unchanged frame has nothing to show";
    frames_.Shown(7);
    Poke(3, 2, 0xFFFF);
    Poke(9, 3, 0xFFFF);  // the next row: the same band, columns joined
    Poke(W - 1, 20, 1);  // the last column
    const std::vector<RECT> bands = Changes();
    ASSERT_EQ(bands.size(), 2u);
    // Columns 3 to 9 and rows 2 to 3 changed; right and bottom are one past the end, hence 10 and
    // 4.
    EXPECT_TRUE(Same(bands[0], RECT{3, 2, 10, 4}));
    EXPECT_TRUE(Same(bands[1], RECT{W - 1, 20, W, 21}));
    frames_.Shown(7);
    EXPECT_TRUE(Changes().empty()) << "the copy took the changed rows";
}

TEST_P(FrameDifferenceTest, ManySeparateChangesAreJoinedIntoFewBandsThatStillCoverThem) {
    ShowFirst();
    std::vector<int32_t> rows;
    // W exceeds H, so y % W is y and the 15 changed pixels lie on a diagonal with an untouched row
    // between neighbours. Bands may cover more than what changed, but must not miss a pixel.
    for (int32_t y = 0; y < H; y += 2) {
        Poke(y % W, y, 0xFFFF);
        rows.push_back(y);
    }
    const std::vector<RECT> bands = Changes();
    EXPECT_LE(bands.size(), 16u);
    for (int32_t y : rows) {
        bool covered = false;
        for (const RECT& b : bands)
            covered |= y >= b.top && y < b.bottom && y % W >= b.left && y % W < b.right;
        EXPECT_TRUE(covered) << "row " << y;
    }
}

TEST_P(FrameDifferenceTest, AnythingThatMayHaveChangedTheWindowMakesTheFrameWhole) {
    const RECT whole{0, 0, W, H};
    struct Case {
        const char* name;
        uint64_t tag;
        RECT place;
        bool shown;
    };
    const Case cases[] = {
        {"another tag", 8, kPlace, true},
        {"another place", 7, RECT{101, 50, 101 + W, 50 + H}, true},
        {"the last frame never shown", 7, kPlace, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case left, so the next call has nothing to compare with. The
        // image stays the same throughout this test.
        frames_.Forget();
        ASSERT_EQ(Changes().size(), 1u);
        if (c.shown) frames_.Shown(7);
        const std::vector<RECT> bands = Changes(c.tag, c.place);
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_TRUE(Same(bands[0], whole));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FrameDifferenceTest,
                         ::testing::Values(MEMIMG_KIND_RGB565, MEMIMG_KIND_XRGB8888));

}  // namespace
