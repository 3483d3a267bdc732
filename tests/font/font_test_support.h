// font_test_support.h: the engine started for text tests, with helpers that draw a string on a
// cleared back buffer and read back where its ink landed.
#pragma once

#include "draw/draw_entry_support.h"
#include "draw/draw_entry.h"
#include "draw/present.h"
#include "font/font_record.h"
#include "font/render_string.h"
#include "hardware/direct_draw.h"
#include "support/handle.h"
#include "support/string_encoding.h"

#include "platform/system/text_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fonttest {

// Test sources are UTF-8; engine strings are CP932.
inline std::string Sjis(const char* utf8) {
    char out[1024];
    const int n = PlatformUtf8ToCp932Strict(utf8, std::strlen(utf8), out, sizeof(out));
    EXPECT_GE(n, 0) << utf8;
    return std::string(out, n > 0 ? static_cast<size_t>(n) : 0);
}

// The bounding box of the pixels that differ from background, or an empty box.
struct Ink {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t count = 0;
};

inline Ink FindInk(const std::vector<uint32_t>& pixels, int32_t width, uint32_t background) {
    Ink ink;
    ink.left = INT32_MAX;
    ink.top = INT32_MAX;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] == background) continue;
        const int32_t x = static_cast<int32_t>(i % width), y = static_cast<int32_t>(i / width);
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x + 1);
        ink.bottom = std::max(ink.bottom, y + 1);
        ++ink.count;
    }
    if (ink.count == 0) ink = Ink{};
    return ink;
}

class TextEngineFixture : public drawtest::DrawingEngineFixture {
protected:
    void TearDown() override {
        SetProgramStringsUtf8(0);
        drawtest::DrawingEngineFixture::TearDown();
    }

    // Clears the back buffer to black and draws the string; what the back buffer then holds.
    std::vector<uint32_t> DrawOnBlack(int32_t x, int32_t y, const char* text, uint32_t colour,
                                      Handle font, uint32_t edge = 0, int32_t vertical = 0) {
        EXPECT_EQ(ClearDrawScreen(), 0);
        EXPECT_EQ(DrawStringToHandleInternal(x, y, text, colour, font, edge, vertical), 0);
        return drawtest::ReadBackBuffer();
    }

    static uint32_t Colour(int32_t r, int32_t g, int32_t b) { return GetScreenColour(r, g, b); }

    static int32_t Width(const char* text, Handle font, int32_t length = -1) {
        return GetDrawStringWidthInternal(text, length, font, 0);
    }
};

}  // namespace fonttest
