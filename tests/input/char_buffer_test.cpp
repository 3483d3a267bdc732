// The character buffer's rules: capacity, the control characters that are kept or dropped,
// editing keys, two-byte characters that wait for their second byte, peeking and wrap-around.
#include "input/char_buffer.h"

#include "input/char_input.h"

#include "platform/window/message_queue.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class CharBuffer : public ::testing::Test {
protected:
    void SetUp() override { ClearCharBuffer(); }

    // Everything in the buffer, one character at a time.
    static std::vector<int> Drain() {
        std::vector<int> codes;
        uint8_t out[2];
        while (int n = ReadChar(out, 1)) codes.push_back(n == 2 ? (out[0] << 8) | out[1] : out[0]);
        return codes;
    }
};

TEST_F(CharBuffer, Holds1024BytesAndDropsThe1025th) {
    for (int i = 0; i < 1024; ++i) {
        HandleCharMessage(WM_CHAR, 'a' + i % 26, 1);
    }
    EXPECT_EQ(IsCharBufferFull(), 1);
    EXPECT_EQ(PushChar('!'), -1);
    HandleCharMessage(WM_CHAR, 'z', 1);      // dropped silently
    HandleCharMessage(WM_KEYDOWN, 0x2E, 0);  // Delete: not even looked up when full
    std::vector<int> codes = Drain();
    ASSERT_EQ(codes.size(), 1024u);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(codes[i], 'a' + i % 26) << i;
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CharBuffer, CharacterAndKeyMessagesBecomeCodes) {
    struct Case {
        uint32_t message;
        uintptr_t wParam;
        int expected;  // -1: nothing is pushed
    };
    const Case cases[] = {
        {WM_CHAR, 10, 13},  // line feed arrives as return
        {WM_CHAR, 13, 13},
        {WM_CHAR, 8, 8},
        {WM_CHAR, 9, 9},
        {WM_CHAR, 27, 27},
        {WM_CHAR, 16, 16},
        {WM_CHAR, 1, -1},  // Ctrl+A
        {WM_CHAR, 0, -1},
        {WM_CHAR, 31, -1},
        {WM_CHAR, 28, -1},
        {WM_CHAR, 32, 32},
        {WM_CHAR, 0x7F, 0x7F},
        {WM_CHAR, 0xB1, 0xB1},  // half-width katakana, one byte
        {WM_KEYDOWN, 0x2E, CTRL_DELETE},
        {WM_KEYDOWN, 0x25, CTRL_LEFT},
        {WM_KEYDOWN, 0x27, CTRL_RIGHT},
        {WM_KEYDOWN, 0x26, CTRL_UP},
        {WM_KEYDOWN, 0x28, CTRL_DOWN},
        {WM_KEYDOWN, 0x41, -1},  // A: a WM_CHAR comes
        {WM_KEYDOWN, 0x0D, -1},
    };
    for (const Case& c : cases) {
        ClearCharBuffer();
        HandleCharMessage(c.message, c.wParam, 1);
        std::vector<int> codes = Drain();
        if (c.expected < 0) {
            EXPECT_TRUE(codes.empty()) << std::hex << c.message << " " << c.wParam;
        } else {
            EXPECT_EQ(codes, std::vector<int>{c.expected})
                << std::hex << c.message << " " << c.wParam;
        }
    }
}

TEST_F(CharBuffer, LeadByteWaitsForItsTrailByte) {
    PushChar(0x93);  // lead byte of 日 (0x93FA)
    uint8_t out[2] = {1, 1};
    EXPECT_EQ(ReadChar(out, 1), 0);
    EXPECT_EQ(ReadChar(out, 0), 0);
    EXPECT_EQ(out[1], 0);
    PushChar(0xFA);
    EXPECT_EQ(ReadChar(out, 1), 2);
    EXPECT_EQ(out[0], 0x93);
    EXPECT_EQ(out[1], 0xFA);
    EXPECT_EQ(ReadChar(out, 1), 0);
}

TEST_F(CharBuffer, PeekLeavesTheCharacterInPlace) {
    for (int b : {0x82, 0xA0, int{'x'}, int{CTRL_DELETE}})
        PushChar(static_cast<uint8_t>(b));  // あ, x, Delete
    uint8_t out[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(ReadChar(out, 0), 2);
        EXPECT_EQ((out[0] << 8) | out[1], 0x82A0);
    }
    ASSERT_EQ(ReadChar(out, 1), 2);
    ASSERT_EQ(ReadChar(out, 0), 1);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(out[1], 0);
    ASSERT_EQ(ReadChar(out, 1), 1);
    ASSERT_EQ(ReadChar(out, 1), 1);
    EXPECT_EQ(out[0], CTRL_DELETE);  // a control code is never a lead byte
}

// Both positions pass slot 1024 and continue at 0; a two-byte character may straddle it.
TEST_F(CharBuffer, WrapsAroundTheLastSlot) {
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 1023; ++i) ASSERT_EQ(PushChar('a'), 0);
        ASSERT_EQ(PushChar(0x88), 0);  // lead byte in the ring's last free slot
        ASSERT_EQ(PushChar(0x9F), -1);
        uint8_t out[2];
        for (int i = 0; i < 1023; ++i) ASSERT_EQ(ReadChar(out, 1), 1);
        EXPECT_EQ(ReadChar(out, 1), 0);  // waiting for the trail byte
        ASSERT_EQ(PushChar(0x9F), 0);
        ASSERT_EQ(ReadChar(out, 1), 2);
        EXPECT_EQ((out[0] << 8) | out[1], 0x889F);
    }
}

TEST(CharCount, CountsCharactersStartingBeforeTheByteCount) {
    struct Case {
        const char* text;
        int32_t bytes, expected;
    };
    const Case cases[] = {
        {"abc", 0, 0},
        {"abc", 2, 2},
        {"abc", 10, 3},              // stops at the terminator
        {"\x82\xA0\x82\xA2", 2, 1},  // あい: one whole character
        {"\x82\xA0\x82\xA2", 3, 2},  // the second starts at byte 2
        {"\x82\xA0\x82\xA2", 4, 2},
        {"a\x82\xA0"
         "b",
         4, 3},
        {"\x82", 5, 1},  // a lone lead byte at the end
    };
    for (const Case& c : cases) EXPECT_EQ(CountChars(c.text, c.bytes), c.expected) << c.text;
}

TEST(CharCodes, OnlyTheEditingKeyCodesAreControlCodes) {
    for (int code = 0; code < 256; ++code) {
        const bool editing = code == 16 || (code >= 28 && code <= 31);
        EXPECT_EQ(IsControlCode(static_cast<uint8_t>(code)), editing ? 1 : 0) << code;
    }
}

}  // namespace
