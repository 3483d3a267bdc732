// The choice of the nine texture formats from what a device offers: the first plain format of
// a depth unless a later one equals the display's, the last alpha format per alpha mask, the
// fall-backs for numbers nothing was found for, and the refusals.
#include "hardware/texture_format.h"

#include "platform/display/display.h"

#include <gtest/gtest.h>

namespace {

// Each test lists offers, passes them with a display layout to ChooseTextureFormats and reads back
// the table it fills. An offer pairs a pixel layout with a device number, and that number returns
// as deviceFormat, which shows which offer won an entry. The found flag separates entries matched
// by an offer from those copied from another entry, and info holds the masks and widths of the
// layout chosen.
constexpr uint32_t RGB565 = 0x8D62, RGB8 = 0x8051, RGBA4 = 0x8056, RGB5_A1 = 0x8057, RGBA8 = 0x8058;

TextureFormatOffer Offer(const DDPIXELFORMAT& f, uint32_t device) { return {f, device}; }

// Differs from the 5:6:5 layout only in its red and green masks, so two plain formats of the same
// depth can compete for one entry.
DDPIXELFORMAT Xrgb1555() {
    DDPIXELFORMAT f = TextureLayoutRgb565();
    f.dwRBitMask = 0x7C00;
    f.dwGBitMask = 0x03E0;
    return f;
}

TEST(TextureFormats, EveryGlFormatOfferedFillsTheTable) {
    const TextureFormatOffer offers[] = {
        Offer(TextureLayoutRgb565(), RGB565),    Offer(TextureLayoutXrgb8888(), RGB8),
        Offer(TextureLayoutArgb1555(), RGB5_A1), Offer(TextureLayoutArgb4444(), RGBA4),
        Offer(TextureLayoutArgb8888(), RGBA8),
    };
    TextureFormat table[TEXTURE_FORMAT_COUNT];
    ASSERT_EQ(ChooseTextureFormats(offers, 5, TextureLayoutXrgb8888(), table), 0);
    const uint32_t expected[TEXTURE_FORMAT_COUNT] = {RGB565, RGB8,   RGBA4, RGBA8, RGB5_A1,
                                                     RGBA8,  RGB565, RGB8,  RGBA8};
    // Entries 6, 7 and 8 stay unfound even with every layout on offer; they repeat the device
    // formats of 0, 1 and 3.
    const int32_t found[TEXTURE_FORMAT_COUNT] = {1, 1, 1, 1, 1, 1, 0, 0, 0};
    for (int32_t i = 0; i < TEXTURE_FORMAT_COUNT; ++i) {
        EXPECT_EQ(table[i].deviceFormat, expected[i]) << "format " << i;
        EXPECT_EQ(table[i].found, found[i]) << "format " << i;
    }
    EXPECT_EQ(table[0].info.ColorBitDepth, 16);
    EXPECT_EQ(table[0].info.greenWidth, 6);
    EXPECT_EQ(table[2].info.alphaMask, 0xF000u);
    EXPECT_EQ(table[3].info.alphaWidth, 8);
    EXPECT_EQ(table[4].info.alphaMask, 0x8000u);
    EXPECT_EQ(table[7].info.redMask, 0xFF0000u);
}

TEST(TextureFormats, MissingNumbersComeFromTheirFallBacks) {
    const TextureFormatOffer offers[] = {Offer(TextureLayoutRgb565(), RGB565),
                                         Offer(TextureLayoutArgb4444(), RGBA4)};
    TextureFormat table[TEXTURE_FORMAT_COUNT];
    ASSERT_EQ(ChooseTextureFormats(offers, 2, TextureLayoutRgb565(), table), 0);
    // 1 <- 0, 3 <- 2, 4 <- 2, 5 <- 3, 6 <- 0, 7 <- 1, 8 <- 3.
    const uint32_t expected[TEXTURE_FORMAT_COUNT] = {RGB565, RGB565, RGBA4, RGBA4, RGBA4,
                                                     RGBA4,  RGB565, RGB565, RGBA4};
    for (int32_t i = 0; i < TEXTURE_FORMAT_COUNT; ++i)
        EXPECT_EQ(table[i].deviceFormat, expected[i]) << "format " << i;
    // The layout travels with the device number, so entry 5 describes the 4:4:4:4 format it really
    // got.
    EXPECT_EQ(table[5].info.alphaMask, 0xF000u);
}

TEST(TextureFormats, PlainFormatsKeepTheFirstUnlessALaterOneIsTheDisplays) {
    const TextureFormatOffer offers[] = {Offer(TextureLayoutRgb565(), 1), Offer(Xrgb1555(), 2),
                                         Offer(TextureLayoutArgb4444(), 3),
                                         Offer(TextureLayoutArgb4444(), 4)};
    TextureFormat table[TEXTURE_FORMAT_COUNT];
    // A 32-bit display equals neither 16-bit plain offer, so the first one, 1, stays. With the
    // 5:5:5 display below, offer 2 replaces it.
    ASSERT_EQ(ChooseTextureFormats(offers, 4, TextureLayoutXrgb8888(), table), 0);
    EXPECT_EQ(table[0].deviceFormat, 1u);
    EXPECT_EQ(table[2].deviceFormat, 4u);  // the last with each alpha mask
    ASSERT_EQ(ChooseTextureFormats(offers, 4, Xrgb1555(), table), 0);
    EXPECT_EQ(table[0].deviceFormat, 2u);
    EXPECT_EQ(table[0].info.redMask, 0x7C00u);
}

TEST(TextureFormats, RefusesWhenNothingUsableOrARequiredFormatIsMissing) {
    DDPIXELFORMAT fourcc = TextureLayoutRgb565();
    // The flag is added to a layout that is otherwise usable, so its masks and bit count look
    // ordinary and the flag alone marks it as one to ignore.
    fourcc.dwFlags |= DDPF_FOURCC;
    DDPIXELFORMAT luminance = TextureLayoutRgb565();
    luminance.dwFlags |= 0x20000;
    DDPIXELFORMAT alphaOnly = TextureLayoutArgb4444();
    alphaOnly.dwFlags |= 0x2;
    const TextureFormatOffer ignored[] = {Offer(fourcc, 1), Offer(luminance, 2), Offer(alphaOnly, 3)};
    TextureFormat table[TEXTURE_FORMAT_COUNT];
    EXPECT_EQ(ChooseTextureFormats(ignored, 3, TextureLayoutRgb565(), table), -1);
    EXPECT_EQ(ChooseTextureFormats(nullptr, 0, TextureLayoutRgb565(), table), -1);
    // No 16-bit plain format (only 32-bit ones): nothing to fall back on.
    const TextureFormatOffer wide[] = {Offer(TextureLayoutXrgb8888(), 1),
                                       Offer(TextureLayoutArgb8888(), 2)};
    // A 32-bit entry can borrow from the 16-bit one but not the reverse, so two usable 32-bit
    // offers still end in refusal.
    EXPECT_EQ(ChooseTextureFormats(wide, 2, TextureLayoutXrgb8888(), table), -1);
    // No 16-bit alpha format.
    const TextureFormatOffer noAlpha16[] = {Offer(TextureLayoutRgb565(), 1),
                                            Offer(TextureLayoutArgb8888(), 2)};
    // The same holds for alpha: entry 3 may copy 2, never 2 copy 3.
    EXPECT_EQ(ChooseTextureFormats(noAlpha16, 2, TextureLayoutRgb565(), table), -1);
}

}  // namespace
